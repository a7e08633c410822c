#!/usr/bin/env bash
# A stand-in for the desktop session a developer runs the tests in: an Xvfb
# with a weston on it, which the tests must never touch. test-all.sh runs
# the whole suite with DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE naming
# it, as a desktop's terminal has them.
#
#   scripts/guard-session.sh start DIR   starts it, prints the variables as
#                                        shell assignments for eval
#   scripts/guard-session.sh check DIR   ends it; fails if any client other
#                                        than weston connected to either
#
# Xvfb logs every connection (-audit 2) and weston every client's protocol
# (the proto log scope), so a test that took the session's display, or its
# compositor, for its own is named here even if it passed.
set -euo pipefail
command=$1
dir=$2

start() {
  mkdir -p "$dir/runtime"
  chmod 0700 "$dir/runtime"
  exec 3>"$dir/display"
  setsid Xvfb -displayfd 3 -audit 2 -noreset -nolisten tcp -screen 0 1024x768x24 \
    </dev/null >/dev/null 2>"$dir/xvfb.log" &
  echo $! >"$dir/xvfb.pid"
  exec 3>&-
  for ((i = 0; i < 200; i++)); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  local display
  display=:$(cat "$dir/display")
  DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime setsid weston --backend=x11-backend.so \
    --use-pixman --no-config --idle-time=0 --shell=kiosk-shell.so --socket=guard \
    --logger-scopes=log,proto --width=640 --height=480 \
    </dev/null >/dev/null 2>"$dir/weston.log" &
  echo $! >"$dir/weston.pid"
  for ((i = 0; i < 200; i++)); do
    [ -S "$dir/runtime/guard" ] && break
    sleep 0.05
  done
  [ -S "$dir/runtime/guard" ] || { echo "guard session: weston did not start" >&2; exit 1; }
  # What the session's own start left in the logs; whatever comes later is
  # a test's doing.
  grep -c ' connected from ' "$dir/xvfb.log" >"$dir/x_clients" || true
  # WAYLAND_DISPLAY as an absolute path reaches the socket whatever
  # XDG_RUNTIME_DIR a test sets.
  echo "export DISPLAY=$display WAYLAND_DISPLAY=$dir/runtime/guard XDG_SESSION_TYPE=wayland"
}

check() {
  local status=0 x_clients
  x_clients=$(grep -c ' connected from ' "$dir/xvfb.log" || true)
  if [ "$x_clients" -ne "$(cat "$dir/x_clients")" ]; then
    echo "guard session: $((x_clients - $(cat "$dir/x_clients"))) X client(s) connected to" \
      "the session's display:" >&2
    grep ' connected from ' "$dir/xvfb.log" | tail -n +"$(($(cat "$dir/x_clients") + 1))" >&2
    status=1
  fi
  # A client's first request on its display object.
  if grep -q 'wl_display@1\.get_registry' "$dir/weston.log"; then
    echo "guard session: a Wayland client connected to the session's compositor" >&2
    status=1
  fi
  kill "$(cat "$dir/weston.pid")" "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
  exit $status
}

case $command in
  start) start ;;
  check) check ;;
  *) echo "usage: $0 start|check DIR" >&2; exit 2 ;;
esac
