#!/usr/bin/env bash
# Times plugin_ui_event for a listener that walks a 10,000-step loop and plugin_list over 200
# plugins, against python3 running the same loop and reading the same plugin scripts; prints the
# times and the ratios (ours / python3, below 1 is faster).
#
#   bench/plugins/run.sh [build-dir] [runs]      (defaults: build, 50)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build}"
runs="${2:-50}"
bench="$build/bench/orvel_plugins_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_plugins_bench)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed (apt-get install python3)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-plugins-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
ours_event=$("$bench" event "$runs" 2>"$work/event.err") || { tail -5 "$work/event.err"; exit 1; }
ref_loop=$(python3 "$here/reference.py" loop "$runs")
read -r ours_first ours_later < <("$bench" list "$work/plugins" "$runs" 2>"$work/list.err") || { tail -5 "$work/list.err"; exit 1; }
ref_list=$(python3 "$here/reference.py" manifests "$work/plugins" "$runs")
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '\n%-44s %9s %9s %7s\n' "" "ours (ms)" "ref (ms)" "ratio"
printf '%-44s %9s %9s %7s\n' "event, 10,000-step loop vs python3 loop" "$ours_event" "$ref_loop" "$(ratio "$ours_event" "$ref_loop")"
printf '%-44s %9s %9s %7s\n' "first plugin_list of 200 vs python3 read" "$ours_first" "$ref_list" "$(ratio "$ours_first" "$ref_list")"
printf '%-44s %9s %9s %7s\n' "later plugin_list of 200 vs python3 read" "$ours_later" "$ref_list" "$(ratio "$ours_later" "$ref_list")"
echo "(medians of $runs runs; targets: the event and the first-list ratios at most 1.00)"
