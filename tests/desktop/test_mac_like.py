"""Both programs in the context a Mac gives them, and the refusal when an
entry point cannot be loaded.

Usage: test_mac_like.py PROGRAM DATA_DIR [unittest arguments]
PROGRAM is quiltwork; every program of the table beside it runs too. The
environment names the library preloaded into them:
  QUILTWORK_MAC_LIKE_GL the library (mac_like_gl.cpp)

A Mac's core context is 4.1, forward-compatible, and does not list the
extensions whose calls are core there (vertex arrays, framebuffer objects,
base-vertex draws). Mesa offers the version but cannot drop those names
from its list, so the preloaded library takes them out of what the GL
loader reads, and writes down each name it took out.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
import scene  # noqa: E402

HIDDEN_EXTENSIONS = {"GL_ARB_vertex_array_object", "GL_ARB_framebuffer_object",
                     "GL_ARB_draw_elements_base_vertex"}
FOUR_ONE_CORE = {"MESA_GL_VERSION_OVERRIDE": "4.1FC", "MESA_GLSL_VERSION_OVERRIDE": "410"}


def mac_like_env(workdir, extra=None):
    """The preload and its log for a run in workdir, plus extra."""
    env = {"LD_PRELOAD": os.environ["QUILTWORK_MAC_LIKE_GL"],
           "QUILTWORK_MAC_GL_LOG": os.path.join(workdir, ".mac-like-gl.log")}
    env.update(extra or {})
    return env


def hidden_log(workdir):
    """What the library took out during the run, as (kind, name) lines."""
    try:
        with open(os.path.join(workdir, ".mac-like-gl.log")) as f:
            return [tuple(line.rstrip("\n").rsplit(" ", 1)) for line in f]
    except FileNotFoundError:
        return []


class MacContext(scene.SceneTestCase):
    """A 4.1 core context without those extension names: the same start-up
    lines, the same picture."""

    DRIVERS = [
        # Under Mesa's override every context is 4.1 core, forward-compatible,
        # the one made with no hints too, so the program keeps its first window.
        ("4.1 core from the start", FOUR_ONE_CORE, "4.1 (Core Profile)"),
        # A Mac's own path: the context made with no hints is a 2.1 one (Mesa
        # without floating-point colour buffers), and the 3.3 core,
        # forward-compatible retry gets 4.1 (no base-instance draws, a 4.2
        # feature, as on a Mac).
        ("2.1 first, 4.1 core on retry",
         {"MESA_EXTENSION_OVERRIDE": "-GL_ARB_color_buffer_float -GL_ARB_base_instance"}, "2.1 "),
    ]

    def test_starts_and_draws_each_picture_in_place(self):
        for driver, driver_env, first_version in self.DRIVERS:
            info = self.x.glxinfo(driver_env)
            # The context made with no hints, and the core one.
            self.assertTrue(info["OpenGL version string"].startswith(first_version), info)
            self.assertTrue(info["OpenGL core profile version string"]
                            .startswith("4.1 (Core Profile) "), info)
            expected_lines = scene.console_pattern(
                info["OpenGL renderer string"], info["OpenGL core profile version string"],
                "4.10") + rb"\Z"
            for row in programs.PROGRAMS:
                with self.subTest(driver=driver, program=row.name):
                    workdir = harness.scratch_dir(
                        self, [harness.BLOCK_FILE] if row.reads_block_file else [])
                    scene.write_pictures(workdir)
                    program = self.start(workdir, command=[harness.program_path(row.name)],
                                         env=mac_like_env(workdir, driver_env))
                    program.wait_window(row.title, settled=True)
                    shot = program.settled_screenshot()
                    self.assertEqual((shot.width, shot.height), (800, 600))
                    self.assert_layout(shot)
                    program.key("Escape")
                    self.assertEqual(program.wait(), 0)
                    self.assertRegex(program.stdout(), expected_lines)
                    self.assertEqual(program.stderr(), b"")
                    # Each name was in the driver's list and the loader read
                    # the list without it.
                    self.assertEqual(sorted(set(hidden_log(workdir))),
                                     sorted(("extension", e) for e in HIDDEN_EXTENSIONS))


class MissingEntryPoints(harness.XServerTestCase):
    """An entry point the driver does not give: the program stops before
    calling through a null pointer, and says why."""

    REFUSAL = b"OpenGL 3.3 is required, but its entry points could not be loaded (%s).\n"
    CASES = [
        # Filed by the loader under extensions, checked by name.
        ("glGenVertexArrays", b"context version 4.1"),
        ("glBindVertexArray", b"context version 4.1"),
        ("glGenerateMipmap", b"context version 4.1"),
        ("glDrawElementsBaseVertex", b"context version 4.1"),
        # One of each version the program needs.
        ("glActiveTexture", b"context version 4.1"),
        ("glBindBuffer", b"context version 4.1"),
        ("glCreateShader", b"context version 4.1"),
        ("glVertexAttribDivisor", b"context version 4.1"),
        # Without a version string glewInit fails before loading anything.
        ("glGetString", b"context version 4.1; GLEW: Missing GL version"),
    ]

    def run_without(self, proc):
        """Starts quiltwork in a 4.1 core context with proc withheld."""
        workdir = harness.scratch_dir(self, programs.data_files(harness.this_program()))
        env = mac_like_env(workdir, dict(FOUR_ONE_CORE, QUILTWORK_HIDE_PROC=proc))
        return workdir, self.start(workdir, env=env)

    def test_refuses_with_status_255(self):
        for proc, reason in self.CASES:
            with self.subTest(proc):
                workdir, program = self.run_without(proc)
                self.assertEqual(program.wait(), 255)
                self.assertEqual(program.stdout(), self.REFUSAL % reason)
                self.assertEqual(program.stderr(), b"")
                self.assertIn(("entry point", proc), hidden_log(workdir))

    def test_a_failure_of_glews_glx_half_alone_does_not_stop_it(self):
        # Without glXGetCurrentDisplay glewInit reports "GLX 1.2 and up are
        # not supported", but only after loading every OpenGL entry point,
        # as on an EGL context: the program runs.
        workdir, program = self.run_without("glXGetCurrentDisplay")
        program.wait_window(harness.this_program().title)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), scene.SIX_LINES)
        self.assertEqual(program.stderr(), b"")
        self.assertIn(("entry point", "glXGetCurrentDisplay"), hidden_log(workdir))


if __name__ == "__main__":
    harness.run_tests()
