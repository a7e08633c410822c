"""Saving a picture or the block file while a program runs.

Usage: test_reload.py PROGRAM DATA_DIR [unittest arguments]

A save must show the new file once: one "Reloaded" line and the new
picture on the screen. Every way an editor saves is the watcher's unit
tests' (tests/watch/FileWatcherTest.cpp), in the folder and through a
link; here each program and kind of file is saved one way, and the
symbolic links and the writer that pauses are kept end to end. A save
that cannot be used leaves the window as it was. At rest the watching
costs nothing.
"""

import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import scene  # noqa: E402
from reload_case import ReloadTestCase  # noqa: E402
from saves import (NEW_WOOD, NEW_WOOD_PICTURE, ORIGINAL, WOOD, WOOD_FILE,  # noqa: E402
                   WOOD_PICTURE, broken_block_file, delete_and_create, paused_writer,
                   rename_over, several_writes, shipped_block_file, swapped,
                   swapped_block_file, write_in_place)

SIX_LINES = scene.SIX_LINES_TEXT

# The way each program's picture is saved here. The other tests save with a
# rename over the file (an editor's usual way) and in place.
PICTURE_SAVES = {"quiltwork": delete_and_create, "quiltwork_inline": several_writes}


class Terminal:
    """A program in a terminal of its own (tmux, on a private server), as a
    user runs an editor: keys typed, the screen read back."""

    def __init__(self, test, cwd, command):
        self.socket = os.path.join(harness.scratch_dir(test), "tmux")
        home = harness.scratch_dir(test)  # no user's settings
        env = dict(os.environ, HOME=home, TERM="xterm")
        self.run = lambda *args: subprocess.run(["tmux", "-S", self.socket] + list(args),
                                                env=env, cwd=cwd, check=True, timeout=10,
                                                capture_output=True)
        self.run("new-session", "-d", "-x", "80", "-y", "24", "--", *command)
        test.addCleanup(lambda: subprocess.run(["tmux", "-S", self.socket, "kill-server"],
                                               capture_output=True, timeout=10))

    def screen(self):
        return self.run("capture-pane", "-p").stdout

    def wait_for(self, text):
        harness.wait_until(lambda: text in self.screen(), "%r on the terminal" % text)

    def type(self, line):
        """Types the line and Enter."""
        self.run("send-keys", "-l", line)
        self.run("send-keys", "Enter")

    def wait_ended(self):
        harness.wait_until(lambda: subprocess.run(["tmux", "-S", self.socket, "has-session"],
                                                  capture_output=True).returncode != 0,
                           "end of the terminal's program")


class PictureSaves(ReloadTestCase):
    """A saved picture replaces its square's picture; the others stay."""

    def test_a_save_reloads_once(self):
        program = self.start_in(self.workdir())
        save = PICTURE_SAVES[harness.this_program().name]
        self.assert_squares(self.save(program, save, WOOD_FILE, NEW_WOOD_PICTURE), NEW_WOOD)
        self.end(program, [WOOD_FILE])
        self.assertEqual(program.stderr(), b"")

    def test_broken_save_keeps_the_picture_then_a_good_one_shows(self):
        program = self.start_in(self.workdir())
        before = program.settled_screenshot()
        cut_short = NEW_WOOD_PICTURE[:100]
        shot = self.save(program, rename_over, WOOD_FILE, cut_short, "stderr",
                         b"Premature end of file: %s.\n" % WOOD_FILE.encode())
        self.assertEqual(shot.data, before.data)
        self.assert_squares(self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE),
                            NEW_WOOD)
        self.end(program, [WOOD_FILE])

    def test_saves_through_symbolic_links_into_another_folder(self):
        workdir, elsewhere = self.linked_workdir()
        program = self.start_in(workdir)
        shot = self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE,
                         path=os.path.join(elsewhere, WOOD_FILE))
        self.assert_squares(shot, NEW_WOOD)
        # A link pointed elsewhere, as ln -sf does it, shows its new file,
        # and saves of that one.
        other = harness.scratch_dir(self)
        write_in_place(os.path.join(other, WOOD_FILE), WOOD_PICTURE)
        link = os.path.join(workdir, WOOD_FILE)
        os.symlink(os.path.join(other, WOOD_FILE), link + ".new")
        shot = self.save(program, lambda path, data: os.replace(link + ".new", link),
                         WOOD_FILE, None)
        self.assert_squares(shot, ORIGINAL)
        shot = self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE,
                         path=os.path.join(other, WOOD_FILE))
        self.assert_squares(shot, NEW_WOOD)
        self.end(program, [WOOD_FILE] * 3)
        self.assertEqual(program.stderr(), b"")

    def test_picture_missing_at_start_is_shown_when_it_appears(self):
        program = self.start_in(self.workdir(skip_pictures=[WOOD]))
        self.assert_squares(program.settled_screenshot(),
                            ORIGINAL[:WOOD] + [None] + ORIGINAL[WOOD + 1:])
        self.assert_squares(self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE),
                            NEW_WOOD)
        self.end(program, [WOOD_FILE])
        self.assertEqual(program.stderr(), b"Unable to open file: %s\n" % WOOD_FILE.encode())


class BlockFileSaves(ReloadTestCase):
    """A saved block file replaces the shaders when it builds."""

    def save_swapped(self, program, save, path=None):
        """Saves the block file with red and blue swapped (at path, or in
        the working folder) the given way; the save must show."""
        shot = self.save(program, save, harness.BLOCK_FILE, swapped_block_file(), path=path)
        self.assert_squares(shot, [[swapped(c) for c in square] for square in ORIGINAL])
        self.end(program, [harness.BLOCK_FILE])
        self.assertEqual(program.stderr(), b"")

    def test_a_writer_that_pauses_with_the_file_open_is_read_once_after_its_close(self):
        program = self.start_in(self.workdir())
        self.save_swapped(program, paused_writer)

    def test_saves_through_a_symbolic_link_into_another_folder(self):
        workdir, elsewhere = self.linked_workdir()
        program = self.start_in(workdir)
        self.save_swapped(program, write_in_place, os.path.join(elsewhere, harness.BLOCK_FILE))

    def test_saved_by_vim_in_a_terminal_with_its_default_settings(self):
        program = self.start_in(self.workdir())
        vim = Terminal(self, program.workdir, ["vim.tiny", harness.BLOCK_FILE])
        vim.wait_for(b'"%s"' % harness.BLOCK_FILE.encode())  # its first screen
        # Red and blue swapped, as swapped_block_file() has it.
        vim.type(r":%s/theTexCoord) \*/theTexCoord).bgra */")
        vim.wait_for(b"bgra")
        shot = self.save(program, lambda path, data: vim.type(":w"), harness.BLOCK_FILE, None)
        self.assert_squares(shot, [[swapped(c) for c in square] for square in ORIGINAL])
        with open(os.path.join(program.workdir, harness.BLOCK_FILE), "rb") as f:
            self.assertEqual(f.read(), swapped_block_file())
        vim.type(":q")
        vim.wait_ended()
        self.end(program, [harness.BLOCK_FILE])
        self.assertEqual(program.stderr(), b"")

    def test_broken_save_keeps_the_shaders_then_a_good_one_shows(self):
        program = self.start_in(self.workdir())
        before = program.settled_screenshot()
        broken = broken_block_file()
        # The driver's log gives the line in the block; the next line gives
        # the block's first line in the file.
        first = broken.split(b"\n").index(
            b"#beginglsl fragmentshader SquareFragment") + 2
        trailer = (b"    Above error from compiling SquareFragment.\n"
                   b"    Line 1 of SquareFragment is line %d of Brindlewick.glsl.\n"
                   b"Brindlewick.glsl was not reloaded: the previous shaders stay in use.\n"
                   % first)
        frames = program.counters().swaps
        write_in_place(os.path.join(program.workdir, harness.BLOCK_FILE), broken)
        harness.wait_until(lambda: program.stderr().endswith(trailer), "report of the broken save")
        shot = program.settled_screenshot()
        self.assertEqual(shot.data, before.data)
        self.assertEqual(program.counters().swaps, frames, "a frame for a save that failed")
        report = program.stderr()
        self.assertTrue(report.startswith(b"GlShaderMgr compilation::Shader compilation failed!\n"),
                        report)
        block_line = int(re.search(rb"0:(\d+)", report).group(1))
        self.assertIn(b"undeclaredColour", broken.split(b"\n")[first + block_line - 2])

        shot = self.save(program, write_in_place, harness.BLOCK_FILE, swapped_block_file())
        self.assert_squares(shot, [[swapped(c) for c in square] for square in ORIGINAL])
        self.end(program, [harness.BLOCK_FILE])

    def test_broken_save_after_a_broken_start_says_no_shaders_are_in_use(self):
        workdir = self.workdir()
        broken = broken_block_file()
        with open(os.path.join(workdir, harness.BLOCK_FILE), "wb") as f:
            f.write(broken)
        program = self.start_in(workdir)
        before = program.settled_screenshot()
        started = program.stderr()
        frames = program.counters().swaps
        write_in_place(os.path.join(program.workdir, harness.BLOCK_FILE),
                       broken.replace(b"undeclaredColour", b"undeclaredColor"))
        last = (b"Brindlewick.glsl was not reloaded:"
                b" no shaders are in use until a save of it builds.\n")
        harness.wait_until(lambda: program.stderr().endswith(last), "report of the broken save")
        self.assertNotIn(b"stay in use", program.stderr())
        self.assertEqual(program.settled_screenshot().data, before.data)
        self.assertEqual(program.counters().swaps, frames, "a frame for a save that failed")
        self.assertTrue(program.stderr().startswith(started))

        shot = self.save(program, write_in_place, harness.BLOCK_FILE, swapped_block_file())
        self.assert_squares(shot, [[swapped(c) for c in square] for square in ORIGINAL])
        self.end(program, [harness.BLOCK_FILE], start_up=rb"(OpenGL ERROR: [A-Z_]+\.\n)*")

    def test_a_file_the_loader_refuses_is_not_reloaded(self):
        # Each starts from the swapped shaders, so that a program built from
        # the blocks read before the error would show.
        text = swapped_block_file()
        last_end = text.rindex(b"#endglsl")
        lines = text.count(b"\n")
        loader = b"GlShaderMgr::LoadShaderSource: "
        refused = [
            ("stray #endglsl", text + b"\n#endglsl\n",
             loader + b"Unexpected #endglsl encountered.", lines + 2),
            ("last #endglsl missing", text[:last_end] + text[last_end + len(b"#endglsl\n"):],
             loader + b"Unexpected EOF encountered, missing #endglsl.", lines),
            ("unknown block type", text.replace(b"fragmentshader", b"fragmentshadr"),
             b"GlShaderMgr::AllocateShdrInfo: Invalid shader type name `fragmentshadr'.",
             text.split(b"\n").index(b"#beginglsl fragmentshader SquareFragment") + 1),
        ]
        program = self.start_in(self.workdir())
        before = program.settled_screenshot()
        for style, data, message, line in refused:
            with self.subTest(style):
                frames = program.counters().swaps
                expect = (message + b"\n     Error on line %d of Brindlewick.glsl.\n"
                          b"Brindlewick.glsl was not reloaded: the previous shaders stay in use.\n"
                          % line)
                shot = self.save(program, write_in_place, harness.BLOCK_FILE, data, "stderr",
                                 expect)
                self.assertEqual(shot.data, before.data)
                self.assertEqual(program.counters().swaps, frames, "a frame for a refused save")
        self.end(program, [])

    def test_block_file_missing_at_start_gives_shaders_when_it_appears(self):
        program = self.start_in(self.workdir(block_file=False))
        # With program 0 a compatibility context draws with its fixed
        # functions: four plain white squares.
        self.assert_squares(program.settled_screenshot(), [[(255, 255, 255)] * 4] * 4)
        shot = self.save(program, rename_over, harness.BLOCK_FILE, shipped_block_file())
        self.assert_squares(shot, ORIGINAL)
        # Setting up the scene with program 0 raises errors.
        self.end(program, [harness.BLOCK_FILE], start_up=rb"(OpenGL ERROR: [A-Z_]+\.\n)+")


class AtRest(ReloadTestCase):
    """Watching costs nothing at rest and does not delay the end."""

    def test_no_processor_time_and_no_frames_at_rest(self):
        program = self.start_in(self.workdir())
        self.assertGreaterEqual(len(os.listdir("/proc/%d/task" % program.process.pid)), 2,
                                "no watcher thread")
        program.wait_idle()
        frames, cpu = program.counters().swaps, program.cpu_ns()
        time.sleep(2)
        self.assertEqual(program.counters().swaps, frames)
        self.assertEqual(program.cpu_ns(), cpu)
        # The watcher is still there after the rest.
        self.assert_squares(self.save(program, rename_over, WOOD_FILE, NEW_WOOD_PICTURE), NEW_WOOD)
        self.end(program, [WOOD_FILE])

    def test_without_notification_it_says_so_once_and_runs_as_before(self):
        # No inotify instance left, or no thread to be had for watching.
        for preload, why in [("QUILTWORK_NO_INOTIFY", b"inotify: Too many open files"),
                             ("QUILTWORK_NO_WATCH_THREAD",
                              b"thread: Resource temporarily unavailable")]:
            with self.subTest(preload):
                program = self.start(self.workdir(), env={"LD_PRELOAD": os.environ[preload]})
                program.wait_window(harness.this_program().title, settled=True)
                self.assert_squares(program.settled_screenshot(), ORIGINAL)
                rename_over(os.path.join(program.workdir, WOOD_FILE), NEW_WOOD_PICTURE)
                program.move_pointer(100, 100)
                self.assert_squares(program.settled_screenshot(), ORIGINAL)
                self.end(program, [])
                self.assertEqual(program.stderr(), b"Cannot watch the working directory (" + why
                                 + b"): saved files are not reloaded.\n")

    def test_escape_during_a_burst_of_saves(self):
        program = self.start_in(self.workdir())
        stop = threading.Event()
        files = [(WOOD_FILE, NEW_WOOD_PICTURE), (WOOD_FILE, WOOD_PICTURE)]
        if harness.this_program().reads_block_file:
            files += [(harness.BLOCK_FILE, swapped_block_file()),
                      (harness.BLOCK_FILE, shipped_block_file())]

        def save_until_stopped():
            n = 0
            while not stop.is_set():
                name, data = files[n % len(files)]
                rename_over(os.path.join(program.workdir, name), data)
                n += 1
                time.sleep(0.005 * (n % 20))

        saver = threading.Thread(target=save_until_stopped)
        saver.start()
        try:
            # Escape while the saves go on, once they are being reloaded.
            harness.wait_until(lambda: b"Reloaded" in program.stdout(), "reload during the burst")
            program.key("Escape")
            self.assertEqual(program.wait(), 0)
        finally:
            stop.set()
            saver.join()
        self.assertRegex(program.stdout(),
                         b"\\A" + SIX_LINES + rb"(Reloaded [A-Za-z.]+\.\n)*\Z")
        self.assertEqual(program.stderr(), b"")


if __name__ == "__main__":
    harness.run_tests()
