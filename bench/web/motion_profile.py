"""What a pointer motion over the canvas makes Chromium do: the browser's own
trace (style, layout, paint, layers, compositing, the GPU process) and its
own account of each process's processor time, for the pages and the
yardsticks (yardstick.py), in interleaved rounds.

Usage: motion_profile.py [--rounds N] [--motions N]
           [--renderer swiftshader|llvmpipe] [--json OUT] PAGE.html...

The yardsticks come after the pages given. Each page is opened over http
from 127.0.0.1 in a new browser; 2 s after its first frame the
compositor's layers are read, the trace starts, the motions come (each
waited for, as in measure_web.py), and the trace ends. The layers that
draw content, the counts of trace events and the threads' own time in
them do not depend on how loaded the machine is the way wall time does;
processor time per motion is the browser's own figure
(SystemInfo.getProcessInfo), by kind of process. On llvmpipe the browser
runs under an X server of its own.
"""

import argparse
import collections
import json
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
import yardstick  # noqa: E402

CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "cc",
              "gpu", "viz", "toplevel", "input", "benchmark"]

# The steps of a rendering update on the renderer's main thread, and the
# work around a frame in the compositor and the GPU process.
STEPS = ["EventDispatch", "HitTest", "UpdateLayoutTree", "Layout", "PrePaint", "Paint",
         "Layerize", "UpdateLayer", "CompositeLayers", "ResizeObserver",
         "FunctionCall", "FireAnimationFrame", "Commit", "ProxyMain::BeginMainFrame",
         "LayerTreeHostImpl::PrepareToDraw", "LayerTreeHostImpl::DrawLayers",
         "Graphics.Pipeline", "Display::DrawAndSwap", "DirectRenderer::DrawFrame",
         "SkiaOutputSurfaceImplOnGpu::SwapBuffers", "CommandBufferStub::OnAsyncFlush",
         "GpuChannel::ExecuteDeferredRequest", "Scheduler::RunNextTask"]


def process_cpu_s(browser):
    """{(kind, pid): processor seconds so far} by the browser's own account."""
    info = browser.connection.call("SystemInfo.getProcessInfo")["processInfo"]
    return {(p["type"], p["id"]): p["cpuTime"] for p in info}


def drawn_layers(page):
    """(count, area in CSS pixels) of the compositor's layers that draw
    content: what it draws at every frame."""
    page.call("LayerTree.enable")
    page.move_mouse(50, 50)
    tree = None
    deadline = time.monotonic() + 10
    while tree is None and time.monotonic() < deadline:
        page.connection.pump(0.2)
        trees = [event["params"]["layers"] for event in page.connection.events
                 if event["method"] == "LayerTree.layerTreeDidChange"
                 and event["params"].get("layers")]
        tree = trees[-1] if trees else None
    page.call("LayerTree.disable")
    drawing = [layer for layer in tree or [] if layer["drawsContent"]]
    return len(drawing), sum(layer["width"] * layer["height"] for layer in drawing)


def trace(browser, page, motions):
    """(trace events, {kind of process: processor ms per motion}) of
    motions pointer motions."""
    connection = browser.connection
    connection.call("Tracing.start", transferMode="ReportEvents",
                    traceConfig={"recordMode": "recordAsMuchAsPossible",
                                 "includedCategories": CATEGORIES})
    before = process_cpu_s(browser)
    for i in range(motions):
        page.move_mouse(100 + i % 600, 100 + (i * 7) % 400)
    after = process_cpu_s(browser)
    connection.events = []
    connection.call("Tracing.end")
    events = []
    while True:
        while connection.events:
            message = connection.events.pop(0)
            if message["method"] == "Tracing.dataCollected":
                events.extend(message["params"]["value"])
            elif message["method"] == "Tracing.tracingComplete":
                # The utility processes (network, storage, tracing) as one.
                cpu = collections.Counter()
                for key, seconds in after.items():
                    kind = key[0] if key[0] in ("GPU", "renderer", "browser") else "other"
                    cpu[kind] += 1000 * (seconds - before.get(key, 0)) / motions
                return events, dict(cpu)
        connection.pump(1.0)


def summary(events, motions):
    """{(process/thread, name): [count, wall ms, thread ms]} per motion.
    The thread's own time (tdur) is what the work cost; the wall time
    includes waits and the machine's other load."""
    processes, threads = {}, {}
    for e in events:
        if e.get("ph") == "M" and e["name"] == "process_name":
            processes[e["pid"]] = e["args"]["name"]
        elif e.get("ph") == "M" and e["name"] == "thread_name":
            threads[(e["pid"], e["tid"])] = e["args"]["name"]
    totals = collections.defaultdict(lambda: [0, 0.0, 0.0])
    for e in events:
        if e.get("ph") != "X":
            continue
        thread = threads.get((e["pid"], e["tid"]), "?")
        process = processes.get(e["pid"], "?")
        total = totals[(process + "/" + thread, e["name"])]
        total[0] += 1
        total[1] += e.get("dur", 0) / 1000.0
        total[2] += e.get("tdur", 0) / 1000.0
    return {key: [value / motions for value in total] for key, total in totals.items()}


def profile(url, renderer, xserver, motions):
    """(trace summary, processor ms per motion by kind of process, frames
    drawn, (count, area) of the layers drawn)."""
    browser = browsers.start(renderer, xserver, time_limit=300)
    try:
        page = browser.new_page()
        page.open(url)
        harness.wait_until(lambda: page.frames(), "first frame", timeout=30, interval=0.01)
        time.sleep(2)
        layers = drawn_layers(page)
        frames = page.frames()
        events, cpu_ms = trace(browser, page, motions)
        drawn = page.frames() - frames
        return summary(events, motions), cpu_ms, drawn, layers
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--motions", type=int, default=200)
    parser.add_argument("--renderer", default="swiftshader", choices=("swiftshader", "llvmpipe"))
    parser.add_argument("--json", help="every figure of every run, for a closer look")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="quiltwork-motion-")
    data = os.path.join(HERE, "..", "..", "data")
    # A page's name is its folder's and its own: a page before and after.
    names = []
    for path in args.pages:
        path = os.path.abspath(path)
        names.append(os.path.basename(os.path.dirname(path)) + "-" + os.path.basename(path))
        shutil.copy(path, os.path.join(folder, names[-1]))
    yardstick.write_page(data, os.path.join(folder, "checked.html"), checked=True)
    yardstick.write_page(data, os.path.join(folder, "plain.html"))
    names += ["checked.html", "plain.html"]
    server = devtools.PageServer(folder)
    xserver = harness.XServer(1280, 1024) if args.renderer == "llvmpipe" else None
    runs = {name: [] for name in names}
    try:
        for _ in range(args.rounds):
            for name in names:
                runs[name].append(profile(server.url + name, args.renderer, xserver,
                                          args.motions))
    finally:
        server.close()
        if xserver:
            xserver.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({name: [[{"%s|%s" % k: v for k, v in run[0].items()}] + list(run[1:])
                              for run in values] for name, values in runs.items()}, f)
    report(runs, names, args)


def spread(values, digits=2):
    fmt = "%%.%df" % digits
    form = fmt + " (" + fmt + " to " + fmt + ")"
    return form % (statistics.median(values), min(values), max(values))


def report(runs, names, args):
    print("%d motions a run, %d interleaved rounds, Chromium on %s; median (range) per motion."
          % (args.motions, args.rounds, args.renderer))
    print()
    kinds = ["GPU", "renderer", "browser", "other"]
    print("| page | layers drawn | frames | processor ms, all | " + " | ".join(kinds) + " |")
    print("|---|---|---|---|" + "---|" * len(kinds))
    for name in names:
        values = runs[name]
        layers = values[0][3]
        print("| %s | %d, %s px | %d | %s | %s |" % (
            name, layers[0], format(layers[1], ","), statistics.median(r[2] for r in values),
            spread([sum(r[1].values()) for r in values]),
            " | ".join(spread([r[1].get(kind, 0) for r in values]) for kind in kinds)))
    print()
    # The main thread's steps that a frame of the canvas alone needs none
    # of show too, as 0, where no page had them.
    keys = {("Renderer/CrRendererMain", name)
            for name in ("UpdateLayoutTree", "Layout", "Paint", "ResizeObserver")}
    for values in runs.values():
        for run in values:
            keys.update(k for k in run[0] if k[1] in STEPS)
    print("Trace events per motion: count, and the thread's own time in them.")
    print()
    print("| thread | event | " + " | ".join(names) + " |")
    print("|---|---|" + "---|" * len(names))
    for key in sorted(keys):
        cells = []
        for name in names:
            counts = [run[0].get(key, [0, 0, 0])[0] for run in runs[name]]
            ms = [run[0].get(key, [0, 0, 0])[2] for run in runs[name]]
            cells.append("%.2f, %.3f ms" % (statistics.median(counts), statistics.median(ms)))
        print("| %s | %s | %s |" % (key[0], key[1], " | ".join(cells)))


if __name__ == "__main__":
    main()
