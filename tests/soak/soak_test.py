"""Soak: a demo program takes thousands of the events it reacts to (pointer
motion, keys other than Escape, resizes) in bursts, keeps redrawing its
scene after each burst, prints no OpenGL error and ends with status 0 on
Escape.

Usage: soak_test.py PROGRAM DATA_DIR [unittest arguments]
"""

import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
import harness  # noqa: E402
import programs  # noqa: E402
from Xlib import X, XK, display  # noqa: E402  (harness makes it importable)

ROUNDS = 10
# One round, shuffled: pointer motions, key presses (each with its release)
# and resizes. Ten rounds make more than 10,000 motions, 6,000 key events
# and 2,000 resizes.
ROUND = ["motion"] * 1000 + ["key"] * 300 + ["resize"] * 200
# Sent as fast as the connection takes them, the program handles a burst in
# a few frames; every round also sends this many one at a time, a moment
# apart, so that most of them get a frame of their own.
TRICKLE = 300
TRICKLE_GAP_S = 0.003
# Every key a user might press by accident or on purpose, Escape aside.
KEYS = ([chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)]
        + ["F%d" % n for n in range(1, 13)]
        + ["space", "Return", "Tab", "BackSpace", "Delete", "Insert", "Home", "End",
           "Prior", "Next", "Left", "Right", "Up", "Down", "Shift_L", "Control_L", "Alt_L",
           "Super_L", "Caps_Lock", "minus", "equal", "bracketleft", "KP_Enter", "KP_5"])


class Soak(harness.XServerTestCase):

    def setUp(self):
        self.conn = display.Display(self.x.name)
        self.addCleanup(self.conn.close)
        self.random = random.Random(6)  # the same storm every run

    def send_round(self, window):
        actions = list(ROUND)
        self.random.shuffle(actions)
        for i, action in enumerate(actions):
            self.send(window, action)
            if i % 50 == 49:
                self.conn.flush()
        self.conn.sync()
        for action in actions[:TRICKLE]:
            self.send(window, action)
            self.conn.flush()
            time.sleep(TRICKLE_GAP_S)
        self.conn.sync()

    def send(self, window, action):
        if action == "motion":
            self.conn.xtest_fake_input(X.MotionNotify, x=self.random.randrange(800),
                                       y=self.random.randrange(600))
        elif action == "key":
            code = self.conn.keysym_to_keycode(XK.string_to_keysym(self.random.choice(KEYS)))
            self.conn.xtest_fake_input(X.KeyPress, code)
            self.conn.xtest_fake_input(X.KeyRelease, code)
        else:
            # Mostly ordinary sizes, now and then a sliver of one pixel.
            window.configure(width=self.random.choice([1, self.random.randrange(2, 1024)]),
                             height=self.random.choice([1, self.random.randrange(2, 768)]))

    def shows(self, program, scene):
        """True when the window shows exactly the picture scene (the program
        may still be working through the burst)."""
        program.fail_if_ended("it showed the scene again")
        shot = program.screenshot()
        return (shot.width, shot.height) == (scene.width, scene.height) and shot.data == scene.data

    def test_thousands_of_events_then_escape(self):
        files = programs.data_files(harness.this_program())
        program = self.start(harness.scratch_dir(self, files), time_limit=150)
        window = self.conn.create_resource_object(
            "window", program.wait_window(harness.this_program().title))
        scene = program.settled_screenshot(timeout=30)
        self.assertFalse(scene.is_black(), "the scene is not on screen to begin with")

        for round_number in range(ROUNDS):
            self.send_round(window)
            # Back to the first size: the picture must be the first one again,
            # which takes a frame drawn after the last event of the burst.
            window.configure(width=800, height=600)
            self.conn.sync()
            harness.wait_until(lambda: self.shows(program, scene),
                               "scene again in round %d" % round_number, timeout=30, interval=0.1)

        program.key("Escape")
        self.assertEqual(program.wait(timeout=30), 0)
        self.assertNotIn(b"OpenGL ERROR", program.stdout())
        self.assertEqual(program.stderr(), b"")


if __name__ == "__main__":
    harness.run_tests()
