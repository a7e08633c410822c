"""Runs the demo programs as real processes on a private X server.

A test class starts one Xvfb (XServer), then runs a program in a scratch
working directory (Program): it waits for the window to be mapped, sends
real X key events, reads the window back as pixels, resizes or closes it
through the window system and collects the exit status and both console
streams. Every process gets a hard time limit and dies with the test.

Test scripts take the program to run and the data folder as their first
two arguments (see run_tests); the rest goes to unittest. The programs'
names, titles and files come from programs.py.
"""

import atexit
import ctypes
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from collections import namedtuple

import programs
from procstat import die_with_parent, end_group, group_cpu_ns, group_stats

try:
    from Xlib import X, XK, display, protocol
except ImportError:
    # A Python of its own (pyenv, venv) first on PATH does not see Debian's
    # python3-xlib; the module is pure Python, so take it from there.
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, XK, display, protocol

PROGRAM = None
DATA_DIR = None
PICTURES = programs.PICTURES
BLOCK_FILE = programs.BLOCK_FILE


def run_tests():
    """Takes PROGRAM and DATA_DIR from argv[1:3] and runs unittest on the rest."""
    global PROGRAM, DATA_DIR
    if len(sys.argv) < 3:
        sys.exit("usage: %s PROGRAM DATA_DIR [unittest arguments]" % sys.argv[0])
    PROGRAM = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


def this_program():
    """The program under test's row of the program table (name, title,
    reads_block_file)."""
    return programs.by_name(PROGRAM)


def program_path(name):
    """Another demo program of the same build: they lie side by side."""
    return os.path.join(os.path.dirname(PROGRAM), name)


def glfw_library(program=None):
    """The path of the GLFW shared library the program loads (as the
    dynamic loader resolves it), or None when GLFW is linked in."""
    out = subprocess.run(["ldd", program or PROGRAM], capture_output=True, text=True,
                         timeout=20, check=True).stdout
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if name.startswith("libglfw.so"):
            return rest.rpartition(" (")[0]
    return None


def glfw_version(program=None):
    """(major, minor, revision) of the GLFW the program loads; None when
    GLFW is linked in."""
    path = glfw_library(program)
    if path is None:
        return None
    numbers = [ctypes.c_int() for _ in range(3)]
    ctypes.CDLL(path).glfwGetVersion(*[ctypes.byref(n) for n in numbers])
    return tuple(n.value for n in numbers)


def glfw_backends(program=None):
    """The window systems the GLFW the program loads was built for, as a
    set of "x11" and "wayland"; None when GLFW is linked in."""
    path = glfw_library(program)
    if path is None:
        return None
    library = ctypes.CDLL(path)
    return {name for name, symbol in (("x11", "glfwGetX11Display"),
                                      ("wayland", "glfwGetWaylandDisplay"))
            if hasattr(library, symbol)}


_runtime_dir = None


def wait_until(condition, what, timeout=10, interval=0.02):
    """Polls condition() every interval seconds until it returns a true
    value, and returns that value; fails with "no <what>" after timeout
    seconds. The condition may fail the wait sooner by raising."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("no %s after %.1f s" % (what, timeout))
        time.sleep(interval)


# What the frame probe (testing/frame_probe/frame_probe.cpp) counts in its file: the
# program's glfwSwapBuffers calls, its returns from glfwWaitEvents, when the
# first frame reached the X server and when the latest swap returned
# (CLOCK_MONOTONIC ns, time.monotonic_ns's clock).
ProbeCounts = namedtuple("ProbeCounts", "swaps wake_ups first_swap_ns last_swap_ns")
_PROBE_LAYOUT = struct.Struct("=4Q")


def read_probe(path):
    """The frame probe's counts in its file at path; zeros while the program
    has not yet made the file."""
    try:
        with open(path, "rb") as f:
            data = f.read(_PROBE_LAYOUT.size)
    except FileNotFoundError:
        data = b""
    if len(data) < _PROBE_LAYOUT.size:
        return ProbeCounts(0, 0, 0, 0)
    return ProbeCounts(*_PROBE_LAYOUT.unpack(data))


def private_runtime_dir():
    """A fresh XDG_RUNTIME_DIR (mode 0700, as libwayland demands), removed
    when the test process ends."""
    path = tempfile.mkdtemp(prefix="quiltwork-runtime-")
    atexit.register(shutil.rmtree, path, ignore_errors=True)
    return path


def _base_env(display_name=None):
    """The environment for everything a test starts."""
    global _runtime_dir
    env = dict(os.environ)
    # The desktop session the tests run in, if any, stays out of reach: its
    # displays, and its message bus, through which libdecor would read the
    # desktop's cursor theme.
    for name in ("DISPLAY", "MESA_GL_VERSION_OVERRIDE", "MESA_GLSL_VERSION_OVERRIDE",
                 "MESA_EXTENSION_OVERRIDE", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                 "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"):
        env.pop(name, None)
    if display_name is not None:
        env["DISPLAY"] = display_name
    # GLFW 3.4 also picks its backend by XDG_SESSION_TYPE, removed above.
    # A GLFW with a Wayland backend tries the default compositor first and,
    # with no runtime directory, libwayland says so on standard error. An
    # empty private one holds no compositor and keeps the test's own
    # desktop session, if any, out of reach.
    if _runtime_dir is None:
        _runtime_dir = private_runtime_dir()
    env["XDG_RUNTIME_DIR"] = _runtime_dir
    # A warm shader cache once hid compile failures behind version overrides.
    env["MESA_SHADER_CACHE_DISABLE"] = "true"
    # Mesa and the X libraries keep memory until exit; leaks are not the point here.
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    return env


class XServer:
    """One Xvfb on a free display number, 1024x768 at 24 bits, no window manager."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        # -noreset: otherwise the server resets whenever its last client
        # leaves, and a program connecting during the reset fails.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "%dx%dx24" % (width, height)],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.stop()
                raise RuntimeError("Xvfb did not report a display number")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = _base_env(self.name)

    def run(self, args, timeout=10, **kwargs):
        """Runs a helper command (xdotool, glxinfo...) on this display."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=timeout, **kwargs)

    def screenshot(self):
        """The whole root window as an Image."""
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=10, check=True)
        return Image.from_ppm(shot.stdout)

    def glxinfo(self, extra_env=None):
        """glxinfo's 'name: value' lines as a dict (first value of each name)."""
        env = dict(self.env, **(extra_env or {}))
        out = subprocess.run(["glxinfo", "-B"], env=env, capture_output=True, text=True,
                             timeout=20, check=True).stdout
        info = {}
        for line in out.splitlines():
            name, sep, value = line.strip().partition(": ")
            if sep:
                info.setdefault(name, value)
        return info

    def stop(self):
        """Ends the server."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Image:
    """An RGB picture, top row first, as the X server holds it."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def from_ppm(cls, ppm):
        """Parses a binary PPM (P6, maxval 255)."""
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        data = ppm[pos + 1:pos + 1 + 3 * width * height]
        if len(data) != 3 * width * height:
            raise ValueError("PPM cut short")
        return cls(width, height, data)

    def pixel(self, x, y):
        """(r, g, b) at column x, row y counted from the top."""
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, width, height):
        """The part of the picture at (x, y), size width x height."""
        rows = [self.data[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + width)]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def is_black(self):
        """True when every pixel is (0, 0, 0)."""
        return not any(self.data)

    @classmethod
    def from_png(cls, png):
        """A PNG's bytes as a picture (through ImageMagick, as save_png writes them)."""
        ppm = subprocess.run(["convert", "png:-", "-depth", "8", "ppm:-"], input=png,
                             capture_output=True, check=True, timeout=20).stdout
        return cls.from_ppm(ppm)

    def save_png(self, path):
        """Writes the picture as a PNG (through ImageMagick)."""
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        subprocess.run(["convert", "ppm:-", "png:" + path], input=header + self.data,
                       check=True, timeout=20)


def window_geometry(xserver, window):
    """(x, y, width, height) of an X window on the root."""
    conn = display.Display(xserver.name)
    try:
        win = conn.create_resource_object("window", window)
        geo = win.get_geometry()
        pos = win.translate_coords(conn.screen().root, 0, 0)
        return (-pos.x, -pos.y, geo.width, geo.height)
    finally:
        conn.close()


def scratch_dir(test, files=(), data_dir=None):
    """A fresh working directory, removed after the test, holding copies of
    the named files from the data folder. It lies alone in a folder of its
    own: the programs watch the folder above their working directory for
    its removal, and in the system's temporary folder every file that
    anyone removes would wake them."""
    holder = tempfile.mkdtemp(prefix="quiltwork-test-")
    test.addCleanup(shutil.rmtree, holder, ignore_errors=True)
    path = os.path.join(holder, "work")
    os.mkdir(path)
    for name in files:
        shutil.copy(os.path.join(data_dir or DATA_DIR, name), path)
    return path


class Program:
    """One run of a program in a working directory on an XServer.

    The process is its own process group (so wrappers such as apitrace and
    their children are ended together) and is killed when the time limit
    passes, when the test process dies, or when the Program is closed.
    Standard output and error go to files in output_dir, by default the
    working directory (both to the first with merge_stderr, as in a
    shell's 2>&1). With count_frames, the frame probe
    (testing/frame_probe/frame_probe.cpp) is preloaded and counters() reads its counts:
    count_frames=True takes the library that QUILTWORK_FRAME_PROBE names, a
    string is the library's path.
    """

    def __init__(self, xserver, workdir, command=None, env=None, time_limit=60,
                 merge_stderr=False, count_frames=False, output_dir=None):
        self.xserver = xserver
        self.workdir = workdir
        self.window = None
        self.deadline = time.monotonic() + time_limit
        output_dir = output_dir or workdir
        self._out_path = os.path.join(output_dir, ".stdout")
        self._err_path = os.path.join(output_dir, ".stderr")
        self._counter_path = os.path.join(output_dir, ".counters") if count_frames else None
        full_env = dict(xserver.env if xserver else _base_env())
        full_env.update(env or {})
        if count_frames:
            probe = (count_frames if isinstance(count_frames, str)
                     else os.environ["QUILTWORK_FRAME_PROBE"])
            full_env.update(LD_PRELOAD=probe, QUILTWORK_PROBE_FILE=self._counter_path)
        # None in env takes a variable out of the base environment.
        full_env = {name: value for name, value in full_env.items() if value is not None}
        self.started_ns = time.monotonic_ns()
        with open(self._out_path, "wb") as out, open(self._err_path, "wb") as err:
            self.process = subprocess.Popen(
                command or [PROGRAM], cwd=workdir, env=full_env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=out if merge_stderr else err, start_new_session=True,
                preexec_fn=die_with_parent)
        # The event loop sleeps forever without events: never trust a test
        # to end the program.
        self._timer = threading.Timer(time_limit, self.kill)
        self._timer.daemon = True
        self._timer.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def _remaining(self, timeout):
        return max(0.0, min(timeout, self.deadline - time.monotonic()))

    def stdout(self):
        """Everything the program wrote to standard output so far, as bytes."""
        with open(self._out_path, "rb") as f:
            return f.read()

    def stderr(self):
        """Everything the program wrote to standard error so far, as bytes."""
        with open(self._err_path, "rb") as f:
            return f.read()

    def counters(self):
        """The frame probe's counts so far (a ProbeCounts: swaps, wake_ups,
        first_swap_ns, last_swap_ns); needs count_frames."""
        return read_probe(self._counter_path)

    def wait_for_frame(self, frames, after, timeout=10):
        """Waits until the program has drawn more than frames frames, so has
        handled what came before the event after names, or has ended; needs
        count_frames."""
        wait_until(lambda: self.counters().swaps > frames or not self.running(),
                   "frame after " + after, self._remaining(timeout))

    def running(self):
        """True while the process has not exited."""
        return self.process.poll() is None

    def wait(self, timeout=15):
        """Waits for the exit and returns its status (255 for -1); kills the
        program and fails if it is still running after timeout seconds."""
        try:
            return self.process.wait(self._remaining(timeout))
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("program still running after %.0f s; stderr: %r"
                                 % (timeout, self.stderr()[-2000:]))

    def kill(self):
        """Ends the program and everything it started, if still running."""
        self._timer.cancel()
        end_group(self.process)

    def wait_window(self, title, timeout=20, settled=False):
        """Polls until a visible window with exactly this title exists and
        returns its X id; fails if the program exits first or time runs out.
        With settled, also waits until the program is idle and looks again:
        a program may replace its first window during start-up."""
        end = time.monotonic() + self._remaining(timeout)

        def window():
            found = self.xserver.run(["xdotool", "search", "--onlyvisible", "--name",
                                      "^%s$" % title]).stdout.split()
            if not found:
                self.fail_if_ended("its window appeared")
            return int(found[0]) if found else None

        what = "visible window titled %r" % title
        self.window = wait_until(window, what, end - time.monotonic(), 0.05)
        if settled:
            self.wait_idle(end - time.monotonic())
            self.window = wait_until(window, what, max(0.0, end - time.monotonic()), 0.05)
        return self.window

    def fail_if_ended(self, before):
        """Fails when the program has exited, saying it did so before what
        the test waited for."""
        if not self.running():
            raise AssertionError("program exited with %d before %s; stderr: %r"
                                 % (self.process.returncode, before, self.stderr()))

    def geometry(self):
        """(x, y, width, height) of the window on the root."""
        return window_geometry(self.xserver, self.window)

    def title(self):
        """The window's title as the X server holds it (WM_NAME)."""
        return self.xserver.run(["xdotool", "getwindowname", str(self.window)],
                                check=True).stdout.rstrip("\n")

    def screenshot(self):
        """The window's pixels as an Image, as they are on the screen now."""
        x, y, width, height = self.geometry()
        return self.xserver.screenshot().crop(x, y, width, height)

    def cpu_ticks(self):
        """Processor time used so far by the program and everything it
        started (its process group), in clock ticks."""
        return sum(int(fields[11]) + int(fields[12])
                   for fields in group_stats(self.process.pid).values())

    def cpu_ns(self):
        """Processor time used so far by every live thread of the program's
        process group, in nanoseconds (see group_cpu_ns)."""
        return group_cpu_ns(self.process.pid)

    def memory_kib(self, field):
        """A memory figure of the program's own process from
        /proc/PID/status, in KiB: VmRSS, VmHWM..."""
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise KeyError(field)

    def wait_idle(self, timeout=20):
        """Waits until the program uses no processor time for a moment (it
        sleeps in its event loop) and returns the ticks used so far."""
        end = time.monotonic() + self._remaining(timeout)
        ticks = self.cpu_ticks()
        while time.monotonic() < end:
            time.sleep(0.15)
            now = self.cpu_ticks()
            if now == ticks:
                return now
            ticks = now
        raise AssertionError("the program never went idle")

    def settled_screenshot(self, timeout=20):
        """The window once the program has gone idle: two screenshots a
        moment apart agree and the program used no processor time between
        them (the first frame can take a while: the software renderer
        compiles its code on first use, more slowly in a sanitizer build)."""
        end = time.monotonic() + self._remaining(timeout)
        while time.monotonic() < end:
            ticks = self.wait_idle(end - time.monotonic())
            shot = self.screenshot()
            time.sleep(0.15)
            again = self.screenshot()
            if again.data == shot.data and self.cpu_ticks() == ticks:
                return again
        raise AssertionError("the window never settled")

    def focus(self):
        """Gives the window the input focus and waits until it has it. GLFW
        takes the focus for its new window itself; a program under Wine
        gets it only this way (without a window manager, Wine's focus
        follows the pointer)."""
        self.xserver.run(["xdotool", "windowfocus", "--sync", str(self.window)], check=True)

    def key(self, *names):
        """Presses and releases keys as real X input (XTEST), to the focused window."""
        self.xserver.run(["xdotool", "key"] + list(names), check=True)

    def key_down(self, name):
        """Presses a key and holds it."""
        self.xserver.run(["xdotool", "keydown", name], check=True)

    def key_up(self, name):
        """Releases a held key."""
        self.xserver.run(["xdotool", "keyup", name], check=True)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the root: an event for the window under it."""
        self.xserver.run(["xdotool", "mousemove", str(x), str(y)], check=True)

    def resize(self, width, height):
        """Resizes the window through the window system."""
        self.xserver.run(["xdotool", "windowsize", str(self.window), str(width), str(height)],
                         check=True)

    def close_window(self):
        """Asks the window to close as a window manager does: a WM_PROTOCOLS
        client message carrying WM_DELETE_WINDOW."""
        conn = display.Display(self.xserver.name)
        try:
            win = conn.create_resource_object("window", self.window)
            message = protocol.event.ClientMessage(
                window=win, client_type=conn.intern_atom("WM_PROTOCOLS"),
                data=(32, [conn.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            win.send_event(message, event_mask=X.NoEventMask)
            conn.sync()
        finally:
            conn.close()


class XInput:
    """Real X input (XTEST) through one open connection to an XServer: much
    faster than one xdotool per event, for thousands of pointer motions."""

    def __init__(self, xserver):
        self.conn = display.Display(xserver.name)

    def move_pointer(self, x, y):
        """Queues a motion of the pointer to (x, y) on the root; flush() sends it."""
        self.conn.xtest_fake_input(X.MotionNotify, x=x, y=y)

    def key(self, name):
        """Presses and releases a key (an X keysym name) and waits until the
        server has it."""
        code = self.conn.keysym_to_keycode(XK.string_to_keysym(name))
        self.conn.xtest_fake_input(X.KeyPress, code)
        self.conn.xtest_fake_input(X.KeyRelease, code)
        self.conn.sync()

    def flush(self):
        """Sends what is queued."""
        self.conn.flush()

    def sync(self):
        """Sends what is queued and waits until the server has handled it."""
        self.conn.sync()

    def close(self):
        """Closes the connection."""
        self.conn.close()


class XServerTestCase(unittest.TestCase):
    """A test class with one Xvfb of its own, in self.x (class attribute)."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def start(self, workdir, command=None, env=None, time_limit=60, merge_stderr=False,
              count_frames=False):
        """Starts a Program on this class's server; it is killed after the test."""
        program = Program(self.x, workdir, command=command, env=env, time_limit=time_limit,
                          merge_stderr=merge_stderr, count_frames=count_frames)
        self.addCleanup(program.kill)
        return program
