// Writes each block of a block file, as the shader manager reads it, to a
// file of its own named for its stage (0.vert, 1.frag, ...), and lists the
// files on standard output, one a line. Exit status 1 when the manager
// refuses the file, 2 on a usage or write error.

#include "GlShaderMgr.h"

#include <fstream>
#include <iostream>
#include <string>

static const char* const Extensions[] = {"vert", "frag", "geom", "codeblock"};

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: extract_blocks BLOCK_FILE OUTPUT_DIR\n";
        return 2;
    }
    if (!GlShaderMgr::LoadShaderSource(argv[1])) {
        return 1;
    }
    const std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string path
            = std::string(argv[2]) + "/" + std::to_string(i) + "." + Extensions[list[i].typeIndex];
        std::ofstream out(path, std::ios::binary);
        out << list[i].sourceText;
        if (!out.flush()) {
            std::cerr << "extract_blocks: cannot write " << path << "\n";
            return 2;
        }
        std::cout << path << "\n";
    }
    return 0;
}
