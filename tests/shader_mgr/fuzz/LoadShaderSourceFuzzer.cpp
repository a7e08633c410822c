// libFuzzer target for the block file loader. Each input is written to a
// file and read back through LoadShaderSource, into an empty ShaderList, and
// the list must then hold what the loader promises.

#include "FuzzInput.h"
#include "GlShaderMgr.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

static std::string inputPath;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    inputPath = MakeFuzzInputFile("load_shader_source");

    // Nearly every input is reported as bad: send the loader's messages to
    // /dev/null instead of the fuzzer's console. The stream is never
    // destroyed, since std::cerr keeps using it until the very end.
    static std::ofstream* discard = new std::ofstream("/dev/null");
    std::cerr.rdbuf(discard->rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzInput(inputPath, data, size);
    std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
    list.clear();
    const bool loaded = GlShaderMgr::LoadShaderSource(inputPath.c_str());

    FuzzCheck(!loaded || !list.empty());
    std::vector<std::string> names;
    size_t textBytes = 0;
    for (const ShdrInfo& info : list) {
        FuzzCheck(info.typeIndex >= 0 && info.typeIndex <= 3);
        FuzzCheck(info.glShader == 0);
        FuzzCheck(info.sourceText.empty() || info.sourceText.back() == '\n');
        textBytes += info.sourceText.size();
        names.push_back(info.blockName);
    }
    // Texts are lines of the input; only a last line without its line feed
    // gains a byte.
    FuzzCheck(textBytes <= size + 1);
    std::sort(names.begin(), names.end());
    FuzzCheck(std::adjacent_find(names.begin(), names.end()) == names.end());
    return 0;
}
