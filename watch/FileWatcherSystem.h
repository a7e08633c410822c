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

// The reason given when the watched folder was removed, before the start or
// while it was watched.
constexpr const char* FolderRemovedReason = "it was removed";

// Starts watching the files `names` in `directory`. Returns null when the
// system cannot, with its reason in `why`.
SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why);

// Blocks until the system reports changes, timeoutMs milliseconds pass (-1:
// no limit) or InterruptSystemWatch is called, and appends the changes to
// the watched files. False once interrupted, or when the watch has ended by
// itself (its folder was removed, the system gave up on it): then the
// thread is done, and `ended` holds the reason in the last case.
bool WaitSystemWatch(
    SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes, std::string& ended);

// True while a writer still has the watched file open, where the system can
// tell it only by asking (Windows' share modes); asked of a file that has
// settled, just before it is reported saved. False where the system reports
// writers' closes.
bool SystemFileInUse(SystemWatch* watch, size_t file);

// Makes the current and every later WaitSystemWatch return false. Called
// from another thread than the one waiting.
void InterruptSystemWatch(SystemWatch* watch);

// Ends the watch; no thread may be waiting on it.
void CloseSystemWatch(SystemWatch* watch);
