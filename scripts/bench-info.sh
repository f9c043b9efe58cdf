#!/usr/bin/env bash
# Builds the media-information benchmarks in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs them: picture information and thumbnails of
# 12-megapixel photos (VXM_BENCH_THREADS threads, default 2), and MP3 tags per second.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ImageInfoBench bench_TagReadBench -j "$jobs"
"$build/bench/bench_ImageInfoBench"
"$build/bench/bench_TagReadBench"
