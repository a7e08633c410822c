#pragma once

#include <cstdint>
#include <memory>

// An RGB picture read from an uncompressed 24-bit BMP file, laid out for
// glTexImage2D with the default unpack alignment: rows of red, green, blue
// bytes, each row zero-padded to a multiple of 4 bytes, the file's first
// row (the picture's bottom row) first.
class BmpImage {
public:
    BmpImage() = default;
    BmpImage(const BmpImage&) = delete;
    BmpImage& operator=(const BmpImage&) = delete;

    // Replaces whatever the image held. On failure prints one message to
    // standard error, leaves the image empty and sets lastError (1 to 4).
    bool ReadFromBmp(const char* path);

    // Releases the buffer and zeroes both counts; lastError is kept.
    void Discard();

    // The bytes of one row of pixels: 3 a pixel, rounded up to a multiple
    // of 4.
    static constexpr int64_t RowBytes(int32_t colCount)
    {
        return ((int64_t(colCount) + 1) * 3) & ~int64_t(3);
    }

    std::unique_ptr<unsigned char[]> pixels;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    int32_t lastError = 0;
};
