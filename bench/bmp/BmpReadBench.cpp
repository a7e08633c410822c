// How fast BmpImage decodes a large picture, against stb_image decoding the
// same file and against merely reading the file into fresh memory; and what
// the hostile files cost, in time and in peak memory.
//
//     build/bin/bmp_read_bench [--benchmark_...] 2>/dev/null
//
// (standard error would carry the reader's message for every hostile load)
//
// The picture (7999 x 6000, 144 MB) is written to a temporary file first and
// stays in the page cache, so the disk is out of the measurement. Every
// contender allocates a fresh buffer for each load, as the reader does.
#include "BmpImage.h"
#include "BmpTestFiles.h"
#include "TimesReporter.h"

#include <benchmark/benchmark.h>

#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string largePath;
std::string offsetPath;
std::string claimPath;
size_t largeBytes = 0;

std::string TempPath(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bmp-bench-" + std::to_string(getpid()) + "-"
        + name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteFiles()
{
    largePath = TempPath("large.bmp");
    offsetPath = TempPath("offset.bmp");
    claimPath = TempPath("claim.bmp");

    BmpFile large;
    large.width = 7999;
    large.height = 6000;
    std::string bytes = Encode(large);
    largeBytes = bytes.size();
    WriteFile(largePath, bytes);

    // 60 bytes whose pixel data would start 2 GB in.
    BmpFile offset;
    offset.dataOffset = INT32_MAX;
    offset.pixelStart = 34;
    offset.keepBytes = 60;
    WriteFile(offsetPath, Encode(offset));

    // 100 bytes claiming 20000 x 16000 pixels: a 960 MB buffer.
    BmpFile claim;
    claim.width = 20000;
    claim.height = 16000;
    claim.rowsWritten = 1;
    claim.keepBytes = 100;
    WriteFile(claimPath, Encode(claim));
}

void RemoveFiles()
{
    std::remove(largePath.c_str());
    std::remove(offsetPath.c_str());
    std::remove(claimPath.c_str());
}

void BM_ReadFile(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(largePath.c_str(), "rb");
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[largeBytes]);
        size_t got = std::fread(buffer.get(), 1, largeBytes, file);
        std::fclose(file);
        if (got != largeBytes) {
            state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeBytes));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into one buffer that stays mapped: what reading costs without
// the page faults of fresh memory, which every load above pays.
void BM_ReadFileIntoWarmBuffer(benchmark::State& state)
{
    std::vector<unsigned char> buffer(largeBytes);
    for (auto _ : state) {
        std::FILE* file = std::fopen(largePath.c_str(), "rb");
        size_t got = std::fread(buffer.data(), 1, largeBytes, file);
        std::fclose(file);
        if (got != largeBytes) {
            state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeBytes));
}
BENCHMARK(BM_ReadFileIntoWarmBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpImage(benchmark::State& state)
{
    BmpImage image;
    for (auto _ : state) {
        if (!image.ReadFromBmp(largePath.c_str())) {
            state.SkipWithError("ReadFromBmp failed");
        }
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeBytes));
}
BENCHMARK(BM_BmpImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// stb_image's own layout (top row first) is its cheapest: asking it for the
// file's row order would add a second flip.
void BM_StbImage(benchmark::State& state)
{
    for (auto _ : state) {
        int width, height, channels;
        stbi_uc* pixels = stbi_load(largePath.c_str(), &width, &height, &channels, 3);
        if (!pixels) {
            state.SkipWithError("stbi_load failed");
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeBytes));
}
BENCHMARK(BM_StbImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostileOffset(benchmark::State& state)
{
    BmpImage image;
    for (auto _ : state) {
        image.ReadFromBmp(offsetPath.c_str());
    }
    if (image.lastError != 2) {
        state.SkipWithError("expected code 2");
    }
}
BENCHMARK(BM_HostileOffset)->Unit(benchmark::kMicrosecond);

void BM_HostileClaim(benchmark::State& state)
{
    BmpImage image;
    for (auto _ : state) {
        image.ReadFromBmp(claimPath.c_str());
    }
    if (image.lastError != 4) {
        state.SkipWithError("expected code 4");
    }
}
BENCHMARK(BM_HostileClaim)->Unit(benchmark::kMicrosecond);

// Peak resident memory, in MB, of a child process that loads path (or does
// nothing for an empty path): fork, load, and read the child's high-water
// mark from wait4.
double ChildPeakMegabytes(const std::string& path)
{
    pid_t child = fork();
    if (child == 0) {
        // The reader's message would be noise in the table.
        std::freopen("/dev/null", "w", stderr);
        if (!path.empty()) {
            BmpImage image;
            image.ReadFromBmp(path.c_str());
        }
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    WriteFiles();
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::map<std::string, double>& t = reporter.seconds;
    if (t.count("BM_BmpImage") && t.count("BM_StbImage") && t.count("BM_ReadFile")) {
        std::printf("\nBmpImage vs stb_image:   %.2fx the time (stb_image / BmpImage = %.2f)\n",
            t.at("BM_BmpImage") / t.at("BM_StbImage"), t.at("BM_StbImage") / t.at("BM_BmpImage"));
        std::printf("BmpImage vs reading:     %.2fx the time of fread into fresh memory\n",
            t.at("BM_BmpImage") / t.at("BM_ReadFile"));
    }
    if (t.count("BM_BmpImage") && t.count("BM_ReadFileIntoWarmBuffer")) {
        std::printf("                         %.2fx the time of fread into a mapped buffer\n",
            t.at("BM_BmpImage") / t.at("BM_ReadFileIntoWarmBuffer"));
    }
    std::printf("\nPeak RSS of a child process (MB): idle %.1f, 60-byte file with offset "
                "2^31-1 %.1f, 100-byte file claiming 20000 x 16000 %.1f, %zu-byte picture %.1f\n",
        ChildPeakMegabytes(""), ChildPeakMegabytes(offsetPath), ChildPeakMegabytes(claimPath),
        largeBytes, ChildPeakMegabytes(largePath));
    RemoveFiles();
    benchmark::Shutdown();
    return 0;
}
