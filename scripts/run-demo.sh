#!/usr/bin/env bash
# Installs what is missing, builds quiltwork and runs it in data/, where its
# shaders and pictures are. With a display it simply runs until you
# press Escape. With no display (no DISPLAY set) it runs the program on a
# private Xvfb, saves a picture of its window as build/quiltwork.png,
# sends Escape and says where the picture is.
#
#   scripts/run-demo.sh [--keep]
#
# --keep, with no display, leaves the program running on its Xvfb after
# the first picture, to try a live reload by hand: save a file in data/
# (its messages show here), then press Enter, and the window is saved
# again once the program has drawn the save; "q" and Enter end it. The
# server's display is printed, for xdotool and the like.
set -euo pipefail
keep=no
case ${1:-} in
  --keep) keep=yes ;;
  "") ;;
  *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
source testing/programs.sh
title=$(quiltwork_title quiltwork)

source scripts/needs.sh
demo_needs=(cmake ninja c++ pkg-config:glfw3 pkg-config:glew pkg-config:gl)
if [ -z "${DISPLAY:-}" ]; then
  demo_needs+=(xvfb-run xauth xdotool import)
fi
needs demo "${demo_needs[@]}"
cmake --preset gcc >/dev/null
cmake --build build -j "$(nproc)" --target quiltwork quiltwork_data

program="$root/build/bin/quiltwork"
export program
cd data
if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

picture="$root/build/quiltwork.png"
export picture title keep
# shellcheck disable=SC2016 # expanded by the inner shell
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  set -euo pipefail
  # The private Xvfb is the only display here: said so, GLFW 3.4 goes to
  # X11 at once instead of trying Wayland first, whose library prints an
  # error of its own when it finds no runtime folder.
  XDG_SESSION_TYPE=x11 "$program" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; exit; }
    sleep 0.05
  done
  [ -n "$window" ] || { echo "No $title window appeared." >&2; exit 1; }
  # The first frame can take a moment (the software renderer compiles its
  # code on first use), and so can a reload: wait until the program is
  # idle and two pictures taken a moment apart agree.
  cpu() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
  shoot() {
    local last="" now
    for _ in $(seq 100); do
      sleep 0.2
      now="$(cpu) $(import -window "$window" -depth 8 ppm:- | md5sum)"
      [ "$now" = "$last" ] && break
      last=$now
    done
    import -window "$window" "png:$picture"
  }
  shoot
  if [ "$keep" = yes ]; then
    echo "quiltwork runs in data/ on DISPLAY=$DISPLAY (window $window); its window is in $picture."
    echo "Save a file in data/, then press Enter to save the window again; q and Enter end it."
    while read -r line && [ "$line" != q ]; do
      kill -0 "$pid" 2>/dev/null || { wait "$pid"; exit; }
      shoot
      echo "Saved $picture"
    done
  fi
  xdotool key Escape
  wait "$pid"
'
echo "No display here: quiltwork ran under Xvfb; its window is saved in $picture"
