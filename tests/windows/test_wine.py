"""The Windows release under Wine, side by side with this build's programs.

Usage: test_wine.py PROGRAM DATA_DIR [unittest arguments]

PROGRAM is this build's quiltwork or quiltwork_inline: the same program
from the archive is run under Wine and compared with it. The environment
names the rest:
  QUILTWORK_WINDOWS_ZIP   the archive that scripts/windows-build.sh made
  QUILTWORK_WINE_PREFIX   a Wine prefix, made here on first use; each test
                          class runs in a copy of its own

Each test unpacks the archive into a scratch folder and runs the program
there, as Explorer does: in its own folder, beside its files. Wine hands
OpenGL to the X server's GLX, Mesa's llvmpipe here, so the window must
match the Linux program's on the same Xvfb pixel for pixel.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
import harness  # noqa: E402
import test_reload  # noqa: E402
import test_scene  # noqa: E402

WINE_RUN = os.path.join(HERE, "wine-run.sh")
# Without a window manager Wine takes about 2 s to end once the window has
# closed.
EXIT_TIMEOUT = 30
ARCHIVE_FILES = {"quiltwork.exe", "quiltwork_inline.exe", harness.BLOCK_FILE, *harness.PICTURES,
                 "README.md", "LICENSE"}


def exe_name():
    return os.path.basename(harness.PROGRAM) + ".exe"


def lf_lines(output):
    """Console output with the C runtime's CR LF line ends turned into LF."""
    return output.replace(b"\r\n", b"\n")


def unpack(test):
    """Unpacks the archive into a scratch folder; returns the one folder it holds."""
    root = harness.scratch_dir(test)
    with zipfile.ZipFile(os.environ["QUILTWORK_WINDOWS_ZIP"]) as archive:
        archive.extractall(root)
    (folder,) = os.listdir(root)
    return os.path.join(root, folder)


class WinePrefix:
    """A private copy of the prefix that QUILTWORK_WINE_PREFIX names, with a
    Wine session of its own on the given X server (or none): it can be
    ended without touching the programs of other test classes running at
    the same time, and a program started in it starts no system processes."""

    def __init__(self, xserver=None):
        template = os.environ["QUILTWORK_WINE_PREFIX"]
        subprocess.run([WINE_RUN, template], check=True, timeout=300)
        self.dir = tempfile.mkdtemp(prefix="wine-", dir=os.path.dirname(template))
        self.path = os.path.join(self.dir, "prefix")
        os.mkdir(self.path)
        for name in os.listdir(template):
            # drive_c is only read: hard links will do. The registry files
            # are rewritten by the server: real copies.
            subprocess.run(["cp", "-al" if name == "drive_c" else "-a",
                            os.path.join(template, name), self.path], check=True, timeout=60)
        env = xserver.env if xserver else harness._base_env()
        subprocess.run([WINE_RUN, "--start", self.path], env=env, check=True, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def command(self):
        """The command that runs the program under test from its folder."""
        return [WINE_RUN, self.path, exe_name()]

    def stop(self):
        """Ends the session and every Windows program in it, then removes the prefix."""
        subprocess.run([WINE_RUN, "--stop", self.path], timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)


class WineTestCase(test_scene.SceneTestCase):
    """One Xvfb and one Wine prefix for the class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine = WinePrefix(cls.x)
        cls.addClassCleanup(cls.wine.stop)

    def start_windows(self, folder):
        """Starts the Windows program in folder; returns it once its window is visible."""
        program = self.start(folder, command=self.wine.command())
        program.wait_window(harness.this_program().title, timeout=60)
        return program

    def wait_for_picture(self, program, expected, timeout=30):
        """The Windows program's window once it shows the Linux program's
        picture; fails with the last difference when it never does. (Its
        processor time says nothing here: under Wine the event loop also
        wakes for the system's own timers.)"""
        def shown():
            picture = program.screenshot()
            return picture if picture.data == expected.data else None

        try:
            return harness.wait_until(shown, "picture as on Linux", timeout, 0.1)
        except AssertionError:
            self.assert_same_picture(program.screenshot(), expected)  # says what differs
            raise

    def end_with_escape(self, program):
        program.focus()
        program.key("Escape")
        self.assertEqual(program.wait(EXIT_TIMEOUT), 0)

    def end_linux(self, program):
        program.key("Escape")
        self.assertEqual(program.wait(), 0)

    def assert_same_picture(self, picture, expected):
        """The Windows program's window against the Linux program's."""
        self.assertEqual((picture.width, picture.height), (expected.width, expected.height))
        if picture.data != expected.data:
            differing = sum(1 for i in range(0, len(picture.data), 3)
                            if picture.data[i:i + 3] != expected.data[i:i + 3])
            # CTest runs the test in the build tree: leave both there to look at.
            name = self.id().rpartition(".")[2]
            picture.save_png("%s-%s-wine.png" % (exe_name(), name))
            expected.save_png("%s-%s-linux.png" % (exe_name(), name))
            self.fail("%d pixels differ from the Linux program's; both pictures are in %s"
                      % (differing, os.getcwd()))


class SameAsLinux(WineTestCase):
    """A complete run: the same lines, the same picture, a clean end."""

    def test_scene_pictures_drawn_as_on_linux_and_escape_ends_it(self):
        reference = harness.scratch_dir(self, [harness.BLOCK_FILE])
        test_scene.write_pictures(reference)
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        folder = unpack(self)
        test_scene.write_pictures(folder)
        program = self.start_windows(folder)
        picture = self.wait_for_picture(program, expected)
        self.assertEqual((picture.width, picture.height), (800, 600))
        self.assert_layout(picture)
        self.end_with_escape(program)
        self.assertEqual(lf_lines(program.stdout()), linux.stdout())
        self.assertRegex(lf_lines(program.stdout()), test_scene.SIX_LINES)
        self.assertEqual(program.stderr(), b"")

    def test_shipped_files_drawn_as_on_linux_and_closing_ends_it(self):
        reference = harness.scratch_dir(self, (harness.BLOCK_FILE,) + harness.PICTURES)
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        program = self.start_windows(unpack(self))
        self.wait_for_picture(program, expected)
        program.close_window()
        self.assertEqual(program.wait(EXIT_TIMEOUT), 0)
        self.assertEqual(lf_lines(program.stdout()), linux.stdout())
        self.assertEqual(program.stderr(), b"")


class MissingFiles(WineTestCase):
    """What is missing is reported, and the rest is drawn as on Linux."""

    def test_missing_picture_is_reported_and_its_square_left_black(self):
        reference = harness.scratch_dir(self, [harness.BLOCK_FILE])
        test_scene.write_pictures(reference, skip=[2])
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        folder = unpack(self)
        test_scene.write_pictures(folder, skip=[2])
        os.remove(os.path.join(folder, "WoodGrain.bmp"))
        program = self.start_windows(folder)
        self.assert_layout(self.wait_for_picture(program, expected), shown=(0, 1, 3))
        self.end_with_escape(program)
        self.assertEqual(lf_lines(program.stderr()), b"Unable to open file: WoodGrain.bmp\n")
        self.assertEqual(lf_lines(program.stdout()), linux.stdout())

    def test_missing_block_file_is_reported(self):
        if exe_name() != "quiltwork.exe":
            self.skipTest("only quiltwork reads a block file")
        reference = harness.scratch_dir(self, harness.PICTURES)
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        folder = unpack(self)
        os.remove(os.path.join(folder, harness.BLOCK_FILE))
        program = self.start_windows(folder)
        self.wait_for_picture(program, expected)
        self.end_with_escape(program)
        # The loader's report, then the compiler's on the empty list.
        self.assertTrue(lf_lines(program.stderr()).startswith(
            b"GlShaderMgr::LoadShaderSource: Failed to open shader source file "
            b"Brindlewick.glsl.\n"), program.stderr())
        self.assertEqual(lf_lines(program.stderr()), linux.stderr())


class SavedFiles(WineTestCase):
    """Files saved while it runs, as Windows editors save them, are shown
    again: Wine serves ReadDirectoryChangesW with inotify."""

    def wait_for_squares(self, program, colours):
        def shown():
            picture = program.screenshot()
            return all(test_scene.near(a, b) for k, expected in enumerate(colours)
                       for a, b in zip(test_reload.colours_of(picture, k), expected))

        harness.wait_until(shown, "squares %s" % colours, 30, 0.1)

    def test_saved_picture_and_block_file_are_shown(self):
        folder = unpack(self)
        test_scene.write_pictures(folder)
        program = self.start_windows(folder)
        self.wait_for_squares(program, test_reload.ORIGINAL)
        reloads = b""
        # A temporary file renamed over the picture.
        test_reload.rename_over(os.path.join(folder, test_reload.WOOD_FILE),
                                test_reload.NEW_WOOD_PICTURE)
        self.wait_for_squares(program, test_reload.NEW_WOOD)
        reloads += b"Reloaded WoodGrain.bmp.\n"
        if harness.this_program().reads_block_file:
            # Truncated and written in place, as Notepad saves.
            test_reload.write_in_place(os.path.join(folder, harness.BLOCK_FILE),
                                       test_reload.swapped_block_file())
            self.wait_for_squares(program, [[test_reload.swapped(c) for c in square]
                                            for square in test_reload.NEW_WOOD])
            reloads += b"Reloaded Brindlewick.glsl.\n"
        self.end_with_escape(program)
        self.assertRegex(lf_lines(program.stdout()),
                         b"\\A" + test_reload.SIX_LINES + re.escape(reloads) + b"\\Z")
        self.assertEqual(program.stderr(), b"")


class NoDisplay(unittest.TestCase):
    """No X server to open a window on."""

    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix()
        cls.addClassCleanup(cls.wine.stop)

    def test_fails_with_glfw_reasons_and_status_255(self):
        with harness.Program(None, unpack(self), command=self.wine.command()) as program:
            self.assertEqual(program.wait(EXIT_TIMEOUT), 255)
            self.assertEqual(lf_lines(program.stdout()), b"Failed to create GLFW window!\n")
            # GLFW's account, with Wine's wording of the system's reason.
            self.assertTrue(program.stderr().startswith(
                b"Win32: Failed to create helper window: "), program.stderr())
            self.assertTrue(program.stderr().endswith(b"The GLFW library is not initialized"),
                            program.stderr())

    def test_both_streams_in_one_file_keep_the_order_of_the_calls(self):
        # Wine's C runtime buffers a standard error that goes to a file
        # unless the program says otherwise.
        with harness.Program(None, unpack(self), command=self.wine.command(),
                             merge_stderr=True) as program:
            self.assertEqual(program.wait(EXIT_TIMEOUT), 255)
            output = program.stdout()
            self.assertTrue(output.startswith(b"Win32: Failed to create helper window: "), output)
            self.assertTrue(output.endswith(b"The GLFW library is not initialized"
                                            b"Failed to create GLFW window!\r\n"), output)


class Archive(unittest.TestCase):
    """What the archive holds."""

    def test_one_flat_folder_named_after_the_archive(self):
        path = os.environ["QUILTWORK_WINDOWS_ZIP"]
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
        folder = os.path.basename(path)[:-len(".zip")]
        self.assertRegex(folder, r"^Quiltwork-\d+\.\d+(\.\d+)*-win64$")
        self.assertEqual(sorted(names), sorted(folder + "/" + name for name in ARCHIVE_FILES))


if __name__ == "__main__":
    harness.run_tests()
