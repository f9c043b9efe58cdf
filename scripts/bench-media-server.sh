#!/usr/bin/env bash
# Builds the Release media-server benchmark into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it inside the private network namespace (the
# device host announces itself on 127.0.0.1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_MediaServerBench -j"${VXM_JOBS:-4}" >/dev/null
exec "$top/scripts/netns-run.sh" "$build/bench/bench_MediaServerBench"
