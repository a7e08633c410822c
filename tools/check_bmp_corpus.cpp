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

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The SHA-256 of a buffer in lower-case hex, as the table writes it.
std::string Sha256Hex(const unsigned char* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr)) {
        return "(no SHA-256)";
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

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
            const size_t rowBytes = size_t(BmpImage::RowBytes(image.colCount));
            digest = Sha256Hex(image.pixels.get(), rowBytes * size_t(image.rowCount));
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
