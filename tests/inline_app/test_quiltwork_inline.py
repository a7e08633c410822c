"""quiltwork_inline as a process: its title, its console, its picture and
the files it opens, each compared with what quiltwork does.

Usage: test_quiltwork_inline.py PROGRAM DATA_DIR [unittest arguments]
It compares with the quiltwork beside PROGRAM.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402

QUILTWORK = programs.by_name("quiltwork")
INLINE = programs.by_name("quiltwork_inline")
TITLE = INLINE.title
LAST_START_UP_LINE = b"Press ESCAPE to exit.\n"


def first_frame(program, timeout=20):
    """The window's picture once something is drawn in it and it has settled.
    A mapped window stays black until the first frame, which can take well
    over a second in a sanitizer build: two black shots prove nothing."""
    harness.wait_until(lambda: not program.screenshot().is_black(), "picture in the window",
                       timeout, 0.05)
    return program.settled_screenshot()


def run_to_escape(test, command, title, workdir):
    """Runs a program until its first frame is on screen, then sends Escape.
    Returns the program (ended) and the picture of its window."""
    program = test.start(workdir, command=command)
    program.wait_window(title)
    picture = first_frame(program)
    program.key("Escape")
    test.assertEqual(program.wait(), 0)
    return program, picture


def start_up_lines(stdout):
    """The console output up to and including "Press ESCAPE to exit."."""
    end = stdout.find(LAST_START_UP_LINE)
    return stdout[:end + len(LAST_START_UP_LINE)] if end >= 0 else None


class SameAsQuiltwork(harness.XServerTestCase):
    """Only the title tells the two programs apart."""

    _runs = None

    def run_both(self):
        """One run of each to Escape, as (stdout, stderr, picture) pairs:
        made by the first test that asks, and shared by both, whose checks
        are of the same runs."""
        cls = type(self)
        if cls._runs is None:
            runs = []
            for program, command in ((QUILTWORK, [harness.program_path(QUILTWORK.name)]),
                                     (INLINE, None)):
                run, picture = run_to_escape(
                    self, command, program.title,
                    harness.scratch_dir(self, programs.data_files(program)))
                runs.append((run.stdout(), run.stderr(), picture))
            cls._runs = tuple(runs)
        return cls._runs

    def test_prints_the_lines_of_quiltwork_and_nothing_after_them(self):
        (quiltwork_stdout, _, _), (inline_stdout, inline_stderr, _) = self.run_both()
        expected = start_up_lines(quiltwork_stdout)
        self.assertIsNotNone(expected, quiltwork_stdout)
        # With no block file in its directory it has nothing to say about one.
        self.assertEqual(inline_stdout, expected)
        self.assertEqual(inline_stderr, b"")

    def test_draws_the_picture_of_quiltwork_pixel_for_pixel(self):
        (_, _, expected), (_, _, picture) = self.run_both()
        self.assertEqual((picture.width, picture.height), (800, 600))
        for x, y in ((0, 0), (400, 0), (0, 300), (400, 300)):
            self.assertFalse(picture.crop(x, y, 400, 300).is_black(),
                             "quadrant at (%d, %d) is black" % (x, y))
        if picture.data != expected.data:
            # CTest runs the test in the build tree: leave both there to look at.
            for name, image in (("quiltwork", expected), ("quiltwork_inline", picture)):
                image.save_png(name + "-picture.png")
            self.fail("the pictures differ; both are saved in %s" % os.getcwd())


class Window(harness.XServerTestCase):
    """The window as the X server sees it, and how the run ends."""

    def test_is_titled_brindlewick_and_escape_ends_it_with_status_0(self):
        program = self.start(harness.scratch_dir(self, programs.data_files(INLINE)))
        program.wait_window(TITLE)
        self.assertEqual(program.title(), TITLE)
        self.assertEqual(program.geometry()[2:], (800, 600))
        program.key("Escape")
        self.assertEqual(program.wait(), 0)


class Files(harness.XServerTestCase):
    """It reads its shaders from nowhere but itself."""

    OPEN = re.compile(r'^\d+ +(open|openat|openat2|creat)\((?:(\w+|-?\d+), )?"((?:[^"\\]|\\.)*)"')

    def opened_in(self, trace_path, workdir):
        """The names of the files in workdir that the traced process tried to
        open, in any way, whether or not the file was there."""
        names = set()
        with open(trace_path) as trace:
            for line in trace:
                match = self.OPEN.match(line)
                if not match:
                    continue
                dirfd, path = match.group(2), match.group(3)
                if not os.path.isabs(path):
                    self.assertIn(dirfd, (None, "AT_FDCWD"), line)
                    path = os.path.join(workdir, path)
                path = os.path.normpath(path)
                if os.path.dirname(path) == workdir:
                    names.add(os.path.basename(path))
        return names

    def test_opens_no_file_in_its_directory_but_the_four_pictures(self):
        # A block file and another file lie beside the pictures; a program
        # that read the block file would complain about this one.
        workdir = os.path.realpath(harness.scratch_dir(self, harness.PICTURES))
        with open(os.path.join(workdir, harness.BLOCK_FILE), "wb") as f:
            f.write(b"not a block file\n")
        with open(os.path.join(workdir, "notes.txt"), "wb") as f:
            f.write(b"nothing to read here\n")
        trace = os.path.join(harness.scratch_dir(self), "open.trace")
        command = ["strace", "-f", "-qq", "-o", trace,
                   "-e", "trace=open,openat,openat2,creat", harness.PROGRAM]
        program, _ = run_to_escape(self, command, TITLE, workdir)
        self.assertEqual(program.stderr(), b"")
        self.assertEqual(self.opened_in(trace, workdir), set(harness.PICTURES))


if __name__ == "__main__":
    harness.run_tests()
