#!/usr/bin/env bash
# Cross-builds the Windows release with MinGW-w64:
#
#   scripts/windows-build.sh [--test]
#
# GLFW and GLEW are built static for Windows from Debian's source packages
# (fetched by scripts/fetch-sources.sh), GoogleTest from Debian's own copy
# of its sources; each goes into a prefix of its own in the cache
# (scripts/build-prefix.sh: windows-glfw-..., windows-glew-...,
# windows-googletest) and is not built again once there. Then the
# project, with its unit tests, goes into build-windows/ (the preset
# mingw), which ends with build-windows/Quiltwork-<version>-win64.zip.
# With --test it then runs the unit tests under Wine. By hand, `ctest` in
# build-windows does that too, best inside a session:
# testing/wine-run.sh --start build-windows/wine (and --stop).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
# GLFW's and GLEW's sources come through apt (scripts/fetch-sources.sh).
windows_needs=(cmake ninja x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres apt-get
  dpkg-source /usr/src/googletest/CMakeLists.txt)
if [ "${1:-}" = --test ]; then
  windows_needs+=(wine)
fi
needs windows "${windows_needs[@]}"
# The unit tests need no display, and the first Wine program of a session
# starts Wine's desktop process, which would connect to the caller's.
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
source_root=$PWD
toolchain=$source_root/cmake/mingw-w64-x86_64.cmake
build=$source_root/build-windows
jobs=$(nproc)
run_tests=no
[ "${1:-}" = --test ] && run_tests=yes

# install_static NAME SOURCE [--hash FILE] [CMAKE OPTION...]: builds the
# CMake project in SOURCE static for Windows into the cache once (see
# build-prefix.sh; FILE is one more file its build reads) and prints its
# prefix.
install_static() {
  local name=$1 source=$2
  shift 2
  local hash=()
  if [ "${1:-}" = --hash ]; then
    hash=(--hash "$2")
    shift 2
  fi
  scripts/build-prefix.sh --toolchain "$toolchain" "${hash[@]}" "windows-$name" "$source" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
}

trees=$(scripts/fetch-sources.sh glfw3=3.3.8-1 glew=2.2.0-4)
glfw_tree=$(sed -n 1p <<<"$trees")
glew_tree=$(sed -n 2p <<<"$trees")

glfw=$(install_static glfw-3.3.8-1 "$glfw_tree" \
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF)

# With only its static library installed, GLEW's config makes GLEW::GLEW
# that library, with GLEW_STATIC.
glew_version_file=$source_root/cmake/glew-version-file.cmake
glew=$(install_static glew-2.2.0-4 "$glew_tree/build/cmake" --hash "$glew_version_file" \
  -DBUILD_UTILS=OFF -DCMAKE_PROJECT_glew_INCLUDE="$glew_version_file" \
  -DQUILTWORK_GLEW_VERSION=2.2.0)

# Debian's copy of GoogleTest's sources keeps one path from version to
# version; its version is set in its CMakeLists.txt.
gtest=$(install_static googletest /usr/src/googletest --hash /usr/src/googletest/CMakeLists.txt \
  -DBUILD_GMOCK=OFF)

# The unit tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, and
# GoogleTest's test discovery runs each test program right after linking
# it: so a Wine session runs during the build, in a prefix made first.
wine=$source_root/testing/wine-run.sh
"$wine" --start "$build/wine"
trap '"$wine" --stop "$build/wine"' EXIT
cmake --preset mingw -DCMAKE_FIND_ROOT_PATH="$glfw;$glew;$gtest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine;--lf;$build/wine"
cmake --build "$build" -j "$jobs"
rm -f "$build"/Quiltwork-*-win64.zip
cmake --build "$build" --target package
if [ "$run_tests" = yes ]; then
  (cd "$build" && ctest --output-on-failure -j "$jobs")
fi
