// Where the start-up time goes: the demo's start-up steps one by one, each
// timed until OpenGL has finished it (glFinish), then the costly ones a
// second time, when Mesa has already compiled the code they need. Also
// counts the decoded pictures alive at once while the textures load.
//
// Runs in a directory holding the demo's data files, on an X display.
// Prints one line per step, tab-separated: name, milliseconds, milliseconds
// the second time (or -), peak resident memory so far in KiB; then
// "pictures-held-at-once" and the pictures' peak bytes.
#include "BmpImage.h"
#include "BuiltinShaders.h"
#include "Demo.h"
#include "GlShaderMgr.h"
#include "Scene.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// BmpImage holds its pixels in a new[] block of exactly the decoded size;
// while the textures load, a new[] block of one of these sizes is a picture.
size_t pictureSizes[SquareCount] = {};

GLuint sceneProgram = 0;

bool IsPictureSized(size_t size)
{
    for (size_t pictureSize : pictureSizes) {
        if (pictureSize != 0 && size == pictureSize) {
            return true;
        }
    }
    return false;
}

std::atomic<bool> countingPictures {false};
std::atomic<int> livePictures {0};
std::atomic<int> peakPictures {0};
std::atomic<size_t> livePictureBytes {0};
std::atomic<size_t> peakPictureBytes {0};

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    bool counted;
};

template<typename T> void RaisePeak(std::atomic<T>& peak, T value)
{
    T seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {}
}

void* TrackedAlloc(size_t size)
{
    auto* header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
    if (!header) {
        return nullptr;
    }
    header->size = size;
    header->counted = countingPictures && IsPictureSized(size);
    if (header->counted) {
        RaisePeak(peakPictures, ++livePictures);
        RaisePeak(peakPictureBytes, livePictureBytes += size);
    }
    return header + 1;
}

void TrackedFree(void* block)
{
    if (!block) {
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->counted) {
        --livePictures;
        livePictureBytes -= header->size;
    }
    free(header);
}

double NowMs()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Runs one step to completion and returns its time.
template<typename Step> double Timed(Step step)
{
    double start = NowMs();
    step();
    glFinish();
    return NowMs() - start;
}

// VmHWM of /proc/self/status: the most resident memory the process has had.
long PeakResidentKib()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmHWM: %ld", &kib) == 1) {
            break;
        }
    }
    fclose(status);
    return kib;
}

void Print(const char* name, double first, double again = -1.0)
{
    if (again < 0.0) {
        printf("%s\t%.1f\t-\t%ld\n", name, first, PeakResidentKib());
    } else {
        printf("%s\t%.1f\t%.1f\t%ld\n", name, first, again, PeakResidentKib());
    }
}

// Also notes each picture's decoded size: rows of 3 bytes a pixel, padded to 4.
void ReadFourPictures()
{
    BmpImage picture;
    for (int k = 0; k < SquareCount; ++k) {
        picture.ReadFromBmp(SquarePictureFile(k));
        size_t rowBytes = size_t(BmpImage::RowBytes(picture.colCount));
        pictureSizes[k] = rowBytes * size_t(picture.rowCount);
    }
}

void DrawSquares()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFourSquares(sceneProgram);
}

} // namespace

void* operator new[](size_t size)
{
    void* block = TrackedAlloc(size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return TrackedAlloc(size);
}

void operator delete[](void* block) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block, size_t /*size*/) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept
{
    TrackedFree(block);
}

int main()
{
    double start = NowMs();
    glfwInit();
    Print("glfwInit", NowMs() - start);

    GLFWwindow* window = nullptr;
    Print("window and context", Timed([&] {
        window = glfwCreateWindow(WindowWidth, WindowHeight, "Steps", nullptr, nullptr);
        if (window) {
            glfwMakeContextCurrent(window);
        }
    }));
    if (!window) {
        fputs("no window\n", stderr);
        return 1;
    }
    Print("glewInit", Timed([] { glewInit(); }));
    glViewport(0, 0, WindowWidth, WindowHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    auto blockFileProgram = [] {
        GlShaderMgr::LoadShaderSource("Brindlewick.glsl");
        sceneProgram = GlShaderMgr::CompileAndLinkAll();
    };
    auto builtinProgram = [] { sceneProgram = BuildBuiltinProgram(); };
    Print("program from Brindlewick.glsl", Timed(blockFileProgram));
    Print("built-in program", Timed(builtinProgram));
    Print("square buffers", Timed(BuildSquareBuffers));
    // Each pair in order: the second run finds compiled code in Mesa's caches.
    double readingFirst = Timed(ReadFourPictures);
    double readingAgain = Timed(ReadFourPictures);
    Print("reading the four pictures only", readingFirst, readingAgain);

    countingPictures = true;
    double texturesFirst = Timed([] { LoadSquareTextures(sceneProgram); });
    countingPictures = false;
    double texturesAgain = Timed([] { LoadSquareTextures(sceneProgram); });
    Print("textures: read, upload, mipmaps", texturesFirst, texturesAgain);
    double drawFirst = Timed(DrawSquares);
    double drawAgain = Timed(DrawSquares);
    Print("first frame: clear and draw", drawFirst, drawAgain);
    Print("swap", Timed([&] { glfwSwapBuffers(window); }));
    Print("total until the first frame", NowMs() - start);

    printf("pictures-held-at-once\t%d\n", peakPictures.load());
    printf("picture-bytes-peak\t%zu\n", peakPictureBytes.load());
    glfwTerminate();
    return 0;
}
