#!/usr/bin/env bash
# Cross-builds the Windows release with MinGW-w64:
#
#   scripts/windows-build.sh [--test]
#
# GLFW and GLEW are built static for Windows from Debian's source packages
# (fetched by scripts/fetch-sources.sh), GoogleTest from Debian's own copy
# of its sources; each goes into a prefix of its own under
# ${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-~/.cache}/quiltwork}/windows and is
# not built again once there. Then the project, with its unit tests, goes
# into build-windows/, which ends with build-windows/Quiltwork-<version>-win64.zip.
# With --test it then runs the unit tests under Wine. By hand, `ctest` in
# build-windows does that too, best inside a session:
# tests/windows/wine-run.sh --start build-windows/wine (and --stop).
set -euo pipefail
cd "$(dirname "$0")/.."
source_root=$PWD
toolchain=$source_root/cmake/mingw-w64-x86_64.cmake
cache=${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quiltwork}/windows
build=$source_root/build-windows
jobs=$(nproc)
run_tests=no
[ "${1:-}" = --test ] && run_tests=yes

# Runs a command with its output in a log that is shown only on failure.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "$0: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

# install_static NAME SOURCE [CMAKE OPTION...]: builds the CMake project in
# SOURCE static for Windows and installs it into $cache/NAME, once: again
# only when the toolchain, the GLEW version file or the options change.
install_static() {
  local name=$1 source=$2
  shift 2
  local prefix=$cache/$name
  local work=$cache/build/$name
  local stamp
  stamp="$(cat "$toolchain" "$source_root/cmake/glew-version-file.cmake" | sha256sum) $*"
  if [ "$(cat "$prefix/.installed" 2>/dev/null)" != "$stamp" ]; then
    echo "Building $name for Windows"
    rm -rf "$prefix" "$work"
    quietly cmake -S "$source" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
    quietly cmake --build "$work" -j "$jobs"
    quietly cmake --install "$work"
    rm -rf "$work"
    echo "$stamp" >"$prefix/.installed"
  fi
}

trees=$(scripts/fetch-sources.sh glfw3=3.3.8-1 glew=2.2.0-4)
glfw_tree=$(sed -n 1p <<<"$trees")
glew_tree=$(sed -n 2p <<<"$trees")

install_static glfw-3.3.8-1 "$glfw_tree" \
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF

# With only its static library installed, GLEW's config makes GLEW::GLEW
# that library, with GLEW_STATIC.
install_static glew-2.2.0-4 "$glew_tree/build/cmake" -DBUILD_UTILS=OFF \
  -DCMAKE_PROJECT_glew_INCLUDE="$source_root/cmake/glew-version-file.cmake" \
  -DQUILTWORK_GLEW_VERSION=2.2.0

gtest=googletest-$(dpkg-query -W -f='${Version}' googletest)
install_static "$gtest" /usr/src/googletest -DBUILD_GMOCK=OFF

# The unit tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, and
# GoogleTest's test discovery runs each test program right after linking
# it: so a Wine session runs during the build, in a prefix made first.
wine=$source_root/tests/windows/wine-run.sh
"$wine" --start "$build/wine"
trap '"$wine" --stop "$build/wine"' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$cache/glfw-3.3.8-1;$cache/glew-2.2.0-4;$cache/$gtest" \
  -DCMAKE_BUILD_TYPE=Release -DQUILTWORK_WERROR=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine;--lf;$build/wine"
cmake --build "$build" -j "$jobs"
rm -f "$build"/Quiltwork-*-win64.zip
cmake --build "$build" --target package
if [ "$run_tests" = yes ]; then
  (cd "$build" && ctest --output-on-failure -j "$jobs")
fi
