#!/usr/bin/env bash
# A library file through the media-request path beside nginx: builds the
# Release benchmark, then inside the private network namespace makes a 1 GB
# file, starts Debian's nginx on 127.0.0.1 with a temporary configuration and
# runs bench_MediaRequestBench against both. SIZE_MB overrides the file size,
# ROUNDS the turns each server takes (5), REQUESTS the first-byte requests
# (41); VXM_BENCH_WRAP prefixes the benchmark command (a profiler, say).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
if [ "${1:-}" != "--inside" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
  cmake --build "$build" --target bench_MediaRequestBench -j"${VXM_JOBS:-3}" >/dev/null
  exec "$top/scripts/netns-run.sh" "$0" --inside
fi
# shellcheck source=bench-nginx.sh
. "$top/scripts/bench-nginx.sh"
bench_nginx_work media
mkdir -p "$work/home"
head -c $((${SIZE_MB:-1024} * 1024 * 1024)) /dev/urandom >"$work/www/big.ts"
chmod 644 "$work/www/big.ts"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bench_nginx_start "$port" "video/mpeg ts;" big.ts
XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home" ${VXM_BENCH_WRAP:-} \
  "$build/bench/bench_MediaRequestBench" "$work/www/big.ts" "$port" "$nginx_pid"
