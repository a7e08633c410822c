"""The fixture of the tests that save files while a program runs: a
working directory of test files, a save that waits until the program has
taken it in, and the squares and console checked against what was saved."""

import os
import re

import harness
import scene

SIX_LINES = scene.SIX_LINES_TEXT


class ReloadTestCase(harness.XServerTestCase):

    def start_in(self, workdir):
        program = self.start(workdir, count_frames=True)
        program.wait_window(harness.this_program().title, settled=True)
        return program

    def workdir(self, skip_pictures=(), block_file=True):
        """Test pictures, and the shipped block file for a program that reads one."""
        reads_it = block_file and harness.this_program().reads_block_file
        files = [harness.BLOCK_FILE] if reads_it else []
        workdir = harness.scratch_dir(self, files)
        scene.write_pictures(workdir, skip=skip_pictures)
        return workdir

    def linked_workdir(self):
        """A working directory whose files are symbolic links to the test
        files in another folder; returns both folders."""
        elsewhere = self.workdir()
        workdir = harness.scratch_dir(self)
        for name in os.listdir(elsewhere):
            os.symlink(os.path.join(elsewhere, name), os.path.join(workdir, name))
        return workdir, elsewhere

    def save(self, program, save, name, data, stream="stdout", expect=None, path=None):
        """Saves the file the given way (at path, by default the name in the
        working directory) and returns the window once the program has
        taken it in and gone idle; expect is what the save adds to the
        stream (by default the line that says it was reloaded)."""
        expect = expect or b"Reloaded %s.\n" % name.encode()
        before = getattr(program, stream)()
        frames = program.counters().swaps
        save(path or os.path.join(program.workdir, name), data)
        harness.wait_until(lambda: len(getattr(program, stream)()) > len(before) or
                           program.fail_if_ended("the save was taken in"), "reload of " + name)
        if stream == "stdout":
            program.wait_for_frame(frames, "the reload")
        shot = program.settled_screenshot()
        # Settled means idle for a while: a second reload would be in by now.
        self.assertEqual(getattr(program, stream)(), before + expect)
        return shot

    def assert_squares(self, shot, colours):
        """Each square k shows colours[k] (None: black)."""
        for k, expected in enumerate(colours):
            shown = scene.colours_of(shot, k)
            if expected is None:
                expected = [(0, 0, 0)] * 4
            self.assertTrue(all(scene.near(a, b) for a, b in zip(shown, expected)),
                            "square %d shows %s, expected %s" % (k, shown, expected))

    def end(self, program, reloads, start_up=b""):
        """Ends the program with Escape; its standard output must be the six
        lines, then what start_up matches, then one line for each reload."""
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        reloaded = b"".join(b"Reloaded %s\\.\n" % re.escape(name.encode()) for name in reloads)
        self.assertRegex(program.stdout(), b"\\A" + SIX_LINES + start_up + reloaded + b"\\Z")
