#!/usr/bin/env bash
# Our server beside its peers on one library, one table: builds in Release
# into build-bench/ (or $VXM_BENCH_BUILD_DIR), makes the library once with the
# ffmpeg program (cached in ~/.cache/vxm-bench-library), then inside the
# private network namespace runs ours, minidlna, gerbera and rygel one after
# the other, and nginx for the streaming baseline, each with a temporary
# configuration, its own port and its own database, all measured by
# bench_PeersBench. Prints the table and writes it as CSV and SVG next to the
# build (bench-server.csv, bench-server.svg).
# Sizes: VXM_BENCH_MP3 (tracks in artist/album folders, 1000), VXM_BENCH_THOUSAND
# (tracks in one more folder, 0), VXM_BENCH_JPG (pictures in one folder, 300),
# VXM_BENCH_CLIPS (MP4 clips, 321), VXM_BENCH_STREAM_MB (500), VXM_BENCH_MKV
# (Matroska episodes with a SubRip file each, 20). VXM_BENCH_SCAN_SECONDS bounds each scan (300).
# VXM_BENCH_IDLE_PAUSE=N holds our idle server N seconds for a look from outside.
# The idle figures are taken a minute after a server went quiet and over the
# minute after (VXM_BENCH_IDLE_SECONDS changes both), after the scan and again
# after a restart on the same library.
# Arguments: the servers to run (ours minidlna gerbera rygel nginx), all by default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${VXM_IN_NETNS:-}" != 1 ]; then
  "$top/scripts/install-deps.sh"
  exec "$top/scripts/netns-run.sh" "$0" "$@"
fi
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-$(nproc)}
for program in ffmpeg minidlnad gerbera rygel nginx dbus-run-session; do
  command -v "$program" >/dev/null || { echo "$program is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_PeersBench bench_MakeLibrary -j "$jobs" >/dev/null

sizes="${VXM_BENCH_MP3:-1000} ${VXM_BENCH_THOUSAND:-0} ${VXM_BENCH_JPG:-300} ${VXM_BENCH_CLIPS:-321} ${VXM_BENCH_STREAM_MB:-500} ${VXM_BENCH_MKV:-20}"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vxm-bench-library
library=$cache/library-v4-${sizes// /-}
if [ ! -e "$library/.complete" ]; then
  rm -rf "$library" "$library.partial"
  mkdir -p "$library.partial"
  # shellcheck disable=SC2086
  "$build/bench/bench_MakeLibrary" "$library.partial" $sizes
  touch "$library.partial/.complete"
  mv "$library.partial" "$library"
fi

# Every server runs in its own process group; end whatever is left, also on error.
pgids=$(mktemp "${TMPDIR:-/tmp}/vxm-bench-pgids.XXXXXX")
cleanup() {
  while read -r group; do kill -KILL -- "-$group" 2>/dev/null || true; done <"$pgids"
  rm -f "$pgids"
}
trap cleanup EXIT
# Servers bound to an interface need its IPv6 address out of duplicate detection.
for _ in $(seq 50); do
  [ -z "$(ip -6 addr show tentative 2>/dev/null)" ] && break
  sleep 0.1
done
start=$(date +%s)
VXM_BENCH_PGIDS=$pgids "$build/bench/bench_PeersBench" "$library" "$build/bench-server" "$@"
echo "run took $(($(date +%s) - start)) s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
