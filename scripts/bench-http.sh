#!/usr/bin/env bash
# The kit's HTTP server beside nginx on 127.0.0.1: builds, makes a 1 GB file and
# a 1 KB file in a temporary folder, starts Debian's nginx on a free loopback
# port with a temporary configuration, runs bench_HttpServerBench, stops nginx.
# SIZE_MB overrides the large file's size; VXM_BENCH_WRAP prefixes the benchmark
# command (a profiler, say).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
VXM_BUILD_DIR=$build "$top/scripts/build.sh" >/dev/null
# shellcheck source=bench-nginx.sh
. "$top/scripts/bench-nginx.sh"
bench_nginx_work http
head -c $((${SIZE_MB:-1024} * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
head -c 1024 /dev/urandom >"$work/www/small.bin"
chmod 644 "$work/www/"*.bin

port=$("$build/bench/bench_HttpServerBench" --free-port)
bench_nginx_start "$port" "application/octet-stream bin;" small.bin "keepalive_requests 100000000;"
${VXM_BENCH_WRAP:-} "$build/bench/bench_HttpServerBench" "$work/www" "$port" "$nginx_pid"
