#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $VXM_FUZZ_BUILD_DIR)
# and runs each for the given number of seconds (default 60) over its seed corpus
# tests/fuzz/corpus/<name>/ (target fuzz_<name>). New inputs go to the build dir;
# a crash stops the script with its input under <build>/artifacts/.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VXM_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${VXM_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXM_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets -j "$jobs"
mkdir -p "$build/artifacts"
status=0
for exe in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe"); name=${name#fuzz_}
  seeds=$top/tests/fuzz/corpus/$name
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds"; then
    echo "fuzz: $name failed; see $build/artifacts/" >&2
    status=1
  fi
done
exit $status
