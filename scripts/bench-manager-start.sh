#!/usr/bin/env bash
# Builds the manager and its start benchmark in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs it inside the private network namespace: start
# to main window shown on an empty library, on libraries of 1,100 and 2,500
# folders and on one of 100,000 files, exit after SIGTERM with idle threads,
# idle CPU of the open manager over 10 s.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ManagerStartBench VexmiraMedia -j "$jobs"
exec "$top/scripts/netns-run.sh" "$build/bench/bench_ManagerStartBench"
