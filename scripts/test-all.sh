#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build with gcc, and a clang build with AddressSanitizer, UBSan and the
# fuzzers (each fuzzer gets a short run as one of its tests). Then checks
# the multi-config layout (each configuration's programs run in their own
# folder) and the static checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DQUILTWORK_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILTWORK_SANITIZE=ON -DQUILTWORK_FUZZ=ON -DQUILTWORK_WERROR=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
scripts/check-multi-config.sh
scripts/clang-tidy.sh
