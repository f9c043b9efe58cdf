#!/usr/bin/env bash
# Builds the manager and writes a PNG of each of its windows and dialogs, on a
# fixture library made in a temporary folder, for a reviewer to look at.
# The pictures are drawn offscreen inside the private network namespace (the
# manager's windows may search the network).
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]   (default: build/screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$top/scripts/install-deps.sh"
VXM_BUILD_DIR=$build "$top/scripts/build.sh" >/dev/null
cmake --build "$build" --target vxm_manager_scenes -j "${VXM_JOBS:-$(nproc)}" >/dev/null
cd "$build"
# A screen of 1600x1000, as on a laptop: the first window takes most of it.
screen="$out/.screen.json"
printf '{"screens":[{"name":"screen","x":0,"y":0,"width":1600,"height":1000,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' >"$screen"
"$top/scripts/netns-run.sh" env QT_QPA_PLATFORM="offscreen:configfile=$screen" tests/vxm_manager_scenes "$out"
rm -f "$screen"
echo "The pictures are in $out"
