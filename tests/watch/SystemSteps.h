#pragma once

// The watcher's calls to the system, with a step of the test's own made at
// a chosen point of them: the races that only a thread's timing shows (a
// name that changes while the way to it is walked, a writer that finishes
// while the watcher reads) made to happen on purpose, in every run. The
// test program is linked with the linker's --wrap for lstat and poll, so
// the watcher's library is the one the programs ship; each of its calls
// goes through here to the system.

#include <functional>
#include <string>

enum class StepPoint {
    BeforeLstat, // just before the lstat of a path that ends in the suffix
    AfterLstatFindsNothing, // just after an lstat of such a path found nothing
    AfterPollTimesOut, // just after a poll that timed out (the suffix unused)
};

// Makes the step once, at the next point of that kind, on the thread that
// makes the call (the watcher's own, or the one that starts it).
void StepAt(StepPoint point, const std::string& suffix, std::function<void()> step);

// Whether the step has been made since StepAt; a step not made by then is
// dropped.
bool StepMade();
