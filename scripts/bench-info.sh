#!/usr/bin/env bash
# Builds the media-information benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it: probes per second of a small MP3 and a
# two-second MKV, one probe's time, and the memory growth over 2,000 probes.
# Needs the ffmpeg program; the media fixtures come from the tests' support library.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=ON >/dev/null
cmake --build "$build" --target bench_InfoBench -j "$jobs"
exec "$build/bench/bench_InfoBench"
