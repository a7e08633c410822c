// libFuzzer target for the BMP reader. Each input is written to a file and
// loaded through ReadFromBmp into an image that still holds the previous
// input's picture, and the image must then be what the reader promises.
// Run it with -close_fd_mask=2: nearly every input makes the reader print a
// refusal on standard error.

#include "BmpImage.h"
#include "FuzzInput.h"

#include <cstdint>
#include <string>

// Claims of up to 30 GB are legitimate input: let the allocator refuse
// anything above 256 MB with a null (code 3) instead of ending the run, and
// keep each try cheap.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

static std::string inputPath;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    inputPath = MakeFuzzInputFile("bmp_image");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzInput(inputPath, data, size);

    static BmpImage image;
    const bool ok = image.ReadFromBmp(inputPath.c_str());
    if (!ok) {
        FuzzCheck(image.lastError >= 1 && image.lastError <= 4);
        FuzzCheck(!image.pixels && image.rowCount == 0 && image.colCount == 0);
        return 0;
    }
    FuzzCheck(image.lastError == 0 && image.pixels);
    FuzzCheck(image.colCount >= 1 && image.colCount <= 100000);
    FuzzCheck(image.rowCount >= 1 && image.rowCount <= 100000);
    // A picture that loaded came from the input, so it is small; every byte
    // of it is read here, and the padding after each row must be 0.
    const size_t colorBytes = 3 * size_t(image.colCount);
    const size_t rowBytes = (colorBytes + 3) & ~size_t(3);
    FuzzCheck(rowBytes * size_t(image.rowCount) <= size);
    unsigned sum = 0;
    for (size_t r = 0; r < size_t(image.rowCount); ++r) {
        const unsigned char* row = image.pixels.get() + r * rowBytes;
        for (size_t i = 0; i < colorBytes; ++i) {
            sum += row[i];
        }
        for (size_t i = colorBytes; i < rowBytes; ++i) {
            FuzzCheck(row[i] == 0);
        }
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
