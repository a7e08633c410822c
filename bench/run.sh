#!/usr/bin/env bash
# Builds the release binaries with the benchmarks and prints every figure:
# the demo programs' cost at rest, per event, at start-up and in memory
# (bench/app/measure.py, on its own Xvfb through the test suite's harness),
# the BMP reader's throughput (bench/bmp), the programs' cost at rest and per
# event as Wayland clients of weston, built against GLFW 3.4 and GLFW 3.3.8
# for Wayland (scripts/build-glfw.sh; BUILD_DIR-glfw34 and
# BUILD_DIR-glfw338-wayland), then the block file loader's time against the
# number of blocks (bench/shader_mgr), last the edit loop: from saving a
# file to the frame that shows it (bench/app/edit_loop.py), and the browser
# pages: first frame, processor time at rest and per event, page sizes
# (bench/web/measure_web.py, in headless Chromium). Each tree is configured
# by its preset: bench, bench-glfw34, bench-glfw338-wayland, web.
# Usage: bench/run.sh [BUILD_DIR]  (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
source testing/programs.sh
mapfile -t programs < <(quiltwork_programs)

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

echo "# Quiltwork benchmarks"
echo
echo "Made by \`bench/run.sh\` on $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD)."
echo
python3 bench/app/measure.py "$build/bin"

echo "## 5. BMP reader"
echo
echo "bench/bmp's Google Benchmark, \`$build/bin/bmp_read_bench\` (its standard error,"
echo "the reader's messages about the hostile files among it, is left out)."
echo
echo '```'
"$build/bin/bmp_read_bench" --benchmark_color=false 2>/dev/null
echo '```'
echo

# Only the programs and the probe for the other GLFW builds.
wayland_bins=()
for variant in 3.4 3.3.8-wayland; do
  variant_build=$build-glfw${variant//./}
  cmake --preset "bench-glfw${variant//./}" -B "$variant_build" \
    -Dglfw3_DIR="$(scripts/build-glfw.sh "$variant")/lib/cmake/glfw3" >/dev/null
  cmake --build "$variant_build" -j "$(nproc)" \
    --target "${programs[@]}" quiltwork_frame_probe >/dev/null
  wayland_bins+=("$variant_build/bin")
done
python3 bench/app/measure.py --wayland "${wayland_bins[@]}"

echo "## 7. Block file loader"
echo
echo "bench/shader_mgr's Google Benchmark, \`$build/bin/load_shader_source_bench\`: files of"
echo "10,000, 40,000 and 80,000 code blocks (about 30 bytes each), each loaded into an"
echo "empty list. Goal: 8 times the blocks in at most 10 times the time."
echo
echo '```'
"$build/bin/load_shader_source_bench" --benchmark_color=false --benchmark_min_time=1
echo '```'
echo

# The edit loop: saved files through the watcher, against reloading directly.
python3 bench/app/edit_loop.py "$build/bin"

# The browser pages (build-web/, scripts/web-build.sh) in headless Chromium
# on SwiftShader.
scripts/web-build.sh >/dev/null
python3 bench/web/measure_web.py build-web
