#!/usr/bin/env bash
# Builds the browser pages with Emscripten into build-web/ (Release):
# quiltwork.html and quiltwork_inline.html, each one self-contained file
# that opens from file:// or any web server, and
# Quiltwork-<version>-web.zip with both, a README.txt for users
# (docs/web-release-README.txt) and the licence.
#   scripts/web-build.sh [CMAKE_ARGS...]   e.g. -DQUILTWORK_WEB_DATA=folder
# The arguments go to the configure step. QUILTWORK_WEB_BUILD_DIR names
# another build tree (the browser tests build one per case).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILTWORK_WEB_BUILD_DIR:-build-web}
# The Emscripten on the PATH builds it, with its own node; where there is
# none, Debian's is installed.
source scripts/needs.sh
needs web emcmake emcc em++ node cmake ninja
# emcc runs node with acorn and terser, which Debian keeps here; a node
# that is not Debian's does not look there by itself.
if [ -d /usr/share/nodejs ]; then
  export NODE_PATH=/usr/share/nodejs
fi
node=$(command -v node || echo node)
# The preset "web" (CMakePresets.json), Release. emcmake puts its own test
# emulator first, with a flag that node 20 refuses: the preset's comes
# after it again. emcmake names the command it runs on standard error: not
# news.
emcmake cmake --preset web -B "$build" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$node;--no-experimental-fetch" "$@" \
  2>&1 >/dev/null | { grep -v '^configure: ' >&2 || true; }
cmake --build "$build" -j "${QUILTWORK_JOBS:-$(nproc 2>/dev/null || sysctl -n hw.ncpu)}"
echo "Built $build/quiltwork.html, $build/quiltwork_inline.html and" \
  "$(cd "$build" && ls Quiltwork-*-web.zip)"
