#!/usr/bin/env bash
# Builds the browser pages with Emscripten into build-web/ (Release):
# quiltwork.html and quiltwork_inline.html, each one self-contained file
# that opens from file:// or any web server, and
# Quiltwork-<version>-web.zip with both, the README and the licence.
#   scripts/web-build.sh [CMAKE_ARGS...]   e.g. -DQUILTWORK_WEB_DATA=folder
# The arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILTWORK_WEB_BUILD_DIR:-build-web}
scripts/install-deps.sh
# emcc runs node with acorn and terser, which Debian keeps here; a node
# that is not Debian's does not look there by itself.
export NODE_PATH=/usr/share/nodejs
# Emscripten's default emulator for tests asks node for a flag that node 20
# refuses; nothing here is run through it, but CMake checks it.
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" "$@" >/dev/null
cmake --build "$build" -j "${QUILTWORK_JOBS:-$(nproc)}"
echo "Built $build/quiltwork.html, $build/quiltwork_inline.html and" \
  "$(cd "$build" && ls Quiltwork-*-web.zip)"
