// Compares the reader with an independent decoder, stb_image, on complete
// files in the usual layout (pixels right after the header): stb_image
// refuses a gap before 24-bit pixels and fills a short file with zeros, so
// it has no say on those.
#include "BmpImage.h"
#include "BmpTestFiles.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef QUILTWORK_DATA_DIR
#error "QUILTWORK_DATA_DIR must name the folder of the demo's pictures"
#endif

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes with stb_image and lays the result out as BmpImage does: rows in
// file order (stb_image turns them top-down unless told not to), each padded
// with zeros to a multiple of 4 bytes.
std::vector<unsigned char> DecodeWithStb(const std::string& bytes, int* width, int* height)
{
    stbi_set_flip_vertically_on_load(1);
    int channels = 0;
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
        int(bytes.size()), width, height, &channels, 3);
    if (!decoded) {
        ADD_FAILURE() << "stb_image refused the file: " << stbi_failure_reason();
        return {};
    }
    const size_t colorBytes = 3 * size_t(*width);
    const size_t rowBytes = (colorBytes + 3) & ~size_t(3);
    std::vector<unsigned char> padded(rowBytes * size_t(*height), 0);
    for (size_t r = 0; r < size_t(*height); ++r) {
        std::copy_n(decoded + r * colorBytes, colorBytes, padded.data() + r * rowBytes);
    }
    stbi_image_free(decoded);
    return padded;
}

void ExpectSameAsStb(const std::string& path)
{
    SCOPED_TRACE(path);
    int width = 0;
    int height = 0;
    std::vector<unsigned char> expected = DecodeWithStb(ReadAll(path), &width, &height);

    BmpImage image;
    ASSERT_TRUE(image.ReadFromBmp(path.c_str()));
    ASSERT_EQ(image.colCount, width);
    ASSERT_EQ(image.rowCount, height);
    EXPECT_EQ(std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + expected.size()),
        expected);
}

TEST(BmpImageAgainstStb, CraftedFilesDecodeAlike)
{
    const std::string path = ::testing::TempDir() + "bmp-stb-crosscheck.bmp";
    for (int32_t headerSize : {40, 108, 124}) {
        for (int32_t width = 1; width <= 9; ++width) {
            for (int32_t height : {1, 2, 5}) {
                BmpFile f;
                f.headerSize = headerSize;
                f.dataOffset = 14 + headerSize;
                f.width = width;
                f.height = height;
                std::ofstream(path, std::ios::binary) << Encode(f);
                ExpectSameAsStb(path);
            }
        }
    }
    std::remove(path.c_str());
}

TEST(BmpImageAgainstStb, DemoPicturesDecodeAlike)
{
    bool anyNotSquare = false;
    bool anyOddRow = false;
    static const char* const Pictures[] = {
#include "pictures.inc"
    };
    for (const char* name : Pictures) {
        const std::string path = std::string(QUILTWORK_DATA_DIR) + "/" + name;
        ExpectSameAsStb(path);
        BmpImage image;
        image.ReadFromBmp(path.c_str());
        anyNotSquare |= image.colCount != image.rowCount;
        anyOddRow |= image.colCount % 4 != 0;
    }
    // The demo itself then shows orientation and row padding at work.
    EXPECT_TRUE(anyNotSquare);
    EXPECT_TRUE(anyOddRow) << "one picture needs a width that is not a multiple of 4";
}

} // namespace
