#!/usr/bin/env python3
"""Measures what the demo programs cost, under Xvfb with Mesa's software
renderer, and prints the figures as Markdown.

For each program: processor time while nothing happens, frames and processor
time per pointer motion, start-up to the first frame against a bare GLFW +
GLEW window, and resident memory at start-up and after many events.

Every program runs with frame_probe preloaded: it counts the program's
glfwSwapBuffers calls and glfwWaitEvents returns in a mapped file, and notes
when the first frame reached the X server; one run under apitrace checks the
count. quiltwork_startup_steps shows where the start-up time goes.

The X server, the processes and their processor time come from the test
suite's harness (testing/harness.py): time is read from
/proc/PID/task/*/schedstat (nanoseconds, every live thread, llvmpipe's
included) and, as a cross-check, from utime + stime in /proc/PID/stat (clock
ticks).

Usage: measure.py BIN_DIR [--data DIR] [--runs N]
       measure.py --wayland BIN_DIR... [--data DIR]
BIN_DIR holds quiltwork, quiltwork_inline, quiltwork_bare_window,
quiltwork_startup_steps and libquiltwork_frame_probe.so (a build with
-DQUILTWORK_BENCH=ON). With --wayland, each BIN_DIR is a build against a
GLFW with a Wayland backend, and only the two programs' cost at rest and
per event is measured, each program as the client of a weston of its own
(testing/wayland_harness.py).
"""

import argparse
import os
import platform
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The test suite's harness runs the X server and the programs.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing"))
import harness  # noqa: E402
import programs  # noqa: E402
import wayland_harness  # noqa: E402

PICTURES = list(programs.PICTURES)
DATA_FILES = [programs.BLOCK_FILE] + PICTURES
PROGRAMS = [(program.name, program.title) for program in programs.PROGRAMS]
BARE = ("quiltwork_bare_window", "Bare")
# The same bare window after drawing one mipmapped texture: the driver's
# compiling without the demo's own work.
BARE_TEXTURED = "quiltwork_bare_window textured"
WINDOW_W, WINDOW_H = 800, 600
# weston's output, room for the window and the shell's panel.
WESTON_W, WESTON_H = 1000, 700
CLOCK_TICK_S = 1.0 / os.sysconf("SC_CLK_TCK")

IDLE_SECONDS = 5.0
PACED_EVENTS = 100
TOTAL_EVENTS = 10_000
BURST_EVENTS = 100
# Longer than any one run takes, bursts included; harness.Program kills a
# program that outlives it.
TIME_LIMIT_S = 900
# Waits poll this often: often enough to time a frame.
POLL_S = 0.002


class Desktop:
    """A private Xvfb with no window manager, and XTEST input into it. The
    window sits at the root's corner."""

    def __init__(self):
        self.x = harness.XServer()
        self.input = harness.XInput(self.x)
        self.park_pointer()

    def close(self):
        self.input.close()
        self.x.stop()

    def start(self, workdir, command, env, probe):
        return harness.Program(self.x, workdir, command=command, env=env,
                               time_limit=TIME_LIMIT_S, count_frames=probe)

    def content_rect(self, run):
        """(x, y, width, height) of the program's picture on the X root, as
        far as it is to be seen."""
        return (0, 0, WINDOW_W, WINDOW_H)

    def park_pointer(self):
        """Outside the window."""
        self.input.move_pointer(WINDOW_W + 100, WINDOW_H + 100)
        self.input.sync()

    def compositor_cpu_ns(self):
        """Processor time of the compositor so far; None when there is none."""
        return None


def find_picture(shot, least_run=400):
    """(x, y, width, height) of the demo's picture in a screenshot of
    weston's output, as far as it is to be seen; None before its first frame.
    The scene clears to black, and above, between and below the squares
    whole rows of it are black: those rows bound it. Nothing else in the
    output has a black run that long (the pointer is small)."""
    data = shot.data
    # One byte a pixel, zero where all three channels are.
    mask = (int.from_bytes(data[0::3], "big") | int.from_bytes(data[1::3], "big")
            | int.from_bytes(data[2::3], "big")).to_bytes(len(data) // 3, "big")
    long_black = re.compile(rb"\x00{%d,}" % least_run)
    rows = []
    for y in range(shot.height):
        run = max((m.span() for m in long_black.finditer(mask, y * shot.width,
                                                         (y + 1) * shot.width)),
                  key=lambda span: span[1] - span[0], default=None)
        if run:
            rows.append((y, run[0] - y * shot.width, run[1] - y * shot.width))
    if len(rows) < 2:
        return None
    left = min(r[1] for r in rows)
    right = max(r[2] for r in rows)
    return (left, rows[0][0], right - left, rows[-1][0] - rows[0][0] + 1)


class WaylandDesktop(Desktop):
    """A weston (desktop shell, X11 backend) in a private Xvfb; the programs
    are its Wayland clients. XTEST input into weston's X window reaches the
    client as wl_pointer and wl_keyboard events."""

    def __init__(self):
        self.x = harness.XServer()
        try:
            self.weston = wayland_harness.Weston(self.x, WESTON_W, WESTON_H,
                                                 time_limit=TIME_LIMIT_S)
        except BaseException:
            self.x.stop()
            raise
        self.input = harness.XInput(self.x)
        self.park_pointer()

    def close(self):
        self.input.close()
        self.weston.stop()
        self.x.stop()

    def start(self, workdir, command, env, probe):
        return wayland_harness.WaylandProgram(self.weston, workdir, find_picture,
                                              command=command, env=env,
                                              time_limit=TIME_LIMIT_S, count_frames=probe)

    def content_rect(self, run):
        return run.geometry()

    def park_pointer(self):
        """In the output's corner, off the client's window and inside
        weston's, which then keeps the keyboard. place_pointer also gives
        weston the X pointer's absolute position again: it follows the X
        pointer's relative motion, so XTEST positions over the picture are
        weston's from then on."""
        self.weston.place_pointer(self.weston.width - 1, self.weston.height - 1)

    def compositor_cpu_ns(self):
        """weston's and its shell's helpers' processor time so far."""
        return harness.group_cpu_ns(self.weston.process.pid)


class Run:
    """One program under the probe, in a scratch directory of its own: the
    desktop's harness.Program, whose methods it offers, with the probe's
    counters."""

    def __init__(self, desktop, bin_dir, data_dir, program, title, exit_after_first_swap=False,
                 shader_cache=None, wrapper=(), args=()):
        self.title = title
        # Alone in a folder of its own: the program watches the folder above
        # its working directory for removals, and the system's temporary
        # folder has them all the time.
        self.holder = Path(tempfile.mkdtemp(prefix="qw-bench-"))
        self.dir = self.holder / "work"
        self.dir.mkdir()
        for name in DATA_FILES:
            if (data_dir / name).exists():
                shutil.copy(data_dir / name, self.dir / name)
        env = {}
        # Mesa keeps compiled shaders on disk between runs: off (the
        # harness's default), unless a private cache directory is given.
        if shader_cache:
            env["MESA_SHADER_CACHE_DISABLE"] = None
            env["MESA_SHADER_CACHE_DIR"] = str(shader_cache)
        if exit_after_first_swap:
            env["QUILTWORK_PROBE_EXIT_AFTER_FIRST_SWAP"] = "1"
        self.program = desktop.start(str(self.dir), [*wrapper, str(bin_dir / program), *args],
                                     env, str(bin_dir / "libquiltwork_frame_probe.so"))

    def __getattr__(self, name):
        return getattr(self.program, name)

    def swaps(self):
        return self.counters().swaps

    def output(self):
        return self.program.stdout().decode(errors="replace")

    def close(self):
        self.program.kill()
        shutil.rmtree(self.holder, ignore_errors=True)


def wait_quiet(run, quiet_s=0.3, timeout=120):
    """Until no swap has happened for quiet_s: the program has caught up.
    False if it is still drawing after timeout seconds."""
    deadline = time.monotonic() + timeout
    last = run.swaps()
    still_since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.01)
        now = run.swaps()
        if now != last:
            last, still_since = now, time.monotonic()
        elif time.monotonic() - still_since >= quiet_s:
            return True
    return False


def pointer_spot(i, rect):
    """A walk over the picture at rect (x, y, width, height on the root) in
    which every step moves the pointer."""
    x, y, width, height = rect
    return x + 20 + (i * 37) % (width - 40), y + 20 + (i * 53) % (height - 40)


def measure_startup(desktop, bin_dir, data_dir, runs, shader_cache=None):
    """Spawn to first frame on the server, for every program, interleaved."""
    programs = [(name, name, title, ()) for name, title in PROGRAMS + [BARE]]
    programs.append((BARE_TEXTURED, BARE[0], BARE[1], ("textured",)))
    times = {key: [] for key, _, _, _ in programs}
    if shader_cache:
        for _, name, title, args in programs:  # fill the cache first
            run = Run(desktop, bin_dir, data_dir, name, title, True, shader_cache, args=args)
            run.wait(60)
            run.close()
    for _ in range(runs):
        for key, name, title, args in programs:
            run = Run(desktop, bin_dir, data_dir, name, title, True, shader_cache, args=args)
            try:
                status = run.wait(60)
                swaps, _, first_ns, _ = run.counters()
                if status != 0 or swaps != 1:
                    raise RuntimeError(f"{key}: start-up run ended with status {status}, "
                                       f"{swaps} swaps")
                times[key].append((first_ns - run.started_ns) / 1e6)
            finally:
                run.close()
    return times


def measure_steps(desktop, bin_dir, data_dir, runs):
    """quiltwork_startup_steps' lines, each figure the median of the runs:
    {step: (first ms, again ms or None, peak KiB or None)}."""
    workdir = Path(tempfile.mkdtemp(prefix="qw-bench-"))
    outputs = []
    try:
        for name in DATA_FILES:
            shutil.copy(data_dir / name, workdir / name)
        for _ in range(runs):  # the harness's environment: shader cache off
            outputs.append(desktop.x.run([str(bin_dir / "quiltwork_startup_steps")],
                                         timeout=60, cwd=workdir, check=True).stdout)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    def median_of(values):
        values = [v for v in values if v != "-"]
        return statistics.median(float(v) for v in values) if values else None

    rows = [[line.split("\t") for line in out.splitlines()] for out in outputs]
    steps = {}
    for i, fields in enumerate(rows[0]):
        column = [run[i] for run in rows]
        figures = [median_of(f[c] for f in column) if c < len(fields) else None
                   for c in (1, 2, 3)]
        steps[fields[0]] = tuple(figures)
    return steps


def wait_first_frame(run, timeout=60):
    run.wait_window(run.title, timeout)
    harness.wait_until(lambda: run.swaps() >= 1, "first frame", timeout, POLL_S)


def measure_running(desktop, bin_dir, data_dir, program, title):
    """One long run: rest, paced and bursty pointer motion, memory, Escape."""
    desktop.park_pointer()
    run = Run(desktop, bin_dir, data_dir, program, title)
    figures = {}
    try:
        wait_first_frame(run)
        # A program that never stops drawing is measured all the same; then
        # waiting for it to catch up after events only takes a moment.
        rests = wait_quiet(run, quiet_s=1.0, timeout=30)
        catch_up_s = 120 if rests else 0.3
        figures["rests"] = rests
        figures["startup_hwm_kib"] = run.memory_kib("VmHWM")
        rect = desktop.content_rect(run)

        swaps0, waits0 = run.counters()[:2]
        ns0, ticks0 = run.cpu_ns(), run.cpu_ticks()
        compositor0 = desktop.compositor_cpu_ns()
        time.sleep(IDLE_SECONDS)
        swaps1, waits1 = run.counters()[:2]
        figures["idle_cpu_ns"] = run.cpu_ns() - ns0
        figures["idle_cpu_ticks"] = run.cpu_ticks() - ticks0
        if compositor0 is not None:
            figures["idle_compositor_ns"] = desktop.compositor_cpu_ns() - compositor0
        figures["idle_swaps"] = swaps1 - swaps0
        figures["idle_waits"] = waits1 - waits0

        # Paced: the next motion only once the last one's frame is out, so
        # that the X server has nothing to merge.
        swaps0, waits0 = run.counters()[:2]
        ns0 = run.cpu_ns()
        missed = 0
        for i in range(PACED_EVENTS):
            before = run.swaps()
            desktop.input.move_pointer(*pointer_spot(i, rect))
            desktop.input.flush()
            try:
                harness.wait_until(lambda: run.swaps() > before, "frame", 5, POLL_S)
            except AssertionError:
                missed += 1
        wait_quiet(run, timeout=catch_up_s)
        swaps1, waits1 = run.counters()[:2]
        figures["paced_events"] = PACED_EVENTS
        figures["paced_missed"] = missed
        figures["paced_swaps"] = swaps1 - swaps0
        figures["paced_waits"] = waits1 - waits0
        figures["paced_cpu_ns"] = run.cpu_ns() - ns0

        # Bursts: as fast as the X connection takes them. Memory is read after
        # the first burst, once the queues have met a burst's worth of events.
        swaps0, waits0 = run.counters()[:2]
        ns0 = run.cpu_ns()
        rss = []
        for start in range(0, TOTAL_EVENTS, BURST_EVENTS):
            for i in range(start, start + BURST_EVENTS):
                desktop.input.move_pointer(*pointer_spot(PACED_EVENTS + i, rect))
                if i % 50 == 49:
                    desktop.input.flush()
            desktop.input.sync()
            wait_quiet(run, quiet_s=0.1, timeout=catch_up_s)
            rss.append(run.memory_kib("VmRSS"))
        swaps1, waits1 = run.counters()[:2]
        figures["burst_events"] = TOTAL_EVENTS
        figures["burst_swaps"] = swaps1 - swaps0
        figures["burst_waits"] = waits1 - waits0
        figures["burst_cpu_ns"] = run.cpu_ns() - ns0
        figures["rss_kib"] = rss

        desktop.park_pointer()
        desktop.input.key("Escape")
        figures["exit_status"] = run.wait(30)
        out = run.output()
        figures["gl_errors"] = out.count("OpenGL ERROR")
        figures["driver"] = next((line.split("supported ", 1)[1] for line in out.splitlines()
                                  if line.startswith("OpenGL version supported ")), "?")
        figures["renderer"] = next((line.split(": ", 1)[1] for line in out.splitlines()
                                    if line.startswith("Renderer: ")), "?")
    finally:
        run.close()
    return figures


def crosscheck_with_apitrace(desktop, bin_dir, data_dir, events=50):
    """The probe's swap count against apitrace's record of the same run:
    (glXSwapBuffers calls in the trace, swaps the probe counted)."""
    name, title = PROGRAMS[0]
    desktop.park_pointer()
    trace = Path(tempfile.mkdtemp(prefix="qw-bench-trace-")) / "run.trace"
    run = Run(desktop, bin_dir, data_dir, name, title,
              wrapper=("apitrace", "trace", "--api", "gl", "-o", str(trace)))
    try:
        wait_first_frame(run)
        wait_quiet(run)
        rect = desktop.content_rect(run)
        for i in range(events):
            before = run.swaps()
            desktop.input.move_pointer(*pointer_spot(i, rect))
            desktop.input.flush()
            harness.wait_until(lambda: run.swaps() > before, "frame", 5, POLL_S)
        desktop.park_pointer()
        desktop.input.key("Escape")
        run.wait(30)
        probe_swaps = run.swaps()
        frames = subprocess.run(["apitrace", "dump", "--calls=frame", "--color=never",
                                 "--call-nos=no", str(trace)],
                                capture_output=True, text=True, timeout=60, check=True).stdout
        return frames.count("glXSwapBuffers("), probe_swaps, events
    finally:
        run.close()
        shutil.rmtree(trace.parent, ignore_errors=True)


def measure_bare_memory(desktop, bin_dir, data_dir):
    desktop.park_pointer()
    run = Run(desktop, bin_dir, data_dir, *BARE)
    try:
        wait_first_frame(run)
        time.sleep(1.0)
        return run.memory_kib("VmHWM")
    finally:
        run.close()


def decoded_sizes(data_dir):
    """Bytes of each picture as the reader holds it: rows padded to 4 bytes."""
    sizes = {}
    for name in PICTURES:
        path = data_dir / name
        if not path.exists():
            continue
        header = path.read_bytes()[:26]
        cols, rows = struct.unpack("<ii", header[18:26])
        sizes[name] = (cols, abs(rows), abs(rows) * ((3 * cols + 3) & ~3))
    return sizes


def machine():
    model = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    return f"{os.cpu_count()} processors (nproc {len(os.sched_getaffinity(0))}), {model}, " \
           f"Linux {platform.release()}"


def ms(ns):
    return f"{ns / 1e6:.3f} ms"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def report(startup, steps, running, crosscheck, bare_hwm_kib, sizes):
    print("## Machine\n")
    print(f"- {machine()}")
    first = next(iter(running.values()))
    print(f"- {first['renderer']}, OpenGL {first['driver']}")
    print()

    print("## 1. Processor time at rest\n")
    print(f"{IDLE_SECONDS:.0f} s with no events, after start-up has settled. "
          f"Goal: 0 within the clock's resolution (schedstat: 1 ns; stat: "
          f"{CLOCK_TICK_S * 1000:.0f} ms).\n")
    print("| program | schedstat | utime+stime | frames | wake-ups | goal met |")
    print("|---|---|---|---|---|---|")
    for name, f in running.items():
        met = f["idle_cpu_ns"] == 0 and f["idle_cpu_ticks"] == 0 and f["idle_swaps"] == 0
        print(f"| {name} | {f['idle_cpu_ns']} ns | {f['idle_cpu_ticks']} ticks | "
              f"{f['idle_swaps']} | {f['idle_waits']} | {'yes' if met else 'NO'} |")
    print()

    print("## 2. Frames and processor time per event\n")
    print(f"Pointer motions over the window by XTEST. Paced: the next motion is sent once "
          f"the frame for the last one is out. Burst: {TOTAL_EVENTS} motions, "
          f"{BURST_EVENTS} at a time as fast as the connection takes them; GLFW handles "
          "every event that is pending when it wakes, so a burst takes few frames. "
          "Goal: one frame per wake-up of glfwWaitEvents, and one per event when paced.\n")
    print("| program | mode | events | wake-ups | frames | frames/event | frames/wake-up "
          "| processor time per frame | per event | goal met |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, f in running.items():
        for mode in ("paced", "burst"):
            events, swaps, waits, ns = (f[f"{mode}_events"], f[f"{mode}_swaps"],
                                        f[f"{mode}_waits"], f[f"{mode}_cpu_ns"])
            met = swaps == waits and (mode != "paced" or (swaps == events
                                                          and f["paced_missed"] == 0))
            print(f"| {name} | {mode} | {events} | {waits} | {swaps} | {swaps / events:.3f} | "
                  f"{swaps / waits if waits else 0:.3f} | {ms(ns / swaps if swaps else 0)} | "
                  f"{ms(ns / events)} | {'yes' if met else 'NO'} |")
    print()
    if crosscheck:
        traced, probed, events = crosscheck
        print(f"Cross-check of the count: one run of {PROGRAMS[0][0]} under apitrace with "
              f"{events} paced motions; the trace holds {traced} glXSwapBuffers calls, the "
              f"probe counted {probed} glfwSwapBuffers calls in the same run. The one call "
              f"the probe does not see ({traced - probed} here) is GLFW's own clear and swap "
              "while it creates the context, before the program runs a frame.\n")

    print("## 3. Start-up to the first frame\n")
    print("From spawning the process to the return of its first glfwSwapBuffers followed by "
          "XSync (the frame is on the X server). Cold: Mesa's shader cache off. Warm: a "
          "private shader cache, filled by one run of each program first, as on a user's "
          f"second start. {len(startup['cold'][BARE[0]])} runs of each program in each "
          "mode, interleaved; median. Goal: at most 1.3 times the bare GLFW + GLEW window.\n")
    print(f"`{BARE_TEXTURED}` is the bare window that first draws one mipmapped 64 x 64 "
          "texture on a square with a two-line shader pair: the kinds of code the driver "
          "compiles for the demo, without the demo's own work.\n")
    print("| program | cold: median (min-max) | / bare | / bare textured "
          "| warm: median (min-max) | / bare | / bare textured | goal met (<= 1.3 x bare) |")
    print("|---|---|---|---|---|---|---|---|")
    medians = {mode: {name: statistics.median(t) for name, t in times.items()}
               for mode, times in startup.items()}
    for name in [n for n, _ in PROGRAMS] + [BARE[0], BARE_TEXTURED]:
        cells = []
        for mode in ("cold", "warm"):
            t = startup[mode][name]
            cells.append(f"{medians[mode][name]:.0f} ms ({min(t):.0f}-{max(t):.0f}) "
                         f"| {medians[mode][name] / medians[mode][BARE[0]]:.2f} "
                         f"| {medians[mode][name] / medians[mode][BARE_TEXTURED]:.2f}")
        worst = max(medians[m][name] / medians[m][BARE[0]] for m in ("cold", "warm"))
        met = ("yes" if worst <= 1.3 else "NO") if name in dict(PROGRAMS) else ""
        print(f"| {name} | {cells[0]} | {cells[1]} | {met} |")
    print()
    print("Where the time goes: `quiltwork_startup_steps` runs the same start-up steps "
          "one at a time, each until glFinish returns (shader cache off), then the "
          "costly ones a second time, once Mesa has compiled what they need; median of "
          "5 runs.\n")
    total = steps["total until the first frame"][0]
    print("| step | first time | share of the start-up | second time | peak resident after |")
    print("|---|---|---|---|---|")
    for name, (first, again, peak_kib) in steps.items():
        if name.startswith("pictures-") or name.startswith("picture-"):
            continue
        print(f"| {name} | {first:.1f} ms | {first / total:.0%} | "
              f"{'' if again is None else f'{again:.1f} ms'} | {mib(peak_kib)} |")
    print()
    compiling = sum(first - again for first, again, _ in steps.values() if again is not None)
    print(f"The steps that run faster the second time lose {compiling:.0f} ms, "
          f"{compiling / total:.0%} of the start-up: the code Mesa compiles on first use. "
          "Without it the cold median start-up would be "
          + ", ".join(f"{name} {(medians['cold'][name] - compiling) / medians['cold'][BARE[0]]:.2f}"
                      for name, _ in PROGRAMS)
          + " times the bare window's.\n")

    print("## 4. Resident memory\n")
    largest = max((s[2] for s in sizes.values()), default=0)
    total = sum(s[2] for s in sizes.values())
    print("Pictures as decoded: " + ", ".join(
        f"{n} {c}x{r} = {b / 1024:.0f} KiB" for n, (c, r, b) in sizes.items())
        + f"; largest {largest / 1024:.0f} KiB, all four {total / 1024:.0f} KiB.\n")
    held = int(steps["pictures-held-at-once"][0])
    peak = int(steps["picture-bytes-peak"][0])
    print(f"Decoded pictures alive at once while the textures load (quiltwork_startup_steps "
          f"counts BmpImage's picture-sized new[] blocks): {held}, at most {peak} bytes = "
          f"{peak / largest if largest else 0:.2f} times the largest picture. "
          "Goal: 1, the largest picture.\n")
    print(f"Bare GLFW + GLEW window, peak at start-up: {mib(bare_hwm_kib)}. "
          "Resident memory during the bursts of section 2 (after the paced events). "
          "Goal: no growth.\n")
    print("| program | peak at start-up | above bare | above bare / largest picture | "
          f"RSS after {BURST_EVENTS} events | after 1,000 | after {TOTAL_EVENTS:,} | "
          "growth | goal met |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, f in running.items():
        above = f["startup_hwm_kib"] - bare_hwm_kib
        rss = f["rss_kib"]
        after_1000 = rss[1000 // BURST_EVENTS - 1]
        growth = rss[-1] - rss[0]
        if growth <= 0:
            met = "yes"
        elif rss[-1] <= after_1000:
            met = f"flat after 1,000 (+{after_1000 - rss[0]} KiB before)"
        else:
            met = "NO"
        print(f"| {name} | {mib(f['startup_hwm_kib'])} | {mib(above)} | "
              f"{above * 1024 / largest if largest else 0:.1f} | "
              f"{rss[0]} KiB | {after_1000} KiB | {rss[-1]} KiB | "
              f"{growth:+d} KiB | {met} |")
    print()

    print("## Exit\n")
    for name, f in running.items():
        print(f"- {name}: Escape gave exit status {f['exit_status']}, "
              f"{f['gl_errors']} \"OpenGL ERROR\" lines")
    print()


def measure_wayland(bin_dirs, data_dir):
    """Each build's programs under a weston of their own, one after the
    other: {(GLFW version, program): figures of measure_running}."""
    running = {}
    for bin_dir in bin_dirs:
        program = str(bin_dir / PROGRAMS[0][0])
        version = ".".join(map(str, harness.glfw_version(program)))
        if "x11" not in harness.glfw_backends(program):
            version += " (Wayland only)"
        for name, title in PROGRAMS:
            desktop = WaylandDesktop()
            try:
                running[(version, name)] = measure_running(desktop, bin_dir,
                                                           data_dir or bin_dir, name, title)
            finally:
                desktop.close()
    return running


def weston_version():
    out = subprocess.run(["weston", "--version"], capture_output=True, text=True, timeout=10)
    return out.stdout.strip().removeprefix("weston ") or "?"


def report_wayland(running):
    print("## 6. On Wayland\n")
    versions = " and ".join("GLFW " + v for v in dict.fromkeys(v for v, _ in running))
    print(f"The same programs built against {versions}, shared libraries built by "
          "`scripts/build-glfw.sh`, each run as a Wayland client "
          f"of a weston {weston_version()} of its own: desktop shell, X11 backend with pixman, "
          f"its output a {WESTON_W} x {WESTON_H} X window in a private Xvfb. "
          "The shell places the window where it likes; pointer motions go by XTEST into "
          "weston's X window over the picture, and weston sends them on to the client as "
          "wl_pointer motion. Between events the pointer rests in the output's corner. "
          "Frames and wake-ups are counted by the same probe; weston's time includes its "
          "shell's helper clients.\n")
    print("Unlike X11, the compositor's replies to each frame wake glfwWaitEvents too "
          "(the frame callback's done, the buffer's release, and the display's delete_id "
          "for the callback, which arrives on the queue GLFW dispatches): a wake-up is not "
          "an event, and a loop that draws after every wake-up never rests. Goal: at rest, "
          "0 within the clock's resolution and no frames; one frame per motion when paced; "
          "no frame that no event asked for, so fewer frames than wake-ups.\n")
    print("| program | GLFW | schedstat | utime+stime | frames | wake-ups | weston's time "
          "| goal met |")
    print("|---|---|---|---|---|---|---|---|")
    for (version, name), f in running.items():
        met = f["idle_cpu_ns"] == 0 and f["idle_cpu_ticks"] == 0 and f["idle_swaps"] == 0
        print(f"| {name} | {version} | {f['idle_cpu_ns']} ns | {f['idle_cpu_ticks']} ticks | "
              f"{f['idle_swaps']} | {f['idle_waits']} | {ms(f['idle_compositor_ns'])} | "
              f"{'yes' if met else 'NO'} |")
    print()
    print(f"Paced: {PACED_EVENTS} motions, the next once the frame for the last one is out. "
          f"Burst: {TOTAL_EVENTS} motions, {BURST_EVENTS} at a time.\n")
    print("| program | GLFW | mode | events | wake-ups | frames | frames/event "
          "| frames/wake-up | processor time per frame | per event | goal met |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for (version, name), f in running.items():
        for mode in ("paced", "burst"):
            events, swaps, waits, ns = (f[f"{mode}_events"], f[f"{mode}_swaps"],
                                        f[f"{mode}_waits"], f[f"{mode}_cpu_ns"])
            met = f["rests"] and swaps <= waits and (
                mode != "paced" or (swaps == events and f["paced_missed"] == 0))
            print(f"| {name} | {version} | {mode} | {events} | {waits} | {swaps} | "
                  f"{swaps / events:.3f} | {swaps / waits if waits else 0:.3f} | "
                  f"{ms(ns / swaps if swaps else 0)} | {ms(ns / events)} | "
                  f"{'yes' if met else 'NO'} |")
    print()
    for (version, name), f in running.items():
        print(f"- {name}, GLFW {version}: Escape gave exit status {f['exit_status']}, "
              f"{f['gl_errors']} \"OpenGL ERROR\" lines")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dirs", type=Path, nargs="+", metavar="BIN_DIR")
    parser.add_argument("--data", type=Path, help="data files (default: BIN_DIR)")
    parser.add_argument("--runs", type=int, default=15, help="start-up runs of each program")
    parser.add_argument("--wayland", action="store_true",
                        help="only the programs' cost at rest and per event, under weston, "
                             "for each BIN_DIR (builds against a GLFW with Wayland)")
    args = parser.parse_args()
    bin_dirs = [d.resolve() for d in args.bin_dirs]
    data = args.data.resolve() if args.data else None
    if args.wayland:
        report_wayland(measure_wayland(bin_dirs, data))
        return 0
    if len(bin_dirs) != 1:
        parser.error("one BIN_DIR without --wayland")
    bin_dir = bin_dirs[0]
    data_dir = data or bin_dir

    desktop = Desktop()
    try:
        cache = Path(tempfile.mkdtemp(prefix="qw-bench-cache-"))
        try:
            startup = {"cold": measure_startup(desktop, bin_dir, data_dir, args.runs),
                       "warm": measure_startup(desktop, bin_dir, data_dir, args.runs, cache)}
        finally:
            shutil.rmtree(cache, ignore_errors=True)
        steps = measure_steps(desktop, bin_dir, data_dir, 5)
        running = {name: measure_running(desktop, bin_dir, data_dir, name, title)
                   for name, title in PROGRAMS}
        crosscheck = (crosscheck_with_apitrace(desktop, bin_dir, data_dir)
                      if shutil.which("apitrace") else None)
        bare_hwm = measure_bare_memory(desktop, bin_dir, data_dir)
    finally:
        desktop.close()
    report(startup, steps, running, crosscheck, bare_hwm, decoded_sizes(data_dir))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
