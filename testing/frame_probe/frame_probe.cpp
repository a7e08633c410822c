// Preloaded into a program under measurement (LD_PRELOAD): counts the
// program's swaps and its returns from glfwWaitEvents, and notes when the
// first frame reached the X server and when the latest swap returned. The
// counters live in a small file that the program and the measuring script
// both map, so reading them costs the program nothing. On another window
// system (a GLFW on Wayland) the first frame's time is the return of its
// swap.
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

namespace {

// Looked up at run time rather than linked: a GLFW built for Wayland alone
// has no glfwGetX11Display, and GLFW 3.4 on Wayland reports an error
// through the program's callback when it is called.
using GetX11DisplayFn = Display* (*)();
using GetPlatformFn = int (*)();
constexpr int kPlatformX11 = 0x00060004; // GLFW_PLATFORM_X11 of GLFW 3.4

// Read by testing/harness.py (read_probe), for the tests and the
// benchmarks alike: keep the two in step.
struct ProbeCounters {
    uint64_t swaps;
    uint64_t waitReturns;
    uint64_t firstSwapNs; // CLOCK_MONOTONIC, after XSync: the frame is on the server
    uint64_t lastSwapNs; // CLOCK_MONOTONIC, when the latest glfwSwapBuffers returned
};

ProbeCounters* counters = nullptr;
bool exitAfterFirstSwap = false;

uint64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

template<typename Fn> Fn FunctionFrom(void* symbol)
{
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof symbol, "function and object pointers differ in size");
    memcpy(static_cast<void*>(&fn), static_cast<const void*>(&symbol), sizeof fn);
    return fn;
}

template<typename Fn> Fn NextSymbol(const char* name)
{
    return FunctionFrom<Fn>(dlsym(RTLD_NEXT, name));
}

// The program's X display, or null when GLFW runs on another window system.
Display* X11Display()
{
    auto getDisplay = FunctionFrom<GetX11DisplayFn>(dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
    if (!getDisplay) {
        return nullptr;
    }
    // GLFW before 3.4 has one window system, X11 when glfwGetX11Display exists.
    auto getPlatform = FunctionFrom<GetPlatformFn>(dlsym(RTLD_DEFAULT, "glfwGetPlatform"));
    if (getPlatform && getPlatform() != kPlatformX11) {
        return nullptr;
    }
    return getDisplay();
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
        // The swap only queues the picture for the X server; wait until it is there.
        if (Display* display = X11Display()) {
            XSync(display, False);
        }
        counters->firstSwapNs = MonotonicNs();
        if (exitAfterFirstSwap) {
            counters->swaps = 1;
            _exit(0);
        }
    }
    counters->lastSwapNs = MonotonicNs();
    // A reader that sees the new count sees this swap's time too.
    __atomic_thread_fence(__ATOMIC_RELEASE);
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
