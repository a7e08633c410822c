#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix, made on first use:
#
#   wine-run.sh [--lf] PREFIX PROGRAM.exe [ARGUMENT...]
#   wine-run.sh PREFIX                 only makes the prefix
#   wine-run.sh --start PREFIX         starts a Wine session that lasts
#   wine-run.sh --stop PREFIX          ends it, and every program in it
#
# Wine's own chatter is off (QUILTWORK_WINE_TRACE names the debug channels
# to turn on, e.g. trace+wgl: a line on standard error per SwapBuffers), and
# the .NET and browser engines it offers to install are declined. Several
# runs may start at once: the first makes the prefix while the others wait
# for it. A prefix that is .ready may be copied.
#
# With --lf the program's standard output comes with LF line ends instead of
# the C runtime's CR LF: the form CTest and GoogleTest's test discovery read
# (the build's CMAKE_CROSSCOMPILING_EMULATOR is "wine-run.sh;--lf;PREFIX").
#
# The first program of a session starts Wine's system processes (services,
# the desktop...), which keep its standard output and error open until the
# session ends: a caller reading them through a pipe, as CTest does, then
# waits for the session instead of the program. A session started here has
# them on /dev/null, and keeps them until --stop.
set -euo pipefail
mode=run
case ${1:-} in
  --lf | --start | --stop)
    mode=${1#--}
    shift
    ;;
esac
case $1 in
  /*) prefix=$1 ;;
  *) prefix=$PWD/$1 ;;
esac
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all${QUILTWORK_WINE_TRACE:+,$QUILTWORK_WINE_TRACE}
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [ "$mode" = stop ]; then
  wineserver -k 2>/dev/null || true
  wineserver -w
  exit 0
fi
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      if ! wine wineboot --init >"$prefix.log" 2>&1; then
        cat "$prefix.log" >&2
        exit 1
      fi
      rm -f "$prefix.log"
      # Done once its server has saved the registry and gone.
      wineserver -w
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
case $mode in
  start)
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    ;;
  lf)
    wine "$@" | sed 's/\r$//'
    ;;
  run)
    [ $# -eq 0 ] || exec wine "$@"
    ;;
esac
