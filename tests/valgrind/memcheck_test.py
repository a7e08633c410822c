"""A demo program under valgrind's memcheck, from start to Escape: no invalid
access, no use of uninitialised memory and no definite leak, with every
file in place and on the paths where files are missing or broken.

The system libraries' own faults are suppressed in quiltwork.supp. Mesa's
software renderer runs without its worker threads (LP_NUM_THREADS=0), which
keeps the run short and its stacks simple.

Usage: memcheck_test.py PROGRAM DATA_DIR [unittest arguments]
with VALGRIND (the valgrind program) in the environment. The paths with
files missing or broken run with a program name of 0 and so print OpenGL
errors, as they should; only memory is checked there.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import saves  # noqa: E402


class Memcheck(harness.XServerTestCase):

    def data_files(self):
        return programs.data_files(harness.this_program())

    def run_to_escape(self, workdir, during=None):
        """Runs the program under memcheck, gives it a few events of each
        kind (and calls during(program) once it is drawn), presses Escape,
        checks memcheck's verdict; returns the Program."""
        log = os.path.join(workdir, ".memcheck")
        # --keep-debuginfo: glfwTerminate unloads the GL driver before the
        # leak check, which would leave its frames nameless (and unmatched
        # by the suppressions).
        command = [os.environ["VALGRIND"], "--tool=memcheck", "--error-exitcode=99",
                   "--leak-check=full", "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite", "--num-callers=40", "--keep-debuginfo=yes",
                   "--suppressions=" + os.path.join(HERE, "quiltwork.supp"),
                   "--log-file=" + log, harness.PROGRAM]
        program = self.start(workdir, command=command, env={"LP_NUM_THREADS": "0"},
                             time_limit=170)
        program.wait_window(harness.this_program().title, timeout=90)
        program.settled_screenshot(timeout=60)
        if during:
            during(program)
        program.move_pointer(200, 200)
        program.key("a", "space")
        program.resize(640, 480)
        program.settled_screenshot(timeout=60)
        program.key("Escape")
        status = program.wait(timeout=90)
        with open(log) as f:
            text = f.read()
        self.assertEqual(status, 0, "memcheck found errors (status 99) or the program failed:\n"
                         + text)
        self.assertRegex(text, r"ERROR SUMMARY: 0 errors")
        return program

    def test_every_file_in_place(self):
        program = self.run_to_escape(harness.scratch_dir(self, self.data_files()))
        self.assertNotIn(b"OpenGL ERROR", program.stdout())

    def test_no_files_at_all(self):
        self.run_to_escape(harness.scratch_dir(self))

    def test_every_file_cut_short(self):
        workdir = harness.scratch_dir(self, self.data_files())
        for name in self.data_files():
            path = os.path.join(workdir, name)
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) // 2)
        self.run_to_escape(workdir)

    def test_files_saved_while_it_runs(self):
        # Each file saved cut short, then whole again: the reloads that fail
        # and those that replace a texture or the shaders.
        workdir = harness.scratch_dir(self, self.data_files())

        def save_each_file_twice(program):
            for name in self.data_files():
                path = os.path.join(workdir, name)
                with open(path, "rb") as f:
                    whole = f.read()
                for contents in (whole[:len(whole) // 2], whole):
                    before = program.stdout() + program.stderr()
                    saves.rename_over(path, contents)
                    harness.wait_until(lambda: program.stdout() + program.stderr() != before,
                                       "reload of " + name, 60)
                    program.settled_screenshot(timeout=60)

        program = self.run_to_escape(workdir, save_each_file_twice)
        self.assertEqual(program.stdout().count(b"Reloaded "), len(self.data_files()))


if __name__ == "__main__":
    harness.run_tests()
