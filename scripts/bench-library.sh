#!/usr/bin/env bash
# Builds the library benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: browse, count, load and search figures on a
# synthetic library of 100,000 files (among them a file look-up by path), and
# the peak memory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_LibraryBench -j "$jobs"
exec "$build/bench/bench_LibraryBench"
