// Preloaded into a program under test (LD_PRELOAD): counts its calls of
// glfwSwapBuffers (frames) and its returns from glfwWaitEvents (wake-ups) in
// a small file that the test maps too, so a test reads them while the
// program runs. Needs a shared GLFW: calls into a static one cannot be
// interposed.
//
//   QUILTWORK_SWAP_COUNTER=path    where the counters go (unset: pass through)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct GLFWwindow;

namespace {

// Read by harness.py (Program.counters): keep the two in step.
struct Counters {
    uint64_t swaps;
    uint64_t wakeUps;
};

Counters* counters = nullptr;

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
    const char* path = getenv("QUILTWORK_SWAP_COUNTER");
    if (!path || !*path) {
        return;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    if (ftruncate(fd, sizeof(Counters)) == 0) {
        void* map = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            counters = static_cast<Counters*>(map);
        }
    }
    close(fd);
}

} // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static auto realSwap = NextSymbol<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    realSwap(window);
    if (counters) {
        ++counters->swaps;
    }
}

extern "C" void glfwWaitEvents()
{
    static auto realWait = NextSymbol<void (*)()>("glfwWaitEvents");
    realWait();
    if (counters) {
        ++counters->wakeUps;
    }
}
