// macOS and the BSDs: kqueue. It watches open files, not names, so the
// folder is watched for entries that come and go, and each watched file
// that exists is held open and watched for writes. When the folder changes,
// each name is looked up again: a file renamed over one of them, or deleted
// and made again, is a new file, opened in turn. A pipe ends the wait.
// kqueue tells of writes but not of a writer's close: every change is
// settled by time alone. A name that is a symbolic link is opened through
// it, so writes to its target are seen; a file renamed over the target in
// the target's own folder is not.

#include "FileWatcherSystem.h"

#include <fcntl.h>
#include <sys/event.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifndef O_EVTONLY
#define O_EVTONLY O_RDONLY // macOS's mode for a file opened only to be watched
#endif

namespace {

struct WatchedFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

} // namespace

struct SystemWatch {
    int queue = -1;
    int directoryFd = -1;
    int stopPipe[2] = {-1, -1};
    std::vector<WatchedFile> files;
};

namespace {

// Events are told apart by their descriptor (the udata field's type
// differs between the systems). A file's events are reported once each; the
// stop pipe's for as long as its byte is unread.
bool Register(int queue, int fd, int16_t filter, uint32_t flags)
{
    struct kevent change;
    const uint16_t action = filter == EVFILT_VNODE ? EV_ADD | EV_CLEAR : EV_ADD;
    EV_SET(&change, static_cast<uintptr_t>(fd), filter, action, flags, 0, 0);
    return kevent(queue, &change, 1, nullptr, 0, nullptr) == 0;
}

// Opens and watches the file now under the name, if any. Closing a file's
// descriptor takes its registration with it.
void OpenFile(SystemWatch* watch, size_t file)
{
    WatchedFile& f = watch->files[file];
    // Non-blocking: a FIFO under the name would hold the thread here, and
    // Stop() with it.
    f.fd = open(f.path.c_str(), O_EVTONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (f.fd < 0 || fstat(f.fd, &info) != 0
        || !Register(watch->queue, f.fd, EVFILT_VNODE,
            NOTE_WRITE | NOTE_EXTEND | NOTE_ATTRIB | NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE)) {
        if (f.fd >= 0) {
            close(f.fd);
        }
        f.fd = -1;
        return;
    }
    f.device = info.st_dev;
    f.inode = info.st_ino;
}

void CloseFile(WatchedFile& f)
{
    if (f.fd >= 0) {
        close(f.fd);
        f.fd = -1;
    }
}

// After the folder changed: which names now hold another file, or none.
void LookUpNames(SystemWatch* watch, std::vector<NameChange>& changes)
{
    for (size_t file = 0; file < watch->files.size(); ++file) {
        WatchedFile& f = watch->files[file];
        struct stat info;
        const bool exists = stat(f.path.c_str(), &info) == 0;
        if (exists && f.fd >= 0 && info.st_dev == f.device && info.st_ino == f.inode) {
            continue; // the same file: its own events tell of writes
        }
        const bool had = f.fd >= 0;
        CloseFile(f);
        if (exists) {
            OpenFile(watch, file);
            changes.emplace_back(file, FileChange::Changed);
        } else if (had) {
            changes.emplace_back(file, FileChange::Gone);
        }
    }
}

// macOS has no pipe2: the flags are set after.
bool OpenStopPipe(int fds[2])
{
    if (pipe(fds) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0
            || fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK) != 0) {
            return false;
        }
    }
    return true;
}

void Release(SystemWatch* watch)
{
    for (WatchedFile& f : watch->files) {
        CloseFile(f);
    }
    for (int fd : {watch->queue, watch->directoryFd, watch->stopPipe[0], watch->stopPipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    delete watch;
}

} // namespace

SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why)
{
    auto* watch = new SystemWatch;
    watch->queue = kqueue();
    if (watch->queue < 0) {
        why = std::string("kqueue: ") + strerror(errno);
        Release(watch);
        return nullptr;
    }
    watch->directoryFd = open(directory.c_str(), O_EVTONLY | O_DIRECTORY | O_CLOEXEC);
    if (watch->directoryFd < 0
        || !Register(watch->queue, watch->directoryFd, EVFILT_VNODE,
            NOTE_WRITE | NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE)) {
        why = directory + ": " + strerror(errno);
        Release(watch);
        return nullptr;
    }
    // A working directory removed before the start still opens, with no
    // links left, and gives no NOTE_DELETE any more.
    struct stat info;
    if (fstat(watch->directoryFd, &info) == 0 && info.st_nlink == 0) {
        why = FolderRemovedReason;
        Release(watch);
        return nullptr;
    }
    if (!OpenStopPipe(watch->stopPipe)
        || !Register(watch->queue, watch->stopPipe[0], EVFILT_READ, 0)) {
        why = std::string("pipe: ") + strerror(errno);
        Release(watch);
        return nullptr;
    }
    for (const std::string& name : names) {
        std::string path = directory;
        path.append("/").append(name);
        watch->files.push_back({path});
    }
    for (size_t file = 0; file < watch->files.size(); ++file) {
        OpenFile(watch, file);
    }
    return watch;
}

bool WaitSystemWatch(
    SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes, std::string& ended)
{
    timespec timeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    struct kevent events[16];
    const int count
        = kevent(watch->queue, nullptr, 0, events, 16, timeoutMs < 0 ? nullptr : &timeout);
    if (count < 0) {
        if (errno == EINTR) {
            return true;
        }
        ended = std::string("kevent: ") + strerror(errno);
        return false;
    }
    bool lookUp = false;
    for (int i = 0; i < count; ++i) {
        const auto fd = static_cast<int>(events[i].ident);
        if (fd == watch->stopPipe[0]) {
            return false;
        }
        if (fd == watch->directoryFd) {
            // The system tells of the removal itself, also of a folder that
            // is the program's working directory.
            if (events[i].fflags & NOTE_DELETE) {
                ended = FolderRemovedReason;
                return false;
            }
            if (events[i].fflags & (NOTE_RENAME | NOTE_REVOKE)) {
                ended = "kqueue: the folder was renamed or unmounted";
                return false;
            }
            lookUp = true;
            continue;
        }
        for (size_t file = 0; file < watch->files.size(); ++file) {
            if (watch->files[file].fd != fd) {
                continue;
            }
            if (events[i].fflags & (NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE)) {
                lookUp = true; // the name now holds another file, or none
            } else {
                changes.emplace_back(file, FileChange::Changed);
            }
        }
    }
    if (lookUp) {
        LookUpNames(watch, changes);
    }
    return true;
}

bool SystemFileInUse(SystemWatch* /*watch*/, size_t /*file*/)
{
    return false; // nothing tells: settled by time
}

void InterruptSystemWatch(SystemWatch* watch)
{
    // The byte stays unread, so every later wait returns at once too.
    const char byte = 1;
    while (write(watch->stopPipe[1], &byte, 1) < 0 && errno == EINTR) {}
}

void CloseSystemWatch(SystemWatch* watch)
{
    Release(watch);
}
