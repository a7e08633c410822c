"""The four-square scene as it reaches the screen, and the GL calls behind it.

Usage: test_scene.py PROGRAM DATA_DIR [unittest arguments]

The pictures and the checks of a window's picture are the test support's
(tests/support/scene.py).
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
from scene import (SIX_LINES, SQUARES, SceneTestCase, block_picture,  # noqa: E402
                   near, square_box, write_pictures)


def pictures_dir(test):
    """A working directory with the block file and the four test pictures."""
    workdir = harness.scratch_dir(test, [harness.BLOCK_FILE])
    write_pictures(workdir)
    return workdir


class Pictures(SceneTestCase):
    """What the window shows."""

    _run = None

    def pictures_run(self):
        """One run on the test pictures, to Escape, as (status, stdout,
        stderr, settled window): made by the first test that asks, and
        shared by every check of that same run."""
        cls = type(self)
        if cls._run is None:
            program, shot = self.run_scene(pictures_dir(self))
            program.key("Escape")
            cls._run = (program.wait(), program.stdout(), program.stderr(), shot)
        return cls._run

    def test_each_square_shows_its_picture_upright_in_place(self):
        status, stdout, stderr, shot = self.pictures_run()
        self.assertEqual((shot.width, shot.height), (800, 600))
        self.assert_layout(shot)
        self.assertEqual(status, 0)
        self.assertRegex(stdout, SIX_LINES)
        self.assertEqual(stderr, b"")

    def test_odd_widths_show_no_skew(self):
        # A row of the 25-pixel-wide picture is 75 bytes and one of padding:
        # read at the wrong stride, each row slides further sideways, so the
        # edge between its left and right blocks would lean.
        shot = self.pictures_run()[3]
        l, t, r, b = square_box(1, shot.width, shot.height)
        colours = SQUARES[1][4]
        edges = []
        for t_, left, right in ((0.1, colours[0], colours[1]), (0.9, colours[2], colours[3])):
            y = int(b - t_ * (b - t))
            middle = range(l + (r - l) // 4, r - (r - l) // 4)
            lefts = [x for x in middle if near(shot.pixel(x, y), left, 60)]
            rights = [x for x in middle if near(shot.pixel(x, y), right, 60)]
            self.assertTrue(lefts and rights, "row %d lacks one of its two blocks" % y)
            edges.append((max(lefts) + min(rights)) / 2)
        self.assertLessEqual(abs(edges[0] - edges[1]), 1, edges)
        self.assertLessEqual(abs(edges[0] - (l + 12 / 25 * (r - l))), 2, edges)

    def test_squares_stretch_with_the_window(self):
        program, _ = self.run_scene(pictures_dir(self))
        for size in ((500, 700), (1000, 300)):
            with self.subTest(size=size):
                program.resize(*size)

                def at_size():
                    shot = program.settled_screenshot()
                    return shot if (shot.width, shot.height) == size else None

                self.assert_layout(harness.wait_until(at_size, "window of %d x %d" % size))
        program.key("Escape")
        self.assertEqual(program.wait(), 0)

    def test_core_context_shows_the_same_picture(self):
        # A driver whose first context is 2.1 gets a 3.3 core one on retry.
        shot = self.pictures_run()[3]
        core, core_shot = self.run_scene(
            pictures_dir(self), env={"MESA_EXTENSION_OVERRIDE": "-GL_ARB_color_buffer_float"})
        self.assertEqual(core_shot.data, shot.data)
        core.key("Escape")
        self.assertEqual(core.wait(), 0)
        self.assertIn(b"(Core Profile)", core.stdout())

    def test_shipped_pictures_load_without_a_message(self):
        workdir = harness.scratch_dir(self, (harness.BLOCK_FILE,) + harness.PICTURES)
        program, shot = self.run_scene(workdir)
        for k in range(4):
            l, t, r, b = square_box(k, shot.width, shot.height)
            inside = shot.crop(l + 1, t + 1, r - l - 2, b - t - 2)
            lit = sum(1 for i in range(0, len(inside.data), 3) if any(inside.data[i:i + 3]))
            self.assertGreater(lit, 0.9 * inside.width * inside.height, "square %d is dark" % k)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), SIX_LINES)
        self.assertEqual(program.stderr(), b"")


class BadPictures(SceneTestCase):
    """A picture that cannot be read leaves its own square black."""

    def test_unreadable_picture_blacks_out_its_square_only(self):
        cases = [
            ("missing", None, b"Unable to open file: WoodGrain.bmp\n"),
            ("not a BMP", b"GIF89a, not a bitmap",
             b"Not a valid 24-bit, BI_RGB, bitmap file: WoodGrain.bmp.\n"),
            ("cut short", block_picture(30, 30, SQUARES[2][4])[:54 + 92 * 10],
             b"Premature end of file: WoodGrain.bmp.\n"),
        ]
        for name, contents, message in cases:
            with self.subTest(name):
                workdir = harness.scratch_dir(self, [harness.BLOCK_FILE])
                write_pictures(workdir, skip=[2])
                if contents is not None:
                    with open(os.path.join(workdir, "WoodGrain.bmp"), "wb") as f:
                        f.write(contents)
                program, shot = self.run_scene(workdir)
                self.assert_layout(shot, shown=(0, 1, 3))
                self.assertEqual(program.stderr(), message)
                program.key("Escape")
                self.assertEqual(program.wait(), 0)
                self.assertRegex(program.stdout(), SIX_LINES)

    def test_no_pictures_at_all_gives_a_black_window_that_keeps_running(self):
        workdir = harness.scratch_dir(self, [harness.BLOCK_FILE])
        program, shot = self.run_scene(workdir, count_frames=True)
        self.assertTrue(shot.is_black())
        frames = program.counters().swaps
        program.move_pointer(400, 300)
        program.wait_for_frame(frames, "pointer motion")
        self.assertTrue(program.running())
        self.assertTrue(program.settled_screenshot().is_black())
        self.assertEqual(program.stderr(), b"".join(
            b"Unable to open file: %s\n" % name.encode() for name in harness.PICTURES))
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), SIX_LINES)


def gl_calls(trace):
    """The program's own GL calls from an apitrace trace, one line each,
    with apitrace's state records and GLX plumbing left out but the swaps
    kept; -v shows glGetError too."""
    dump = subprocess.run(["apitrace", "dump", "-v", "--color=never", "--call-nos=no",
                           "--multiline=no", trace], capture_output=True, text=True,
                          timeout=60, check=True).stdout
    return [line for line in dump.splitlines()
            if line and not line.startswith("//") and not line.endswith("// fake")
            and (not line.startswith("glX") or line.startswith("glXSwapBuffers"))]


def scene_start_up(vao, vbo, ebo, textures, program, pictures):
    """The scene's start-up calls in order, with the ReportGlErrors after
    each part; pictures[k] is (width, height) or None for a missing one."""
    calls = [
        "glGenVertexArrays(n = 1, arrays = &%d)" % vao,
        "glGenBuffers(n = 1, buffers = &%d)" % vbo,
        "glGenBuffers(n = 1, buffers = &%d)" % ebo,
        "glBindVertexArray(array = %d)" % vao,
        "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = %d)" % vbo,
        "glBufferData(target = GL_ARRAY_BUFFER, size = 256, data = blob(256), "
        "usage = GL_STATIC_DRAW)",
        "glBindBuffer(target = GL_ELEMENT_ARRAY_BUFFER, buffer = %d)" % ebo,
        "glBufferData(target = GL_ELEMENT_ARRAY_BUFFER, size = 16, data = blob(16), "
        "usage = GL_STATIC_DRAW)",
        "glVertexAttribPointer(index = 0, size = 2, type = GL_FLOAT, normalized = GL_FALSE, "
        "stride = 16, pointer = NULL)",
        "glEnableVertexAttribArray(index = 0)",
        "glVertexAttribPointer(index = 2, size = 2, type = GL_FLOAT, normalized = GL_FALSE, "
        "stride = 16, pointer = 0x8)",
        "glEnableVertexAttribArray(index = 2)",
        "glBindVertexArray(array = 0)",
        "glGetError() = GL_NO_ERROR",
        "glGenTextures(n = 4, textures = {%s})" % ", ".join(map(str, textures)),
    ]
    for texture, size in zip(textures, pictures):
        if size:
            width, height = size
            # What OpenGL reads at an unpack alignment of 4: every row but
            # the last padded to 4 bytes.
            pixels = "blob(%d)" % ((height - 1) * (-(-3 * width // 4) * 4) + 3 * width)
        else:
            width, height, pixels = 0, 0, "NULL"
        calls += [
            "glBindTexture(target = GL_TEXTURE_2D, texture = %d)" % texture,
            "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_S, "
            "param = GL_REPEAT)",
            "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_T, "
            "param = GL_REPEAT)",
            "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MAG_FILTER, "
            "param = GL_LINEAR)",
            "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, "
            "param = GL_LINEAR_MIPMAP_LINEAR)",
            "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGB, "
            "width = %d, height = %d, border = 0, format = GL_RGB, type = GL_UNSIGNED_BYTE, "
            "pixels = %s)" % (width, height, pixels),
            "glGenerateMipmap(target = GL_TEXTURE_2D)",
        ]
    calls += [
        "glUseProgram(program = %d)" % program,
        "glGetUniformLocation(program = %d, name = \"theTextureMap\") = 0" % program,
        "glUniform1i(location = 0, v0 = 0)",
        "glActiveTexture(texture = GL_TEXTURE0)",
        "glGetError() = GL_NO_ERROR",
    ]
    return calls


def one_frame(vao, textures, program):
    """Every call of one frame, from the clear to the error check."""
    calls = [
        "glClear(mask = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
        "glUseProgram(program = %d)" % program,
        "glBindVertexArray(array = %d)" % vao,
        "glVertexAttrib3f(index = 1, x = 1, y = 1, z = 1)",
    ]
    for k, texture in enumerate(textures):
        calls.append("glBindTexture(target = GL_TEXTURE_2D, texture = %d)" % texture)
        if k == 0:
            calls.append("glDrawElements(mode = GL_TRIANGLE_STRIP, count = 4, "
                         "type = GL_UNSIGNED_INT, indices = NULL)")
        else:
            calls.append("glDrawElementsBaseVertex(mode = GL_TRIANGLE_STRIP, count = 4, "
                         "type = GL_UNSIGNED_INT, indices = NULL, basevertex = %d)" % (4 * k))
    return calls + ["glGetError() = GL_NO_ERROR"]


class Trace(SceneTestCase):
    """The GL calls of a real run, recorded by apitrace."""

    def trace_run(self, skip=()):
        workdir = harness.scratch_dir(self, [harness.BLOCK_FILE])
        write_pictures(workdir, skip=skip)
        trace = os.path.join(workdir, "run.trace")
        program = self.start(workdir, command=["apitrace", "trace", "--api", "gl", "-o", trace,
                                               harness.PROGRAM])
        program.wait_window(harness.this_program().title)
        program.settled_screenshot()
        for x in (100, 200, 300):  # each motion over the window: one frame
            program.move_pointer(x, x)
            program.settled_screenshot()
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        return gl_calls(trace)

    def check_trace(self, calls, pictures):
        start = next(i for i, c in enumerate(calls) if c.startswith("glGenVertexArrays("))
        names = re.findall(r"&(\d+)", " ".join(calls[start:start + 3]))
        vao, vbo, ebo = map(int, names)
        textures = [int(n) for n in re.search(r"glGenTextures\(n = 4, textures = \{([\d, ]+)\}\)",
                                              "\n".join(calls)).group(1).split(", ")]
        program = int(re.search(r"glUseProgram\(program = (\d+)\)",
                                "\n".join(calls[start:])).group(1))
        expected = scene_start_up(vao, vbo, ebo, textures, program, pictures)
        self.assertEqual(calls[start:start + len(expected)], expected)

        # Before the scene: the viewport, the depth test, then the shaders.
        viewport = calls.index("glViewport(x = 0, y = 0, width = 800, height = 600)")
        self.assertEqual(calls[viewport + 1:viewport + 3],
                         ["glEnable(cap = GL_DEPTH_TEST)", "glDepthFunc(func = GL_LEQUAL)"])
        self.assertTrue(all(c.startswith(("glCreateShader", "glShaderSource", "glCompileShader",
                                          "glGetShader", "glIsShader", "glCreateProgram",
                                          "glAttachShader", "glLinkProgram", "glGetProgram",
                                          "glIsProgram", "glDeleteShader", "glGetError"))
                            for c in calls[viewport + 3:start]), calls[viewport + 3:start])

        # After it: frames of exactly the same calls, one per swap. GLFW 3.4
        # takes glXSwapBuffers from libGLX.so.0 through dlsym, out of
        # apitrace's sight: without swaps, a frame ends at its error check.
        rest = calls[start + len(expected):]
        swaps = any(call.startswith("glXSwapBuffers(") for call in rest)
        frames, frame = [], []
        for call in rest:
            if call.startswith("glXSwapBuffers("):
                frames.append(frame)
                frame = []
                continue
            frame.append(call)
            if not swaps and call.startswith("glGetError("):
                frames.append(frame)
                frame = []
        self.assertGreaterEqual(len(frames), 4)  # the first frame and three motions
        for frame in frames:
            self.assertEqual(frame, one_frame(vao, textures, program))

    def test_start_up_and_frame_calls(self):
        sizes = [square[3] for square in SQUARES]
        self.check_trace(self.trace_run(), sizes)

    def test_missing_picture_still_gets_its_calls(self):
        sizes = [square[3] for square in SQUARES]
        sizes[2] = None
        self.check_trace(self.trace_run(skip=[2]), sizes)


if __name__ == "__main__":
    harness.run_tests()
