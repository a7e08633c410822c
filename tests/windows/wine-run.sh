#!/bin/sh
# Runs a Windows program under Wine with a private prefix, made on first use:
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   wine-run.sh PREFIX                 (only makes the prefix)
#
# The build's CMAKE_CROSSCOMPILING_EMULATOR, so that ctest (and GoogleTest's
# test discovery) run the Windows test programs through it. Wine's own
# chatter is off, and the .NET and browser engines it offers to install are
# declined. Several runs may start at once: the first makes the prefix while
# the others wait for it. A prefix that is .ready may be copied.
set -eu
prefix=$1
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
exec wine "$@"
