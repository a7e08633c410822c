#pragma once

// What FileWatcher needs of a system's change notification. Each system has
// a file of its own (FileWatcherInotify.cpp, FileWatcherWin32.cpp,
// FileWatcherKqueue.cpp); the build picks one.

#include "FileWatcher.h"

#include <string>
#include <utility>
#include <vector>

// A change to watched file number first (its place in the names given).
using NameChange = std::pair<size_t, FileChange>;

// Starts watching the files `names` in `directory`. Returns null when the
// system cannot, with its reason in `why`.
SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why);

// Blocks until the system reports changes, timeoutMs milliseconds pass (-1:
// no limit) or InterruptSystemWatch is called, and appends the changes to
// the watched files. False once interrupted, or when the watch has ended
// (the folder was removed): then the thread is done.
bool WaitSystemWatch(SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes);

// Makes the current and every later WaitSystemWatch return false. Called
// from another thread than the one waiting.
void InterruptSystemWatch(SystemWatch* watch);

// Ends the watch; no thread may be waiting on it.
void CloseSystemWatch(SystemWatch* watch);
