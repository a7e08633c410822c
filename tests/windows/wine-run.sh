#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix, made on first use:
#
#   wine-run.sh [--lf] PREFIX PROGRAM.exe [ARGUMENT...]
#   wine-run.sh PREFIX                 (only makes the prefix)
#
# Wine's own chatter is off, and the .NET and browser engines it offers to
# install are declined. Several runs may start at once: the first makes the
# prefix while the others wait for it. A prefix that is .ready may be copied.
#
# With --lf the program's standard output comes with LF line ends instead of
# the C runtime's CR LF: the form CTest and GoogleTest's test discovery read
# (the build's CMAKE_CROSSCOMPILING_EMULATOR is "wine-run.sh;--lf;PREFIX").
set -euo pipefail
lf=no
if [ "${1:-}" = --lf ]; then
  lf=yes
  shift
fi
case $1 in
  /*) prefix=$1 ;;
  *) prefix=$PWD/$1 ;;
esac
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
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
[ $# -gt 0 ] || exit 0
if [ $lf = yes ]; then
  wine "$@" | sed 's/\r$//'
else
  exec wine "$@"
fi
