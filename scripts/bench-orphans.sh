#!/usr/bin/env bash
# Builds the orphan-check benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: every file of a 100,000-file library
# queued for the orphan check, with its time and memory growth.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_OrphanCheckBench -j "$jobs"
exec "$build/bench/bench_OrphanCheckBench"
