#!/usr/bin/env bash
# Installs what is missing and runs the static checks first, so that a slip
# fails the run within its first minute. Then cross-builds the Windows
# release, running its unit tests under Wine, and builds and runs every
# test: a normal build with gcc (among them the Windows programs under Wine,
# and the browser pages, built with Emscripten, in Chromium on SwiftShader
# and llvmpipe, Firefox and WebKit), the programs against GLFW 3.4 and on
# Wayland, and a clang build with AddressSanitizer, UBSan and the fuzzers
# (each fuzzer gets a short run as one of its tests), and the watcher's
# tests under ThreadSanitizer. Then runs each program in its own folder of a
# multi-config tree, once per configuration. Every tree is configured
# through its preset in CMakePresets.json, so `cmake --preset NAME` gives a
# developer the same one. Each stage's time is printed at its end (see
# BENCHMARKS.md).
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
run_start=$SECONDS
# stage NAME: prints the time of the stage that has just ended.
stage() {
  echo "test-all.sh: $1 took $((SECONDS - stage_start)) s ($((SECONDS - run_start)) s so far)"
  stage_start=$SECONDS
}

scripts/install-deps.sh
stage "install-deps.sh"
scripts/clang-tidy.sh
stage "static checks"
jobs=$(nproc)
# Most tests wait for windows, timers and other processes: ctest runs
# three per core, and a test that keeps a core busy counts as three (its
# PROCESSORS, see QUILTWORK_TEST_JOBS_PER_CORE in tests/CMakeLists.txt).
test_jobs=$((3 * jobs))
source testing/programs.sh
mapfile -t programs < <(quiltwork_programs)

# The Windows release, cross-built with MinGW-w64 (preset mingw): its unit
# tests run here under Wine, its programs in the gcc build's suite below
# (label wine), each beside its Linux twin on one Xvfb.
scripts/windows-build.sh --test
windows_zip=$(echo "$PWD"/build-windows/Quiltwork-*-win64.zip)
stage "Windows build and its unit tests"

cmake --preset gcc -DQUILTWORK_WINDOWS_ZIP="$windows_zip"
cmake --build --preset gcc -j "$jobs"
stage "gcc build"
ctest --preset gcc -j "$test_jobs"
stage "gcc tests"

# Other window systems, each against a GLFW built here (scripts/build-glfw.sh):
# GLFW 3.4 runs the process tests on X11 and the Wayland tests under weston,
# GLFW 3.3.8 built for Wayland only the Wayland tests (the test presets pick
# the labels). Only the programs and the libraries the tests preload are
# built for them.
for variant in 3.4 3.3.8-wayland; do
  preset=glfw${variant//./}
  targets=("${programs[@]}" quiltwork_frame_probe)
  if [ "$variant" = 3.4 ]; then
    targets+=(quiltwork_mac_like_gl quiltwork_no_inotify quiltwork_no_watch_thread)
  fi
  cmake --preset "$preset" -Dglfw3_DIR="$(scripts/build-glfw.sh "$variant")/lib/cmake/glfw3"
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
  ctest --preset "$preset" -j "$test_jobs"
  stage "GLFW $variant build and tests"
done

cmake --preset asan
cmake --build --preset asan -j "$jobs"
stage "asan build"
ctest --preset asan -j "$test_jobs"
stage "asan tests"

# The watcher's thread under ThreadSanitizer, which cannot share a build
# with AddressSanitizer: only the watcher's tests are built (the test
# preset picks their label).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target quiltwork_file_watcher_test
ctest --preset tsan -j "$test_jobs"
stage "tsan build and tests"

# The layout of Visual Studio and Xcode: each configuration's programs in
# bin/<config>, each run there (label multi_config).
cmake --preset multi
for config in debug release; do
  cmake --build --preset "multi-$config" -j "$jobs" --target "${programs[@]}"
  ctest --preset "multi-$config" -j "$test_jobs"
done
stage "multi-config builds and tests"
