// libFuzzer target for the BMP reader. Each input is written to a file and
// loaded through ReadFromBmp into an image that still holds the previous
// input's picture, and the image must then be what the reader promises.
// Run it with -close_fd_mask=2: nearly every input makes the reader print a
// refusal on standard error.

#include "BmpImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Claims of up to 30 GB are legitimate input: let the allocator refuse
// anything above 256 MB with a null (code 3) instead of ending the run, and
// keep each try cheap.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

static std::string inputPath;

static void RemoveInputFile()
{
    std::remove(inputPath.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bmp_image.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    close(fd);
    inputPath = pattern;
    std::atexit(RemoveInputFile);
    return 0;
}

static void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);

    static BmpImage image;
    const bool ok = image.ReadFromBmp(inputPath.c_str());
    if (!ok) {
        Check(image.lastError >= 1 && image.lastError <= 4);
        Check(!image.pixels && image.rowCount == 0 && image.colCount == 0);
        return 0;
    }
    Check(image.lastError == 0 && image.pixels);
    Check(image.colCount >= 1 && image.colCount <= 100000);
    Check(image.rowCount >= 1 && image.rowCount <= 100000);
    // A picture that loaded came from the input, so it is small; every byte
    // of it is read here, and the padding after each row must be 0.
    const size_t colorBytes = 3 * size_t(image.colCount);
    const size_t rowBytes = (colorBytes + 3) & ~size_t(3);
    Check(rowBytes * size_t(image.rowCount) <= size);
    unsigned sum = 0;
    for (size_t r = 0; r < size_t(image.rowCount); ++r) {
        const unsigned char* row = image.pixels.get() + r * rowBytes;
        for (size_t i = 0; i < colorBytes; ++i) {
            sum += row[i];
        }
        for (size_t i = colorBytes; i < rowBytes; ++i) {
            Check(row[i] == 0);
        }
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
