#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Watching a folder for saves of a few named files, with the operating
// system's change notification (inotify, ReadDirectoryChangesW or kqueue)
// on a thread of its own. The thread sleeps until the system reports a
// change; it never polls, so a program at rest stays at rest.

// What the system reported for one watched name.
enum class FileChange {
    Written, // its contents changed, and its writer has it open until Closed
    Closed, // a writer closed it
    Changed, // it was created, renamed into place or changed; nothing known of writers
    Gone, // it was deleted or renamed away
};

// Editors save in many ways: writing in place, writing a temporary file and
// renaming it over the old one, deleting and creating, several writes in a
// row. Each gives a different run of changes; SaveSettler makes one save of
// each run: a file counts as saved once nothing has happened to it for the
// settle time, it exists and no writer known to the system has it open. A
// writer that pauses with the file open is waited for as long as it keeps
// it open: what it has written so far is no save. It is given the time, so
// that it can be tested without waiting.
class SaveSettler {
public:
    using Clock = std::chrono::steady_clock;

    explicit SaveSettler(Clock::duration settle);

    void Note(size_t file, FileChange change, Clock::time_point now);

    // When TakeSaved may next have something; Clock::time_point::max()
    // while nothing is pending but files that writers still have open.
    Clock::time_point NextCheck() const;

    // The files saved by now, each once, in the order of their numbers.
    std::vector<size_t> TakeSaved(Clock::time_point now);

private:
    struct Pending {
        Clock::time_point lastChange;
        bool writing = false;
    };
    Clock::time_point DueAt(const Pending& pending) const;

    Clock::duration settle;
    std::map<size_t, Pending> pending;
};

struct SystemWatch; // one system's notification, in FileWatcher<System>.cpp

// Watches `directory` for saves of the files named (names in it, not
// paths). Start and TakeSaved run on one thread (the program's main
// thread); wake is called on the watcher's thread after files were saved.
class FileWatcher {
public:
    // How long a file must stay untouched before it is read.
    static constexpr std::chrono::milliseconds SettleTime {40};

    FileWatcher(std::string directory, std::vector<std::string> names, std::function<void()> wake);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts the thread. False when the system cannot watch the directory
    // or no thread can be started; `why` then holds its reason.
    bool Start(std::string& why);

    // The names of the files saved since the last call, each once. A save
    // that left a file's bytes as they were when they were last reported
    // (or at the start) is none: opening a file for writing and closing it,
    // touching it, writing it again as it was. Nor is a change that left
    // no file under the name: its return is a change of its own.
    std::vector<std::string> TakeSaved();

    // True once, after the watch has ended by itself (its folder was
    // removed, the system gave up on it), with the reason in `why`; wake
    // has been called then. Saves are no longer seen after that.
    bool TakeEnd(std::string& why);

    // Stops the thread and waits for it; also done by the destructor.
    void Stop();

private:
    // What a file held when it was last looked at: enough to tell whether a
    // save changed its bytes.
    struct Bytes {
        bool exists = false;
        bool read = false; // false when it exists but could not be read whole
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const Bytes& other) const;
    };
    static Bytes BytesOf(const std::string& path);

    void Run();
    bool HoldsNewBytes(size_t file);

    const std::string directory;
    const std::vector<std::string> names;
    const std::function<void()> wake;
    SystemWatch* system = nullptr;
    std::thread thread;
    std::mutex savedLock;
    std::vector<Bytes> lastRead; // by file number, the watcher thread's once started
    std::vector<bool> saved; // by file number, guarded by savedLock
    std::string ended; // why the watch ended by itself, guarded by savedLock
    bool endTaken = false; // guarded by savedLock
};
