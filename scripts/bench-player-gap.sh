#!/usr/bin/env bash
# Builds the Release remote-player benchmark into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it inside the private network namespace:
# the silence between two queued songs on gmediarender.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_RemotePlayerGapBench -j"${VXM_JOBS:-4}" >/dev/null
exec "$top/scripts/netns-run.sh" "$build/bench/bench_RemotePlayerGapBench"
