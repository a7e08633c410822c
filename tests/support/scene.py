"""The four-square scene as the program tests see it: the pictures they
write, where each square lies and what it shows, and the checks of a
window's picture.

The pictures are made here: each is split into four blocks of solid colour
(lower left, lower right, upper left, upper right), sixteen colours in all,
so a square shows whether it holds its own picture, upright and unmirrored.
"""

import os
import re

import harness
import programs
from bmpfile import bmp

# The driver lines; SIX_LINES is all that standard output holds.
SIX_LINES_TEXT = (rb"Renderer: [^\n]+\nOpenGL version supported [^\n]+\n"
                  rb"Supported GLSL version is [^\n]+\.\nUsing GLEW version [^\n]+\.\n"
                  rb"-{30}\nPress ESCAPE to exit\.\n")
SIX_LINES = re.compile(SIX_LINES_TEXT + rb"\Z")

# Square k: its picture file, its x and y range in normalised device
# coordinates, the picture's size (widths 25, 30 and 31 need row padding)
# and its colours: lower left, lower right, upper left, upper right.
SQUARES = [
    (programs.PICTURES[0], (-0.8, -0.1), (-0.8, -0.1), (40, 30),
     [(240, 48, 48), (48, 240, 48), (48, 48, 240), (240, 240, 48)]),
    (programs.PICTURES[1], (0.1, 0.8), (-0.8, -0.1), (25, 19),
     [(240, 48, 240), (48, 240, 240), (144, 48, 48), (48, 144, 48)]),
    (programs.PICTURES[2], (-0.8, -0.1), (0.1, 0.8), (30, 30),
     [(48, 48, 144), (144, 144, 48), (144, 48, 144), (48, 144, 144)]),
    (programs.PICTURES[3], (0.1, 0.8), (0.1, 0.8), (31, 17),
     [(240, 144, 48), (144, 240, 48), (48, 144, 240), (240, 48, 144)]),
]
# Where in a square to look for each block: (s, t) from its lower left.
BLOCK_SPOTS = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]


def block_picture(width, height, colours):
    """A picture of four solid blocks, in the order of BLOCK_SPOTS."""
    def colour_at(x, y):
        return colours[(2 if y >= height // 2 else 0) + (1 if x >= width // 2 else 0)]
    return bmp(width, height, colour_at)


def write_pictures(workdir, skip=()):
    """Writes the four test pictures, leaving out the squares in skip."""
    for k, (name, _, _, (width, height), colours) in enumerate(SQUARES):
        if k not in skip:
            with open(os.path.join(workdir, name), "wb") as f:
                f.write(block_picture(width, height, colours))


def square_box(k, width, height):
    """Square k in window pixels: (left, top, right, bottom), right and
    bottom exclusive, for a window of the given size."""
    _, (x0, x1), (y0, y1), _, _ = SQUARES[k]
    return (round((x0 + 1) / 2 * width), round((1 - y1) / 2 * height),
            round((x1 + 1) / 2 * width), round((1 - y0) / 2 * height))


def colours_of(shot, k):
    """The colours of square k's four blocks on the screen."""
    l, t, r, b = square_box(k, shot.width, shot.height)
    return [shot.pixel(int(l + s * (r - l)), int(b - t_ * (b - t))) for s, t_ in BLOCK_SPOTS]


def console_pattern(renderer=None, version=None, glsl=None):
    """The six start-up lines as a bytes pattern; a driver string left out
    matches any text."""
    def text(value):
        return re.escape(value.encode()) if value is not None else rb"[^\n]+"
    return (rb"Renderer: " + text(renderer) + rb"\nOpenGL version supported " + text(version)
            + rb"\nSupported GLSL version is " + text(glsl) + rb"\.\n"
            rb"Using GLEW version \d+\.\d+\.\d+\.\n"
            rb"------------------------------\nPress ESCAPE to exit\.\n")


def near(colour, expected, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class SceneTestCase(harness.XServerTestCase):

    def run_scene(self, workdir, env=None, count_frames=False):
        """Starts the program in workdir; returns it and its settled window."""
        program = self.start(workdir, env=env, count_frames=count_frames)
        program.wait_window(harness.this_program().title, settled=True)
        return program, program.settled_screenshot()

    def assert_layout(self, shot, shown=(0, 1, 2, 3)):
        """Each square in place, black outside the squares, and each square
        either showing its own picture the right way round or, if not in
        shown, all black."""
        boxes = [square_box(k, shot.width, shot.height) for k in range(4)]

        def in_box(x, y, grow):
            return any(left - grow <= x < right + grow and top - grow <= y < bottom + grow
                       for left, top, right, bottom in boxes)

        # One pixel of slack at the edges: where a pixel centre falls on the
        # square's edge is the rasteriser's call.
        stray = [(x, y) for y in range(shot.height) for x in range(shot.width)
                 if not in_box(x, y, 1) and shot.pixel(x, y) != (0, 0, 0)]
        self.assertEqual(stray[:5], [], "lit pixels outside the squares")
        for k, (l, t, r, b) in enumerate(boxes):
            inside = shot.crop(l + 1, t + 1, r - l - 2, b - t - 2)
            if k not in shown:
                self.assertTrue(inside.is_black(), "square %d should be black" % k)
                continue
            black = [i for i in range(0, len(inside.data), 3) if not any(inside.data[i:i + 3])]
            self.assertEqual(black[:5], [], "black pixels inside square %d" % k)
            for (s, t_), expected in zip(BLOCK_SPOTS, SQUARES[k][4]):
                x = int(l + s * (r - l))
                y = int(b - t_ * (b - t))
                self.assertTrue(near(shot.pixel(x, y), expected),
                                "square %d at (s, t) = (%.2f, %.2f): %s, expected %s"
                                % (k, s, t_, shot.pixel(x, y), expected))
