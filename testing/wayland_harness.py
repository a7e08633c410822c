"""Runs the demo programs as Wayland clients of a weston that runs as one
window inside the test's own Xvfb (see harness.py for the X side).

weston's X11 backend shows its whole output in an X window, so the X
harness still does the looking and the typing: a screenshot of that window
shows the client, and xdotool's keys reach the client once the window has
the pointer (with no window manager the X focus follows it). The client
gets WAYLAND_DISPLAY and weston's runtime directory, and no DISPLAY.

Where the client's window lies in weston's output is the shell's choice
(the desktop shell places a new window where it likes), so a WaylandProgram
asks a test-supplied locate(Image) for the client's rectangle in a
screenshot of the output. Every process has a hard time limit, as in
harness.Program.
"""

import atexit
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time

import harness

# weston's own X window, the one that holds its output.
WESTON_CLASS = "Weston Compositor"

# Every name a Wayland client here shows as its pointer: GLFW's, libdecor's
# over its borders, weston's shell helpers'.
CURSOR_NAMES = ("default", "left_ptr", "xterm", "hand1", "hand2", "grabbing", "watch",
                "top_side", "bottom_side", "left_side", "right_side", "top_left_corner",
                "top_right_corner", "bottom_left_corner", "bottom_right_corner")

_cursor_env = None


def invisible_cursor_env():
    """XCURSOR_PATH, XCURSOR_THEME and XCURSOR_SIZE for a private cursor
    theme whose every cursor is one transparent pixel: weston draws the
    cursor of the surface under its pointer into the output, and whether an
    installed theme's cursor shows depends on the theme, its hot spot and
    the client (GLFW 3.4 with libdecor shows its arrow's tip in the corner
    where the pointer is parked). The theme is made once per test process."""
    global _cursor_env
    if _cursor_env is None:
        path = tempfile.mkdtemp(prefix="quiltwork-cursors-")
        atexit.register(shutil.rmtree, path, ignore_errors=True)
        # An Xcursor file: header, one table entry, one 1x1 image chunk
        # (nominal size 24, hot spot (0, 0)) whose pixel has alpha 0.
        image_type, size = 0xFFFD0002, 24
        cursor = (struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
                  + struct.pack("<III", image_type, size, 28)
                  + struct.pack("<9I", 36, image_type, size, 1, 1, 1, 0, 0, 0)
                  + struct.pack("<I", 0))
        # Named "default", the theme a client asks for when it names none.
        folder = os.path.join(path, "default", "cursors")
        os.makedirs(folder)
        for name in CURSOR_NAMES:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(cursor)
        _cursor_env = dict(XCURSOR_PATH=path, XCURSOR_THEME="default",
                           XCURSOR_SIZE=str(size))
    return _cursor_env


class Weston:
    """One weston on an XServer: a width x height output shown in an X
    window, a private XDG_RUNTIME_DIR, the desktop shell (shell=None) or
    another one (e.g. "kiosk-shell.so"). self.env is a client's environment.
    It ends when stop() is called, when the test process dies, or after
    time_limit seconds."""

    def __init__(self, xserver, width=1000, height=700, shell=None, time_limit=170):
        self.xserver = xserver
        self.width, self.height = width, height
        self.runtime_dir = harness.private_runtime_dir()
        self.socket = "quiltwork-wayland"
        self.log_path = os.path.join(self.runtime_dir, "weston.log")
        command = ["weston", "--backend=x11-backend.so", "--use-pixman", "--no-config",
                   "--idle-time=0", "--socket=" + self.socket,
                   "--width=%d" % width, "--height=%d" % height]
        if shell:
            command.append("--shell=" + shell)
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                command, env=dict(xserver.env, XDG_RUNTIME_DIR=self.runtime_dir,
                                  **invisible_cursor_env()),
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                preexec_fn=harness.die_with_parent)
        self._timer = threading.Timer(time_limit, self.stop)
        self._timer.daemon = True
        self._timer.start()
        self.env = harness._base_env()
        self.env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime_dir,
                        **invisible_cursor_env())
        try:
            self.window = self._wait_ready()
            # The output's X window takes the keys only while it has the
            # pointer; whatever is under it, its cursor is invisible.
            self.place_pointer(width - 1, height - 1)
        except BaseException:
            self.stop()
            raise

    def _wait_ready(self, timeout=20):
        """Waits for the socket and the output's X window; returns its id."""
        socket_path = os.path.join(self.runtime_dir, self.socket)

        def output_window():
            if self.process.poll() is not None:
                raise AssertionError("weston exited with %d; its log: %s"
                                     % (self.process.returncode, self.log()[-3000:]))
            found = self.run(["xdotool", "search", "--onlyvisible", "--class",
                              WESTON_CLASS]).stdout.split()
            return int(found[0]) if found and os.path.exists(socket_path) else None

        try:
            return harness.wait_until(output_window, "weston", timeout, 0.05)
        except AssertionError as failure:
            if self.process.poll() is not None:
                raise
            raise AssertionError("%s; its log: %s" % (failure, self.log()[-3000:])) from None

    def log(self):
        """What weston has written so far."""
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def run(self, args, timeout=10, **kwargs):
        """Runs an X helper (xdotool...) on the X server weston shows on."""
        return self.xserver.run(args, timeout=timeout, **kwargs)

    def origin(self):
        """Where the output's X window lies on the X root."""
        return harness.window_geometry(self.xserver, self.window)[:2]

    def place_pointer(self, x, y):
        """Puts the pointer at (x, y) in the output. weston's X11 backend
        moves its pointer by the X pointer's relative motion and takes an
        absolute position only when the pointer enters its window: so
        leave the window (the X screen must be larger), then enter it there."""
        ox, oy = self.origin()
        self.run(["xdotool", "mousemove", str(ox + self.width), str(oy + self.height)],
                 check=True)
        self.run(["xdotool", "mousemove", str(ox + x), str(oy + y)], check=True)

    def screenshot(self):
        """The whole output as an Image."""
        x, y = self.origin()
        return self.xserver.screenshot().crop(x, y, self.width, self.height)

    def stop(self):
        """Ends weston and the clients it started (its shell's helpers)."""
        self._timer.cancel()
        harness.end_group(self.process)


class WaylandProgram(harness.Program):
    """One run of a program as a client of a Weston.

    locate(image) gives the client window's (x, y, width, height) in a
    screenshot of weston's output, or None while it is not to be seen;
    geometry() and screenshot() go through it, and wait_window() waits for
    it.
    """

    def __init__(self, weston, workdir, locate, command=None, env=None, time_limit=60,
                 merge_stderr=False, count_frames=False):
        self.weston = weston
        self.locate = locate
        # Off any window: the pointer's arrival is an event for it.
        weston.place_pointer(weston.width - 1, weston.height - 1)
        # The Weston stands in for the X server: it gives the client's
        # environment and runs the X helpers that send keys and pointer moves.
        super().__init__(weston, workdir, command=command, env=env, time_limit=time_limit,
                         merge_stderr=merge_stderr, count_frames=count_frames)

    def _client_rect(self, output):
        rect = self.locate(output)
        if rect is None:
            raise AssertionError("the client's window is not to be seen in weston's output")
        return rect

    def wait_window(self, title=None, timeout=20, settled=False):
        """Waits until locate finds the client's window in weston's output
        (title: not seen from outside on Wayland, taken for the X harness's
        sake); with settled, also until the program is idle."""
        end = time.monotonic() + self._remaining(timeout)

        def seen():
            if self.locate(self.weston.screenshot()) is not None:
                return True
            self.fail_if_ended("its window appeared")
            return False

        harness.wait_until(seen, "client's window in weston's output", end - time.monotonic(),
                           0.05)
        if settled:
            self.wait_idle(end - time.monotonic())
        return None

    def geometry(self):
        """(x, y, width, height) of the client's window on the X root."""
        x, y, width, height = self._client_rect(self.weston.screenshot())
        ox, oy = self.weston.origin()
        return (ox + x, oy + y, width, height)

    def screenshot(self):
        """The client's window as it is on the screen now."""
        output = self.weston.screenshot()
        return output.crop(*self._client_rect(output))

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the X root, inside weston's output."""
        ox, oy = self.weston.origin()
        self.weston.place_pointer(x - ox, y - oy)


class WestonTestCase(harness.XServerTestCase):
    """A test class with an Xvfb and a weston of its own (self.x and
    self.weston); SHELL picks weston's shell, LOCATE(image) finds the
    client's window in weston's output."""

    SHELL = None
    LOCATE = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.weston = Weston(cls.x, shell=cls.SHELL)
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()
        super().tearDownClass()

    def start(self, workdir, command=None, env=None, time_limit=60, merge_stderr=False,
              count_frames=False):
        """Starts a WaylandProgram on this class's weston; it is killed after the test."""
        program = WaylandProgram(self.weston, workdir, type(self).LOCATE, command=command,
                                 env=env, time_limit=time_limit, merge_stderr=merge_stderr,
                                 count_frames=count_frames)
        self.addCleanup(program.kill)
        return program
