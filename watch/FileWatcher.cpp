#include "FileWatcher.h"

#include "FileWatcherSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

SaveSettler::SaveSettler(Clock::duration settle)
    : settle(settle)
{
}

void SaveSettler::Note(size_t file, FileChange change, Clock::time_point now)
{
    if (change == FileChange::Gone) {
        // Nothing to read until it comes back, which is a change of its own.
        pending.erase(file);
        return;
    }
    // Each change restarts the settle time: with 40 ms, changes at 0 and 30 make the file due at
    // 70, not 40.
    Pending& p = pending[file];
    p.lastChange = now;
    p.writing = change == FileChange::Written;
}

SaveSettler::Clock::time_point SaveSettler::DueAt(const Pending& p) const
{
    // A writer that still has the file open is waited for: its close is the
    // next change, however long it pauses.
    return p.writing ? Clock::time_point::max() : p.lastChange + settle;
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
        const Clock::time_point at = DueAt(it->second);
        if (at != Clock::time_point::max() && now >= at) {
            due.push_back(it->first);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

// saved is sized from the member because the parameter names has been moved from by then; names
// must stay declared before saved.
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

bool FileWatcher::Bytes::operator==(const Bytes& other) const
{
    return exists == other.exists && read == other.read && size == other.size && hash == other.hash;
}

FileWatcher::Bytes FileWatcher::BytesOf(const std::string& path)
{
    Bytes bytes;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    bytes.exists = std::filesystem::exists(status);
    // Only a plain file is read: a FIFO under the name would hold the thread.
    if (!std::filesystem::is_regular_file(status)) {
        return bytes;
    }
    std::ifstream in(path, std::ios::binary);
    // FNV-1a, 64 bits: two different texts that a save could give have the
    // same hash only by a chance of one in 2^64.
    uint64_t hash = 14695981039346656037ULL;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::streamsize count = in.gcount();
        for (std::streamsize i = 0; i < count; ++i) {
            hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 1099511628211ULL;
        }
        bytes.size += static_cast<uint64_t>(count);
    }
    bytes.read = in.eof() && !in.bad();
    bytes.hash = hash;
    return bytes;
}

// Takes a look at a file that has settled; false when there is nothing new
// to read in it.
bool FileWatcher::HoldsNewBytes(size_t file)
{
    const Bytes now = BytesOf(directory + "/" + names[file]);
    if (!now.exists || (now.read && now == lastRead[file])) {
        return false;
    }
    lastRead[file] = now;
    return true;
}

bool FileWatcher::Start(std::string& why)
{
    system = OpenSystemWatch(directory, names, why);
    if (!system) {
        return false;
    }
    // Taken once the watch is on and before the program reads the files:
    // a save in between is a change from these bytes.
    lastRead.clear();
    for (const std::string& name : names) {
        lastRead.push_back(BytesOf(directory + "/" + name));
    }
    try {
        thread = std::thread(&FileWatcher::Run, this);
    } catch (const std::system_error& error) {
        // No thread left to be had: run on without watching.
        why = std::string("thread: ") + error.what();
        CloseSystemWatch(system);
        system = nullptr;
        return false;
    }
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

bool FileWatcher::TakeEnd(std::string& why)
{
    std::lock_guard<std::mutex> hold(savedLock);
    if (ended.empty() || endTaken) {
        return false;
    }
    endTaken = true;
    why = ended;
    return true;
}

void FileWatcher::Stop()
{
    if (!system) {
        return;
    }
    // Run uses system until it returns, so the watch is closed only after the join. Calling this
    // from wake would make the thread join itself.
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
    // Rounded down, 39.2 ms would become 39 and the loop would wake to find nothing due. The cap
    // keeps the value within int; waking early at 60000 only starts another round.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(then - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60000));
}

void FileWatcher::Run()
{
    SaveSettler settler(SettleTime);
    std::vector<NameChange> changes;
    std::string end;
    for (;;) {
        changes.clear();
        const int timeout = TimeoutMs(settler.NextCheck(), SaveSettler::Clock::now());
        if (!WaitSystemWatch(system, timeout, changes, end)) {
            break;
        }
        const auto now = SaveSettler::Clock::now();
        for (const NameChange& change : changes) {
            settler.Note(change.first, change.second, now);
        }
        std::vector<size_t> free;
        for (size_t file : settler.TakeSaved(now)) {
            if (SystemFileInUse(system, file)) {
                // A writer the system does not report still has it: look
                // again once another settle time has passed.
                settler.Note(file, FileChange::Changed, now);
            } else {
                free.push_back(file);
            }
        }
        bool watching = true;
        if (!free.empty()) {
            // A writer can write and close a file between the wait above
            // and the check: the check finds it free, and the change it
            // made has been reported but not taken yet. A file with such a
            // change is not read now but settled again from it, or that
            // change would read it a second time. Its bytes are not taken
            // either: taken now, the settled change would find them old.
            changes.clear();
            watching = WaitSystemWatch(system, 0, changes, end);
            const auto later = SaveSettler::Clock::now();
            for (const NameChange& change : changes) {
                settler.Note(change.first, change.second, later);
                free.erase(std::remove(free.begin(), free.end(), change.first), free.end());
            }
        }
        std::vector<size_t> due;
        for (size_t file : free) {
            if (HoldsNewBytes(file)) {
                due.push_back(file);
            }
        }
        if (!due.empty()) {
            {
                std::lock_guard<std::mutex> hold(savedLock);
                for (size_t file : due) {
                    saved[file] = true;
                }
            }
            wake();
        }
        if (!watching) {
            break;
        }
    }
    if (end.empty()) {
        return; // stopped
    }
    {
        std::lock_guard<std::mutex> hold(savedLock);
        ended = end;
    }
    wake();
}
