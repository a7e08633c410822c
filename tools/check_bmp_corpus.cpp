// Runs BmpImage over a folder of BMP files and compares every outcome with
// a table of expected results:
//
//     check_bmp_corpus FOLDER [TABLE]      (TABLE defaults to FOLDER/expected.tsv)
//
// The table is tab-separated with a header line; its columns are file (a
// path relative to FOLDER), code (the expected lastError), rows, cols and
// sha256_of_buffer (the SHA-256 of the pixel buffer as loaded, empty when
// the load fails). The reader's own messages go to standard error as usual;
// one line per mismatch and a closing count go to standard output. Exits
// with 0 only when every file matches.
#include "BmpImage.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SHA-256 as FIPS 180-4 defines it, just enough to fingerprint a buffer.
class Sha256 {
public:
    void Update(const unsigned char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            block[blockSize++] = data[i];
            if (blockSize == 64) {
                Compress();
                blockSize = 0;
            }
        }
        bitCount += uint64_t(size) * 8;
    }

    std::string HexDigest()
    {
        const uint64_t bits = bitCount;
        const unsigned char one = 0x80;
        const unsigned char zero = 0;
        Update(&one, 1);
        while (blockSize != 56) {
            Update(&zero, 1);
        }
        unsigned char length[8];
        for (int i = 0; i < 8; ++i) {
            length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        }
        Update(length, 8);
        std::string hex;
        char digits[9];
        for (uint32_t word : state) {
            std::snprintf(digits, sizeof digits, "%08x", unsigned(word));
            hex += digits;
        }
        return hex;
    }

private:
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Compress()
    {
        static const uint32_t k[64] = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b,
            0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
            0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6,
            0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d,
            0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
            0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585,
            0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
            0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa,
            0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        for (size_t i = 0; i < 16; ++i) {
            w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16
                | uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1
                = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }

    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
        0x1f83d9ab, 0x5be0cd19};
    unsigned char block[64] = {};
    size_t blockSize = 0;
    uint64_t bitCount = 0;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == '\t') {
        fields.emplace_back();
    }
    return fields;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [TABLE]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string tablePath = argc > 2 ? argv[2] : folder + "/expected.tsv";
    std::ifstream table(tablePath);
    std::string line;
    if (!std::getline(table, line)) {
        std::fprintf(stderr, "Unable to read table: %s\n", tablePath.c_str());
        return 2;
    }

    int total = 0;
    int matched = 0;
    BmpImage image;
    while (std::getline(table, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> field = SplitTabs(line);
        if (field.size() != 5) {
            std::printf("bad table line: %s\n", line.c_str());
            ++total;
            continue;
        }
        const std::string path = folder + "/" + field[0];
        image.ReadFromBmp(path.c_str());
        std::string digest;
        if (image.pixels) {
            const size_t rowBytes = ((size_t(image.colCount) + 1) * 3) & ~size_t(3);
            Sha256 sha;
            sha.Update(image.pixels.get(), rowBytes * size_t(image.rowCount));
            digest = sha.HexDigest();
        }
        std::string actual = std::to_string(image.lastError) + "\t" + std::to_string(image.rowCount)
            + "\t" + std::to_string(image.colCount) + "\t" + digest;
        std::string expected = field[1] + "\t" + field[2] + "\t" + field[3] + "\t" + field[4];
        ++total;
        if (actual == expected) {
            ++matched;
        } else {
            std::printf("MISMATCH %s: expected %s, got %s\n", field[0].c_str(), expected.c_str(),
                actual.c_str());
        }
    }
    std::printf("%d of %d files match\n", matched, total);
    return matched == total && total > 0 ? 0 : 1;
}
