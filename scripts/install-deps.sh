#!/usr/bin/env bash
# Installs the Debian packages that Quiltwork needs to build, run and test,
# but only those that are missing. Runs as root, or through sudo if present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libglfw3-dev libglew-dev libgl-dev libgl1-mesa-dri libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libssl-dev
  xvfb xauth x11-utils xdotool imagemagick mesa-utils
  apitrace glslang-tools python3 python3-xlib strace
  valgrind clang-tidy clang-format
  # An editor nobody here wrote, saving the block file in a terminal
  tmux vim-tiny
  # GLFW 3.4 and 3.3.8 for Wayland from source (scripts/build-glfw.sh:
  # dpkg-source unpacks them) and the compositor their tests run under
  dpkg-dev debian-archive-keyring libwayland-dev wayland-protocols libxkbcommon-dev
  libegl-dev extra-cmake-modules libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev
  libxext-dev weston
  # The Windows release: MinGW-w64 with posix threads (GoogleTest needs
  # std::mutex), Wine to run it, pefile to read its resources back
  g++-mingw-w64-x86-64-posix wine wine64 python3-pefile
  # The browser pages (scripts/web-build.sh) and the engines their tests
  # drive: Chromium (DevTools protocol), Firefox (WebDriver BiDi), WebKit
  # (WebKitWebDriver with the MiniBrowser of libwebkit2gtk-4.1-0)
  emscripten chromium python3-websocket firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
