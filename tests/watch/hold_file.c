/* A writer that pauses with the file open, as a slow Windows program does,
 * sharing reading but not writing:
 *
 *     quiltwork_hold_file.exe FILE SOURCE MILLISECONDS
 *
 * truncates FILE, writes the first half of SOURCE's bytes to it, waits,
 * writes the rest and closes it. Status 0, or 1 with a message. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static int Fail(const char* what)
{
    fprintf(stderr, "%s failed: error %lu\n", what, (unsigned long)GetLastError());
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: quiltwork_hold_file FILE SOURCE MILLISECONDS\n", stderr);
        return 1;
    }
    HANDLE source = CreateFileA(
        argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (source == INVALID_HANDLE_VALUE) {
        return Fail("opening the source");
    }
    static char data[1 << 20];
    DWORD size = 0;
    if (!ReadFile(source, data, sizeof data, &size, NULL)) {
        return Fail("reading the source");
    }
    CloseHandle(source);

    HANDLE file = CreateFileA(
        argv[1], GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail("opening the file");
    }
    DWORD written = 0;
    if (!WriteFile(file, data, size / 2, &written, NULL)) {
        return Fail("writing the first half");
    }
    /* Out of the program's cache, where a reader would see it. */
    FlushFileBuffers(file);
    Sleep((DWORD)atoi(argv[3]));
    if (!WriteFile(file, data + size / 2, size - size / 2, &written, NULL)) {
        return Fail("writing the rest");
    }
    CloseHandle(file);
    return 0;
}
