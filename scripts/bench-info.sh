#!/usr/bin/env bash
# Builds the media-information benchmarks in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs them: picture information and thumbnails of
# 12-megapixel photos (VXM_BENCH_THREADS threads, default 2), MP3 tags per second,
# and stream information (probes per second of a small MP3 and a two-second MKV,
# one probe's time, memory growth over 2,000 probes), and frame thumbnails
# decoded in process beside the ffmpeg program's (their media come from the
# tests' support library, so the tests are configured too).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=ON >/dev/null
cmake --build "$build" --target bench_ImageInfoBench bench_TagReadBench bench_StreamInfoBench bench_FrameThumbnailBench -j "$jobs"
"$build/bench/bench_ImageInfoBench"
"$build/bench/bench_TagReadBench"
"$build/bench/bench_StreamInfoBench"
"$build/bench/bench_FrameThumbnailBench"
