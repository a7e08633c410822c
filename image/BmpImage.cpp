#include "BmpImage.h"

#include <cstdint>
#include <cstdio>
#include <new>

#ifdef __EMSCRIPTEN__
#include <sys/stat.h>
#endif

namespace {

const int32_t MaxSide = 100000;

// Pulls bytes from a stream strictly front to back. Once the stream has run
// out (or failed) every later read is refused without touching the stream,
// so a file that lies about its offsets or its size costs no more than its
// real length.
struct ByteReader {
    std::FILE* file;
    bool ended = false;
    int64_t consumed = 0;

    bool Read(unsigned char* dest, size_t count)
    {
        if (!ended) {
            const size_t got = std::fread(dest, 1, count, file);
            consumed += int64_t(got);
            ended = got != count;
        }
        return !ended;
    }

    // A read that failed, rather than one that found the end of the file.
    bool Failed() const { return std::ferror(file) != 0; }

    // Little-endian and two's complement whatever the host does; a short
    // read leaves the missing bytes 0, and the caller then refuses the file.
    int32_t ReadInt32()
    {
        unsigned char b[4] = {};
        Read(b, 4);
        uint32_t u = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return u <= INT32_MAX ? int32_t(u) : int32_t(u - 0x80000000u) + INT32_MIN;
    }

    int32_t ReadInt16()
    {
        unsigned char b[2] = {};
        Read(b, 2);
        uint32_t u = b[0] | uint32_t(b[1]) << 8;
        return u <= INT16_MAX ? int32_t(u) : int32_t(u) - 0x10000;
    }

    // The stream cannot seek, so skipping means reading and throwing away.
    void Skip(int64_t count)
    {
        unsigned char scratch[4096];
        while (count > 0 && !ended) {
            size_t chunk = count < int64_t(sizeof scratch) ? size_t(count) : sizeof scratch;
            Read(scratch, chunk);
            count -= int64_t(chunk);
        }
    }
};

// A page's memory grows for a buffer and never shrinks again, so there a
// picture that its file is too short to hold gets no buffer: it is cut
// short, and said to be at once. A desktop process gives the memory back,
// and may fail to get it first.
bool ShorterThanClaimed(const ByteReader& reader, int64_t pixelBytes)
{
#ifdef __EMSCRIPTEN__
    struct stat info;
    return fstat(fileno(reader.file), &info) == 0 && S_ISREG(info.st_mode)
        && int64_t(info.st_size) - reader.consumed < pixelBytes;
#else
    (void)reader;
    (void)pixelBytes;
    return false;
#endif
}

// Reads each row in one go into its place in the buffer, then turns the
// file's blue, green, red into red, green, blue and clears the padding.
// Stops at the first row that the file cannot fill.
bool ReadPixelRows(
    ByteReader& reader, unsigned char* pixels, int32_t rowCount, int32_t colCount, size_t rowBytes)
{
    const size_t colorBytes = 3 * size_t(colCount);
    unsigned char* row = pixels;
    for (int32_t r = 0; r < rowCount; ++r, row += rowBytes) {
        if (!reader.Read(row, rowBytes)) {
            return false;
        }
        for (size_t i = 0; i < colorBytes; i += 3) {
            unsigned char blue = row[i];
            row[i] = row[i + 2];
            row[i + 2] = blue;
        }
        for (size_t i = colorBytes; i < rowBytes; ++i) {
            row[i] = 0;
        }
    }
    return true;
}

void ReportUnopened(const char* path)
{
    std::fprintf(stderr, "Unable to open file: %s\n", path);
}

void ReportCutShort(const char* path)
{
    std::fprintf(stderr, "Premature end of file: %s.\n", path);
}

} // namespace

void BmpImage::Discard()
{
    pixels.reset();
    rowCount = 0;
    colCount = 0;
}

bool BmpImage::ReadFromBmp(const char* path)
{
    Discard();
    lastError = 0;

    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        ReportUnopened(path);
        lastError = 1;
        return false;
    }
    ByteReader reader {file};

    unsigned char magic[2] = {};
    bool usable = reader.Read(magic, 2) && magic[0] == 0x42 && magic[1] == 0x4D;
    if (usable) {
        reader.Skip(8);
        int32_t dataOffset = reader.ReadInt32();
        int32_t headerSize = reader.ReadInt32();
        colCount = reader.ReadInt32();
        rowCount = reader.ReadInt32();
        reader.Skip(2);
        int32_t bitsPerPixel = reader.ReadInt16();

        // Headers shorter than 40 bytes have no compression field.
        int32_t compression = 0;
        int64_t consumed = 30;
        if (headerSize >= 40) {
            compression = reader.ReadInt32();
            consumed = 34;
        }
        // An offset at or below what has been read means the pixels follow
        // at once; 64-bit so that no offset can overflow.
        reader.Skip(int64_t(dataOffset) - consumed);

        usable = colCount >= 1 && colCount <= MaxSide && rowCount >= 1 && rowCount <= MaxSide
            && bitsPerPixel == 24 && compression == 0 && !reader.ended;
    }
    // What cannot be read is reported as what cannot be opened, not as a
    // bad picture: a folder opens like a file on some systems, and then
    // every read fails.
    if (reader.Failed()) {
        ReportUnopened(path);
        Discard();
        lastError = 1;
        std::fclose(file);
        return false;
    }
    if (!usable) {
        Discard();
        lastError = 2;
        std::fprintf(stderr, "Not a valid 24-bit, BI_RGB, bitmap file: %s.\n", path);
        std::fclose(file);
        return false;
    }

    // 3 bytes a pixel rounded up to a multiple of 4: up to 30 GB in all.
    const int64_t rowBytes = ((int64_t(colCount) + 1) * 3) & ~int64_t(3);
    const int64_t totalBytes = rowBytes * rowCount;
    const bool fits = uint64_t(totalBytes) <= SIZE_MAX;
    if (fits && ShorterThanClaimed(reader, totalBytes)) {
        ReportCutShort(path);
        Discard();
        lastError = 4;
        std::fclose(file);
        return false;
    }
    // Left uninitialised on purpose: a file that claims a huge picture and
    // then ends must not cost the time and memory of clearing it.
    if (fits) {
        pixels.reset(new (std::nothrow) unsigned char[size_t(totalBytes)]);
    }
    if (!pixels) {
        std::fprintf(stderr, "Unable to allocate memory for %ld x %ld buffer.\n", long(rowCount),
            long(colCount));
        Discard();
        lastError = 3;
        std::fclose(file);
        return false;
    }

    if (!ReadPixelRows(reader, pixels.get(), rowCount, colCount, size_t(rowBytes))) {
        const bool failed = reader.Failed();
        if (failed) {
            ReportUnopened(path);
        } else {
            ReportCutShort(path);
        }
        Discard();
        lastError = failed ? 1 : 4;
        std::fclose(file);
        return false;
    }

    std::fclose(file);
    lastError = 0;
    return true;
}
