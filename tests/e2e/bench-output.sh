#!/usr/bin/env bash
# A benchmark's window run keeps the end-to-end tests' screenshots and logs: the assistant benchmark,
# shortened, runs through the end-to-end runner in a build folder of its own that already holds an
# earlier run's output, which must still be there afterwards, while the benchmark's picture, logs and
# numbers land in its own folder.
#
#   tests/e2e/bench-output.sh BUILD_DIR [LAUNCHER]     LAUNCHER defaults to BUILD_DIR/orvel-launcher
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [LAUNCHER]" >&2
  exit 2
fi
launcher="$(cd "$(dirname "${2:-$1/orvel-launcher}")" && pwd)/$(basename "${2:-$1/orvel-launcher}")"

build="$(mktemp -d "${TMPDIR:-/tmp}/orvel-bench-output-XXXXXX")"
trap 'rm -rf "$build"' EXIT
ln -s "$launcher" "$build/orvel-launcher"
mkdir -p "$build/e2e-shots/readme" "$build/e2e-logs"
printf 'earlier picture' >"$build/e2e-shots/update-failed.png"
printf 'earlier picture' >"$build/e2e-shots/readme/launch.png"
printf 'earlier log' >"$build/e2e-logs/update.log"

if ! ORVEL_BENCH_CHUNKS=20 ORVEL_BENCH_RUNS=1 "$root/bench/assistant/run.sh" "$build"; then
  echo "bench-output: the benchmark run failed" >&2
  exit 1
fi

status=0
for kept in e2e-shots/update-failed.png e2e-shots/readme/launch.png e2e-logs/update.log; do
  if [ ! -f "$build/$kept" ]; then
    echo "bench-output: the benchmark run removed $kept" >&2
    status=1
  fi
done
# The picture and the numbers hold something; the window's log may well be empty.
for made in bench-assistant/results.json bench-assistant/e2e-shots/assistant-bench.png; do
  if [ ! -s "$build/$made" ]; then
    echo "bench-output: the benchmark run left no $made" >&2
    status=1
  fi
done
if [ ! -f "$build/bench-assistant/e2e-logs/assistant-bench.log" ]; then
  echo "bench-output: the benchmark run left no bench-assistant/e2e-logs/assistant-bench.log" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  find "$build" -path "$build/orvel-launcher" -prune -o -print >&2
fi
exit "$status"
