#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A BMP file described field by field, so that a test can write any mix of
// sound and broken headers. Encode() lays it out as the reader sees it:
// the fixed fields up to byte 30, the compression field when there is room
// for it before the pixels, filler up to pixelStart, then the rows.
struct BmpFile {
    char magic[2] = {'B', 'M'};
    int32_t fileSize = -1; // -1: the real size
    int32_t dataOffset = 54;
    int32_t headerSize = 40;
    int32_t width = 3;
    int32_t height = 2;
    int32_t planes = 1;
    int32_t bitsPerPixel = 24;
    int32_t compression = 0;
    int32_t pixelStart = -1; // where the rows begin; -1: at dataOffset
    int32_t rowsWritten = -1; // -1: all of them
    size_t trailingBytes = 0;
    size_t keepBytes = SIZE_MAX; // cut the file after this many bytes
    size_t dropBytes = 0; // or drop this many from its end
};

// The colour of every pixel differs in each channel and from its
// neighbours, so swapped channels, rows or columns all show.
inline unsigned char Red(int32_t r, int32_t c)
{
    return static_cast<unsigned char>(r * 31 + c * 7 + 1);
}
inline unsigned char Green(int32_t r, int32_t c)
{
    return static_cast<unsigned char>(r * 5 + c * 17 + 100);
}
inline unsigned char Blue(int32_t r, int32_t c)
{
    return static_cast<unsigned char>(r * 11 + c * 3 + 200);
}

inline void Put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

inline std::string Encode(const BmpFile& f)
{
    const size_t pixelStart = static_cast<size_t>(f.pixelStart < 0 ? f.dataOffset : f.pixelStart);
    const int32_t rows = f.rowsWritten < 0 ? f.height : f.rowsWritten;
    const size_t colorBytes = 3 * static_cast<size_t>(f.width > 0 ? f.width : 0);
    const size_t rowBytes = (colorBytes + 3) & ~size_t(3);

    std::string out(f.magic, 2);
    Put(out, 0, 4); // file size, filled in below
    Put(out, 0xBEEF, 2); // reserved fields: not checked, so not zero here
    Put(out, 0xF00D, 2);
    Put(out, static_cast<uint32_t>(f.dataOffset), 4);
    Put(out, static_cast<uint32_t>(f.headerSize), 4);
    Put(out, static_cast<uint32_t>(f.width), 4);
    Put(out, static_cast<uint32_t>(f.height), 4);
    Put(out, static_cast<uint32_t>(f.planes), 2);
    Put(out, static_cast<uint32_t>(f.bitsPerPixel), 2);
    if (pixelStart >= 34) {
        Put(out, static_cast<uint32_t>(f.compression), 4);
    }
    out.resize(pixelStart, '\xEE');
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < f.width; ++c) {
            out.push_back(static_cast<char>(Blue(r, c)));
            out.push_back(static_cast<char>(Green(r, c)));
            out.push_back(static_cast<char>(Red(r, c)));
        }
        // Padding in the file is not zero, so the reader must clear it.
        out.append(rowBytes - colorBytes, '\xAB');
    }
    out.append(f.trailingBytes, '\x5A');

    std::string sized;
    Put(sized,
        f.fileSize < 0 ? static_cast<uint32_t>(out.size()) : static_cast<uint32_t>(f.fileSize), 4);
    out.replace(2, 4, sized);
    out.resize(std::min(out.size(), f.keepBytes));
    out.resize(out.size() - std::min(out.size(), f.dropBytes));
    return out;
}

// The buffer that a width x height picture written by Encode() loads into:
// RGB rows in file order, each padded with zeros to a multiple of 4 bytes.
inline std::vector<unsigned char> ExpectedPixels(int32_t width, int32_t height)
{
    const size_t rowBytes = (3 * size_t(width) + 3) & ~size_t(3);
    std::vector<unsigned char> pixels(rowBytes * size_t(height), 0);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            unsigned char* p = &pixels[size_t(r) * rowBytes + 3 * size_t(c)];
            p[0] = Red(r, c);
            p[1] = Green(r, c);
            p[2] = Blue(r, c);
        }
    }
    return pixels;
}
