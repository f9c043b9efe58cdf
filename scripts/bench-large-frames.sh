#!/usr/bin/env bash
# Builds the server program in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and, inside the private network namespace, runs
# bench_LargeFramesBench: the server's peak memory scanning a small library
# alone and beside one and four files of one 16000x16000 H.264 frame, and
# whether the other files' thumbnails stay the same.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${VXM_IN_NETNS:-}" != 1 ]; then
  exec "$top/scripts/netns-run.sh" "$0" "$@"
fi
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_LargeFramesBench -j "$jobs" >/dev/null
"$build/bench/bench_LargeFramesBench"
