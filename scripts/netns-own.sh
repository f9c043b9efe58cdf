#!/usr/bin/env bash
# Runs one test program in a network namespace of its own, laid out as
# netns-run.sh lays out the suite's, when the suite runs inside that namespace:
# no other test's devices, announcements, events or ports reach it, and its
# own reach no other test. Elsewhere (the test listing of the build) the
# program runs as it is.
set -euo pipefail
if [ "${VXM_TEST_NETNS:-}" = 1 ]; then
  exec env -u VXM_IN_NETNS -u VXM_TEST_NETNS "$(dirname "$0")/netns-run.sh" "$@"
fi
exec "$@"
