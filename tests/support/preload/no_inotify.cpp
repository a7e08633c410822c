// Preloaded into a demo program (LD_PRELOAD), this takes inotify away as a
// system does that has no inotify instances left, so that a test can see
// the program run on without watching its files.

#include <cerrno>

extern "C" int inotify_init1(int /*flags*/)
{
    errno = EMFILE;
    return -1;
}

extern "C" int inotify_init()
{
    errno = EMFILE;
    return -1;
}
