#include "BmpImage.h"
#include "BmpTestFiles.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#define HAS_RLIMIT 0
#else
#define HAS_RLIMIT 1
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#ifndef UNDER_ASAN
#define UNDER_ASAN 0
#endif

#if UNDER_ASAN
// An allocation that AddressSanitizer cannot serve must come back as null,
// as it does without the sanitizer, so that the reader can report code 3.
// 4 GB is its limit here, so that the code 3 test does not depend on the
// machine's memory.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=4096";
}
#endif

namespace {

// Each test writes its files into a folder of its own.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDir("bmp-test-").string(); }

    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& bytes, const std::string& name = "picture.bmp")
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Loads path into image and returns what the load printed on stderr.
    static std::string Load(BmpImage& image, const std::string& path, bool* result = nullptr)
    {
        ::testing::internal::CaptureStderr();
        bool ok = image.ReadFromBmp(path.c_str());
        if (result) {
            *result = ok;
        }
        return ::testing::internal::GetCapturedStderr();
    }

    static void ExpectEmpty(const BmpImage& image)
    {
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.rowCount, 0);
        EXPECT_EQ(image.colCount, 0);
    }

    static void ExpectPixels(const BmpImage& image, int32_t width, int32_t height)
    {
        ASSERT_NE(image.pixels, nullptr);
        ASSERT_EQ(image.colCount, width);
        ASSERT_EQ(image.rowCount, height);
        std::vector<unsigned char> expected = ExpectedPixels(width, height);
        std::vector<unsigned char> actual(image.pixels.get(), image.pixels.get() + expected.size());
        EXPECT_EQ(actual, expected);
    }

    std::string dir;
};

std::string Invalid(const std::string& path)
{
    return "Not a valid 24-bit, BI_RGB, bitmap file: " + path + ".\n";
}

std::string Premature(const std::string& path)
{
    return "Premature end of file: " + path + ".\n";
}

struct FileCase {
    const char* name;
    BmpFile (*make)();
};

std::string CaseName(const ::testing::TestParamInfo<FileCase>& info)
{
    return info.param.name;
}

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// --- Files that load --------------------------------------------------------

class LoadsFile : public ScratchDir, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadsFile, IntoPaddedRgbRowsInFileOrder)
{
    const BmpFile file = GetParam().make();
    const std::string path = Write(Encode(file));
    BmpImage image;
    bool ok = false;
    EXPECT_EQ(Load(image, path, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(image.lastError, 0);
    ExpectPixels(image, file.width, file.height);
}

BmpFile Sized(int32_t width, int32_t height)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    return f;
}

// Unless a case says otherwise, each file ends right after the padding of
// its last row.
const FileCase LoadableFiles[] = {
    // Every remainder of 3 x width modulo 4, one and several rows.
    {"Width1", [] { return Sized(1, 3); }},
    {"Width2", [] { return Sized(2, 3); }},
    {"Width3", [] { return Sized(3, 3); }},
    {"Width4", [] { return Sized(4, 3); }},
    {"Width5", [] { return Sized(5, 3); }},
    {"OnePixel", [] { return Sized(1, 1); }},
    {"Width100000", [] { return Sized(100000, 1); }},
    {"Height100000", [] { return Sized(1, 100000); }},
    {"CoreHeader12AtOffset26ReadsPixelsFromByte30",
        [] {
            BmpFile f = Sized(5, 2);
            f.headerSize = 12;
            f.dataOffset = 26;
            f.pixelStart = 30;
            return f;
        }},
    {"ShortHeaderSkipsBytesWhereCompressionWouldBe",
        [] {
            BmpFile f = Sized(2, 2);
            f.headerSize = 12;
            f.compression = 1;
            return f;
        }},
    {"Header108",
        [] {
            BmpFile f = Sized(5, 3);
            f.headerSize = 108;
            f.dataOffset = 14 + 108;
            return f;
        }},
    {"Header124",
        [] {
            BmpFile f = Sized(6, 2);
            f.headerSize = 124;
            f.dataOffset = 14 + 124;
            return f;
        }},
    {"ColourTableBeforePixels",
        [] {
            BmpFile f = Sized(3, 4);
            f.dataOffset = 54 + 1024;
            return f;
        }},
    {"OffsetZeroReadsPixelsFromByte34",
        [] {
            BmpFile f = Sized(5, 2);
            f.dataOffset = 0;
            f.pixelStart = 34;
            return f;
        }},
    {"OffsetBelowBytesReadSkipsNothing",
        [] {
            BmpFile f = Sized(2, 2);
            f.dataOffset = 31;
            f.pixelStart = 34;
            return f;
        }},
    {"MostNegativeOffsetSkipsNothing",
        [] {
            BmpFile f = Sized(3, 2);
            f.dataOffset = INT32_MIN;
            f.pixelStart = 34;
            return f;
        }},
    {"MostNegativeHeaderSizeReadsNoCompression",
        [] {
            BmpFile f = Sized(3, 2);
            f.headerSize = INT32_MIN;
            f.compression = 3;
            return f;
        }},
    {"LargestHeaderSize",
        [] {
            BmpFile f = Sized(3, 2);
            f.headerSize = INT32_MAX;
            return f;
        }},
    {"TrailingBytesIgnored",
        [] {
            BmpFile f = Sized(5, 2);
            f.trailingBytes = 7;
            return f;
        }},
    {"PlanesAndFileSizeIgnored",
        [] {
            BmpFile f = Sized(3, 2);
            f.planes = 7;
            f.fileSize = 3;
            return f;
        }},
};

INSTANTIATE_TEST_SUITE_P(BmpImage, LoadsFile, ::testing::ValuesIn(LoadableFiles), CaseName);

// --- Files that are refused -------------------------------------------------

struct RefusedCase {
    const char* name;
    BmpFile (*make)();
    int32_t code;
};

std::string RefusedName(const ::testing::TestParamInfo<RefusedCase>& info)
{
    return info.param.name;
}

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name << " (code " << c.code << ")";
}

class RefusesFile : public ScratchDir, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusesFile, WithCodeAndMessageAndLeavesImageEmpty)
{
    const std::string path = Write(Encode(GetParam().make()));
    BmpImage image;
    bool ok = true;
    std::string message = Load(image, path, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(image.lastError, GetParam().code);
    EXPECT_EQ(message, GetParam().code == 2 ? Invalid(path) : Premature(path));
    ExpectEmpty(image);
}

BmpFile WithWidth(int32_t width)
{
    BmpFile f;
    f.width = width;
    f.rowsWritten = 0;
    return f;
}

BmpFile WithHeight(int32_t height)
{
    BmpFile f;
    f.height = height;
    f.rowsWritten = 0;
    return f;
}

BmpFile WithBits(int32_t bits)
{
    BmpFile f;
    f.bitsPerPixel = bits;
    return f;
}

BmpFile WithCompression(int32_t compression, int32_t headerSize)
{
    BmpFile f;
    f.compression = compression;
    f.headerSize = headerSize;
    f.dataOffset = 14 + headerSize;
    return f;
}

BmpFile Kept(size_t bytes)
{
    BmpFile f;
    f.keepBytes = bytes;
    return f;
}

const RefusedCase RefusedFiles[] = {
    {"EmptyFile", [] { return Kept(0); }, 2},
    {"OneByte", [] { return Kept(1); }, 2},
    {"NotBM",
        [] {
            BmpFile f;
            f.magic[0] = 'M';
            f.magic[1] = 'B';
            return f;
        },
        2},
    {"WidthZero", [] { return WithWidth(0); }, 2},
    {"WidthNegative", [] { return WithWidth(-3); }, 2},
    {"WidthMostNegative", [] { return WithWidth(INT32_MIN); }, 2},
    {"Width100001", [] { return WithWidth(100001); }, 2},
    {"WidthLargest", [] { return WithWidth(INT32_MAX); }, 2},
    {"HeightZero", [] { return WithHeight(0); }, 2},
    {"HeightNegativeTopDown", [] { return WithHeight(-2); }, 2},
    {"HeightMostNegative", [] { return WithHeight(INT32_MIN); }, 2},
    {"Height100001", [] { return WithHeight(100001); }, 2},
    {"Bits8", [] { return WithBits(8); }, 2},
    {"Bits16", [] { return WithBits(16); }, 2},
    {"Bits32", [] { return WithBits(32); }, 2},
    {"RleCompression", [] { return WithCompression(1, 40); }, 2},
    {"BitfieldsCompression", [] { return WithCompression(3, 40); }, 2},
    {"CompressedWithHeader124", [] { return WithCompression(2, 124); }, 2},
    {"EndsInsideHeader", [] { return Kept(20); }, 2},
    {"EndsInsideSkippedBytes", [] { return Kept(40); }, 2},
    {"EndsRightAfterCompressionField", [] { return Kept(34); }, 2},
    // The pixel-data offset is the last point before the pixel rows.
    {"EndsAtPixelOffset", [] { return Kept(54); }, 4},
    {"EndsInsideFirstRow", [] { return Kept(54 + 5); }, 4},
    {"EndsInsideLastRowPadding",
        [] {
            BmpFile f = Sized(5, 2);
            f.dropBytes = 1;
            return f;
        },
        4},
    {"EndsOneRowShort",
        [] {
            BmpFile f = Sized(4, 3);
            f.rowsWritten = 2;
            return f;
        },
        4},
    // Hostile: the end is noticed at once, not after 2 GB of skipping or a
    // gigabyte of rows.
    {"SixtyBytesWithLargestOffset",
        [] {
            BmpFile f;
            f.dataOffset = INT32_MAX;
            f.pixelStart = 34;
            f.keepBytes = 60;
            return f;
        },
        2},
    {"HundredBytesClaiming20000x16000",
        [] {
            BmpFile f = Sized(20000, 16000);
            f.rowsWritten = 1;
            f.keepBytes = 100;
            return f;
        },
        4},
};

INSTANTIATE_TEST_SUITE_P(BmpImage, RefusesFile, ::testing::ValuesIn(RefusedFiles), RefusedName);

// --- Everything else --------------------------------------------------------

using BmpImageTest = ScratchDir;

TEST_F(BmpImageTest, NewImageIsEmpty)
{
    BmpImage image;
    ExpectEmpty(image);
    EXPECT_EQ(image.lastError, 0);
}

// What cannot be read is reported as what cannot be opened, never as a bad
// picture: a missing file, a folder by that name (which some systems open
// like a file and then fail to read), a file whose first read fails.
TEST_F(BmpImageTest, UnreadableInputGivesCode1)
{
    std::filesystem::create_directory(dir + "/folder.bmp");
    std::vector<std::string> paths = {dir + "/no such picture.bmp", dir + "/folder.bmp"};
#ifdef __linux__
    paths.push_back("/proc/self/mem"); // opens, but reading at offset 0 fails
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        BmpImage image;
        bool ok = true;
        EXPECT_EQ(Load(image, path, &ok), "Unable to open file: " + path + "\n");
        EXPECT_FALSE(ok);
        EXPECT_EQ(image.lastError, 1);
        ExpectEmpty(image);
    }
}

TEST_F(BmpImageTest, FirstPixelBytesAreSwappedToRgb)
{
    // 1 x 1: blue 0x10, green 0x20, red 0x30, then one padding byte.
    std::string bytes = Encode(Sized(1, 1));
    bytes.replace(54, 4, std::string("\x10\x20\x30\x77", 4));
    BmpImage image;
    Load(image, Write(bytes));
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + 4),
        (std::vector<unsigned char> {0x30, 0x20, 0x10, 0x00}));
}

TEST_F(BmpImageTest, PixelBytesThatATextModeReadWouldChangeAreKept)
{
    // A file opened in text mode on Windows turns CR LF into LF and ends at
    // the first Ctrl-Z (0x1A). 2 x 1: two pixels made of those bytes, then
    // two padding bytes.
    std::string bytes = Encode(Sized(2, 1));
    bytes.replace(54, 8, std::string("\r\n\x1A\x1A\r\n\x77\x77", 8));
    BmpImage image;
    EXPECT_EQ(Load(image, Write(bytes)), "");
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + 8),
        (std::vector<unsigned char> {0x1A, 0x0A, 0x0D, 0x0A, 0x0D, 0x1A, 0x00, 0x00}));
}

TEST_F(BmpImageTest, EachLoadReplacesThePictureAndAFailureLeavesNothing)
{
    const std::string first = Write(Encode(Sized(5, 3)), "first.bmp");
    const std::string second = Write(Encode(Sized(2, 4)), "second.bmp");
    BmpFile cut = Sized(7, 7);
    cut.dropBytes = 10;
    const std::string truncated = Write(Encode(cut), "truncated.bmp");

    BmpImage image;
    Load(image, first);
    ExpectPixels(image, 5, 3);
    Load(image, second);
    ExpectPixels(image, 2, 4);

    EXPECT_EQ(Load(image, truncated), Premature(truncated));
    EXPECT_EQ(image.lastError, 4);
    ExpectEmpty(image);

    Load(image, first);
    ExpectPixels(image, 5, 3);
    EXPECT_EQ(image.lastError, 0);
    Load(image, dir + "/missing.bmp");
    EXPECT_EQ(image.lastError, 1);
    ExpectEmpty(image);

    image.Discard();
    EXPECT_EQ(image.lastError, 1) << "Discard keeps the outcome of the last load";
}

// Run in a child process whose address space is capped, so that whether a
// huge claim can be allocated depends on neither the machine's memory nor
// its overcommit policy. AddressSanitizer reserves terabytes of shadow
// memory, so there the cap is its allocator's own limit instead (see
// __asan_default_options above). Exits with lastError if the image is left empty.
[[noreturn]] void LoadWithCappedMemory(const std::string& path)
{
#if !UNDER_ASAN && HAS_RLIMIT
    const rlimit cap = {rlim_t(4) << 30, rlim_t(4) << 30};
    setrlimit(RLIMIT_AS, &cap);
#endif
    BmpImage image;
    bool ok = image.ReadFromBmp(path.c_str());
    bool empty = !image.pixels && image.rowCount == 0 && image.colCount == 0;
    std::exit(!ok && empty ? image.lastError : 100);
}

TEST_F(BmpImageTest, UnallocatableClaimGivesCode3WithRowsThenColumns)
{
#if !UNDER_ASAN && !HAS_RLIMIT
    GTEST_SKIP() << "no address space limit to set here: 27 GB might be allocatable";
#endif
    BmpFile f = Sized(100000, 90000); // 27 GB
    f.rowsWritten = 0;
    const std::string path = Write(Encode(f));
    // AddressSanitizer says once that it returned null.
    EXPECT_EXIT(LoadWithCappedMemory(path), ::testing::ExitedWithCode(3),
        "^(==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)?"
        "Unable to allocate memory for 90000 x 100000 buffer\\.\n$");
}

} // namespace
