#!/usr/bin/env bash
# Installs what is missing, builds (Release, into build-release/ or
# $VXM_BUILD_DIR) and runs the media server in the foreground on the user's
# data folder until Ctrl+C. On the first run of a new library the given
# FOLDERs, or by default the user's music, videos and pictures folders, become
# the library's first folders: each under the media root of every kind of file
# it holds. The install and build are quiet (their output goes to a log that is
# shown when they fail); then the addresses the server answers on, the stop
# hint and the library's folders with their counts as they fill are printed
# beside what the server itself prints.
# The server announces itself on every network interface it sees: developers
# and tests run this only inside scripts/netns-run.sh.
# Usage: scripts/run.sh [FOLDER...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build-release}
mkdir -p "$build"
log="$build/run-build.log"
: >"$log"

# Runs "$@" with its output in the log; on failure shows the log's end and stops.
quietly() {
  local what=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "run: $what failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

quietly "installing the packages" "$top/scripts/install-deps.sh"
echo "Building the server in $build ..."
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

user_dir() {  # XDG user folder of a kind, else the usual name in $HOME
  local dir=""
  command -v xdg-user-dir >/dev/null 2>&1 && dir=$(xdg-user-dir "$1" 2>/dev/null || true)
  [ -n "$dir" ] && [ "$dir" != "$HOME" ] || dir="$HOME/$2"
  printf '%s' "$dir"
}

if [ $# -gt 0 ]; then
  "$build/bin/VexmiraMediaFirstRun" "$@"
else
  "$build/bin/VexmiraMediaFirstRun" --music "$(user_dir MUSIC Music)" \
    --videos "$(user_dir VIDEOS Videos)" --pictures "$(user_dir PICTURES Pictures)"
fi
echo "Starting the server ..."
# The status lines follow the server (this process once it is replaced) and
# end with it; Ctrl+C reaches the server alone.
"$build/bin/VexmiraMediaRunStatus" "$$" &
exec "$build/bin/VexmiraMediaServer" foreground
