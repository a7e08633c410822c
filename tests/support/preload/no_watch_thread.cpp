// Preloaded into a demo program (LD_PRELOAD), this refuses the thread that
// the file watcher starts, as a system does that has no threads left, so
// that a test can see the program run on without watching its files. The
// watcher starts its thread right after it has added its inotify watch of
// the working directory ("."; GLFW watches /dev/input); the driver's own
// threads are started before that, with the context.

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

static bool refuseNextThread = false;

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask)
{
    using AddFn = int (*)(int, const char*, uint32_t);
    static const auto real = reinterpret_cast<AddFn>(dlsym(RTLD_NEXT, "inotify_add_watch"));
    if (strcmp(path, ".") == 0) {
        refuseNextThread = true;
    }
    return real(fd, path, mask);
}

extern "C" int pthread_create(
    pthread_t* thread, const pthread_attr_t* attr, void* (*start_routine)(void*), void* arg)
{
    using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refuseNextThread) {
        refuseNextThread = false;
        return EAGAIN;
    }
    return real(thread, attr, start_routine, arg);
}
