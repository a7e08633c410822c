"""A program of a multi-config tree run in its own folder, bin/<config>, as
a double-click or a debugger start runs it: it must find its files there,
print its six lines, nothing on standard error, and end on Escape with
status 0.

Usage: test_program_folder.py PROGRAM DATA_DIR [unittest arguments]
PROGRAM is the program of the configuration under test (ctest -C CONFIG).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import scene  # noqa: E402


class OwnFolder(harness.XServerTestCase):

    def test_finds_its_files_beside_it(self):
        row = harness.this_program()
        folder = os.path.dirname(harness.PROGRAM)
        missing = [name for name in programs.data_files(row)
                   if not os.path.isfile(os.path.join(folder, name))]
        self.assertEqual(missing, [], "not beside the program in " + folder)
        # Its console goes elsewhere: the folder is the build's, not the test's.
        program = harness.Program(self.x, folder, output_dir=harness.scratch_dir(self))
        self.addCleanup(program.kill)
        program.wait_window(row.title)
        # The program reads its files before its first frame; the key waits
        # in the queue until it is done.
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), scene.SIX_LINES)
        self.assertEqual(program.stderr(), b"")


if __name__ == "__main__":
    harness.run_tests()
