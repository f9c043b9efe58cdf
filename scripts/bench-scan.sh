#!/usr/bin/env bash
# Builds the scanning benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: files fully processed per second for MP3s
# with covers, 12 MP JPEGs and short H.264 clips, and the idle file queue's CPU.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-4}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ScanBench -j "$jobs"
exec "$build/bench/bench_ScanBench"
