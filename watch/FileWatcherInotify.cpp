// Linux: inotify on the folder, so that a file replaced by a new one (a
// rename over it, a delete and create) is still seen. The way to each file
// is walked as the system resolves it, one name at a time: the folder of
// every symbolic link on it (to the file or to a folder on the way) is
// watched too, and so is the folder of a name on it that does not exist
// yet; the way is walked again when one of those names changes. The folder
// above the watched one is watched, on an inotify of its own, for the
// watched folder's removal: the system says nothing of it to the folder's
// own watch while the folder is someone's working directory, which keeps
// it alive. An eventfd beside them ends the wait.

#include "FileWatcherSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// One name on the way to a watched file, as the system resolves it: the name
// itself, in the watched folder; each symbolic link met, in its folder; and
// last the file, or the first name on the way that does not exist.
struct Place {
    size_t file;
    int wd; // the watch of the folder it is in
    std::string folder;
    std::string name;
    ino_t inode; // what was there when it was walked; 0: nothing
};

} // namespace

struct SystemWatch {
    int inotifyFd = -1;
    int aboveFd = -1; // the inotify that watches the folder above
    int aboveWd = -1;
    int stopFd = -1;
    int folderWd = -1; // the watched folder's own watch
    std::string folder;
    struct stat folderInfo {}; // the watched folder as it was at the start
    std::vector<std::string> names;
    std::vector<Place> places;
};

namespace {

constexpr uint32_t WatchedEvents
    = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// In the folder above, only what can take the watched folder away, so that
// the saves of others there do not wake the thread.
constexpr uint32_t AboveEvents = IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

// The system's own limit of links on one way.
constexpr int MaxLinks = 40;

// Walks of one way in a row that a name on it changed under.
constexpr int MaxWalks = 10;

void CloseFds(SystemWatch* watch)
{
    for (int fd : {watch->inotifyFd, watch->aboveFd, watch->stopFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The names of a link's target, in the order they are walked.
std::vector<std::string> NamesOf(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    return names;
}

// Stops watching the folders of the places that no place is in any more.
void Unwatch(SystemWatch* watch, const std::vector<Place>& dropped)
{
    for (const Place& place : dropped) {
        const int wd = place.wd;
        const bool used = wd == watch->folderWd
            || std::any_of(watch->places.begin(), watch->places.end(),
                [wd](const Place& p) { return p.wd == wd; });
        if (!used) {
            inotify_rm_watch(watch->inotifyFd, wd);
        }
    }
}

// Adds a place for what lstat found under the name (`found` false: nothing).
// False when its folder cannot be watched, or the name changed before the
// watch was on: the way must then be walked again.
bool AddPlace(SystemWatch* watch, size_t file, const std::string& folder, const std::string& name,
    bool found, const struct stat& info)
{
    int wd = watch->folderWd;
    if (folder != watch->folder) {
        const char* where = folder.empty() ? "/" : folder.c_str();
        wd = inotify_add_watch(watch->inotifyFd, where, WatchedEvents | IN_ONLYDIR);
    }
    if (wd < 0) {
        return false;
    }
    watch->places.push_back({file, wd, folder, name, found ? info.st_ino : 0});
    std::string path = folder;
    path.append("/").append(name);
    struct stat now;
    const bool there = lstat(path.c_str(), &now) == 0;
    return there == found && (!there || now.st_ino == info.st_ino);
}

// Walks the way from the file's name to the file as the system resolves a
// path, one name at a time, adding the places met; false when a name on it
// changed while it was walked. The folders walked through hold no links
// (each link met is replaced by its target), so a ".." is the folder above
// the one walked last. The root folder is "".
bool WalkWay(SystemWatch* watch, size_t file)
{
    std::string folder = watch->folder;
    std::vector<std::string> ahead = {watch->names[file]}; // the next name last
    int links = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        if (name == "..") {
            folder += "/..";
            continue;
        }
        std::string path = folder;
        path.append("/").append(name);
        struct stat info;
        const bool found = lstat(path.c_str(), &info) == 0;
        if (found && S_ISDIR(info.st_mode) && !ahead.empty()) {
            folder = path; // a folder on the way
            continue;
        }
        // Nothing there yet (watched for when it comes), the file, something
        // that is no folder, or a link.
        if (!AddPlace(watch, file, folder, name, found, info)) {
            return false;
        }
        // More links than the system follows on one way is a loop.
        if (!found || !S_ISLNK(info.st_mode) || ++links > MaxLinks) {
            return true;
        }
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return false;
        }
        target[length] = '\0';
        if (target[0] == '/') {
            folder.clear();
        }
        std::vector<std::string> names = NamesOf(target);
        ahead.insert(ahead.end(), names.rbegin(), names.rend());
    }
    return true;
}

// Adds the places of the way to the file. A folder on it that is removed
// while it is walked (a build emptying it) makes it walk again.
void AddPlaces(SystemWatch* watch, size_t file)
{
    std::vector<Place>& places = watch->places;
    const size_t first = places.size();
    for (int walks = 1; !WalkWay(watch, file) && walks < MaxWalks; ++walks) {
        const std::vector<Place> dropped(
            places.begin() + static_cast<std::ptrdiff_t>(first), places.end());
        places.resize(first);
        Unwatch(watch, dropped);
    }
}

// Looks up the way to a file again, after a name on it changed; folders
// that no place is in any more are no longer watched. When the way now
// leads elsewhere, or to another file, that file is a change: it may have
// been made before its folder was watched.
void LookUpWay(SystemWatch* watch, size_t file, std::vector<NameChange>& changes)
{
    std::vector<Place>& places = watch->places;
    const auto others = std::stable_partition(
        places.begin(), places.end(), [file](const Place& place) { return place.file != file; });
    const std::vector<Place> before(others, places.end());
    const auto kept = others - places.begin();
    places.erase(others, places.end());
    AddPlaces(watch, file);

    const bool same = std::equal(before.begin(), before.end(), places.begin() + kept, places.end(),
        [](const Place& a, const Place& b) {
            return a.wd == b.wd && a.name == b.name && a.inode == b.inode;
        });
    struct stat info;
    const std::string path = watch->folder + "/" + watch->names[file];
    if (!same && stat(path.c_str(), &info) == 0) {
        changes.emplace_back(file, FileChange::Changed);
    }
    Unwatch(watch, before);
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
        LookUpWay(watch, file, changes);
    }
    return true;
}

// Whether the watched folder is gone: no longer there, or no longer in any
// folder (a working directory that someone removed lives on, with no links).
bool FolderRemoved(const SystemWatch* watch)
{
    struct stat info;
    return stat(watch->folder.c_str(), &info) != 0 || info.st_nlink == 0
        || info.st_dev != watch->folderInfo.st_dev || info.st_ino != watch->folderInfo.st_ino;
}

// Watches the folder above the watched one, or the one it is in now after
// a move. Without it (the folder above may not be read) a removal of the
// watched folder that its own watch does not report goes unseen.
void WatchAbove(SystemWatch* watch)
{
    const std::string above = watch->folder + "/..";
    const int wd = inotify_add_watch(watch->aboveFd, above.c_str(), AboveEvents);
    if (watch->aboveWd >= 0 && wd != watch->aboveWd) {
        inotify_rm_watch(watch->aboveFd, watch->aboveWd);
    }
    watch->aboveWd = wd;
}

// Something in the folder above was removed or moved away: false, with the
// reason in `ended`, when it was the watched folder.
bool CheckAbove(SystemWatch* watch, std::string& ended)
{
    alignas(inotify_event) char buffer[4096];
    bool moved = false;
    ssize_t length;
    while ((length = read(watch->aboveFd, buffer, sizeof buffer)) > 0) {
        for (ssize_t pos = 0; pos < length;) {
            inotify_event event;
            memcpy(&event, buffer + pos, sizeof event);
            pos += static_cast<ssize_t>(sizeof event + event.len);
            moved = moved || (event.mask & (IN_MOVED_FROM | IN_IGNORED | IN_Q_OVERFLOW));
        }
    }
    if (FolderRemoved(watch)) {
        ended = FolderRemovedReason;
        return false;
    }
    if (moved) {
        WatchAbove(watch); // it may be in another folder now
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
    } else if (stat(directory.c_str(), &watch->folderInfo) != 0
        || watch->folderInfo.st_nlink == 0) {
        why = FolderRemovedReason; // a working directory removed before the start
    } else {
        watch->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (watch->stopFd >= 0) {
            watch->aboveFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watch->aboveFd >= 0) {
                WatchAbove(watch);
            }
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
    // A descriptor of -1 (no watch above) is left out by poll.
    pollfd fds[3]
        = {{watch->inotifyFd, POLLIN, 0}, {watch->aboveFd, POLLIN, 0}, {watch->stopFd, POLLIN, 0}};
    if (poll(fds, 3, timeoutMs) < 0) {
        if (errno == EINTR) {
            return true;
        }
        ended = std::string("poll: ") + strerror(errno);
        return false;
    }
    if (fds[2].revents != 0) {
        return false;
    }
    if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) {
        ended = "inotify: the notification failed";
        return false;
    }
    // The folder's own events first: the deletes of its files, when it is
    // removed whole, come before its own removal.
    if ((fds[0].revents & POLLIN) && !ReadEvents(watch, changes, ended)) {
        return false;
    }
    if (fds[1].revents & POLLIN) {
        return CheckAbove(watch, ended);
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
    while (write(watch->stopFd, &one, sizeof one) < 0 && errno == EINTR) {}
}

void CloseSystemWatch(SystemWatch* watch)
{
    CloseFds(watch);
    delete watch;
}
