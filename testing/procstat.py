"""The processes that the tests and benchmarks start (the programs, the
servers, the browser): ending them with the test, and their processor
time as Linux's /proc tells it."""

import ctypes
import os
import signal


def die_with_parent():
    """Child set-up: get SIGKILL when the test process dies, however it dies."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def end_group(process):
    """Kills a process started in a session of its own, and everything it
    started, if it is still running; then reaps it."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


def group_stats(pgid):
    """{pid: fields of /proc/PID/stat after the command name} for every
    process of the process group pgid."""
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rpartition(")")[2].split()
        except OSError:
            continue
        # After the command name: state, ppid, pgrp, ... utime, stime.
        if int(fields[2]) == pgid:
            stats[int(entry)] = fields
    return stats


def threads_cpu_ns(pids):
    """Processor time used so far by every live thread of the processes
    pids, in nanoseconds: the scheduler's own account, finer than clock
    ticks. A thread that has ended no longer counts."""
    total = 0
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass  # the thread ended while we looked
    return total


def group_cpu_ns(pgid):
    """threads_cpu_ns of every process of the process group pgid."""
    return threads_cpu_ns(group_stats(pgid))
