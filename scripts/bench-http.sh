#!/usr/bin/env bash
# The kit's HTTP server beside nginx on 127.0.0.1: builds, makes a 1 GB file and
# a 1 KB file in a temporary folder, starts Debian's nginx on a free loopback
# port with a temporary configuration, runs bench_HttpServerBench, stops nginx.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
VXM_BUILD_DIR=$build "$top/scripts/build.sh" >/dev/null
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is not installed (apt-get install nginx)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vxm-bench-http.XXXXXX")
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/nginx/logs"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
head -c 1024 /dev/urandom >"$work/www/small.bin"
chmod 644 "$work/www/"*.bin

port=$("$build/bench/bench_HttpServerBench" --free-port)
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
  keepalive_requests 100000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/small.bin" && break
  sleep 0.1
done
"$build/bench/bench_HttpServerBench" "$work/www" "$port" "$nginx_pid"
