#!/usr/bin/env bash
# Builds the status-page benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it offscreen inside the private network
# namespace (the manager's windows run only there): one refresh of the status
# page with 1,000 work-queue rows, and its parts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_StatusPageBench -j "$jobs"
exec "$top/scripts/netns-run.sh" env QT_QPA_PLATFORM=offscreen "$build/bench/bench_StatusPageBench"
