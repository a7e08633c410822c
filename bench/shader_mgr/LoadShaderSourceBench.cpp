// How the block file loader's time grows with the number of blocks: files of
// 10,000, 40,000 and 80,000 small code blocks (about 30 bytes each), each
// loaded into an empty ShaderList. Goal: 8 times the blocks in at most 10
// times the time.
//
//     build/bin/load_shader_source_bench [--benchmark_...]
//
// The files are written to the temporary folder first and stay in the page
// cache, so the disk is out of the measurement.
#include "GlShaderMgr.h"
#include "TimesReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

const int BlockCounts[] = {10000, 40000, 80000};

std::string FilePath(int blocks)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/blocks-bench-" + std::to_string(getpid())
        + "-" + std::to_string(blocks) + ".glsl";
}

// Unique names of one length, so that only their number changes.
std::string BlockFile(int blocks)
{
    std::string text;
    char name[16];
    for (int i = 0; i < blocks; ++i) {
        std::snprintf(name, sizeof name, "block%06d", i);
        text += "#beginglsl codeblock ";
        text += name;
        text += "\nint x;\n#endglsl\n";
    }
    return text;
}

void BM_LoadShaderSource(benchmark::State& state)
{
    const int blocks = int(state.range(0));
    const std::string path = FilePath(blocks);
    for (auto _ : state) {
        state.PauseTiming();
        GlShaderMgr::ShaderList.clear();
        GlShaderMgr::ShaderList.shrink_to_fit();
        state.ResumeTiming();
        if (!GlShaderMgr::LoadShaderSource(path.c_str())) {
            state.SkipWithError("the block file did not load");
            break;
        }
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_LoadShaderSource)
    ->Arg(BlockCounts[0])
    ->Arg(BlockCounts[1])
    ->Arg(BlockCounts[2])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reporter's name for the load of this many blocks.
std::string Key(int blocks)
{
    return "BM_LoadShaderSource/" + std::to_string(blocks);
}

} // namespace

int main(int argc, char** argv)
{
    // Each size reuses the memory of its last iteration. By default glibc
    // gives a large block back to the kernel when it is freed, so the large
    // sizes (and only they: the small ones stay under its threshold) would
    // take fresh pages, each faulted in and cleared by the kernel, in every
    // iteration, and look slower against the small ones than the loader is.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (int blocks : BlockCounts) {
        std::ofstream(FilePath(blocks), std::ios::binary) << BlockFile(blocks);
    }
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::map<std::string, double>& t = reporter.seconds;
    const std::string first = Key(BlockCounts[0]);
    if (t.count(first)) {
        for (int blocks : BlockCounts) {
            if (blocks != BlockCounts[0] && t.count(Key(blocks))) {
                std::printf("%d blocks / %d blocks: %.1f times the blocks, %.2f times the time\n",
                    blocks, BlockCounts[0], double(blocks) / BlockCounts[0],
                    t.at(Key(blocks)) / t.at(first));
            }
        }
    }
    for (int blocks : BlockCounts) {
        std::remove(FilePath(blocks).c_str());
    }
    benchmark::Shutdown();
    return 0;
}
