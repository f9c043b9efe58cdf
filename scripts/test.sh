#!/usr/bin/env bash
# Installs dependencies, builds, and runs the whole test suite inside a private
# network namespace. Extra arguments go to ctest (for example -L db).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build=${VXM_BUILD_DIR:-$top/build}
VXM_BUILD_DIR=$build "$top/scripts/build.sh" ${VXM_CMAKE_ARGS:-}
cd "$build"
exec "$top/scripts/netns-run.sh" ctest --output-on-failure -j "${VXM_JOBS:-$(nproc)}" --timeout 300 "$@"
