"""Folders and links that change under a running program.

Usage: test_folder_changes.py PROGRAM DATA_DIR [unittest arguments]

A link to a folder switched to another one, a link's target folder removed
and made again or made late, the working directory removed while the
program runs or before it starts, and saves that leave a file's bytes as
they were: each must give what a user expects, one "Reloaded" line for
each new file and none for the rest, or one line that says watching ended.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import scene  # noqa: E402
from reload_case import ReloadTestCase  # noqa: E402
from saves import (NEW_WOOD, NEW_WOOD_PICTURE, ORIGINAL, WOOD, WOOD_FILE,  # noqa: E402
                   WOOD_PICTURE, rename_over, shipped_block_file, swapped,
                   swapped_block_file, write_in_place)

SWAPPED = [[swapped(c) for c in square] for square in ORIGINAL]
NO_WOOD = ORIGINAL[:WOOD] + [None] + ORIGINAL[WOOD + 1:]
STOPPED = (b"Stopped watching the working directory (it was removed): "
           b"saved files are no longer reloaded.\n")
CANNOT = b"Cannot watch the working directory (it was removed): saved files are not reloaded.\n"


def shell(command, cwd):
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True, timeout=10)


class FolderTestCase(ReloadTestCase):

    def folders(self):
        """A scratch folder holding the working directory, "work", with the
        test files but the picture of square WOOD; returns both."""
        root = harness.scratch_dir(self)
        work = os.path.join(root, "work")
        shutil.copytree(self.workdir(skip_pictures=[WOOD]), work)
        return root, work

    def start_with_output_in(self, work, folder, command=None, count_frames=True):
        """Starts the program in work with its console's files in folder, so
        that work can be removed."""
        program = harness.Program(self.x, work, command=command, count_frames=count_frames,
                                  output_dir=folder)
        self.addCleanup(program.kill)
        return program

    def assert_not_reloaded(self, program, change):
        """Makes the change and checks that nothing is reloaded or drawn."""
        out, frames = program.stdout(), program.counters().swaps
        change()
        program.settled_screenshot()  # long past the settle time
        self.assertEqual(program.stdout(), out)
        self.assertEqual(program.counters().swaps, frames)


class LinkedFolders(FolderTestCase):
    """Brindlewick.glsl -> cur/Brindlewick.glsl, and cur -> v1, then v2."""

    def test_switched_folder_link_is_followed(self):
        workdir = self.workdir(block_file=False)
        for version, text in (("v1", shipped_block_file()), ("v2", swapped_block_file())):
            os.mkdir(os.path.join(workdir, version))
            write_in_place(os.path.join(workdir, version, harness.BLOCK_FILE), text)
        os.symlink("v1", os.path.join(workdir, "cur"))
        os.symlink("cur/" + harness.BLOCK_FILE, os.path.join(workdir, harness.BLOCK_FILE))
        program = self.start_in(workdir)
        self.assert_squares(program.settled_screenshot(), ORIGINAL)

        shot = self.save(program, lambda path, data: shell("ln -sfn v2 cur", workdir),
                         harness.BLOCK_FILE, None)
        self.assert_squares(shot, SWAPPED)
        shot = self.save(program, rename_over, harness.BLOCK_FILE, shipped_block_file(),
                         path=os.path.join(workdir, "v2", harness.BLOCK_FILE))
        self.assert_squares(shot, ORIGINAL)
        # v1 is no longer on the way.
        self.assert_not_reloaded(program, lambda: rename_over(
            os.path.join(workdir, "v1", harness.BLOCK_FILE), swapped_block_file()))
        self.assert_squares(program.screenshot(), ORIGINAL)
        self.end(program, [harness.BLOCK_FILE] * 2)
        self.assertEqual(program.stderr(), b"")


class FolderChanges(FolderTestCase):
    """WoodGrain.bmp -> ../pictures/WoodGrain.bmp, and the working directory."""

    def linked(self, make_target_folder=True):
        root, work = self.folders()
        pictures = os.path.join(root, "pictures")
        if make_target_folder:
            os.mkdir(pictures)
            write_in_place(os.path.join(pictures, WOOD_FILE), WOOD_PICTURE)
        os.symlink("../pictures/" + WOOD_FILE, os.path.join(work, WOOD_FILE))
        return self.start_in(work), pictures

    def test_link_target_folder_removed_and_made_again(self):
        # As a build that empties its output folder does it.
        program, pictures = self.linked()
        self.assert_squares(program.settled_screenshot(), ORIGINAL)
        for picture, shown in ((NEW_WOOD_PICTURE, NEW_WOOD), (WOOD_PICTURE, ORIGINAL)):
            def rebuild(path, data):
                shell("rm -rf ../pictures; mkdir ../pictures", program.workdir)
                write_in_place(path, data)
            self.assert_squares(self.save(program, rebuild, WOOD_FILE, picture,
                                          path=os.path.join(pictures, WOOD_FILE)), shown)
        self.assert_squares(self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE,
                                      path=os.path.join(pictures, WOOD_FILE)), NEW_WOOD)
        self.end(program, [WOOD_FILE] * 3)
        self.assertEqual(program.stderr(), b"")

    def test_link_target_folder_made_later(self):
        program, pictures = self.linked(make_target_folder=False)
        self.assert_squares(program.settled_screenshot(), NO_WOOD)

        def make(path, data):
            os.mkdir(pictures)
            write_in_place(path, data)
        self.assert_squares(self.save(program, make, WOOD_FILE, NEW_WOOD_PICTURE,
                                      path=os.path.join(pictures, WOOD_FILE)), NEW_WOOD)
        self.end(program, [WOOD_FILE])
        self.assertEqual(program.stderr(), b"Unable to open file: %s\n" % WOOD_FILE.encode())

    def test_a_file_whose_bytes_did_not_change_is_not_reloaded(self):
        program = self.start_in(self.workdir())
        path = os.path.join(program.workdir, WOOD_FILE)
        with open(path, "rb") as f:
            same = f.read()
        unchanged = [
            # As an editor does that opens the file for writing to show it.
            ("opened for writing", lambda: os.close(os.open(path, os.O_WRONLY | os.O_CLOEXEC))),
            ("touched", lambda: shell("touch " + WOOD_FILE, program.workdir)),
            ("written again in place", lambda: write_in_place(path, same)),
            ("renamed over with the same bytes", lambda: rename_over(path, same)),
        ]
        for style, change in unchanged:
            with self.subTest(style):
                self.assert_not_reloaded(program, change)
        self.assert_squares(self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE),
                            NEW_WOOD)
        self.end(program, [WOOD_FILE])
        self.assertEqual(program.stderr(), b"")

    def test_working_directory_removed_says_so_once(self):
        root, work = self.folders()
        program = self.start_with_output_in(work, root)
        program.wait_window(harness.this_program().title, settled=True)
        # From another process: this one's working directory keeps the folder
        # alive, so that the folder's own watch hears nothing.
        shell("rm -rf work", root)
        harness.wait_until(lambda: program.stderr().endswith(STOPPED), "word of the removal")
        program.settled_screenshot()
        self.end(program, [])
        self.assertTrue(program.stderr().endswith(STOPPED), program.stderr())
        self.assertEqual(program.stderr().count(b"Stopped watching"), 1)

    def test_started_in_a_removed_folder_says_so_before_the_files_fail(self):
        root, work = self.folders()
        # Not preloaded with the frame probe: the shell would load it too, and
        # a sanitizer build's probe needs the program's own symbols.
        program = self.start_with_output_in(
            root, root, ["sh", "-c", 'cd work && rm -rf "$PWD" && exec "$0"', harness.PROGRAM],
            count_frames=False)
        program.wait_window(harness.this_program().title, settled=True)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        report = program.stderr()
        self.assertTrue(report.startswith(CANNOT), report)
        self.assertEqual(report.count(CANNOT), 1)
        self.assertIn(b"Unable to open file: %s\n" % scene.SQUARES[0][0].encode(), report)


if __name__ == "__main__":
    harness.run_tests()
