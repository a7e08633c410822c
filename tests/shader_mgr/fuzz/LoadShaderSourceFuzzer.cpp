// libFuzzer target for the block file loader. Each input is written to a
// file and read back through LoadShaderSource, into an empty ShaderList, and
// the list must then hold what the loader promises.

#include "GlShaderMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

static std::string inputPath;

static void RemoveInputFile()
{
    std::remove(inputPath.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/load_shader_source.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    close(fd);
    inputPath = pattern;
    std::atexit(RemoveInputFile);

    // Nearly every input is reported as bad: send the loader's messages to
    // /dev/null instead of the fuzzer's console. The stream is never
    // destroyed, since std::cerr keeps using it until the very end.
    static std::ofstream* discard = new std::ofstream("/dev/null");
    std::cerr.rdbuf(discard->rdbuf());
    return 0;
}

static void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(inputPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good());
    }
    std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
    list.clear();
    const bool loaded = GlShaderMgr::LoadShaderSource(inputPath.c_str());

    Check(!loaded || !list.empty());
    std::vector<std::string> names;
    size_t textBytes = 0;
    for (const ShdrInfo& info : list) {
        Check(info.typeIndex >= 0 && info.typeIndex <= 3);
        Check(info.glShader == 0);
        Check(info.sourceText.empty() || info.sourceText.back() == '\n');
        textBytes += info.sourceText.size();
        names.push_back(info.blockName);
    }
    // Texts are lines of the input; only a last line without its line feed
    // gains a byte.
    Check(textBytes <= size + 1);
    std::sort(names.begin(), names.end());
    Check(std::adjacent_find(names.begin(), names.end()) == names.end());
    return 0;
}
