#!/usr/bin/env bash
# Installs what is missing, builds (Release, into build-release/ or
# $VXM_BUILD_DIR) and runs the media server in the foreground on the user's
# data folder until Ctrl+C. On the first run of a new library the given
# FOLDERs, or by default the user's music, videos and pictures folders, become
# the library's first folders.
# The server announces itself on every network interface it sees: developers
# and tests run this only inside scripts/netns-run.sh.
# Usage: scripts/run.sh [FOLDER...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_BUILD_DIR:-$top/build-release}
"$top/scripts/install-deps.sh"
VXM_BUILD_DIR="$build" VXM_BUILD_TYPE=Release "$top/scripts/build.sh" -DVXM_TESTS=OFF

user_dir() {  # XDG user folder of a kind, else the usual name in $HOME
  local dir=""
  command -v xdg-user-dir >/dev/null 2>&1 && dir=$(xdg-user-dir "$1" 2>/dev/null || true)
  [ -n "$dir" ] && [ "$dir" != "$HOME" ] || dir="$HOME/$2"
  printf '%s' "$dir"
}

if [ $# -gt 0 ]; then
  "$build/server/VexmiraMediaFirstRun" "$@"
else
  "$build/server/VexmiraMediaFirstRun" --music "$(user_dir MUSIC Music)" \
    --videos "$(user_dir VIDEOS Videos)" --pictures "$(user_dir PICTURES Pictures)"
fi
exec "$build/server/VexmiraMediaServer" foreground
