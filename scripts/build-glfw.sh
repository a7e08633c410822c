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
# with -Dglfw3_DIR=<prefix>/lib/cmake/glfw3 (the presets glfw34 and
# glfw338-wayland name the default one) or -DCMAKE_PREFIX_PATH=<prefix>. Each is built by
# scripts/build-prefix.sh into its cache as glfw-<variant>, and only once
# for the same source, options and compiler.
#
# The libraries are shared, like a distribution's: the tests preload a
# counter in front of glfwSwapBuffers, which a static GLFW would not let them
# interpose. The executables find them through their build-tree RUNPATH.
set -euo pipefail
cd "$(dirname "$0")/.."

common_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
for variant in "$@"; do
  source_package=$(variant_source "$variant")
  read -r -a options <<<"$(variant_options "$variant")"
  tree=$(scripts/fetch-sources.sh "$source_package")
  scripts/build-prefix.sh "glfw-$variant" "$tree" "${common_options[@]}" "${options[@]}"
done
