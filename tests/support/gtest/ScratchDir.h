#pragma once

// A new, empty folder of the test's own under the system's temporary folder,
// as mkdtemp makes one, on every platform.

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

inline std::filesystem::path MakeScratchDir(const std::string& prefix)
{
    static std::mt19937_64 random {std::random_device {}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir = base / (prefix + std::to_string(random()));
        // False when the folder exists already: someone else's, not to be shared.
        if (std::filesystem::create_directory(dir)) {
            return dir;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + base.string());
}
