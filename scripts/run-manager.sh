#!/usr/bin/env bash
# Installs what is missing, builds (Release, into build-release/ or
# $VXM_BUILD_DIR) and starts the manager, VexmiraMedia, on the user's data
# folder. The install and build are quiet (their output goes to a log that is
# shown when they fail).
# The manager looks for renderers and starts the server on the network:
# developers and tests run this only inside scripts/netns-run.sh.
# Usage: scripts/run-manager.sh [Qt options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build-release}
mkdir -p "$build"
log="$build/run-manager-build.log"
: >"$log"

# Runs "$@" with its output in the log; on failure shows the log's end and stops.
quietly() {
  local what=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "run-manager: $what failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

quietly "installing the packages" "$top/scripts/install-deps.sh"
echo "Building the manager in $build ..."
# A slow build shows how far it got every 30 seconds.
(
  waited=0
  while sleep 30; do
    waited=$((waited + 30))
    done_part=$(grep -o '^\[ *[0-9]*%\]' "$log" | tail -n 1 | tr -dc '0-9' || true)
    echo "  still building: ${done_part:-0}% after ${waited} s"
  done
) &
ticker=$!
trap 'kill "$ticker" 2>/dev/null || true' EXIT
quietly "the build" env VXM_BUILD_DIR="$build" VXM_BUILD_TYPE=Release "$top/scripts/build.sh" -DVXM_TESTS=OFF
kill "$ticker" 2>/dev/null || true
trap - EXIT

echo "Starting the manager ..."
exec "$build/bin/VexmiraMedia" "$@"
