#!/usr/bin/env bash
# Static checks: clang-format (.clang-format) on every tracked C++ file and
# the page's script files, flake8 (.flake8) on the Python, shellcheck on the
# shell scripts and node's syntax check and eslint of every JavaScript file,
# which take seconds, then clang-tidy (.clang-tidy) on every C++ source the
# builds compile: the desktop's, the browser build's (BUILD_DIR-web, an
# Emscripten tree) and the Windows watcher's (with MinGW-w64's headers).
# Usage: scripts/clang-tidy.sh [BUILD_DIR]   (default build-tidy; configured
# here by the preset tidy, with clang, the benchmarks and the fuzzers, so
# that all code is seen)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tidy}

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
git ls-files '*.py' | xargs flake8
git ls-files '*.sh' .ci/run | xargs shellcheck
# The script files: each must parse (node --check); the page's library
# files (*_library.js, which the C++ calls into) and the check of the
# linked script keep clang-format's format (.clang-format's JavaScript
# part).
git ls-files '*.js' | xargs -n 1 node --check
git ls-files '*_library.js' web/check_page_script.js | xargs clang-format --dry-run -Werror
# eslint (.eslintrc.js) on every script, Debian's, which node finds with
# the other Debian modules.
if command -v eslint >/dev/null; then
  git ls-files '*.js' ':!.eslintrc.js' | NODE_PATH=/usr/share/nodejs xargs eslint --format unix --max-warnings 0
else
  echo "eslint: the script files left out (no eslint)"
fi

cmake --preset tidy -B "$build" >/dev/null

# sources_of TREE: every source in TREE's compile database, except what
# CMake generates itself.
sources_of() {
  python3 - "$1" <<'PY'
import json, os, sys
build = os.path.realpath(sys.argv[1])
paths = set()
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(build + os.sep):
        paths.add(path)
print("\n".join(sorted(paths)))
PY
}

tidy=(clang-tidy --quiet --warnings-as-errors='*')
log=$build/clang-tidy.log
status=0
sources_of "$build" | xargs -P "$(nproc)" -n 1 "${tidy[@]}" -p "$build" >"$log" 2>&1 || status=$?

# The browser build's sources as Emscripten compiles them (the shared ones
# too: they take other branches there), from a web tree's own compile
# database and the flags that em++ adds by itself.
if command -v emcmake >/dev/null; then
  web_build=$build-web
  emcmake cmake --preset web -B "$web_build" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" >/dev/null 2>&1
  # WebAssembly without threads initialises statics without locks, which
  # arms a check for races between threads that a page does not have.
  web_args=(--checks=-bugprone-dynamic-static-initializers)
  for flag in $(em++ --cflags); do
    web_args+=(--extra-arg-before="$flag")
  done
  sources_of "$web_build" | xargs -P "$(nproc)" -n 1 "${tidy[@]}" -p "$web_build" \
    "${web_args[@]}" >>"$log" 2>&1 || status=$?
else
  echo "clang-tidy: the browser build's sources left out (no emcmake)"
fi

# The Windows watcher as MinGW-w64 compiles it: its tree's database needs
# the Windows libraries built first, so the command is given here, with
# the C++ library's header folders of MinGW's g++ (clang finds the rest of
# MinGW by the target).
mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  win_args=(--target=x86_64-w64-mingw32 -std=c++17 -Iwatch)
  while read -r folder; do
    win_args+=(-isystem "$folder")
  done < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
             sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/p' |
             sed -n 's|^ \(.*/c++.*\)|\1|p')
  "${tidy[@]}" watch/FileWatcherWin32.cpp -- "${win_args[@]}" >>"$log" 2>&1 || status=$?
else
  echo "clang-tidy: watch/FileWatcherWin32.cpp left out (no $mingw)"
fi

grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above)" >&2
  exit 1
fi
echo "clang-format, flake8, shellcheck and clang-tidy: clean"
