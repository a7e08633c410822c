#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows release, running its
# unit tests under Wine. Then builds and runs every test: a normal build with
# gcc (among them the Windows programs under Wine, and the browser pages,
# built with Emscripten, in Chromium on SwiftShader and llvmpipe), the programs against
# GLFW 3.4 and on Wayland, and a clang build with AddressSanitizer, UBSan and
# the fuzzers (each fuzzer gets a short run as one of its tests), and the
# watcher's tests under ThreadSanitizer. Then checks
# the multi-config layout (each configuration's programs run in their own
# folder) and the static checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# The Windows release, cross-built with MinGW-w64: its unit tests run here
# under Wine, its programs in the gcc build's suite below (label wine),
# each beside its Linux twin on one Xvfb.
scripts/windows-build.sh --test
windows_zip=$(echo "$PWD"/build-windows/Quiltwork-*-win64.zip)

cmake -S . -B build -G Ninja -DQUILTWORK_WERROR=ON -DQUILTWORK_WINDOWS_ZIP="$windows_zip"
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# Other window systems, each against a GLFW built here (scripts/build-glfw.sh):
# GLFW 3.4 runs the process tests on X11 and the Wayland tests under weston,
# GLFW 3.3.8 built for Wayland only the Wayland tests. Only the programs and
# the libraries the tests preload are built for them.
for variant in 3.4 3.3.8-wayland; do
  build=build-glfw${variant//./}
  targets=(quiltwork quiltwork_inline quiltwork_frame_probe)
  labels=wayland
  if [ "$variant" = 3.4 ]; then
    targets+=(quiltwork_mac_like_gl quiltwork_no_inotify)
    labels='process|wayland'
  fi
  cmake -S . -B "$build" -G Ninja -DQUILTWORK_WERROR=ON -DQUILTWORK_WAYLAND_TESTS=ON \
    -DCMAKE_PREFIX_PATH="$(scripts/build-glfw.sh "$variant")"
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  (cd "$build" && ctest --output-on-failure -j "$jobs" -L "$labels")
done

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILTWORK_SANITIZE=ON -DQUILTWORK_FUZZ=ON -DQUILTWORK_WERROR=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# The watcher's thread under ThreadSanitizer, which cannot share a build
# with AddressSanitizer: only the watcher's tests are built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILTWORK_TSAN=ON -DQUILTWORK_WERROR=ON
cmake --build build-tsan -j "$jobs" --target quiltwork_file_watcher_test
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L watcher)
scripts/check-multi-config.sh
scripts/clang-tidy.sh
