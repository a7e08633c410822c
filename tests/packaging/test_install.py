"""The programs installed as a Linux program: `cmake --install` of this
build tree into a new root (DESTDIR, prefix /usr), the commands started
there through their launchers, the desktop files checked with the
desktop's own validators, and the Debian package built and checked with
lintian.

Besides harness.py's two arguments the module reads QUILTWORK_BUILD_DIR
(the tree to install), CMAKE_COMMAND and QUILTWORK_SOURCE_DIR from the
environment.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import saves  # noqa: E402

BUILD_DIR = os.environ.get("QUILTWORK_BUILD_DIR")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
SOURCE_DIR = os.environ.get("QUILTWORK_SOURCE_DIR")
APP_ID = "org.example.quiltwork"
FILES = (programs.BLOCK_FILE,) + programs.PICTURES
COMMANDS = tuple(program.name for program in programs.PROGRAMS)

# Every file of the install, under /usr.
LAYOUT = sorted(
    ["bin/%s" % name for name in COMMANDS]
    + ["libexec/quiltwork/%s" % name for name in COMMANDS]
    + ["share/quiltwork/%s" % name for name in FILES]
    + ["share/man/man1/%s.1" % name for name in COMMANDS]
    + ["share/doc/quiltwork/README.md", "share/doc/quiltwork/LICENSE",
       "share/applications/%s.desktop" % APP_ID,
       "share/metainfo/%s.metainfo.xml" % APP_ID,
       "share/icons/hicolor/scalable/apps/quiltwork.svg"]
    + ["share/icons/hicolor/%dx%d/apps/quiltwork.png" % (size, size)
       for size in (16, 32, 48, 256)])


def install(test):
    """A DESTDIR install of the build tree with prefix /usr, removed after
    the test; returns the new root's /usr."""
    root = tempfile.mkdtemp(prefix="quiltwork-root-")
    test.addCleanup(shutil.rmtree, root, ignore_errors=True)
    subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr"],
                   env=dict(os.environ, DESTDIR=root), check=True, capture_output=True,
                   timeout=60)
    return os.path.join(root, "usr")


def files_under(top):
    found = []
    for folder, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(folder, name), top) for name in names]
    return sorted(found)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def red_and_blue_swapped(image):
    data = bytearray(image.data)
    data[0::3], data[2::3] = image.data[2::3], image.data[0::3]
    return harness.Image(image.width, image.height, bytes(data))


def copy_message(program, folder):
    return ("%s: your copy of the files is in %s: edit them there, and each file you save "
            "is shown at once.\n" % (program, folder))


class Layout(unittest.TestCase):
    def test_files_are_where_the_conventions_put_them(self):
        usr = install(self)
        self.assertEqual(files_under(os.path.dirname(usr)),
                         ["usr/" + path for path in LAYOUT])
        for name in COMMANDS:
            for path in ("bin/" + name, "libexec/quiltwork/" + name):
                self.assertTrue(os.access(os.path.join(usr, path), os.X_OK), path)


class DesktopFiles(unittest.TestCase):
    """The validators of the desktop's own tools, on the installed files."""

    def test_validators_accept_them(self):
        usr = install(self)
        checks = [
            ["desktop-file-validate", "share/applications/%s.desktop" % APP_ID],
            ["appstreamcli", "validate", "--no-net", "share/metainfo/%s.metainfo.xml" % APP_ID],
        ] + [["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
              "share/man/man1/%s.1" % name] for name in COMMANDS]
        for command in checks:
            with self.subTest(command=command[0]):
                run = subprocess.run(command, cwd=usr, capture_output=True, text=True,
                                     timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                if command[0] == "man":
                    self.assertEqual(run.stderr, "")
                else:
                    # No hint of desktop-file-validate's, and no warning of
                    # appstreamcli's (whose notes of information differ
                    # between its versions: AppStream 0.16 does not know
                    # the <developer> that 1.0 asks for).
                    self.assertNotIn(": hint:", run.stdout)
                    self.assertNotRegex(run.stdout, r"(?m)^[WE]: ")


class Launcher(unittest.TestCase):
    """Where a command runs and what it does to the user's copy, with no
    display: the program then ends at once with status 255, after the
    launcher has done its work."""

    def setUp(self):
        self.usr = install(self)
        self.home = harness.scratch_dir(self)
        self.empty = harness.scratch_dir(self)

    def run_command(self, name, cwd=None, **env):
        full = dict(os.environ, HOME=self.home)
        full.pop("DISPLAY", None)
        full.pop("WAYLAND_DISPLAY", None)
        full.pop("XDG_DATA_HOME", None)
        full.update(env)
        return subprocess.run([os.path.join(self.usr, "bin", name)], cwd=cwd or self.empty,
                              env=full, capture_output=True, text=True, timeout=30)

    def test_the_copy_is_in_the_users_data_folder(self):
        default = os.path.join(self.home, ".local", "share", "quiltwork")
        elsewhere = os.path.join(self.home, "data")
        cases = [
            ("no XDG_DATA_HOME", {}, default),
            ("XDG_DATA_HOME", {"XDG_DATA_HOME": elsewhere}, os.path.join(elsewhere, "quiltwork")),
            # The XDG rules: a relative one is ignored.
            ("relative XDG_DATA_HOME", {"XDG_DATA_HOME": "data"}, default),
        ]
        for name in COMMANDS:
            for what, env, copy in cases:
                with self.subTest(name, case=what):
                    run = self.run_command(name, **env)
                    self.assertEqual(run.returncode, 255, run.stderr)
                    self.assertEqual(run.stdout, "Failed to create GLFW window!\n")
                    self.assertTrue(run.stderr.startswith(copy_message(name, copy)), run.stderr)
                    for file in FILES:
                        self.assertEqual(read(os.path.join(copy, file)),
                                         read(os.path.join(harness.DATA_DIR, file)), file)
                    self.assertEqual(os.listdir(self.empty), [])
                    # Said once: the second start is silent.
                    again = self.run_command(name, **env)
                    self.assertNotIn(copy, again.stderr)
                    shutil.rmtree(copy)

    def test_a_changed_file_stays_and_a_removed_one_comes_back(self):
        copy = os.path.join(self.home, ".local", "share", "quiltwork")
        self.run_command("quiltwork")
        changed = saves.swapped_block_file()
        saves.write_in_place(os.path.join(copy, programs.BLOCK_FILE), changed)
        picture = os.path.join(copy, "WoodGrain.bmp")
        os.remove(picture)
        run = self.run_command("quiltwork_inline")
        self.assertIn("quiltwork_inline: copied WoodGrain.bmp to %s again from the installed "
                      "files.\n" % copy, run.stderr)
        self.assertEqual(read(picture), read(os.path.join(harness.DATA_DIR, "WoodGrain.bmp")))
        self.assertEqual(read(os.path.join(copy, programs.BLOCK_FILE)), changed)
        self.assertEqual(sorted(os.listdir(copy)), sorted(FILES))

    def test_a_folder_holding_a_file_it_reads_is_used_as_it_is(self):
        # quiltwork reads the block file, quiltwork_inline does not.
        cases = [("quiltwork", programs.BLOCK_FILE, True), ("quiltwork", "IvyTexture.bmp", True),
                 ("quiltwork_inline", "IvyTexture.bmp", True),
                 ("quiltwork_inline", programs.BLOCK_FILE, False)]
        copy = os.path.join(self.home, ".local", "share", "quiltwork")
        for name, file, stays in cases:
            with self.subTest(name, file=file):
                folder = harness.scratch_dir(self, [file])
                run = self.run_command(name, cwd=folder)
                self.assertEqual(run.returncode, 255, run.stderr)
                self.assertEqual(os.path.exists(copy), not stays, run.stderr)
                self.assertEqual(os.listdir(folder), [file])
                shutil.rmtree(copy, ignore_errors=True)


class Installed(harness.XServerTestCase):
    """The installed commands on a display: the picture, saves to the
    user's copy, a second start."""

    def setUp(self):
        self.usr = install(self)
        self.home = harness.scratch_dir(self)
        self.copy = os.path.join(self.home, ".local", "share", "quiltwork")
        screenshot = os.path.join(SOURCE_DIR, "docs", "screenshot.png")
        self.picture = harness.Image.from_png(read(screenshot))

    def start_command(self, program, workdir=None, env=None):
        workdir = workdir or harness.scratch_dir(self)
        output = harness.scratch_dir(self)
        command = [os.path.join(self.usr, "bin", program.name)]
        run = harness.Program(self.x, workdir, command=command,
                              env=dict({"HOME": self.home, "XDG_DATA_HOME": None}, **(env or {})),
                              output_dir=output)
        self.addCleanup(run.kill)
        run.wait_window(program.title)
        return run

    def end(self, run):
        run.key("Escape")
        self.assertEqual(run.wait(), 0, run.stderr())

    def test_started_in_an_empty_folder_then_edited_and_started_again(self):
        quiltwork = programs.by_name("quiltwork")
        run = self.start_command(quiltwork)
        self.assertEqual(run.settled_screenshot().data, self.picture.data)
        self.assertEqual(run.stderr().decode(), copy_message("quiltwork", self.copy))
        self.assertEqual(sorted(os.listdir(self.copy)), sorted(FILES))

        swapped = red_and_blue_swapped(self.picture)
        saves.rename_over(os.path.join(self.copy, programs.BLOCK_FILE),
                          saves.swapped_block_file())
        harness.wait_until(lambda: b"Reloaded Brindlewick.glsl.\n" in run.stdout(), "the reload")
        harness.wait_until(lambda: run.screenshot().data == swapped.data, "the swapped colours")
        self.end(run)

        again = self.start_command(quiltwork)
        self.assertEqual(again.settled_screenshot().data, swapped.data)
        self.assertEqual(again.stderr(), b"")
        self.assertEqual(read(os.path.join(self.copy, programs.BLOCK_FILE)),
                         saves.swapped_block_file())
        self.end(again)

    def test_quiltwork_inline_shows_the_same_picture_from_the_copy(self):
        run = self.start_command(programs.by_name("quiltwork_inline"))
        self.assertEqual(run.settled_screenshot().data, self.picture.data)
        self.assertEqual(run.stderr().decode(), copy_message("quiltwork_inline", self.copy))
        self.end(run)

    def test_a_folder_with_the_files_is_shown_as_it_is(self):
        folder = harness.scratch_dir(self, programs.PICTURES)
        saves.write_in_place(os.path.join(folder, programs.BLOCK_FILE),
                             saves.swapped_block_file())
        run = self.start_command(programs.by_name("quiltwork"), workdir=folder)
        self.assertEqual(run.settled_screenshot().data, red_and_blue_swapped(self.picture).data)
        self.assertFalse(os.path.exists(self.copy))
        self.end(run)

    def test_without_a_copy_the_installed_files_are_shown(self):
        # A data folder under a plain file cannot be made, even by root.
        blocker = os.path.join(self.home, "file")
        saves.write_in_place(blocker, b"")
        run = self.start_command(programs.by_name("quiltwork"), env={"XDG_DATA_HOME": blocker})
        self.assertEqual(run.settled_screenshot().data, self.picture.data)
        self.assertEqual(run.stderr().decode(),
                         "quiltwork: cannot make %s/quiltwork for your copy of the files; "
                         "showing the installed ones in %s, which cannot be edited.\n"
                         % (blocker, os.path.join(self.usr, "bin", "..", "share", "quiltwork")))
        self.end(run)


class DebPackage(unittest.TestCase):
    """scripts/deb-build.sh builds the package; lintian finds no error and
    only the warnings named here; the package holds the install's layout."""

    # Each warning lintian may give, with why it stays: none so far.
    ALLOWED_WARNINGS = set()

    def test_builds_and_lintian_passes(self):
        out = harness.scratch_dir(self)
        build = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "deb-build.sh"), out],
                               capture_output=True, text=True, timeout=900,
                               env=dict(os.environ, DEB_BUILD_OPTIONS="parallel=2"))
        self.assertEqual(build.returncode, 0, build.stdout[-3000:] + build.stderr[-3000:])
        debs = [name for name in os.listdir(out)
                if name.startswith("quiltwork_") and name.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])
        changes = [name for name in os.listdir(out) if name.endswith(".changes")]

        lintian = subprocess.run(["lintian", "--fail-on", "error", os.path.join(out, changes[0])],
                                 capture_output=True, text=True, timeout=300)
        self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
        tags = {line.split()[2] for line in lintian.stdout.splitlines()
                if line.startswith(("E:", "W:"))}
        self.assertLessEqual(tags, self.ALLOWED_WARNINGS, lintian.stdout)

        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True,
                                 check=True, timeout=60).stdout
        names = subprocess.run(["tar", "-t"], input=listing, capture_output=True, check=True,
                               timeout=60).stdout.decode().split()
        files = {name.lstrip("./") for name in names if not name.endswith("/")}
        expected = {"usr/" + path for path in LAYOUT if not path.endswith("/LICENSE")}
        # debhelper compresses the man pages, and documents of more than 4 KB.
        missing = {path for path in expected if path not in files and path + ".gz" not in files}
        self.assertEqual(missing, set())
        self.assertIn("usr/share/doc/quiltwork/copyright", files)
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True,
                                 text=True, check=True).stdout
        for library in ("libglfw3", "libglew", "libc6"):
            self.assertIn(library, depends)


if __name__ == "__main__":
    harness.run_tests()
