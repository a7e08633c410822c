// Linux: inotify on the folder, so that a file replaced by a new one (a
// rename over it, a delete and create) is still seen. A name that is a
// symbolic link is followed: the folder of each link on the way to the file
// is watched too, and the way is looked up again when a link on it is
// replaced. An eventfd beside it ends the wait.

#include "FileWatcherSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// One name on the way to a watched file: the name itself, in the watched
// folder, then the target of each symbolic link, in the target's folder.
struct Place {
    size_t file;
    int wd; // the watch of the folder it is in
    std::string folder;
    std::string name;
};

} // namespace

struct SystemWatch {
    int inotifyFd = -1;
    int stopFd = -1;
    int folderWd = -1; // the watched folder's own watch
    std::string folder;
    std::vector<std::string> names;
    std::vector<Place> places;
};

namespace {

constexpr uint32_t WatchedEvents
    = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// More links than this on one way is a loop, as the system's own limit is.
constexpr int MaxLinks = 40;

void CloseFds(SystemWatch* watch)
{
    if (watch->inotifyFd >= 0) {
        close(watch->inotifyFd);
    }
    if (watch->stopFd >= 0) {
        close(watch->stopFd);
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds the places of the way from the file's name to the file: the name,
// and while it is a symbolic link, its target. A folder that cannot be
// watched (it does not exist yet) ends the way there.
void AddPlaces(SystemWatch* watch, size_t file)
{
    std::string folder = watch->folder;
    std::string name = watch->names[file];
    for (int links = 0; links <= MaxLinks; ++links) {
        const int wd = folder == watch->folder
            ? watch->folderWd
            : inotify_add_watch(watch->inotifyFd, folder.c_str(), WatchedEvents | IN_ONLYDIR);
        if (wd < 0) {
            return;
        }
        watch->places.push_back({file, wd, folder, name});
        const std::string path = folder + "/" + name;
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return; // not a link: the way has reached the file, or nothing
        }
        target[length] = '\0';
        const std::string next = target[0] == '/' ? target : folder + "/" + target;
        folder = FolderOf(next);
        name = NameOf(next);
    }
}

// Looks up the way to a file again, after a link on it changed; folders
// that no place is in any more are no longer watched.
void LookUpWay(SystemWatch* watch, size_t file)
{
    std::vector<Place>& places = watch->places;
    std::vector<int> before;
    for (const Place& place : places) {
        if (place.file == file) {
            before.push_back(place.wd);
        }
    }
    places.erase(std::remove_if(places.begin(), places.end(),
                     [file](const Place& place) { return place.file == file; }),
        places.end());
    AddPlaces(watch, file);
    for (int wd : before) {
        const bool used = wd == watch->folderWd
            || std::any_of(
                places.begin(), places.end(), [wd](const Place& place) { return place.wd == wd; });
        if (!used) {
            inotify_rm_watch(watch->inotifyFd, wd);
        }
    }
}

// A file is nearly always created by opening it for writing: its writer
// has it open until the close is reported. A symbolic link, a second name
// of an existing file or anything else that was created whole never gets
// a close.
FileChange ChangeOfCreate(const Place& place)
{
    struct stat info;
    const std::string path = place.folder + "/" + place.name;
    if (lstat(path.c_str(), &info) != 0) {
        return FileChange::Changed; // gone again: its removal comes next
    }
    return S_ISREG(info.st_mode) && info.st_nlink == 1 ? FileChange::Written : FileChange::Changed;
}

FileChange ChangeOf(uint32_t mask, const Place& place)
{
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        return FileChange::Gone;
    }
    if (mask & IN_CREATE) {
        return ChangeOfCreate(place);
    }
    if (mask & IN_MODIFY) {
        return FileChange::Written;
    }
    if (mask & IN_CLOSE_WRITE) {
        return FileChange::Closed;
    }
    return FileChange::Changed;
}

void NoteEvent(SystemWatch* watch, const inotify_event& event, const char* name,
    std::vector<NameChange>& changes, std::vector<size_t>& lookUp)
{
    const std::vector<Place>& places = watch->places;
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        if (place.wd != event.wd || place.name != name) {
            continue;
        }
        // For a link on the way, a change of the link's own contents (an
        // unusual write to a symbolic link) is no change of the file.
        const bool last = i + 1 == places.size() || places[i + 1].file != place.file;
        const bool entryChanged
            = event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
        if (entryChanged) {
            // A link on the way replaced or removed leads elsewhere, or
            // nowhere until it is back.
            lookUp.push_back(place.file);
            changes.emplace_back(place.file, ChangeOf(event.mask, place));
        } else if (last) {
            changes.emplace_back(place.file, ChangeOf(event.mask, place));
        }
    }
}

// Reads every queued event; false when the watch has ended, with the reason
// in `ended`.
bool ReadEvents(SystemWatch* watch, std::vector<NameChange>& changes, std::string& ended)
{
    alignas(inotify_event) char buffer[8192];
    std::vector<size_t> lookUp;
    for (;;) {
        const ssize_t length = read(watch->inotifyFd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                ended = std::string("inotify: ") + strerror(errno);
                return false;
            }
            break;
        }
        for (ssize_t pos = 0; pos < length;) {
            inotify_event event;
            memcpy(&event, buffer + pos, sizeof event);
            const char* name = buffer + pos + sizeof event;
            pos += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: any of the files may have changed.
                for (size_t file = 0; file < watch->names.size(); ++file) {
                    changes.emplace_back(file, FileChange::Changed);
                    lookUp.push_back(file);
                }
                continue;
            }
            if (event.mask & IN_IGNORED) {
                if (event.wd == watch->folderWd) {
                    ended = "inotify: the folder was removed or its file system unmounted";
                    return false;
                }
                // A link target's folder was removed, or is no longer on
                // any way: the ways through it are looked up again.
                for (const Place& place : watch->places) {
                    if (place.wd == event.wd) {
                        lookUp.push_back(place.file);
                    }
                }
                continue;
            }
            if (event.len != 0) {
                NoteEvent(watch, event, name, changes, lookUp);
            }
        }
    }
    std::sort(lookUp.begin(), lookUp.end());
    lookUp.erase(std::unique(lookUp.begin(), lookUp.end()), lookUp.end());
    for (size_t file : lookUp) {
        LookUpWay(watch, file);
    }
    return true;
}

} // namespace

SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why)
{
    auto* watch = new SystemWatch;
    watch->folder = directory;
    watch->names = names;
    watch->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->inotifyFd >= 0) {
        watch->folderWd
            = inotify_add_watch(watch->inotifyFd, directory.c_str(), WatchedEvents | IN_ONLYDIR);
    }
    if (watch->folderWd < 0) {
        why = std::string("inotify: ") + strerror(errno);
    } else {
        watch->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (watch->stopFd >= 0) {
            for (size_t file = 0; file < names.size(); ++file) {
                AddPlaces(watch, file);
            }
            return watch;
        }
        why = std::string("eventfd: ") + strerror(errno);
    }
    CloseFds(watch);
    delete watch;
    return nullptr;
}

bool WaitSystemWatch(
    SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes, std::string& ended)
{
    pollfd fds[2] = {{watch->inotifyFd, POLLIN, 0}, {watch->stopFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) < 0) {
        if (errno == EINTR) {
            return true;
        }
        ended = std::string("poll: ") + strerror(errno);
        return false;
    }
    if (fds[1].revents != 0) {
        return false;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ended = "inotify: the notification failed";
        return false;
    }
    if (fds[0].revents & POLLIN) {
        return ReadEvents(watch, changes, ended);
    }
    return true;
}

bool SystemFileInUse(SystemWatch* /*watch*/, size_t /*file*/)
{
    return false; // inotify reports each writer's close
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
