#!/usr/bin/env bash
# Builds both programs with a multi-config generator ("Ninja Multi-Config",
# laid out as Visual Studio and Xcode lay out theirs) in Debug and Release,
# then runs each program in its own folder, bin/<config>, on a private Xvfb,
# as a double-click or a debugger start does: it must find its files there
# (nothing on standard error), print its six lines and end on Escape with
# status 0.
# Usage: scripts/check-multi-config.sh [BUILD_DIR]   (default build-multi)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-multi}
source tests/support/programs.sh
mapfile -t programs < <(quiltwork_programs)

cmake -S . -B "$build" -G "Ninja Multi-Config" -DQUILTWORK_TESTS=OFF >/dev/null
for config in Debug Release; do
  cmake --build "$build" --config "$config" --target "${programs[@]}" >/dev/null
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
programs_sh=$PWD/tests/support/programs.sh
export build logs programs_sh
# shellcheck disable=SC2016 # expanded by the inner shell
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  set -euo pipefail
  source "$programs_sh"
  failed=0
  for config in Debug Release; do
    for program in $(quiltwork_programs); do
      title=$(quiltwork_title "$program")
      dir=$build/bin/$config
      out=$logs/$config-$program.out
      err=$logs/$config-$program.err
      (cd "$dir" && exec timeout 60 "./$program" >"$out" 2>"$err") & pid=$!
      window=""
      for _ in $(seq 400); do
        window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      # Escape once the window is up: the program reads its files before
      # its first frame, and the key waits in the queue until it is done.
      [ -n "$window" ] && xdotool key Escape
      status=0
      wait "$pid" || status=$?
      lines=$(wc -l <"$out")
      if [ -z "$window" ] || [ "$status" -ne 0 ] || [ "$lines" -ne 6 ] || [ -s "$err" ]; then
        echo "$dir/$program: window ${window:-none}, status $status, $lines lines on stdout" >&2
        sed "s/^/  stderr: /" "$err" >&2
        failed=1
      else
        echo "$dir/$program: ran in its own folder, six lines, no message, status 0"
      fi
    done
  done
  exit "$failed"
'
