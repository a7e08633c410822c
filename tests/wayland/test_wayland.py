"""A program built against a GLFW with a Wayland backend, run as a client of
weston: its console, its picture under the desktop shell and the kiosk
shell, Escape, and the frames it draws at rest and after events.

Usage: test_wayland.py PROGRAM DATA_DIR [unittest arguments]
Environment: QUILTWORK_FRAME_PROBE, the preloaded frame counter;
QUILTWORK_GLFW_LIBRARY, the GLFW library the program was built against.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import scene  # noqa: E402
import wayland_harness  # noqa: E402

BLACK = (0, 0, 0)


def find_colour(shot, colour):
    """(x, y) of the first pixel of exactly this colour, or None."""
    pattern = bytes(colour)
    i = shot.data.find(pattern)
    while i >= 0 and i % 3:
        i = shot.data.find(pattern, i + 1)
    return None if i < 0 else (i // 3 % shot.width, i // 3 // shot.width)


def lit_extent(shot, x, y):
    """(left, top, right, bottom), right and bottom exclusive, of the row
    and column through (x, y) up to the first black pixel each way: around a
    point inside a square, the square itself (the scene clears to black,
    and even a square's blended edge pixels are far from black)."""
    left, right, top, bottom = x, x + 1, y, y + 1
    while left > 0 and shot.pixel(left - 1, y) != BLACK:
        left -= 1
    while right < shot.width and shot.pixel(right, y) != BLACK:
        right += 1
    while top > 0 and shot.pixel(x, top - 1) != BLACK:
        top -= 1
    while bottom < shot.height and shot.pixel(x, bottom) != BLACK:
        bottom += 1
    return (left, top, right, bottom)


def corner_squares(shot):
    """Where squares 0 and 3 (lower left, upper right) are in shot, each
    found by a block of its own colour, or None if one is missing."""
    boxes = []
    for k in (0, 3):
        spot = find_colour(shot, scene.SQUARES[k][4][0])
        if spot is None:
            return None
        boxes.append(lit_extent(shot, *spot))
    return boxes


def locate_scene(shot):
    """The (x, y, width, height) of the window whose scene is in shot,
    worked out from where squares 0 and 3 are; None if they are not both
    there or no one window size puts both where they are."""
    boxes = corner_squares(shot)
    if boxes is None:
        return None
    (l0, t0, r0, b0), (l3, t3, r3, b3) = boxes
    # Squares 0 and 3 span 0.8 of the window each way, from 0.1 in.
    guess_w, guess_h = round((r3 - l0) / 0.8), round((b0 - t3) / 0.8)
    best = None
    for width in range(guess_w - 3, guess_w + 4):
        for height in range(guess_h - 3, guess_h + 4):
            if width <= 0 or height <= 0:
                continue
            e0 = scene.square_box(0, width, height)
            e3 = scene.square_box(3, width, height)
            x = round((l0 - e0[0] + l3 - e3[0]) / 2)
            y = round((t0 - e0[1] + t3 - e3[1]) / 2)
            expected = [v + (x, y)[i % 2] for i, v in enumerate(e0 + e3)]
            # Where a pixel centre falls on an edge is the rasteriser's call.
            error = max(abs(a - b) for a, b in zip(boxes[0] + boxes[1], expected))
            if error <= 1 and (best is None or error < best[0]):
                best = (error, (x, y, width, height))
    return best[1] if best else None


def mapped_glfw(program):
    """The path of the GLFW library mapped into the running program."""
    with open("/proc/%d/maps" % program.process.pid) as maps:
        for line in maps:
            path = line.split(None, 5)[-1].strip()
            if os.path.basename(path).startswith("libglfw.so"):
                return path
    return None


def scene_dir(test):
    """A working directory with the block file and the four test pictures."""
    workdir = harness.scratch_dir(test, [harness.BLOCK_FILE])
    scene.write_pictures(workdir)
    return workdir


class Desktop(wayland_harness.WestonTestCase, scene.SceneTestCase):
    """Under weston's desktop shell, which places the window itself."""

    LOCATE = staticmethod(locate_scene)

    def test_prints_the_six_lines_shows_the_pictures_and_ends_on_escape(self):
        program, shot = self.run_scene(scene_dir(self))
        self.assertEqual(os.path.realpath(mapped_glfw(program)),
                         os.path.realpath(os.environ["QUILTWORK_GLFW_LIBRARY"]))
        self.assertEqual((shot.width, shot.height), (800, 600))
        self.assert_layout(shot)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)
        self.assertRegex(program.stdout(), scene.SIX_LINES)
        self.assertEqual(program.stderr(), b"")

    def test_draws_nothing_at_rest_and_a_frame_after_each_event(self):
        program = self.start(scene_dir(self), count_frames=True)
        program.wait_window(settled=True)
        frames, wake_ups, *_ = program.counters()
        self.assertGreaterEqual(frames, 1)
        ticks = program.cpu_ticks()
        time.sleep(3)
        self.assertEqual(program.counters()[:2], (frames, wake_ups),
                         "(frames, wake-ups) after 3 s at rest, from (%d, %d); processor "
                         "ticks %d" % (frames, wake_ups, program.cpu_ticks() - ticks))
        x, y, width, height = program.geometry()
        events = [
            ("a key", lambda: program.key("a")),
            ("pointer motion", lambda: program.move_pointer(x + width // 2, y + 10)),
        ]
        for name, cause in events:
            with self.subTest(name):
                before = program.counters().swaps
                cause()
                harness.wait_until(lambda: program.counters().swaps > before,
                                   "frame after " + name)
        self.assertTrue(program.running())
        program.key("Escape")
        self.assertEqual(program.wait(), 0)


class Kiosk(wayland_harness.WestonTestCase, scene.SceneTestCase):
    """Under weston's kiosk shell, which gives the window the output's size
    in its very first configure, before the program draws anything."""

    SHELL = "kiosk-shell.so"
    # The window covers the output (but for GLFW's own decorations, if any):
    # look at all of it once the first square shows.
    LOCATE = staticmethod(lambda shot: (0, 0, shot.width, shot.height)
                          if find_colour(shot, scene.SQUARES[0][4][0]) else None)

    def test_first_frame_fills_the_window_the_compositor_sized(self):
        program = self.start(scene_dir(self))
        program.wait_window(settled=True)
        output = program.settled_screenshot()
        rect = locate_scene(output)
        if rect is None or rect[2] < self.weston.width - 64 or rect[3] < self.weston.height - 64:
            # CTest runs the test in the build tree: leave the picture there.
            name = "kiosk-%s.png" % os.path.basename(harness.PROGRAM)
            output.save_png(name)
            self.fail("in a %dx%d output, squares 0 and 3 are at %s, which makes the "
                      "window %s; the output is saved as %s"
                      % (output.width, output.height, corner_squares(output), rect,
                         os.path.abspath(name)))
        self.assert_layout(output.crop(*rect))
        program.key("Escape")
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    harness.run_tests()
