#!/usr/bin/env bash
# Times get_local_versions over a game folder of 200 installed versions (real version documents from
# ../shared/fixtures/real beside the project when it is there) against python3 doing the same reads;
# prints the medians and the ratio (ours / python3).
#
#   bench/local_versions/run.sh [build-dir] [runs]      (defaults: build, 30)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-30}"
bench="$build/bench/orvel_local_versions_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_local_versions_bench)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed (apt-get install python3)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-local-versions-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fixtures="$root/../shared/fixtures/real"
[ -d "$fixtures" ] || fixtures=""
echo "== 200 versions from $("$bench" generate "$work/game" $fixtures)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# Alternating, so that a change in the machine's load falls on both sides.
ours=() refs=()
for round in 1 2 3; do
  read -r o listed_ours < <("$bench" list "$work/game" "$runs")
  read -r r listed_ref < <(python3 "$here/reference.py" "$work/game" "$runs")
  [ "$listed_ours" = "$listed_ref" ] || { echo "listed $listed_ours versions, the reference $listed_ref" >&2; exit 1; }
  ours+=("$o") refs+=("$r")
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
o=$(median "${ours[@]}") r=$(median "${refs[@]}")
printf '\n%-44s %9s %9s %7s\n' "" "ours (ms)" "ref (ms)" "ratio"
printf '%-44s %9s %9s %7s\n' "get_local_versions, 200 versions ($listed_ours listed)" "$o" "$r" "$(ratio "$o" "$r")"
echo "(median of three rounds of $runs calls each, warm page cache; target: ratio at most 1.5)"
