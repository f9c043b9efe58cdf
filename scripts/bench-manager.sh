#!/usr/bin/env bash
# Builds the manager benchmarks in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs them: the folder tree's first fill on 5,000
# and 20,000 folders and the children of a folder of 10,000 files, with the
# memory their results hold; then the folder tree view's first fill of 20,000
# folders and one change signal on it (offscreen, inside the private network
# namespace like every manager window).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ManagerOpsBench bench_FolderTreeBench -j "$jobs"
"$build/bench/bench_ManagerOpsBench"
echo
exec "$top/scripts/netns-run.sh" env QT_QPA_PLATFORM=offscreen "$build/bench/bench_FolderTreeBench"
