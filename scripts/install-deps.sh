#!/usr/bin/env bash
# Installs the Debian packages of the sets named, but only those that are
# missing:
#
#   scripts/install-deps.sh [demo] [web] [windows] [deb] [tests]
#
#   demo     what building quiltwork and showing it needs, with Xvfb for a
#            machine without a display (scripts/run-demo.sh)
#   web      demo, and Emscripten and Chromium for the pages
#            (scripts/web-build.sh, scripts/run-web.sh)
#   windows  demo, and MinGW-w64, the source packages of GLFW and GLEW and
#            Wine for the Windows release (scripts/windows-build.sh)
#   deb      what building the Debian package needs (scripts/deb-build.sh):
#            debian/control's Build-Depends, and build-essential, which
#            dpkg-buildpackage takes for granted
#   tests    everything: the whole test set-up (scripts/test-all.sh, CI);
#            also what it installs with no set named
#
# Runs as root, or through sudo if present. Waits up to ten minutes for
# another package manager (e.g. unattended upgrades on a desktop that has
# just booted) to let go of the package locks.
set -euo pipefail

demo=(
  cmake ninja-build g++ pkg-config libglfw3-dev libglew-dev libgl-dev
  # Mesa's OpenGL, in software where there is no other; a private X server
  # and the tools that take the window's picture and press Escape in it
  libgl1-mesa-dri xvfb xauth xdotool imagemagick
)
web=(
  "${demo[@]}"
  # Emscripten, and the browser run-web.sh opens or drives headless; node
  # with acorn-globals (node-acorn) checks each page's linked script
  emscripten chromium python3 python3-websocket nodejs node-acorn
)
windows=(
  "${demo[@]}"
  # MinGW-w64 with posix threads (GoogleTest needs std::mutex), Debian's
  # sources of GoogleTest, apt's tools for the sources of GLFW and GLEW
  # (scripts/fetch-sources.sh), Wine to run the unit tests
  g++-mingw-w64-x86-64-posix libgtest-dev dpkg-dev debian-archive-keyring wine wine64
)
deb=(
  build-essential debhelper cmake ninja-build libglfw3-dev libglew-dev libgl-dev
)
tests=(
  "${web[@]}" "${windows[@]}" "${deb[@]}"
  # clang's sanitizers and libFuzzer: libclang-rt-dev follows the release's
  # clang (14 on Debian 12, 19 on Debian 13), as clang itself does
  clang libclang-rt-dev libx11-dev
  libgmock-dev libbenchmark-dev libstb-dev libssl-dev
  x11-utils mesa-utils apitrace glslang-tools python3-xlib strace
  valgrind clang-tidy clang-format flake8 shellcheck eslint
  # An editor nobody here wrote, saving the block file in a terminal
  tmux vim-tiny
  # GLFW 3.4 and 3.3.8 for Wayland from source (scripts/build-glfw.sh:
  # dpkg-source unpacks them) and the compositor their tests run under
  libwayland-dev wayland-protocols libxkbcommon-dev
  libegl-dev extra-cmake-modules libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev
  libxext-dev weston
  # What a desktop with Firefox or GTK has, and the tests must not depend
  # on: libdecor, which GLFW 3.4 loads on Wayland, and a cursor theme
  libdecor-0-plugin-1-cairo adwaita-icon-theme
  # pefile reads the Windows programs' resources back
  python3-pefile
  # The other engines the page tests drive: Firefox (WebDriver BiDi),
  # WebKit (WebKitWebDriver with the MiniBrowser of libwebkit2gtk-4.1-0)
  firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0
  # The checks of the Debian package and its desktop files
  lintian desktop-file-utils appstream
)

[ $# -gt 0 ] || set -- tests
packages=()
for set in "$@"; do
  case $set in
    demo) packages+=("${demo[@]}") ;;
    web) packages+=("${web[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    *) echo "install-deps.sh: no package set \"$set\" (demo, web, windows, deb, tests)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
# apt-get install waits for the dpkg lock by itself (the option above);
# apt-get update fails at once while the package lists are locked, so it
# is tried again, for as long.
for (( end = SECONDS + 600; ; )); do
  log=$("${apt[@]}" update -qq 2>&1) && break
  if ! grep -q "Could not get lock" <<<"$log" || (( SECONDS >= end )); then
    echo "$log" >&2
    exit 1
  fi
  sleep 5
done
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
