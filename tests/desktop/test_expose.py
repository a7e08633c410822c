"""A window that another window covered is drawn again when it is
uncovered: the X server asks for it (an expose event), and the desktop
loop must draw a frame then. Without a window manager or a compositor
nothing keeps the covered part.

Usage: test_expose.py PROGRAM DATA_DIR [unittest arguments]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import scene  # noqa: E402
from Xlib import display  # noqa: E402  (harness makes it importable)

GREY = 0x808080


class Uncovered(scene.SceneTestCase):

    def test_drawn_again_once_another_window_is_gone(self):
        files = [harness.BLOCK_FILE] if harness.this_program().reads_block_file else []
        workdir = harness.scratch_dir(self, files)
        scene.write_pictures(workdir)
        # The pointer away from the window: crossing its edge would ask for
        # a frame by itself.
        self.x.run(["xdotool", "mousemove", "1000", "740"], check=True)
        program, before = self.run_scene(workdir, count_frames=True)
        frames = program.counters().swaps

        conn = display.Display(self.x.name)
        self.addCleanup(conn.close)
        screen = conn.screen()
        x, y, width, height = program.geometry()
        cover = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                          background_pixel=GREY, override_redirect=True)
        cover.map()
        conn.sync()
        harness.wait_until(lambda: program.screenshot().pixel(width // 2, height // 2)
                           == (0x80, 0x80, 0x80), "the grey window over the program's")
        cover.destroy()
        conn.sync()

        program.wait_for_frame(frames, "the window was uncovered")
        self.assertEqual(program.settled_screenshot().data, before.data)
        program.key("Escape")
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    harness.run_tests()
