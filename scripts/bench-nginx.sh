# Sourced by the benchmarks that run Debian's nginx beside our server on
# 127.0.0.1: `bench_nginx_work NAME` finds nginx and makes the work folder
# $work (with www/ for the served files; nginx and the folder go at exit);
# `bench_nginx_start PORT TYPES PROBE [DIRECTIVES]` starts nginx serving
# $work/www with the `types` entries TYPES and waits until /PROBE answers.
bench_nginx_work() {
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || { echo "nginx is not installed (apt-get install nginx)" >&2; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/vxm-bench-$1.XXXXXX")
  nginx_pid=
  trap bench_nginx_cleanup EXIT
  chmod 755 "$work"
  mkdir -p "$work/www" "$work/nginx/logs"
}

bench_nginx_cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}

bench_nginx_start() {
  local port=$1 types=$2 probe=$3 directives=${4:-}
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
  $directives
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { $types }
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
  "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/$probe" && break
    sleep 0.1
  done
}
