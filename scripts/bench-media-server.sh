#!/usr/bin/env bash
# Builds the Release media-server benchmark and runs it inside the private
# network namespace (the device host announces itself on 127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build build-release --target bench_MediaServerBench -j"${JOBS:-4}" >/dev/null
exec scripts/netns-run.sh build-release/bench/bench_MediaServerBench
