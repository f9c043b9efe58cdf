#!/usr/bin/env bash
# Builds the scanning benchmarks in Release into build-bench/ (or
# $VXM_BENCH_BUILD_DIR) and runs them: files fully processed per second for
# MP3s with covers, 12 MP JPEGs and short H.264 clips, and the idle file
# queue's CPU (bench_ScanBench); then a generated media library (tagged MP3s
# with covers, pictures and short clips; VXM_BENCH_MP3, _JPG, _CLIPS set the
# counts) added and processed by our library and scanned by minidlna (inside
# the private network namespace) with both times and their ratio, the re-walk
# of unchanged files and the peak memory (bench_FolderScanBench).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BENCH_BUILD_DIR:-$top/build-bench}
jobs=${VXM_JOBS:-4}
mp3s=${VXM_BENCH_MP3:-2000}
jpgs=${VXM_BENCH_JPG:-300}
clips=${VXM_BENCH_CLIPS:-30}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVXM_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ScanBench bench_FolderScanBench bench_MakeLibrary -j "$jobs"
"$build/bench/bench_ScanBench"

work=$(mktemp -d "${TMPDIR:-/tmp}/vxm-scanbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
media=$work/media
"$build/bench/bench_MakeLibrary" "$media" "$mp3s" 0 "$jpgs" "$clips" 0
sync

ours=$("$build/bench/bench_FolderScanBench" "$media" "${VXM_BENCH_REWALK:-10000}")
echo "$ours"

# minidlna scans the same folder, started only inside the private namespace.
mkdir -p "$work/mdb" "$work/mlog"
cat > "$work/minidlna.conf" <<CONF
media_dir=$media
db_dir=$work/mdb
log_dir=$work/mlog
log_level=general,artwork,database,inotify,http,ssdp,tivo,metadata=warn,scanner=info
port=8200
network_interface=lo
inotify=no
friendly_name=bench
CONF
theirs=$("$top/scripts/netns-run.sh" bash -c '
  start=$(date +%s.%N)
  minidlnad -f "$1/minidlna.conf" -P "$1/minidlna.pid" -R -S > "$1/minidlna.out" 2>&1 &
  pid=$!
  for ((i = 0; i < 36000; i++)); do
    grep -q "Scanning .* finished" "$1/minidlna.out" "$1/mlog/minidlna.log" 2>/dev/null && break
    sleep 0.1
  done
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$start $end" | awk "{ printf \"%.2f\", \$2 - \$1 }"' _ "$work")
echo "minidlna_scan_seconds $theirs"
ourtime=$(echo "$ours" | awk '/^scan_seconds/ { print $2 }')
awk -v a="$ourtime" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio_ours_to_minidlna %.2f (goal 0.50)\n", a / b }'
