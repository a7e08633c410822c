// Preloaded into a program under measurement (LD_PRELOAD): counts the
// program's swaps and its returns from glfwWaitEvents, and notes when the
// first frame reached the X server. The counters live in a small file that
// the program and the measuring script both map, so reading them costs the
// program nothing.
//
//   QUILTWORK_PROBE_FILE=path       where the counters go (none: pass through)
//   QUILTWORK_PROBE_EXIT_AFTER_FIRST_SWAP=1
//                                   end the process once the first frame is out
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

// From glfw3native.h, which would also pull in the Xrandr headers.
extern "C" Display* glfwGetX11Display();

namespace {

// Read by bench/app/measure.py: keep the two in step.
struct ProbeCounters {
    uint64_t swaps;
    uint64_t waitReturns;
    uint64_t firstSwapNs; // CLOCK_MONOTONIC, after XSync: the frame is on the server
};

ProbeCounters* counters = nullptr;
bool exitAfterFirstSwap = false;

uint64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

template<typename Fn> Fn NextSymbol(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof symbol, "function and object pointers differ in size");
    memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

__attribute__((constructor)) void OpenCounters()
{
    const char* path = getenv("QUILTWORK_PROBE_FILE");
    if (!path || !*path) {
        return;
    }
    const char* exitFlag = getenv("QUILTWORK_PROBE_EXIT_AFTER_FIRST_SWAP");
    exitAfterFirstSwap = exitFlag && strcmp(exitFlag, "1") == 0;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(ProbeCounters)) != 0) {
        return;
    }
    void* map = mmap(nullptr, sizeof(ProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) {
        counters = static_cast<ProbeCounters*>(map);
    }
}

} // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static auto realSwap = NextSymbol<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    realSwap(window);
    if (!counters) {
        return;
    }
    if (counters->swaps == 0) {
        // The swap only queues the picture for the server; wait until it is there.
        XSync(glfwGetX11Display(), False);
        counters->firstSwapNs = MonotonicNs();
        if (exitAfterFirstSwap) {
            counters->swaps = 1;
            _exit(0);
        }
    }
    ++counters->swaps;
}

extern "C" void glfwWaitEvents()
{
    static auto realWait = NextSymbol<void (*)()>("glfwWaitEvents");
    realWait();
    if (counters) {
        ++counters->waitReturns;
    }
}
