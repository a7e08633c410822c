// Linux: inotify on the folder, so that a file replaced by a new one (a
// rename over it, a delete and create) is still seen. An eventfd beside it
// ends the wait.

#include "FileWatcherSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

struct SystemWatch {
    int inotifyFd = -1;
    int stopFd = -1;
    std::vector<std::string> names;
};

namespace {

constexpr uint32_t WatchedEvents
    = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

void CloseFds(SystemWatch* watch)
{
    if (watch->inotifyFd >= 0) {
        close(watch->inotifyFd);
    }
    if (watch->stopFd >= 0) {
        close(watch->stopFd);
    }
}

FileChange ChangeOf(uint32_t mask)
{
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        return FileChange::Gone;
    }
    // A file is nearly always created by opening it for writing: its
    // writer has it open until the close is reported.
    if (mask & (IN_MODIFY | IN_CREATE)) {
        return FileChange::Written;
    }
    if (mask & IN_CLOSE_WRITE) {
        return FileChange::Closed;
    }
    return FileChange::Changed;
}

// Reads every queued event; false when the watch has ended.
bool ReadEvents(SystemWatch* watch, std::vector<NameChange>& changes)
{
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = read(watch->inotifyFd, buffer, sizeof buffer);
        if (length < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        for (ssize_t pos = 0; pos < length;) {
            inotify_event event;
            memcpy(&event, buffer + pos, sizeof event);
            const char* name = buffer + pos + sizeof event;
            pos += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_IGNORED) {
                return false; // the folder is gone, or its file system unmounted
            }
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: any of the files may have changed.
                for (size_t file = 0; file < watch->names.size(); ++file) {
                    changes.emplace_back(file, FileChange::Changed);
                }
                continue;
            }
            if (event.len == 0) {
                continue;
            }
            for (size_t file = 0; file < watch->names.size(); ++file) {
                if (watch->names[file] == name) {
                    changes.emplace_back(file, ChangeOf(event.mask));
                }
            }
        }
    }
}

} // namespace

SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why)
{
    auto* watch = new SystemWatch {-1, -1, names};
    watch->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool watching = watch->inotifyFd >= 0
        && inotify_add_watch(watch->inotifyFd, directory.c_str(), WatchedEvents | IN_ONLYDIR) >= 0;
    if (!watching) {
        why = std::string("inotify: ") + strerror(errno);
    } else {
        watch->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (watch->stopFd >= 0) {
            return watch;
        }
        why = std::string("eventfd: ") + strerror(errno);
    }
    CloseFds(watch);
    delete watch;
    return nullptr;
}

bool WaitSystemWatch(SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes)
{
    pollfd fds[2] = {{watch->inotifyFd, POLLIN, 0}, {watch->stopFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) < 0) {
        return errno == EINTR;
    }
    if (fds[1].revents != 0) {
        return false;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        return false;
    }
    if (fds[0].revents & POLLIN) {
        return ReadEvents(watch, changes);
    }
    return true;
}

void InterruptSystemWatch(SystemWatch* watch)
{
    // The count stays above 0, so every later poll returns at once too.
    const uint64_t one = 1;
    while (write(watch->stopFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void CloseSystemWatch(SystemWatch* watch)
{
    CloseFds(watch);
    delete watch;
}
