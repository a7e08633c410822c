"""quiltwork as a process: console lines, keys, closing, start-up failures.

Usage: test_quiltwork.py PROGRAM DATA_DIR [unittest arguments]
"""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import scene  # noqa: E402
from scene import console_pattern  # noqa: E402
from Xlib import Xatom, display  # noqa: E402  (harness makes it importable)

TITLE = programs.by_name("quiltwork").title
ALL_DATA = programs.data_files("quiltwork")


class DriverLines(harness.XServerTestCase):
    """What a run with every file in place prints, and how it ends."""

    def expected_console(self):
        """The six lines, exactly, with the strings the driver gives glxinfo."""
        info = self.x.glxinfo()
        return console_pattern(info["OpenGL renderer string"], info["OpenGL version string"],
                               info["OpenGL shading language version string"]) + rb"\Z"

    def test_prints_exactly_the_six_lines_and_ends_each_way_a_user_ends_it(self):
        # name, what ends the run, what is undone after the exit (a held key
        # is released, so that no later run starts with it down)
        ends = [
            ("Escape", lambda program: program.key("Escape"), None),
            ("Escape held down", lambda program: program.key_down("Escape"),
             lambda program: program.key_up("Escape")),
            ("a close by the window manager", lambda program: program.close_window(), None),
        ]
        for name, end, undo in ends:
            with self.subTest(name):
                program = self.start(harness.scratch_dir(self, ALL_DATA))
                program.wait_window(TITLE)
                self.assertEqual(program.geometry()[2:], (800, 600))
                self.assertEqual(program.title(), TITLE)
                end(program)
                try:
                    status = program.wait()
                finally:
                    if undo:
                        undo(program)
                self.assertEqual(status, 0)
                self.assertRegex(program.stdout(), self.expected_console())
                self.assertEqual(program.stderr(), b"")

    def test_other_keys_and_pointer_motion_leave_it_running(self):
        program = self.start(harness.scratch_dir(self, ALL_DATA), count_frames=True)
        program.wait_window(TITLE, settled=True)
        frames = program.counters().swaps
        program.key("a", "q", "space", "Return", "BackSpace", "F1", "ctrl+w", "ctrl+c",
                    "alt+F4", "KP_Enter")
        program.key_down("x")
        program.key_up("x")
        program.move_pointer(400, 300)
        # The motion comes last: a frame after it means every key was handled.
        program.wait_for_frame(frames, "pointer motion")
        self.assertTrue(program.running(), "a key other than Escape ended the program")
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), self.expected_console())

    def test_draws_only_for_what_a_user_does(self):
        # A property change on the window wakes the frame loop (GLFW listens
        # for them) but shows nothing new: no frame. Pointer motion does.
        program = self.start(harness.scratch_dir(self, ALL_DATA), count_frames=True)
        program.wait_window(TITLE, settled=True)
        frames, wake_ups, *_ = program.counters()
        conn = display.Display(self.x.name)
        self.addCleanup(conn.close)
        window = conn.create_resource_object("window", program.window)
        for n in range(5):
            window.change_property(conn.intern_atom("QUILTWORK_TEST"), Xatom.STRING, 8,
                                   b"%d" % n)
            conn.sync()
            harness.wait_until(lambda: program.counters().wake_ups > wake_ups + n, "wake-up")
        self.assertEqual(program.counters().swaps, frames, "frames drawn for property changes")
        program.move_pointer(400, 300)
        harness.wait_until(lambda: program.counters().swaps > frames, "frame after pointer motion")
        program.key("Escape")
        self.assertEqual(program.wait(), 0)


class BlockFileProblems(harness.XServerTestCase):
    """A missing or malformed block file is reported and the run goes on."""

    CASES = [
        ("missing", None,
         b"GlShaderMgr::LoadShaderSource: Failed to open shader source file Brindlewick.glsl.\n"),
        ("no block", b"just a note\nand another\n",
         b"GlShaderMgr::LoadShaderSource: File contained no #beginglsl line!\n"
         b"     Error on line 3 of Brindlewick.glsl.\n"),
        ("unclosed block", b"#beginglsl vertexshader vert\n#version 330 core\n",
         b"GlShaderMgr::LoadShaderSource: Unexpected EOF encountered, missing #endglsl.\n"
         b"     Error on line 3 of Brindlewick.glsl.\n"),
    ]

    def test_reports_and_keeps_running_until_escape(self):
        for name, contents, message in self.CASES:
            with self.subTest(name):
                workdir = harness.scratch_dir(self, harness.PICTURES)
                if contents is not None:
                    with open(os.path.join(workdir, harness.BLOCK_FILE), "wb") as f:
                        f.write(contents)
                program = self.start(workdir, count_frames=True)
                program.wait_window(TITLE, settled=True)
                frames = program.counters().swaps
                program.move_pointer(10, 10)
                program.move_pointer(20, 20)
                program.wait_for_frame(frames, "pointer motion")
                self.assertTrue(program.running())
                # The loader's lines come first; compiling an empty or broken
                # list then adds its own report.
                self.assertTrue(program.stderr().startswith(message), program.stderr())
                program.key("Escape")
                self.assertEqual(program.wait(), 0)
                # Program 0's uniform lookup fails once, at start-up; the
                # frames drawn with it raise nothing.
                self.assertRegex(program.stdout(),
                                 console_pattern() + rb"OpenGL ERROR: GL_INVALID_VALUE\.\n\Z")

    def test_driver_lines_come_first_in_a_shared_log(self):
        program = self.start(harness.scratch_dir(self, harness.PICTURES), merge_stderr=True)
        program.wait_window(TITLE)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), console_pattern() + re.escape(self.CASES[0][2]))


class NoWindow(unittest.TestCase):
    """No display to open a window on: GLFW's reasons, one line, status -1."""

    # name, DISPLAY, the X11 backend's reason, and the reason of a GLFW with
    # a Wayland and an X11 backend to choose from (3.4), which does not say
    # why each one failed.
    CASES = [
        ("no DISPLAY", None, b"X11: The DISPLAY environment variable is missing",
         b"Failed to detect any supported platform"),
        ("no server", ":9987", b"X11: Failed to open display :9987",
         b"Failed to detect any supported platform"),
    ]

    def test_fails_with_glfw_reasons_and_status_255(self):
        both = harness.glfw_backends() == {"x11", "wayland"}
        for name, display_name, reason_x11, reason_both in self.CASES:
            reason = reason_both if both else reason_x11
            with self.subTest(name):
                env = {"DISPLAY": display_name} if display_name else {}
                with harness.Program(None, harness.scratch_dir(self, ALL_DATA),
                                     env=env) as program:
                    self.assertEqual(program.wait(), 255)
                    self.assertEqual(program.stdout(), b"Failed to create GLFW window!\n")
                    # Window creation after the failed initialisation is
                    # reported by GLFW as well; no line breaks are added.
                    self.assertEqual(program.stderr(),
                                     reason + b"The GLFW library is not initialized")


class RunDemo(unittest.TestCase):
    """scripts/run-demo.sh with no display: it builds the tree it runs
    (build/), runs quiltwork in data/ on a private Xvfb, saves a picture of
    its window, ends it with Escape and says where the picture is."""

    SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

    def test_with_no_display_saves_the_window_and_says_where(self):
        tree = os.path.join(self.SOURCE, "build")
        if os.path.dirname(os.path.dirname(harness.PROGRAM)) != tree:
            self.skipTest("run-demo.sh builds and runs the tree in %s, not this one" % tree)
        picture = os.path.join(tree, "quiltwork.png")
        if os.path.exists(picture):
            os.remove(picture)
        # Nothing is installed by a test: an apt-get of its own comes first
        # on the PATH and only notes that it was asked (install-deps.sh asks
        # only for what is missing).
        shims = harness.scratch_dir(self)
        asked = os.path.join(shims, "asked")
        with open(os.path.join(shims, "apt-get"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "%s"\nexit 1\n' % asked)
        os.chmod(os.path.join(shims, "apt-get"), 0o755)
        env = dict(os.environ, PATH=shims + os.pathsep + os.environ["PATH"])
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        run = subprocess.run([os.path.join(self.SOURCE, "scripts", "run-demo.sh")], env=env,
                             capture_output=True, timeout=150)
        if os.path.exists(asked):
            self.skipTest("packages of the demo set are missing: run-demo.sh would install them")
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        self.assertEqual(run.stderr, b"")
        self.assertRegex(run.stdout, console_pattern() + re.escape(
            b"No display here: quiltwork ran under Xvfb; its window is saved in %s\n"
            % picture.encode()) + rb"\Z")
        with open(picture, "rb") as f:
            shot = harness.Image.from_png(f.read())
        self.assertEqual((shot.width, shot.height), (800, 600))
        # The shipped pictures, each in its square, and black around them.
        boxes = [scene.square_box(k, shot.width, shot.height) for k in range(4)]
        for k, (left, top, right, bottom) in enumerate(boxes):
            inside = shot.crop(left + 1, top + 1, right - left - 2, bottom - top - 2)
            self.assertFalse(inside.is_black(), "square %d is black" % k)
        lit = [(x, y) for y in range(0, shot.height, 4) for x in range(0, shot.width, 4)
               if shot.pixel(x, y) != (0, 0, 0)
               and not any(left - 1 <= x < right + 1 and top - 1 <= y < bottom + 1
                           for left, top, right, bottom in boxes)]
        self.assertEqual(lit[:5], [], "lit pixels outside the squares")


class OldDrivers(harness.XServerTestCase):
    """A driver whose first context is older than 3.3."""

    def test_stops_when_no_3_3_context_can_be_had(self):
        cases = [
            ("3.0", {"MESA_GL_VERSION_OVERRIDE": "3.0", "MESA_GLSL_VERSION_OVERRIDE": "130"}),
            ("2.1", {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_GLSL_VERSION_OVERRIDE": "120"}),
            ("3.2", {"MESA_GL_VERSION_OVERRIDE": "3.2COMPAT"}),
        ]
        for version, env in cases:
            with self.subTest(version):
                program = self.start(harness.scratch_dir(self, ALL_DATA), env=env)
                self.assertEqual(program.wait(), 255)
                self.assertEqual(program.stdout(), ("OpenGL 3.3 is required, but the driver "
                                                    "offers only %s.\n" % version).encode())
                # GLFW's own account of the refused 3.3 core request.
                self.assertEqual(program.stderr(), b"GLX: Failed to create context: GLXBadFBConfig")

    def test_retries_with_a_3_3_core_context(self):
        # Without this extension Mesa offers only 2.1 in a compatibility
        # context but still 4.5 in a core one.
        env = {"MESA_EXTENSION_OVERRIDE": "-GL_ARB_color_buffer_float"}
        info = self.x.glxinfo(env)
        self.assertTrue(info["OpenGL version string"].startswith("2.1"), info)
        program = self.start(harness.scratch_dir(self, ALL_DATA), env=env)
        program.wait_window(TITLE, settled=True)
        self.assertEqual(program.geometry()[2:], (800, 600))
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), console_pattern(
            info["OpenGL renderer string"], info["OpenGL core profile version string"],
            info["OpenGL core profile shading language version string"]) + rb"\Z")
        self.assertEqual(program.stderr(), b"")

    def test_keeps_a_first_context_of_exactly_3_3(self):
        # Without tessellation Mesa offers 3.3 in both profiles. The first
        # context is kept: a 3.3 core one in its place draws nothing where
        # the compatibility context draws a program of 0 with its fixed
        # functions, four white squares (the block file is missing here).
        env = {"MESA_EXTENSION_OVERRIDE": "-GL_ARB_tessellation_shader"}
        info = self.x.glxinfo(env)
        self.assertTrue(info["OpenGL version string"].startswith("3.3 (Compatibility Profile)"),
                        info)
        workdir = harness.scratch_dir(self)
        scene.write_pictures(workdir)
        program = self.start(workdir, env=env)
        program.wait_window(TITLE, settled=True)
        for k in range(4):
            self.assertEqual(scene.colours_of(program.settled_screenshot(), k),
                             [(255, 255, 255)] * 4, "square %d" % k)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), console_pattern(
            info["OpenGL renderer string"], info["OpenGL version string"],
            info["OpenGL shading language version string"]) + rb"(OpenGL ERROR: [A-Z_]+\.\n)+\Z")


if __name__ == "__main__":
    harness.run_tests()
