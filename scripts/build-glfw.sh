#!/usr/bin/env bash
# Builds GLFW variants other than the system's own from pinned Debian source
# packages and installs each into a prefix of its own in the cache, for
# building and testing the project on other window systems:
#
#   scripts/build-glfw.sh [VARIANT...]      (default: every variant)
#
#   3.4             GLFW 3.4, both backends: Wayland when WAYLAND_DISPLAY is
#                   set, X11 otherwise (what newer distributions ship)
#   3.3.8-wayland   GLFW 3.3.8 built for Wayland only
#
# prints one line per variant, its install prefix: configure the project
# with -DCMAKE_PREFIX_PATH=<prefix>. The prefixes are
# ${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-~/.cache}/quiltwork}/glfw/<variant>;
# a variant already built there from the same source with the same options
# and compiler is not built again.
#
# The libraries are shared, like a distribution's: the tests preload a
# counter in front of glfwSwapBuffers, which a static GLFW would not let them
# interpose. The executables find them through their build-tree RUNPATH.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quiltwork}/glfw

common_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_LIBDIR=lib
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
)

# variant -> source package and the options that pick its backends
variant_source() {
  case $1 in
    3.4) echo glfw3=3.4-3 ;;
    3.3.8-wayland) echo glfw3=3.3.8-1 ;;
    *) echo "$0: unknown variant '$1' (known: 3.4 3.3.8-wayland)" >&2; exit 2 ;;
  esac
}
variant_options() {
  case $1 in
    3.4) echo -DGLFW_BUILD_WAYLAND=ON -DGLFW_BUILD_X11=ON ;;
    3.3.8-wayland) echo -DGLFW_USE_WAYLAND=ON ;;
  esac
}

[ $# -gt 0 ] || set -- 3.4 3.3.8-wayland
mkdir -p "$cache"
# Two runs at once (two build trees configuring) must not build into one
# prefix together.
exec 9>"$cache/.lock"
flock 9

for variant in "$@"; do
  source_package=$(variant_source "$variant")
  read -r -a options <<<"$(variant_options "$variant")"
  prefix=$cache/$variant
  stamp="source $source_package
options ${common_options[*]} ${options[*]}
compiler $(cc --version | head -n 1)"
  if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp" ]; then
    echo "$prefix"
    continue
  fi
  tree=$(scripts/fetch-sources.sh "$source_package")
  rm -rf "$prefix" "$prefix.build"
  if ! log=$( (cmake -S "$tree" -B "$prefix.build" -G Ninja "${common_options[@]}" "${options[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build "$prefix.build" && cmake --install "$prefix.build") 2>&1); then
    echo "$log" >&2
    echo "$0: building GLFW $variant failed" >&2
    exit 1
  fi
  rm -rf "$prefix.build"
  echo "$stamp" >"$prefix/.built"
  echo "$prefix"
done
