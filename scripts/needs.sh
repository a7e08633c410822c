# shellcheck shell=bash
# Sourced by the scripts that build and run: what a script needs is judged
# by what is there to use, not by which Debian packages are installed, so
# an Emscripten, a compiler or a library from elsewhere is taken as it is.
#
#   needs SET WHAT...
#
# WHAT is a command on the PATH, "pkg-config:MODULE" for a library, or an
# absolute path. When all are there, nothing happens. When some are missing
# and apt-get is here, scripts/install-deps.sh SET installs what that set
# lacks; without apt-get the script says what is missing and stops.
needs() {
  local set=$1 what missing=()
  shift
  for what in "$@"; do
    case $what in
      pkg-config:*)
        command -v pkg-config >/dev/null && pkg-config --exists "${what#pkg-config:}" ||
          missing+=("${what#pkg-config:} (pkg-config)")
        ;;
      /*) [ -e "$what" ] || missing+=("$what") ;;
      *) command -v "$what" >/dev/null || missing+=("$what") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if command -v apt-get >/dev/null; then
    "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh" "$set"
    return
  fi
  echo "$(basename "$0") needs what is not here: ${missing[*]}." \
    "Install them and run $(basename "$0") again." >&2
  exit 1
}
