"""The browser pages' figures, as a Markdown section of bench/run.sh.

Usage: measure_web.py BUILD_WEB_DIR [--runs N]

On Chromium with SwiftShader, headless (testing/devtools.py drives it):
- time from navigation to the first frame, cold (a new browser with a new
  profile) and warm (a new tab in a browser that has shown the page);
- processor time of the browser's renderer and GPU processes over 10 s at
  rest, against an empty page in the same kind of browser;
- processor time per pointer event;
- each page's size, raw and gzip;
- in each engine set-up of the tests (testing/browsers.py), the first
  frame, processor time at rest and per motion of both pages and of the
  same-work yardsticks, plain and checked (yardstick.py), side by side in
  interleaved rounds.
The time of the first frame is the page's performance.now() at its first
clear of the canvas, which counts from the start of the navigation.
"""

import argparse
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing"))
import browsers  # noqa: E402
import devtools  # noqa: E402
import harness  # noqa: E402
import procstat  # noqa: E402
import programs  # noqa: E402
import yardstick  # noqa: E402

REST_SECONDS = 10
EMPTY_PAGE = "<!doctype html><title>empty</title>"
CPU_KINDS = ("renderer", "gpu-process")
LAPTOP_VIEWPORT = (1280, 713)  # a 1280x800 screen under the browser's bars


def browser(profile=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return devtools.Browser("swiftshader", env=env, profile=profile, time_limit=600)


def open_page(chromium, url, first_frame=True):
    page = chromium.new_page()
    page.open(url)
    if first_frame:
        harness.wait_until(lambda: page.evaluate("window.quiltworkFirstFrameMs") is not None,
                           "first frame", timeout=30, interval=0.01)
    return page


def first_frame_ms(page):
    return page.evaluate("window.quiltworkFirstFrameMs")


def cpu_ns(chromium, kinds=CPU_KINDS):
    """Processor time so far of the renderer and GPU processes (or of every
    process of the browser, with kinds None), every live thread, from the
    scheduler's own account."""
    pids = chromium.renderer_pids()
    return procstat.threads_cpu_ns(
        [pid for kind in (kinds or pids.keys()) for pid in pids.get(kind, [])])


def spread(values, unit="", digits=1):
    fmt = "%%.%df" % digits
    return "%s%s (%s to %s)" % (fmt % statistics.median(values), unit, fmt % min(values),
                                fmt % max(values))


def first_frames(url, runs):
    cold, warm = [], []
    for _ in range(runs):
        chromium = browser()
        try:
            cold.append(first_frame_ms(open_page(chromium, url)))
            warm.append(first_frame_ms(open_page(chromium, url)))
        finally:
            chromium.close()
    return cold, warm


def at_rest(url, runs, first_frame=True):
    """Percent of one core over REST_SECONDS, one value a run: of the
    renderer and GPU processes, and of all of the browser's processes."""
    pages, alls = [], []
    for _ in range(runs):
        chromium = browser()
        try:
            open_page(chromium, url, first_frame)
            time.sleep(2)  # let start-up work settle
            before, before_all = cpu_ns(chromium), cpu_ns(chromium, None)
            time.sleep(REST_SECONDS)
            pages.append(100 * (cpu_ns(chromium) - before) / (REST_SECONDS * 1e9))
            alls.append(100 * (cpu_ns(chromium, None) - before_all) / (REST_SECONDS * 1e9))
        finally:
            chromium.close()
    return pages, alls


def per_event(url, events=500, first_frame=True):
    """(processor time per pointer event in ms, frames drawn, events,
    seconds taken): real motions over the canvas, each waited for."""
    chromium = browser()
    try:
        page = open_page(chromium, url, first_frame)
        time.sleep(2)
        frames = page.evaluate("window.quiltworkFrames")
        start, begin = cpu_ns(chromium), time.monotonic()
        for i in range(events):
            page.move_mouse(100 + i % 600, 100 + (i * 7) % 400)
        end, elapsed = cpu_ns(chromium), time.monotonic() - begin
        drawn = page.evaluate("window.quiltworkFrames") - frames
        return (end - start) / events / 1e6, drawn, events, elapsed
    finally:
        chromium.close()


def group_cpu_ms(pgid):
    """Processor time so far of every process of the group, the threads
    that have ended included (a browser starts and ends many), in ms."""
    ticks = sum(int(fields[11]) + int(fields[12])
                for fields in procstat.group_stats(pgid).values())
    return ticks * 1000 / os.sysconf("SC_CLK_TCK")


def engine_figures(engine, xserver, urls, runs, motions=200):
    """{url: (cold ms, warm ms, % of a core at rest, ms per motion)} in one
    engine set-up, each a list of runs; every process of the browser
    counts."""
    figures = {url: ([], [], [], []) for url in urls}
    for _ in range(runs):
        for url in urls:
            cold, warm, rest, motion = figures[url]
            browser = browsers.start(engine, xserver)
            try:
                server = devtools.PageServer(os.path.dirname(url),
                                             head_script=browsers.head_script(browser))
                address = server.url + os.path.basename(url)
                for times in (cold, warm):
                    page = browser.new_page()
                    page.open(address)
                    harness.wait_until(lambda: page.frames(), "first frame", timeout=30,
                                       interval=0.01)
                    times.append(page.evaluate("window.quiltworkFirstFrameMs"))
                # At rest in the viewport of a 1280x800 screen's window: a
                # page taller than its window keeps WebKit busy.
                page.viewport(*LAPTOP_VIEWPORT)
                time.sleep(2)  # let start-up work settle
                before = group_cpu_ms(browser.process.pid)
                time.sleep(REST_SECONDS)
                after = group_cpu_ms(browser.process.pid)
                rest.append(100 * (after - before) / (REST_SECONDS * 1e3))
                for i in range(motions):
                    page.move_mouse(100 + i % 600, 100 + (i * 7) % 400)
                motion.append((group_cpu_ms(browser.process.pid) - after) / motions)
                server.close()
            finally:
                browser.close()
    return figures


def print_engines(build, runs, engines=browsers.ENGINES):
    print("### Each engine, against a same-work yardstick, plain and checked")
    print()
    print("Both pages and two short hand-written WebGL 2 pages that draw the same four "
          "pictures, mipmapped, one frame per burst of events (`bench/web/yardstick.py`; "
          "their canvas equals the page's pixel for pixel on llvmpipe): the plain one checks "
          "nothing, the checked one asks each shader's compile status and the link status "
          "and drains the error queue after the buffers, after the textures and after each "
          "frame's draws, as the program does. Side by side, served over http from "
          "127.0.0.1, in each browser set-up of the tests, %d interleaved rounds (each page "
          "once a round, in a new browser): median (range). Cold and warm as above; at "
          "rest: every process of the browser over %d s, in percent of one core, with the "
          "page in a 1280×713 viewport (a 1280×800 screen's window); per motion: every "
          "process of the browser while 200 real pointer motions came, each waited for "
          "(the driver's round trip is in it: compare within an engine). Ratios of the "
          "medians: each page over the checked yardstick, and the checked yardstick over "
          "the plain one." % (runs, REST_SECONDS))
    print()
    print("| engine | page | cold | warm | at rest | per motion |")
    print("|---|---|---|---|---|---|")
    folder = tempfile.mkdtemp(prefix="quiltwork-yardstick-")
    data = os.path.join(HERE, "..", "..", "data")
    pages = []
    for program in programs.PROGRAMS:
        shutil.copy(os.path.join(build, program.name + ".html"), folder)
        pages.append((program.name + ".html", os.path.join(folder, program.name + ".html")))
    ruler = os.path.join(folder, "yardstick.html")
    checked = os.path.join(folder, "checked.html")
    yardstick.write_page(data, ruler)
    yardstick.write_page(data, checked, checked=True)
    rows = pages + [("yardstick", ruler), ("checked yardstick", checked)]
    xserver = harness.XServer(1280, 1024)
    try:
        for engine in engines:
            figures = engine_figures(engine, xserver, [url for _, url in rows], runs)
            medians = {url: [statistics.median(v) for v in values]
                       for url, values in figures.items()}
            for name, url in rows:
                cold, warm, rest, motion = figures[url]
                print("| %s | %s | %s | %s | %s | %s |"
                      % (engine, name, spread(cold, " ms", 0), spread(warm, " ms", 0),
                         spread(rest, " %", 2), spread(motion, " ms", 2)))
            for name, url, under in [(name + " / checked", url, checked) for name, url in pages] \
                    + [("checked / plain", checked, ruler)]:
                ratios = [a / b if b else float("nan")
                          for a, b in zip(medians[url], medians[under])]
                print("| %s | %s | %.2f | %.2f | %.2f | %.2f |" % ((engine, name) + tuple(ratios)))
    finally:
        xserver.stop()
    print()
    # The yardstick's pictures are the plain base64 of the files; the
    # pages' are in their WebAssembly's gzip.
    print("| page | size | against the yardstick |")
    print("|---|---|---|")
    ruler_size = os.path.getsize(ruler)
    for program in programs.PROGRAMS:
        size = os.path.getsize(os.path.join(build, program.name + ".html"))
        print("| %s.html | %s bytes | %.2f |"
              % (program.name, format(size, ","), size / ruler_size))
    print("| yardstick | %s bytes | 1.00 |" % format(ruler_size, ","))
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--engines-only", action="store_true",
                        help="only the table of each engine against the yardsticks")
    parser.add_argument("--engine", action="append", choices=browsers.ENGINES,
                        help="only these engine set-ups in that table")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    engines = args.engine or browsers.ENGINES
    if args.engines_only:
        print_engines(build, args.runs, engines)
        return
    empty_dir = tempfile.mkdtemp(prefix="quiltwork-empty-page-")
    with open(os.path.join(empty_dir, "empty.html"), "w") as f:
        f.write(EMPTY_PAGE)
    empty = "file://" + os.path.join(empty_dir, "empty.html")

    print("## 9. In a browser")
    print()
    print("The pages of `scripts/web-build.sh` (Emscripten %s, Release) in Chromium %s, "
          "headless on SwiftShader (`--use-angle=swiftshader`), each run in a new browser "
          "with a new profile, opened from `file://`." % (emscripten_version(), chromium_version()))
    print()
    print("### First frame")
    print()
    print("From the start of the navigation to the first frame (the page's `performance.now()` "
          "at its first clear of the canvas), %d runs: median (range). Cold: a new browser "
          "with a new profile; warm: a second tab with the same page in that browser. "
          "Goal: at most 1000 ms cold." % args.runs)
    print()
    print("| page | cold | warm | goal met |")
    print("|---|---|---|---|")
    for program in programs.PROGRAMS:
        cold, warm = first_frames("file://" + os.path.join(build, program.name + ".html"),
                                  args.runs)
        print("| %s.html | %s | %s | %s |" % (program.name, spread(cold, " ms", 0),
                                              spread(warm, " ms", 0),
                                              "yes" if statistics.median(cold) <= 1000 else "no"))
    print()

    print("### Processor time at rest")
    print()
    print("The renderer and GPU processes (every thread, from `/proc/PID/task/*/schedstat`) "
          "over %d s, 2 s after the first frame, %d runs: median (range), in percent of one "
          "core; beside it all of the browser's processes, the browser process among them, "
          "which is where Chromium polls gamepads for a page that listens for them. Goal: no "
          "more than the empty page, within its spread." % (REST_SECONDS, args.runs))
    print()
    print("| page | renderer and GPU | all processes | goal met |")
    print("|---|---|---|---|")
    empty_rest, empty_all = at_rest(empty, args.runs, first_frame=False)
    print("| an empty page | %s | %s | |" % (spread(empty_rest, " %", 2),
                                             spread(empty_all, " %", 2)))
    for program in programs.PROGRAMS:
        rest, rest_all = at_rest("file://" + os.path.join(build, program.name + ".html"),
                                 args.runs)
        met = (statistics.median(rest) <= max(empty_rest)
               and statistics.median(rest_all) <= max(empty_all))
        print("| %s.html | %s | %s | %s |" % (program.name, spread(rest, " %", 2),
                                              spread(rest_all, " %", 2),
                                              "yes" if met else "no"))
    print()

    print("### Per pointer event")
    print()
    print("500 real pointer motions over the canvas (DevTools `Input.dispatchMouseEvent`, "
          "each waited for), processor time of the renderer and GPU processes while they "
          "came, per motion. Motions that come before a display refresh share its frame.")
    print()
    print("| page | per motion | frames | motions | time taken |")
    print("|---|---|---|---|---|")
    ms, drawn, events, elapsed = per_event(empty, first_frame=False)
    print("| an empty page | %.3f ms | %d | %d | %.1f s |" % (ms, drawn, events, elapsed))
    for program in programs.PROGRAMS:
        ms, drawn, events, elapsed = per_event(
            "file://" + os.path.join(build, program.name + ".html"))
        print("| %s.html | %.3f ms | %d | %d | %.1f s |"
              % (program.name, ms, drawn, events, elapsed))
    print()

    print("### Page sizes")
    print()
    print("Each page is one file: page, script, and the WebAssembly with the program's files "
          "inside (the block file for quiltwork, the four pictures for both), gzip then "
          "base64. Goal: at most 2 MB (2,000,000 bytes) raw.")
    print()
    print("| page | raw | gzip -9 | goal met |")
    print("|---|---|---|---|")
    for program in programs.PROGRAMS:
        path = os.path.join(build, program.name + ".html")
        with open(path, "rb") as f:
            data = f.read()
        print("| %s.html | %s bytes | %s bytes | %s |" % (
            program.name, format(len(data), ","), format(len(gzip.compress(data, 9)), ","),
            "yes" if len(data) <= 2000000 else "no"))
    print()

    print_engines(build, args.runs, engines)


def emscripten_version():
    try:
        with open("/usr/share/emscripten/emscripten-version.txt") as f:
            return f.read().strip().strip('"')
    except OSError:
        return "(unknown)"


def chromium_version():
    import subprocess
    out = subprocess.run([devtools.CHROMIUM, "--version"], capture_output=True, text=True,
                         timeout=30).stdout.split()
    return out[1] if len(out) > 1 else "(unknown)"


if __name__ == "__main__":
    main()
