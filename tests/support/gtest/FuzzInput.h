#pragma once

// What the fuzz targets share: the readers under test take a path, so each
// input goes through one scratch file, made once per run, rewritten for every
// input and removed at exit.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// A failed check is a finding: trap so that libFuzzer keeps the input.
inline void FuzzCheck(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Makes the scratch file, named after stem, in $TMPDIR or /tmp.
inline const std::string& MakeFuzzInputFile(const char* stem)
{
    static std::string path;
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    close(fd);
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

inline void WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FuzzCheck(file != nullptr);
    FuzzCheck(std::fwrite(data, 1, size, file) == size);
    FuzzCheck(std::fclose(file) == 0);
}
