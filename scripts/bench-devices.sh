#!/usr/bin/env bash
# Builds the device-definition benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: reading the default device file and one
# format choice.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-4}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_DevicesBench -j "$jobs"
exec "$build/bench/bench_DevicesBench"
