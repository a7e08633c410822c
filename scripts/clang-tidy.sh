#!/usr/bin/env bash
# Static checks: clang-format (.clang-format) on every tracked C++ file,
# which takes seconds, then clang-tidy (.clang-tidy) on every C++ source the
# build compiles.
# Usage: scripts/clang-tidy.sh [BUILD_DIR]   (default build-tidy; configured
# here by the preset tidy, with clang, the benchmarks and the fuzzers, so
# that all code is seen)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tidy}

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

cmake --preset tidy -B "$build" >/dev/null

# Every source in the compile database, except what CMake generates itself.
sources=$(python3 - "$build" <<'PY'
import json, os, sys
build = os.path.realpath(sys.argv[1])
paths = set()
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(build + os.sep):
        paths.add(path)
print("\n".join(sorted(paths)))
PY
)

status=0
echo "$sources" | xargs -P "$(nproc)" -n 1 \
  clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$build/clang-tidy.log" 2>&1 || status=$?
grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$build/clang-tidy.log" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above)" >&2
  exit 1
fi
echo "clang-format and clang-tidy: clean"
