#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows release, running its
# unit tests under Wine. Then builds and runs every test: a normal build with
# gcc (among them the Windows programs under Wine, and the browser pages,
# built with Emscripten, in Chromium on SwiftShader and llvmpipe, Firefox and
# WebKit), the programs against GLFW 3.4 and on Wayland, and a clang build
# with AddressSanitizer, UBSan and
# the fuzzers (each fuzzer gets a short run as one of its tests), and the
# watcher's tests under ThreadSanitizer. Then runs each program in its own
# folder of a multi-config tree, once per configuration, and the static
# checks. Every tree is configured through its preset in CMakePresets.json,
# so `cmake --preset NAME` gives a developer the same one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
source tests/support/programs.sh
mapfile -t programs < <(quiltwork_programs)

# The Windows release, cross-built with MinGW-w64 (preset mingw): its unit
# tests run here under Wine, its programs in the gcc build's suite below
# (label wine), each beside its Linux twin on one Xvfb.
scripts/windows-build.sh --test
windows_zip=$(echo "$PWD"/build-windows/Quiltwork-*-win64.zip)

cmake --preset gcc -DQUILTWORK_WINDOWS_ZIP="$windows_zip"
cmake --build --preset gcc -j "$jobs"
ctest --preset gcc -j "$jobs"

# Other window systems, each against a GLFW built here (scripts/build-glfw.sh):
# GLFW 3.4 runs the process tests on X11 and the Wayland tests under weston,
# GLFW 3.3.8 built for Wayland only the Wayland tests (the test presets pick
# the labels). Only the programs and the libraries the tests preload are
# built for them.
for variant in 3.4 3.3.8-wayland; do
  preset=glfw${variant//./}
  targets=("${programs[@]}" quiltwork_frame_probe)
  if [ "$variant" = 3.4 ]; then
    targets+=(quiltwork_mac_like_gl quiltwork_no_inotify)
  fi
  cmake --preset "$preset" -Dglfw3_DIR="$(scripts/build-glfw.sh "$variant")/lib/cmake/glfw3"
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
  ctest --preset "$preset" -j "$jobs"
done

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The watcher's thread under ThreadSanitizer, which cannot share a build
# with AddressSanitizer: only the watcher's tests are built (the test
# preset picks their label).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target quiltwork_file_watcher_test
ctest --preset tsan -j "$jobs"

# The layout of Visual Studio and Xcode: each configuration's programs in
# bin/<config>, each run there (label multi_config).
cmake --preset multi
for config in debug release; do
  cmake --build --preset "multi-$config" -j "$jobs" --target "${programs[@]}"
  ctest --preset "multi-$config" -j "$jobs"
done
scripts/clang-tidy.sh
