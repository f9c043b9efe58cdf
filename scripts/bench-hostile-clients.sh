#!/usr/bin/env bash
# Runs the hostile-client tests at full length inside the private network
# namespace: 300 stalled readers, then 320 trickled request heads, from twenty
# addresses, and 300 trickling readers (100 bytes every 2 s, then every 0.2 s)
# from twenty-four, for a minute each while an ordinary client browses and
# streams once a second; 256 readers taking 4 KB every 2 s from twenty-four
# addresses that also browse six times a second, beside the ordinary client
# and a player reading 200 kB/s; sixteen stalled readers of one address, then its own
# Browse requests; a paused player for ten minutes beside a stream abandoned
# for as long, which the server releases at its stall limit (shortened to ten
# minutes and six seconds); one client asking for every conversion beside
# another device. Prints each run's figures (requests, failed, worst_ms: the
# target is under 1000). Builds the Release tests into build-bench/ (or
# $VXM_BENCH_BUILD_DIR); VXM_HOSTILE_SECONDS and VXM_PAUSE_SECONDS shorten it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=ON >/dev/null
cmake --build "$build" --target test_server_slow -j"${VXM_JOBS:-3}" >/dev/null
export VXM_HOSTILE_SECONDS=${VXM_HOSTILE_SECONDS:-60} VXM_PAUSE_SECONDS=${VXM_PAUSE_SECONDS:-600}
exec "$top/scripts/netns-run.sh" "$build/tests/test_server_slow" --gtest_filter='HostileClientsTest.*'
