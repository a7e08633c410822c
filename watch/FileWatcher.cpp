#include "FileWatcher.h"

#include "FileWatcherSystem.h"

#include <algorithm>
#include <utility>

SaveSettler::SaveSettler(Clock::duration settle, Clock::duration writerGrace)
    : settle(settle)
    , writerGrace(writerGrace)
{
}

void SaveSettler::Note(size_t file, FileChange change, Clock::time_point now)
{
    if (change == FileChange::Gone) {
        // Nothing to read until it comes back, which is a change of its own.
        pending.erase(file);
        return;
    }
    Pending& p = pending[file];
    p.lastChange = now;
    p.writing = change == FileChange::Written;
}

SaveSettler::Clock::time_point SaveSettler::DueAt(const Pending& p) const
{
    // A writer that still has the file open is waited for: its close is the
    // next change. Only a writer that keeps it open is not waited for long.
    return p.lastChange + (p.writing ? std::max(writerGrace, settle) : settle);
}

SaveSettler::Clock::time_point SaveSettler::NextCheck() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& entry : pending) {
        next = std::min(next, DueAt(entry.second));
    }
    return next;
}

std::vector<size_t> SaveSettler::TakeSaved(Clock::time_point now)
{
    std::vector<size_t> due;
    for (auto it = pending.begin(); it != pending.end();) {
        if (now >= DueAt(it->second)) {
            due.push_back(it->first);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

FileWatcher::FileWatcher(
    std::string directory, std::vector<std::string> names, std::function<void()> wake)
    : directory(std::move(directory))
    , names(std::move(names))
    , wake(std::move(wake))
    , saved(this->names.size())
{
}

FileWatcher::~FileWatcher()
{
    Stop();
}

bool FileWatcher::Start(std::string& why)
{
    system = OpenSystemWatch(directory, names, why);
    if (!system) {
        return false;
    }
    thread = std::thread(&FileWatcher::Run, this);
    return true;
}

std::vector<std::string> FileWatcher::TakeSaved()
{
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> hold(savedLock);
    for (size_t file = 0; file < saved.size(); ++file) {
        if (saved[file]) {
            taken.push_back(names[file]);
            saved[file] = false;
        }
    }
    return taken;
}

void FileWatcher::Stop()
{
    if (!system) {
        return;
    }
    InterruptSystemWatch(system);
    thread.join();
    CloseSystemWatch(system);
    system = nullptr;
}

// Milliseconds from now until `then`, rounded up so that the wait never ends
// before it; -1 for no limit.
static int TimeoutMs(SaveSettler::Clock::time_point then, SaveSettler::Clock::time_point now)
{
    if (then == SaveSettler::Clock::time_point::max()) {
        return -1;
    }
    if (then <= now) {
        return 0;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(then - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60000));
}

void FileWatcher::Run()
{
    // A writer that keeps a file open longer than this is taken to be done.
    SaveSettler settler(SettleTime, std::chrono::seconds(2));
    std::vector<NameChange> changes;
    for (;;) {
        changes.clear();
        const int timeout = TimeoutMs(settler.NextCheck(), SaveSettler::Clock::now());
        if (!WaitSystemWatch(system, timeout, changes)) {
            return;
        }
        const auto now = SaveSettler::Clock::now();
        for (const NameChange& change : changes) {
            settler.Note(change.first, change.second, now);
        }
        const std::vector<size_t> due = settler.TakeSaved(now);
        if (due.empty()) {
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(savedLock);
            for (size_t file : due) {
                saved[file] = true;
            }
        }
        wake();
    }
}
