#!/usr/bin/env bash
# Builds a CMake project from a source tree (one that scripts/fetch-sources.sh
# unpacked, or a copy of sources that a Debian package installs) and installs
# it into a prefix of its own in the cache:
#
#   scripts/build-prefix.sh [--toolchain FILE] [--hash FILE]... NAME SOURCE [CMAKE OPTION...]
#
# prints the prefix, ${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-~/.cache}/quiltwork}/prefix/NAME.
# A prefix is built again only when its stamp changes: the source tree, the
# options, the C and C++ compilers' versions (the toolchain file's
# compilers, with --toolchain), and the contents of the toolchain file and
# of each --hash FILE (a file the build reads, such as a project include).
# Paths inside this checkout are stamped relative to it: every checkout of
# the project shares the cache, and one with the same files must not build
# another's prefix again. A lock on the prefix keeps two runs (two build
# trees, two checkouts) from building it at once; a failed build leaves no
# prefix, and its log is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

toolchain=""
hashed=()
while [ $# -gt 0 ]; do
  case $1 in
    --toolchain) toolchain=$(realpath "$2"); hashed+=("$toolchain"); shift 2 ;;
    --hash) hashed+=("$(realpath "$2")"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--toolchain FILE] [--hash FILE]... NAME SOURCE [CMAKE OPTION...]" >&2; exit 2; }
name=$1
source_tree=$(realpath "$2")
shift 2
options=("$@")
[ -n "$toolchain" ] && options+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")

cache=${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quiltwork}/prefix
prefix=$cache/$name
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9

# The compilers CMake will pick: the toolchain file's, or the environment's
# CC and CXX, or cc and c++ as CMake's own default.
compilers() {
  if [ -n "$toolchain" ]; then
    local script
    script=$(mktemp --suffix=.cmake)
    # shellcheck disable=SC2016 # CMake's variables, for cmake -P
    printf 'include("%s")\nmessage("${CMAKE_C_COMPILER}\\n${CMAKE_CXX_COMPILER}")\n' \
      "$toolchain" >"$script"
    cmake -P "$script" 2>&1
    rm -f "$script"
  else
    printf '%s\n%s\n' "${CC:-cc}" "${CXX:-c++}"
  fi
}

stamp="source $source_tree
options ${options[*]}"
while read -r compiler; do
  stamp+="
compiler $("$compiler" --version | head -n 1)"
done < <(compilers)
for file in "${hashed[@]}"; do
  stamp+="
file $file $(sha256sum <"$file" | cut -d ' ' -f 1)"
done
stamp=${stamp//"$checkout"/<checkout>}

if [ "$(cat "$prefix/.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "Building $name into $prefix" >&2
  work=$prefix.build
  rm -rf "$prefix" "$work"
  if ! log=$( (cmake -S "$source_tree" -B "$work" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib "${options[@]}" &&
    cmake --build "$work" && cmake --install "$work") 2>&1); then
    echo "$log" >&2
    rm -rf "$prefix" "$work"
    echo "$0: building $name failed" >&2
    exit 1
  fi
  rm -rf "$work"
  echo "$stamp" >"$prefix/.stamp"
fi
echo "$prefix"
