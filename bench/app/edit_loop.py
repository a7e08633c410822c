#!/usr/bin/env python3
"""Measures the edit loop under Xvfb: from saving a file that quiltwork
watches to the frame that shows it, against the same reload done directly,
and the processor time at rest with the watcher running. Prints Markdown.

A save is the rename of a complete temporary file over the old one, the
last step of most editors' saves; its time is taken just before the rename.
The frame that shows it is the next swap: at rest nothing else draws. The
frame probe notes when each swap returns. Two versions of each file take
turns, so that every save changes something: the data folder's WoodGrain.bmp
and a copy with its colours inverted; the data folder's Brindlewick.glsl and
a copy whose fragment shader swaps red and blue. quiltwork_reload_direct
does the same reloads in a program of its own, without the watcher. Last,
quiltwork's resident memory after 10, 100 and 1,000 block-file reloads.

Usage: edit_loop.py BIN_DIR [--data DIR] [--runs N]
BIN_DIR holds quiltwork, quiltwork_inline, quiltwork_reload_direct and
libquiltwork_frame_probe.so (a build with -DQUILTWORK_BENCH=ON).
"""

import argparse
import os
import shutil
import statistics
import struct
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import measure  # noqa: E402
from measure import harness, programs  # noqa: E402

PICTURE = "WoodGrain.bmp"
GOAL_MS = 60
REST_S = 5.0
MEMORY_AFTER = (10, 100, 1000)
SAMPLE = b"FragColor = texture(theTextureMap, theTexCoord) * vec4(theColor, 1.0);"


def inverted_bmp(data):
    """The same 24-bit BMP with every pixel byte inverted (its header kept)."""
    offset = struct.unpack_from("<I", data, 10)[0]
    return data[:offset] + bytes(255 - b for b in data[offset:])


def swapped_block_file(data):
    assert SAMPLE in data
    return data.replace(SAMPLE, SAMPLE.replace(b")", b").bgra", 1))


def versions(data_dir, folder):
    """The two versions of the picture and of the block file, as files in folder."""
    made = {}
    for name, other in ((PICTURE, inverted_bmp), (programs.BLOCK_FILE, swapped_block_file)):
        original = (data_dir / name).read_bytes()
        paths = []
        for label, data in (("a", other(original)), ("b", original)):
            path = folder / (label + "-" + name)
            path.write_bytes(data)
            paths.append(path)
        made[name] = paths
    return made


def saved_latencies(run, name, paths, runs):
    """Milliseconds from each save's rename to the return of the swap of
    the frame after it; also checks that each save gave one reload."""
    target = run.dir / name
    latencies = []
    for i in range(runs):
        temporary = run.dir / (name + ".saving")
        shutil.copy(paths[i % 2], temporary)
        swaps = run.swaps()
        start = time.monotonic_ns()
        os.replace(temporary, target)
        harness.wait_until(lambda: run.swaps() > swaps, "frame after saving " + name, 30,
                           measure.POLL_S)
        latencies.append((run.counters().last_swap_ns - start) / 1e6)
        measure.wait_quiet(run, quiet_s=0.3)
        reloads = run.output().count("Reloaded %s.\n" % name)
        if reloads != i + 1 or run.swaps() != swaps + 1:
            raise AssertionError("save %d of %s: %d reloads, %d frames"
                                 % (i + 1, name, reloads, run.swaps() - swaps))
    return latencies


def rest(run):
    """Processor time (ns, every thread), frames and wake-ups in REST_S at rest."""
    measure.wait_quiet(run, quiet_s=1.0)
    ns, counts = run.cpu_ns(), run.counters()
    time.sleep(REST_S)
    after = run.counters()
    return (run.cpu_ns() - ns, after.swaps - counts.swaps, after.wake_ups - counts.wake_ups,
            len(os.listdir("/proc/%d/task" % run.process.pid)))


def measure_watched(desktop, bin_dir, data_dir, made, runs):
    figures = {}
    for program in programs.PROGRAMS:
        run = measure.Run(desktop, bin_dir, data_dir, program.name, program.title)
        try:
            measure.wait_first_frame(run)
            measure.wait_quiet(run, quiet_s=1.0)
            figures[program.name, "rest"] = rest(run)
            names = [PICTURE] + ([programs.BLOCK_FILE] if program.reads_block_file else [])
            for name in names:
                figures[program.name, name] = saved_latencies(run, name, made[name], runs)
            run.key("Escape")
            figures[program.name, "exit"] = run.wait(30)
        finally:
            run.close()
    return figures


def measure_memory(desktop, bin_dir, data_dir, made):
    """quiltwork's resident memory (KiB) at rest after each count of
    MEMORY_AFTER block-file saves, each reloaded, from a fresh start: {count: KiB}."""
    run = measure.Run(desktop, bin_dir, data_dir, "quiltwork", "Quiltwork")
    try:
        measure.wait_first_frame(run)
        measure.wait_quiet(run, quiet_s=1.0)
        resident = {0: run.memory_kib("VmRSS")}
        target = run.dir / programs.BLOCK_FILE
        line = "Reloaded %s.\n" % programs.BLOCK_FILE
        for i in range(MEMORY_AFTER[-1]):
            temporary = run.dir / (programs.BLOCK_FILE + ".saving")
            shutil.copy(made[programs.BLOCK_FILE][i % 2], temporary)
            os.replace(temporary, target)
            harness.wait_until(lambda: run.output().count(line) > i, "reload %d" % (i + 1), 30,
                               measure.POLL_S)
            if i + 1 in MEMORY_AFTER:
                measure.wait_quiet(run, quiet_s=0.3)
                resident[i + 1] = run.memory_kib("VmRSS")
        return resident
    finally:
        run.close()


def measure_direct(desktop, bin_dir, data_dir, made, runs):
    run = measure.Run(desktop, bin_dir, data_dir, "quiltwork_reload_direct", "Direct",
                      args=[str(runs), *map(str, made[PICTURE]),
                            *map(str, made[programs.BLOCK_FILE])])
    try:
        status = run.wait(300)
        if status != 0:
            raise AssertionError("quiltwork_reload_direct: status %d: %r"
                                 % (status, run.stderr()))
        times = {PICTURE: [], programs.BLOCK_FILE: []}
        for line in run.output().splitlines():
            kind, value = line.split("\t")
            times[PICTURE if kind == "picture" else programs.BLOCK_FILE].append(float(value))
        return times
    finally:
        run.close()


def spread(values):
    return "%.1f ms (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))


def report(watched, direct, memory, runs):
    print("## 8. The edit loop\n")
    print("From the rename that ends a save to the return of the swap of the frame "
          "that shows it, %d saves of each file, the two versions taking turns; "
          "median (min-max). Directly: the same reload and frame in "
          "quiltwork_reload_direct, without the watcher (reading, compiling and "
          "linking, the texture upload and mipmaps, the first draw with the new "
          "shaders on llvmpipe). Goal: watching and settling add at most %d ms.\n"
          % (runs, GOAL_MS))
    print("| program | file | saved, watched | reloaded directly | added | goal met |")
    print("|---|---|---|---|---|---|")
    for program in programs.PROGRAMS:
        for name in (PICTURE, programs.BLOCK_FILE):
            if (program.name, name) not in watched:
                continue
            saved = watched[program.name, name]
            added = statistics.median(saved) - statistics.median(direct[name])
            print("| %s | %s | %s | %s | %.1f ms | %s |"
                  % (program.name, name, spread(saved), spread(direct[name]), added,
                     "yes" if added <= GOAL_MS else "NO"))
    print()
    print("At rest with the watcher running: %.0f s with no events and no saves, "
          "after start-up has settled. Goal: 0 within the clock's resolution, as in "
          "section 1.\n" % REST_S)
    print("| program | threads | schedstat | frames | wake-ups | goal met |")
    print("|---|---|---|---|---|---|")
    for program in programs.PROGRAMS:
        ns, frames, wake_ups, threads = watched[program.name, "rest"]
        print("| %s | %d | %d ns | %d | %d | %s |"
              % (program.name, threads, ns, frames, wake_ups,
                 "yes" if ns == 0 and frames == 0 and wake_ups == 0 else "NO"))
    print()
    for program in programs.PROGRAMS:
        print("- %s: Escape after the saves gave exit status %d"
              % (program.name, watched[program.name, "exit"]))
    print()
    print("Resident memory (VmRSS) of quiltwork at rest after block-file saves, each "
          "reloaded, from a fresh start; the two versions taking turns.\n")
    counts = sorted(memory)
    print("| reloads | " + " | ".join("{:,}".format(n) for n in counts) + " |")
    print("|---" * (len(counts) + 1) + "|")
    print("| VmRSS | " + " | ".join("{:,} KiB".format(memory[n]) for n in counts) + " |")
    print()
    for a, b in zip(counts[1:], counts[2:]):
        print("- from %s to %s reloads: %.2f KiB per reload"
              % ("{:,}".format(a), "{:,}".format(b), (memory[b] - memory[a]) / (b - a)))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir", type=Path, metavar="BIN_DIR")
    parser.add_argument("--data", type=Path, help="data files (default: BIN_DIR)")
    parser.add_argument("--runs", type=int, default=20, help="saves of each file")
    args = parser.parse_args()
    bin_dir = args.bin_dir.resolve()
    data_dir = (args.data or args.bin_dir).resolve()
    folder = Path(tempfile.mkdtemp(prefix="qw-bench-versions-"))
    desktop = measure.Desktop()
    try:
        made = versions(data_dir, folder)
        watched = measure_watched(desktop, bin_dir, data_dir, made, args.runs)
        direct = measure_direct(desktop, bin_dir, data_dir, made, args.runs)
        memory = measure_memory(desktop, bin_dir, data_dir, made)
    finally:
        desktop.close()
        shutil.rmtree(folder, ignore_errors=True)
    report(watched, direct, memory, args.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
