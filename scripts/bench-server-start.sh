#!/usr/bin/env bash
# Builds the server and its benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it inside the private network namespace on an
# empty library and on one of 10,000 files: time to the first description,
# idle RSS, and RSS after an hour-equivalent of Browse requests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ServerBench VexmiraMediaServer -j "$jobs"
for files in 0 10000; do
  "$top/scripts/netns-run.sh" "$build/bench/bench_ServerBench" "$files"
done
