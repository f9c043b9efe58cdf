#!/usr/bin/env bash
# A library file through the media-request path beside nginx: builds the
# Release benchmark, then inside the private network namespace makes a 1 GB
# file, starts Debian's nginx on 127.0.0.1 with a temporary configuration and
# runs bench_MediaRequestBench against both. SIZE_MB overrides the file size,
# ROUNDS the turns each server takes (3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
if [ "${1:-}" != "--inside" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
  cmake --build "$build" --target bench_MediaRequestBench -j"${VXM_JOBS:-3}" >/dev/null
  exec "$top/scripts/netns-run.sh" "$0" --inside
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is not installed (apt-get install nginx)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vxm-bench-media.XXXXXX")
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/nginx/logs" "$work/home"
head -c $((${SIZE_MB:-1024} * 1024 * 1024)) /dev/urandom >"$work/www/big.ts"
chmod 644 "$work/www/big.ts"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { video/mpeg ts; }
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/big.ts" && break
  sleep 0.1
done
XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  "$build/bench/bench_MediaRequestBench" "$work/www/big.ts" "$port" "$nginx_pid"
