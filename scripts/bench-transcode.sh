#!/usr/bin/env bash
# Builds the transcoding benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: time to the first streamable bytes of a
# 1080p conversion (copy and re-encode) and the job's supervising CPU.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-4}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_TranscodeBench -j "$jobs"
exec "$build/bench/bench_TranscodeBench"
