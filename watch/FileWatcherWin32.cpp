// Windows: ReadDirectoryChangesW on the folder, overlapped, so that the
// wait can also end on an event of our own. Windows does not say when a
// writer closes a file: a change is settled by time, and then the file is
// opened without write sharing, which fails while a writer still has it;
// the check is made again after another settle time until it succeeds.

#include "FileWatcherSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstring>

struct SystemWatch {
    HANDLE directory = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    OVERLAPPED overlapped {};
    std::vector<std::wstring> names;
    std::vector<std::wstring> paths;
    // FILE_NOTIFY_INFORMATION records are DWORD-aligned.
    alignas(DWORD) unsigned char buffer[16384];
};

namespace {

constexpr DWORD WatchedChanges
    = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

std::string SystemMessage(const char* call, DWORD error)
{
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string why = std::string(call) + ": ";
    if (text) {
        why += text;
        LocalFree(text);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) {
            why.pop_back();
        }
    } else {
        why += "error " + std::to_string(error);
    }
    return why;
}

// The names as the system reports them: UTF-16, from the ANSI code page
// that the program's other file calls use.
std::wstring Wide(const std::string& name)
{
    const int length
        = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), &wide[0], length);
    return wide;
}

bool Listen(SystemWatch* watch)
{
    ResetEvent(watch->overlapped.hEvent);
    return ReadDirectoryChangesW(watch->directory, watch->buffer, sizeof watch->buffer, FALSE,
        WatchedChanges, nullptr, &watch->overlapped, nullptr);
}

FileChange ChangeOf(DWORD action)
{
    return action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME
        ? FileChange::Gone
        : FileChange::Changed;
}

void AllChanged(SystemWatch* watch, std::vector<NameChange>& changes)
{
    for (size_t file = 0; file < watch->names.size(); ++file) {
        changes.emplace_back(file, FileChange::Changed);
    }
}

void ReadChanges(SystemWatch* watch, DWORD length, std::vector<NameChange>& changes)
{
    if (length == 0) {
        // The system's buffer overflowed: any of the files may have changed.
        AllChanged(watch, changes);
        return;
    }
    for (DWORD pos = 0;;) {
        FILE_NOTIFY_INFORMATION info;
        memcpy(&info, watch->buffer + pos, offsetof(FILE_NOTIFY_INFORMATION, FileName));
        const auto* name = reinterpret_cast<const wchar_t*>(
            watch->buffer + pos + offsetof(FILE_NOTIFY_INFORMATION, FileName));
        const int nameLength = static_cast<int>(info.FileNameLength / sizeof(wchar_t));
        for (size_t file = 0; file < watch->names.size(); ++file) {
            // File names on Windows ignore letter case.
            const std::wstring& watched = watch->names[file];
            if (CompareStringOrdinal(
                    name, nameLength, watched.data(), static_cast<int>(watched.size()), TRUE)
                == CSTR_EQUAL) {
                changes.emplace_back(file, ChangeOf(info.Action));
            }
        }
        if (info.NextEntryOffset == 0) {
            return;
        }
        pos += info.NextEntryOffset;
    }
}

void Release(SystemWatch* watch)
{
    if (watch->overlapped.hEvent) {
        CloseHandle(watch->overlapped.hEvent);
    }
    if (watch->stop) {
        CloseHandle(watch->stop);
    }
    if (watch->directory != INVALID_HANDLE_VALUE) {
        CloseHandle(watch->directory);
    }
    delete watch;
}

} // namespace

SystemWatch* OpenSystemWatch(
    const std::string& directory, const std::vector<std::string>& names, std::string& why)
{
    auto* watch = new SystemWatch;
    for (const std::string& name : names) {
        watch->names.push_back(Wide(name));
        watch->paths.push_back(Wide(directory + "\\" + name));
    }
    watch->directory = CreateFileA(directory.c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (watch->directory == INVALID_HANDLE_VALUE) {
        why = SystemMessage("CreateFile", GetLastError());
        Release(watch);
        return nullptr;
    }
    watch->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watch->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!watch->overlapped.hEvent || !watch->stop) {
        why = SystemMessage("CreateEvent", GetLastError());
        Release(watch);
        return nullptr;
    }
    // A file system without change notification (some network shares)
    // refuses the first request.
    if (!Listen(watch)) {
        why = SystemMessage("ReadDirectoryChangesW", GetLastError());
        Release(watch);
        return nullptr;
    }
    return watch;
}

bool WaitSystemWatch(
    SystemWatch* watch, int timeoutMs, std::vector<NameChange>& changes, std::string& ended)
{
    const HANDLE events[2] = {watch->overlapped.hEvent, watch->stop};
    const DWORD which = WaitForMultipleObjects(
        2, events, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (which == WAIT_TIMEOUT) {
        return true;
    }
    if (which == WAIT_OBJECT_0 + 1) {
        return false; // stopped
    }
    if (which != WAIT_OBJECT_0) {
        ended = SystemMessage("WaitForMultipleObjects", GetLastError());
        return false;
    }
    DWORD length = 0;
    if (GetOverlappedResult(watch->directory, &watch->overlapped, &length, FALSE)) {
        ReadChanges(watch, length, changes);
    } else if (GetLastError() == ERROR_NOTIFY_ENUM_DIR) {
        // More changes than the system could keep: any of the files may
        // have changed. The folder is still there.
        AllChanged(watch, changes);
    } else {
        ended = SystemMessage("ReadDirectoryChangesW", GetLastError());
        return false;
    }
    if (!Listen(watch)) {
        ended = SystemMessage("ReadDirectoryChangesW", GetLastError());
        return false;
    }
    return true;
}

bool SystemFileInUse(SystemWatch* watch, size_t file)
{
    // Refused while anyone has the file open for writing. Any other
    // failure (it is gone again, say) is the reader's to report.
    const HANDLE handle
        = CreateFileW(watch->paths[file].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(handle);
    return false;
}

void InterruptSystemWatch(SystemWatch* watch)
{
    SetEvent(watch->stop);
}

void CloseSystemWatch(SystemWatch* watch)
{
    // The request still pending must be over before its buffer goes.
    DWORD length = 0;
    if (CancelIoEx(watch->directory, &watch->overlapped)) {
        GetOverlappedResult(watch->directory, &watch->overlapped, &length, TRUE);
    }
    Release(watch);
}
