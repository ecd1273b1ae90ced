#!/usr/bin/env bash
# The assistant's stream benchmark in the real window (see README.md).
#
#   bench/assistant/run.sh [build-dir]       (default: build; needs the orvel-launcher target)
#
# It runs through the end-to-end runner, which brings the display, the D-Bus session with a throwaway
# keyring and the driver; the benchmark's lines are the "#" lines of its output. Its window's picture and
# logs go to build-dir/bench-assistant/, so a benchmark run leaves the end-to-end tests' own alone.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
command -v curl >/dev/null 2>&1 || { echo "curl is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$build/bench-assistant"
ORVEL_BENCH_OUT="$build/bench-assistant/results.json" \
ORVEL_E2E_OUTPUT="$build/bench-assistant" \
ORVEL_E2E_SCENARIOS="$here/stream-bench.js" \
  "$root/tests/e2e/run.sh" "$build"
