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
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import saves  # noqa: E402
import scene  # noqa: E402

try:
    import pefile
except ImportError:
    # Debian's python3-pefile, pure Python, from a Python of its own (as
    # harness does for Xlib).
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

WINE_RUN = os.path.join(HERE, "..", "..", "testing", "wine-run.sh")
# Without a window manager Wine takes about 2 s to end once the window has
# closed.
EXIT_TIMEOUT = 30
EXE_FILES = [program.name + ".exe" for program in programs.PROGRAMS]
ARCHIVE_FILES = {*EXE_FILES, harness.BLOCK_FILE, *harness.PICTURES, "README.txt", "LICENSE"}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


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

    def __init__(self, xserver=None, desktop=None):
        template = os.environ["QUILTWORK_WINE_PREFIX"]
        # Making a prefix starts Wine's desktop process, which opens the
        # display of its environment: not the session the tests run in.
        subprocess.run([WINE_RUN, template], env=harness._base_env(), check=True, timeout=300)
        self.dir = tempfile.mkdtemp(prefix="wine-", dir=os.path.dirname(template))
        self.path = os.path.join(self.dir, "prefix")
        os.mkdir(self.path)
        for name in os.listdir(template):
            # drive_c is only read: hard links will do. The registry files
            # are rewritten by the server: real copies.
            subprocess.run(["cp", "-al" if name == "drive_c" else "-a",
                            os.path.join(template, name), self.path], check=True, timeout=60)
        if desktop:
            self.use_virtual_desktop(*desktop)
        env = xserver.env if xserver else harness._base_env()
        subprocess.run([WINE_RUN, "--start", self.path], env=env, check=True, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def use_virtual_desktop(self, width, height):
        """Every program of the session in one Wine virtual desktop of that
        size, as winecfg's "Emulate a virtual desktop" sets it: in the
        user's registry, read when the session starts. (`wine explorer
        /desktop=...` starts the program without its standard output and
        error under Wine 10.)"""
        with open(os.path.join(self.path, "user.reg"), "a") as registry:
            registry.write('\n[Software\\\\Wine\\\\Explorer]\n"Desktop"="Default"\n'
                           '\n[Software\\\\Wine\\\\Explorer\\\\Desktops]\n'
                           '"Default"="%dx%d"\n' % (width, height))

    def command(self):
        """The command that runs the program under test from its folder."""
        return [WINE_RUN, self.path, exe_name()]

    def stop(self):
        """Ends the session and every Windows program in it, then removes the prefix."""
        subprocess.run([WINE_RUN, "--stop", self.path], env=harness._base_env(), timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)


class Terminal:
    """A command run with a pseudo-terminal for its console streams (all
    three, or standard output and error with standard input from
    /dev/null), as from a Linux terminal. Wine then gives a Windows program
    a console of its own, drawn on the terminal. The command is killed with
    its process group at cleanup."""

    PROMPT = b"Press Enter to close this window."

    def __init__(self, test, command, cwd, terminal_input=True):
        master, slave = pty.openpty()
        self._master = master
        self._raw = b""
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            command, cwd=cwd, env=harness._base_env(),
            stdin=slave if terminal_input else subprocess.DEVNULL, stdout=slave, stderr=slave,
            start_new_session=True)
        os.close(slave)
        test.addCleanup(self.close)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self._master, 4096)
            except OSError:  # the last program on the terminal has gone
                return
            if not chunk:
                return
            with self._lock:
                self._raw += chunk

    def text(self):
        """What the terminal shows, without its control sequences: Wine's
        console moves the cursor over a space instead of writing it."""
        with self._lock:
            raw = self._raw
        raw = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), raw)
        raw = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", b"", raw)
        return raw.replace(b"\r", b"")

    def type(self, keys):
        os.write(self._master, keys)

    def wait(self, timeout):
        """The exit status, once everything written has been read (or, if
        another process holds the terminal, a few seconds after the exit)."""
        status = self.process.wait(timeout)
        self._reader.join(5)
        return status

    def close(self):
        harness.end_group(self.process)
        self._reader.join(5)
        os.close(self._master)


class WineTestCase(scene.SceneTestCase):
    """One Xvfb and one Wine prefix for the class."""

    DESKTOP = None  # (width, height): the class's programs in a virtual desktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine = WinePrefix(cls.x, cls.DESKTOP)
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

    def assert_same_picture(self, picture, expected, when=None):
        """The Windows program's window against the Linux program's."""
        self.assertEqual((picture.width, picture.height), (expected.width, expected.height))
        if picture.data != expected.data:
            differing = sum(1 for i in range(0, len(picture.data), 3)
                            if picture.data[i:i + 3] != expected.data[i:i + 3])
            # CTest runs the test in the build tree: leave both there to look at.
            name = self.id().rpartition(".")[2]
            picture.save_png("%s-%s-wine.png" % (exe_name(), name))
            expected.save_png("%s-%s-linux.png" % (exe_name(), name))
            self.fail("%d of %d pixels differ from the Linux program's%s; both pictures are in %s"
                      % (differing, len(picture.data) // 3, " " + when if when else "",
                         os.getcwd()))


class SameAsLinux(WineTestCase):
    """A complete run: the same lines, the same picture, a clean end."""

    def test_scene_pictures_drawn_as_on_linux_and_escape_ends_it(self):
        reference = harness.scratch_dir(self, [harness.BLOCK_FILE])
        scene.write_pictures(reference)
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        folder = unpack(self)
        scene.write_pictures(folder)
        program = self.start_windows(folder)
        picture = self.wait_for_picture(program, expected)
        self.assertEqual((picture.width, picture.height), (800, 600))
        self.assert_layout(picture)
        self.end_with_escape(program)
        self.assertEqual(lf_lines(program.stdout()), linux.stdout())
        self.assertRegex(lf_lines(program.stdout()), scene.SIX_LINES)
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
        scene.write_pictures(reference, skip=[2])
        linux, expected = self.run_scene(reference)
        self.end_linux(linux)

        folder = unpack(self)
        scene.write_pictures(folder, skip=[2])
        os.remove(os.path.join(folder, "WoodGrain.bmp"))
        program = self.start_windows(folder)
        self.assert_layout(self.wait_for_picture(program, expected), shown=(0, 1, 3))
        self.end_with_escape(program)
        self.assertEqual(lf_lines(program.stderr()), b"Unable to open file: WoodGrain.bmp\n")
        self.assertEqual(lf_lines(program.stdout()), linux.stdout())

    def test_missing_block_file_is_reported(self):
        if not harness.this_program().reads_block_file:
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
            return all(scene.near(a, b) for k, expected in enumerate(colours)
                       for a, b in zip(scene.colours_of(picture, k), expected))

        harness.wait_until(shown, "squares %s" % colours, 30, 0.1)

    def test_saved_picture_and_block_file_are_shown(self):
        folder = unpack(self)
        scene.write_pictures(folder)
        program = self.start_windows(folder)
        self.wait_for_squares(program, saves.ORIGINAL)
        reloads = b""
        # A temporary file renamed over the picture.
        saves.rename_over(os.path.join(folder, saves.WOOD_FILE), saves.NEW_WOOD_PICTURE)
        self.wait_for_squares(program, saves.NEW_WOOD)
        reloads += b"Reloaded WoodGrain.bmp.\n"
        if harness.this_program().reads_block_file:
            # Truncated and written in place, as Notepad saves.
            saves.write_in_place(os.path.join(folder, harness.BLOCK_FILE),
                                 saves.swapped_block_file())
            self.wait_for_squares(program, [[saves.swapped(c) for c in square]
                                            for square in saves.NEW_WOOD])
            reloads += b"Reloaded Brindlewick.glsl.\n"
        self.end_with_escape(program)
        self.assertRegex(lf_lines(program.stdout()),
                         b"\\A" + scene.SIX_LINES_TEXT + re.escape(reloads) + b"\\Z")
        self.assertEqual(program.stderr(), b"")

    def test_writer_that_holds_a_picture_open_is_waited_for(self):
        # Windows reports no closes: a writer that holds the picture open
        # with write access, sharing only reading, for longer than any
        # settle time keeps it from being read until it closes it.
        writer = os.environ["QUILTWORK_HOLD_FILE"]
        if not os.path.exists(writer):
            self.skipTest("no %s beside the archive" % writer)
        folder = unpack(self)
        scene.write_pictures(folder)
        with open(os.path.join(folder, "new.bmp"), "wb") as f:
            f.write(saves.NEW_WOOD_PICTURE)
        program = self.start_windows(folder)
        self.wait_for_squares(program, saves.ORIGINAL)
        subprocess.run([WINE_RUN, self.wine.path, writer, saves.WOOD_FILE, "new.bmp",
                        "3000"], cwd=folder, check=True, timeout=60)
        self.wait_for_squares(program, saves.NEW_WOOD)
        # A second reload of the same save would come one settle time (40 ms)
        # after the first: give it time to show before the program ends.
        time.sleep(0.5)
        self.end_with_escape(program)
        self.assertRegex(lf_lines(program.stdout()), b"\\A" + scene.SIX_LINES_TEXT
                         + b"Reloaded WoodGrain\\.bmp\\.\n\\Z")
        self.assertEqual(program.stderr(), b"")


class LiveResize(WineTestCase):
    """A drag of the window's border in Wine's virtual desktop, where Wine
    runs Windows' own move-and-size loop: the program stays inside it from
    the press to the release, as on Windows, and must draw from the refresh
    callback to show each new size."""

    STEPS = 4
    STEP = (30, 20)  # pointer motion per step, so growth of the client area
    SWAP = b"glxdrv_wglSwapBuffers"
    DESKTOP = (1024, 768)

    def linux_pictures(self, sizes):
        """The Linux program's settled picture at each client size, and its
        standard output."""
        reference = harness.scratch_dir(self, [harness.BLOCK_FILE])
        scene.write_pictures(reference)
        linux, picture = self.run_scene(reference)
        pictures = [picture]
        for width, height in sizes[1:]:
            linux.resize(width, height)
            harness.wait_until(lambda: linux.geometry()[2:] == (width, height),
                               "Linux window at %dx%d" % (width, height))
            pictures.append(linux.settled_screenshot())
        self.end_linux(linux)
        return pictures, linux.stdout()

    def swaps(self, program):
        """The frames the Windows program has shown so far: Wine's wgl trace
        writes a line for each SwapBuffers, unbuffered."""
        return program.stderr().count(self.SWAP)

    def wait_for_client(self, program, client, expected, when):
        """Waits until the client area, at client (x, y) on the root, shows
        the expected picture; fails with what differs."""
        def picture():
            return self.x.screenshot().crop(*client, expected.width, expected.height)

        try:
            harness.wait_until(lambda: picture().data == expected.data,
                               "%dx%d picture %s" % (expected.width, expected.height, when),
                               30, 0.1)
        except AssertionError:
            self.assert_same_picture(picture(), expected, "%s (%d swaps so far)"
                                     % (when, self.swaps(program)))

    def test_drag_of_the_border_draws_each_new_size_before_the_release(self):
        dx, dy = self.STEP
        sizes = [(800 + k * dx, 600 + k * dy) for k in range(self.STEPS + 1)]
        expected, linux_stdout = self.linux_pictures(sizes)

        folder = unpack(self)
        scene.write_pictures(folder)
        program = self.start(folder, command=self.wine.command(),
                             env={"QUILTWORK_WINE_TRACE": "trace+wgl"})
        program.wait_window(harness.this_program().title, timeout=60)
        # Wine's window is the whole window, frame and all, and the client
        # area starts 800x600: the frame is what lies around it.
        x, y, width, height = program.geometry()
        left = (width - 800) // 2
        client = (x + left, y + height - 600 - left)
        self.wait_for_client(program, client, expected[0], "at the start")

        corner = (x + width - 2, y + height - 2)
        program.move_pointer(*corner)
        self.x.run(["xdotool", "mousedown", "1"], check=True)
        # The drag begins once Wine's loop has taken the press, which shows
        # nowhere: twice the 0.5 s that was enough at rest.
        time.sleep(1)
        before = self.swaps(program)
        for k in range(1, len(sizes)):
            program.move_pointer(corner[0] + k * dx, corner[1] + k * dy)
            self.wait_for_client(program, client, expected[k], "during the drag, step %d" % k)
        during = self.swaps(program) - before
        self.x.run(["xdotool", "mouseup", "1"], check=True)
        # Each size's picture differs from the one before, so each took a frame.
        self.assertGreaterEqual(during, self.STEPS)

        self.assertEqual(program.geometry()[2:], (sizes[-1][0] + width - 800,
                                                  sizes[-1][1] + height - 600))
        self.wait_for_client(program, client, expected[-1], "after the release")
        self.end_with_escape(program)
        self.assertEqual(lf_lines(program.stdout()), linux_stdout)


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

    def test_own_console_waits_for_enter_after_the_message(self):
        # A console of its own, read from: what Explorer gives a program.
        terminal = Terminal(self, self.wine.command(), unpack(self))
        # The prompt's line end may come in a later write than the prompt.
        harness.wait_until(lambda: Terminal.PROMPT + b"\n" in terminal.text(), "prompt",
                           EXIT_TIMEOUT)
        self.assertTrue(terminal.text().endswith(
            b"Failed to create GLFW window!\n" + Terminal.PROMPT + b"\n"), terminal.text())
        with self.assertRaises(subprocess.TimeoutExpired):
            terminal.process.wait(2)
        terminal.type(b"\r")
        self.assertEqual(terminal.wait(EXIT_TIMEOUT), 255)

    def test_shared_console_or_other_input_never_waits(self):
        folder = unpack(self)
        cases = [
            # cmd and the program on one console, as from a command prompt.
            ("shared with cmd", [WINE_RUN, self.wine.path, "cmd", "/c", exe_name()], True),
            ("input from /dev/null", self.wine.command(), False),
        ]
        for name, command, terminal_input in cases:
            with self.subTest(name):
                terminal = Terminal(self, command, folder, terminal_input)
                self.assertEqual(terminal.wait(EXIT_TIMEOUT), 255)
                self.assertIn(b"Failed to create GLFW window!\n", terminal.text())
                self.assertNotIn(Terminal.PROMPT, terminal.text())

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
    """What the archive holds, read from the archive itself."""

    @classmethod
    def setUpClass(cls):
        cls.path = os.environ["QUILTWORK_WINDOWS_ZIP"]
        cls.folder = os.path.basename(cls.path)[:-len(".zip")]
        cls.version = cls.folder.split("-")[1]
        with zipfile.ZipFile(cls.path) as archive:
            cls.names = archive.namelist()
            cls.files = {name.partition("/")[2]: archive.read(name) for name in cls.names}

    def executables(self):
        """[(name, pefile.PE)] of the programs."""
        return [(name, pefile.PE(data=self.files[name])) for name in EXE_FILES]

    @staticmethod
    def resources(pe, kind):
        """{id: bytes} of the resources of one kind, in any language."""
        found = {}
        directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for entry in directory.entries if directory else []:
            if entry.id == kind:
                for resource in entry.directory.entries:
                    data = resource.directory.entries[0].data.struct
                    found[resource.id] = pe.get_data(data.OffsetToData, data.Size)
        return found

    def test_one_flat_folder_named_after_the_archive(self):
        self.assertRegex(self.folder, r"^Quiltwork-\d+\.\d+(\.\d+)*-win64$")
        self.assertEqual(sorted(self.names),
                         sorted(self.folder + "/" + name for name in ARCHIVE_FILES))

    def test_version_resource_names_the_project_and_its_version(self):
        numbers = [int(n) for n in self.version.split(".")] + [0, 0]
        ms, ls = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
        for name, pe in self.executables():
            with self.subTest(name):
                self.assertTrue(hasattr(pe, "VS_FIXEDFILEINFO"), "no version resource")
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (ms, ls))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (ms, ls))
                strings = {}
                for info in pe.FileInfo[0]:
                    for table in getattr(info, "StringTable", []):
                        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                self.assertEqual(strings["ProductName"], "Quiltwork")
                self.assertEqual(strings["FileVersion"], self.version)
                self.assertEqual(strings["ProductVersion"], self.version)
                self.assertEqual(strings["CompanyName"], "The Quiltwork authors")
                self.assertEqual(strings["OriginalFilename"], name)
                self.assertRegex(strings["LegalCopyright"], r"The Quiltwork authors.*MIT License")
                self.assertTrue(strings["FileDescription"].startswith("Quiltwork"))

    def test_icon_is_four_squares_on_black_in_four_sizes(self):
        for name, pe in self.executables():
            with self.subTest(name):
                icons = self.resources(pe, RT_ICON)
                groups = self.resources(pe, RT_GROUP_ICON)
                self.assertEqual(len(groups), 1, "one icon")
                (group,) = groups.values()
                count = int.from_bytes(group[4:6], "little")
                sizes = []
                for i in range(count):
                    entry = group[6 + 14 * i:6 + 14 * (i + 1)]
                    size = entry[0] or 256
                    sizes.append(size)
                    self.assert_four_squares(icons[int.from_bytes(entry[12:14], "little")], size)
                self.assertEqual(sorted(sizes), [16, 32, 48, 256])

    def assert_four_squares(self, dib, size):
        """A 32-bit icon image: black at the corners, the middle and between
        the squares; each square one colour, which channel leads as in its
        picture: wood grain (red, then green) upper left, ivy (green) upper
        right, red leaves (red) lower left, lightning (blue) lower right."""
        header = dib[:40]
        self.assertEqual(int.from_bytes(header[4:8], "little"), size)
        self.assertEqual(int.from_bytes(header[8:12], "little"), 2 * size)  # with the mask
        self.assertEqual(int.from_bytes(header[14:16], "little"), 32)

        def pixel(x, y):  # y from the top; the rows are stored bottom up
            i = 40 + 4 * ((size - 1 - y) * size + x)
            b, g, r, a = dib[i:i + 4]
            self.assertEqual(a, 255, (size, x, y))
            return r, g, b

        black = (0, 0, 0)
        for x, y in [(0, 0), (size - 1, size - 1), (size // 2, size // 2), (size // 2, size // 4)]:
            self.assertEqual(pixel(x, y), black, (size, x, y))
        quarter, three = size // 4, 3 * size // 4
        centres = {"wood grain": (quarter, quarter), "ivy": (three, quarter),
                   "red leaves": (quarter, three), "lightning": (three, three)}
        colours = {name: pixel(*centre) for name, centre in centres.items()}
        for name, (x, y) in centres.items():
            # The whole square is one colour: its corners are its centre's.
            for dx, dy in [(-1, -1), (1, 1)]:
                corner = (x + dx * (size * 5 // 32), y + dy * (size * 5 // 32))
                self.assertEqual(pixel(*corner), colours[name], (size, name, corner))
        r, g, b = colours["wood grain"]
        self.assertTrue(r > g > b, colours)
        self.assertEqual(max(range(3), key=lambda c: colours["ivy"][c]), 1, colours)
        self.assertEqual(max(range(3), key=lambda c: colours["red leaves"][c]), 0, colours)
        self.assertEqual(max(range(3), key=lambda c: colours["lightning"][c]), 2, colours)

    def test_manifest_asks_for_per_monitor_dpi_utf8_and_names_the_windows_versions(self):
        ns = {"asm1": "urn:schemas-microsoft-com:asm.v1",
              "asm3": "urn:schemas-microsoft-com:asm.v3",
              "compat": "urn:schemas-microsoft-com:compatibility.v1",
              "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
              "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
              "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}
        windows_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
        for name, pe in self.executables():
            with self.subTest(name):
                # The one manifest of an .exe is resource 1 (a second would make
                # Windows refuse to start it).
                self.assertEqual(list(self.resources(pe, RT_MANIFEST)), [1])
                root = ElementTree.fromstring(self.resources(pe, RT_MANIFEST)[1])
                settings = root.find("asm3:application/asm3:windowsSettings", ns)
                self.assertEqual(settings.find("ws2016:dpiAwareness", ns).text, "PerMonitorV2")
                self.assertEqual(settings.find("ws2005:dpiAware", ns).text, "true/pm")
                self.assertEqual(settings.find("ws2019:activeCodePage", ns).text, "UTF-8")
                listed = root.findall(
                    "compat:compatibility/compat:application/compat:supportedOS", ns)
                systems = [system.get("Id") for system in listed]
                self.assertIn(windows_10, systems)
                level = root.find(".//asm3:requestedExecutionLevel", ns)
                self.assertEqual(level.get("level"), "asInvoker")

    def test_readme_for_users_quotes_the_programs_messages(self):
        readme = self.files["README.txt"]
        for name in ["README.txt", "LICENSE"]:
            self.assertNotIn(b"\n", self.files[name].replace(b"\r\n", b""),
                             "%s: Notepad's CR LF line ends" % name)
        text = readme.decode("ascii")
        self.assertIn("Version " + self.version, text)
        self.assertNotIn("@", text)  # every variable was filled in
        self.assertNotIn("://", text)  # no address to go stale
        # Byte for byte as the programs print them (their tests check that).
        for message in ["Unable to open file: WoodGrain.bmp",
                        "GlShaderMgr::LoadShaderSource: Failed to open shader source file "
                        "Brindlewick.glsl.",
                        "Failed to create GLFW window!", "Press Enter to close this window.",
                        "Reloaded Brindlewick.glsl.", "#beginglsl fragmentshader", "#endglsl",
                        *EXE_FILES, harness.BLOCK_FILE, *harness.PICTURES]:
            self.assertIn(message, text)


if __name__ == "__main__":
    harness.run_tests()
