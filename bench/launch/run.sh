#!/usr/bin/env bash
# Times the launch's check of its files (one stat each, before Java starts) against a plain stat(2)
# of the same files, over five installed versions (the real documents of ../shared/fixtures/real
# beside the project when it is there).
#
#   bench/launch/run.sh [build-dir] [rounds]      (defaults: build, 2000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-2000}"
bench="$build/bench/orvel_launch_check_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_launch_check_bench)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-launch-check-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fixtures="$root/../shared/fixtures/real"
[ -d "$fixtures" ] || fixtures=""
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
"$bench" "$work/game" "$fixtures" "$rounds"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(warm page and inode cache; target: the check's median at most the plain stat's, ratio at most 1.05 for noise)"
