#!/usr/bin/env bash
# Builds the manager-operations benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: the folder tree's first fill on 5,000 and
# 20,000 folders and the children of a folder of 10,000 files, with the memory
# their results hold.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ManagerOpsBench -j "$jobs"
exec "$build/bench/bench_ManagerOpsBench"
