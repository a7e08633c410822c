#!/usr/bin/env bash
# Installs the Debian packages that Quiltwork needs to build, run and test,
# but only those that are missing. Runs as root, or through sudo if present.
# Waits up to ten minutes for another package manager (e.g. unattended
# upgrades on a desktop that has just booted) to let go of the package locks.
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
  # What a desktop with Firefox or GTK has, and the tests must not depend
  # on: libdecor, which GLFW 3.4 loads on Wayland, and a cursor theme
  libdecor-0-plugin-1-cairo adwaita-icon-theme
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
