#!/usr/bin/env bash
# Installs a synthetic version (100 libraries, 3,000 asset objects, a 25 MB client; about 480 MB)
# from a local nginx with the launcher's own code, against two references that fetch the same files
# and then hash them with a parallel sha1sum: one `curl --parallel --parallel-max 64`, and eight
# curls of `--parallel-max 8` each (still 64 connections, but eight processes, since one curl is a
# single thread). Then the installation with every file present (the verification pass) against
# `sha1sum -P 16` over the same files.
#
# Every side runs as a whole process (start-up included), timed from outside; the sides alternate
# over several rounds so that a change in the machine's load falls on all of them. One more round
# starts each side with a cold page cache. Prints min and median of each and the ratios.
#
#   bench/install/run.sh [build-dir] [rounds]       (defaults: build, 5)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root_dir/build}"
rounds="${2:-5}"
bench="$build/bench/orvel_install_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_install_bench)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
# shellcheck source=../support/static_server.sh
. "$root_dir/bench/support/static_server.sh"

bench_workspace install
lanes=16

echo "== generating the synthetic version in $work"
"$bench" generate "$work" "$port"
start_static_server "$work" "$port"

# One curl configuration with every file, and the eight of the second reference.
curl_config "$work/files.txt" "$work/ref1" > "$work/curl-1.cfg"
eight_curl_configs "$work/files.txt" "$work/ref8"

side_ours() { "$bench" install "$work" "$port" "$work/game" > /dev/null 2>"$work/ours.err" || { tail -5 "$work/ours.err" >&2; exit 1; }; }
side_curl1() {
  curl --parallel --parallel-max 64 --create-dirs --no-progress-meter -K "$work/curl-1.cfg"
  hash_all "$work/ref1" "$lanes"
}
side_curl8() {
  eight_curls
  hash_all "$work/ref8" "$lanes"
}
side_sha1sum() { hash_all "$work/ref8" "$lanes"; }

# Seconds a side takes, as a whole: nothing of it runs before the clock starts. Written data is
# flushed first so that one side's write-back does not land in the next one's time.
timed() {
  sync
  local start
  start=$(now)
  "$@"
  last=$(elapsed "$start")
}
fresh() { rm -rf "$work/game" "$work/ref1" "$work/ref8"; }
cold() { if [ -n "${cold_round:-}" ]; then sync; "$bench" evict "$@" >> "$work/evict.log"; fi; }

declare -A samples
record() { samples[$1]="${samples[$1]:-} $2"; }

run_round() {
  local order=("$@")
  fresh
  for side in "${order[@]}"; do
    cold "$work/www"
    timed "side_$side"
    record "fresh_$side" "$last"
  done
  # Every file present: the launcher verifies its own folder, sha1sum the eight curls' copy.
  local verify=(ours sha1sum)
  [ "${order[0]}" = ours ] || verify=(sha1sum ours)
  for side in "${verify[@]}"; do
    if [ "$side" = ours ]; then cold "$work/game"; else cold "$work/ref8"; fi
    timed "side_$side"
    record "verify_$side" "$last"
  done
}

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The first, unrecorded round checks that the launcher installed the same bytes as curl did.
fresh
side_ours
side_curl8
(cd "$work/ref8" && find . -type f -print0 | sort -z | xargs -0 sha1sum) > "$work/ref.sums"
(cd "$work/game" && sha1sum -c --quiet "$work/ref.sums") || { echo "the installation's files differ from the reference" >&2; exit 1; }

for round in $(seq 1 "$rounds"); do
  if (( round % 2 )); then run_round ours curl1 curl8; else run_round curl8 curl1 ours; fi
  echo "   round $round done (load $(cut -d' ' -f1 /proc/loadavg))"
done
echo "== load after the warm rounds: $(cut -d' ' -f1-3 /proc/loadavg)"

stat_of() {  # min or median of a sample list
  printf '%s\n' $2 | sort -g | awk -v what="$1" '{ v[NR] = $1 } END {
    if (what == "min") print v[1]; else print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
row() {  # label, our samples, reference samples
  local om rm od rd
  om=$(stat_of min "$2") rm=$(stat_of min "$3") od=$(stat_of median "$2") rd=$(stat_of median "$3")
  printf '%-40s %7.3f %7.3f %6s   %7.3f %7.3f %6s\n' "$1" "$om" "$rm" "$(ratio "$om" "$rm")" "$od" "$rd" "$(ratio "$od" "$rd")"
}
header() { printf '\n%-40s %7s %7s %6s   %7s %7s %6s\n' "$1" "ours" "ref" "ratio" "ours" "ref" "ratio"; printf '%-40s %22s   %22s\n' "" "min (s)" "median (s)"; }

header "warm page cache, $rounds rounds"
row "fresh install vs 1 curl + sha1sum" "${samples[fresh_ours]}" "${samples[fresh_curl1]}"
row "fresh install vs 8 curls + sha1sum" "${samples[fresh_ours]}" "${samples[fresh_curl8]}"
row "all present vs sha1sum -P $lanes" "${samples[verify_ours]}" "${samples[verify_sha1sum]}"

# The cold round: the page cache of the files a side reads is emptied before it starts (the served
# files before a fresh install, the installed files before a verification), by asking the kernel to
# drop each file's cached pages; evict.log says how much of them stayed resident.
samples=()
cold_round=1
: > "$work/evict.log"
run_round ours curl1 curl8
run_round curl8 curl1 ours
header "cold page cache, 2 rounds"
row "fresh install vs 1 curl + sha1sum" "${samples[fresh_ours]}" "${samples[fresh_curl1]}"
row "fresh install vs 8 curls + sha1sum" "${samples[fresh_ours]}" "${samples[fresh_curl8]}"
row "all present vs sha1sum -P $lanes" "${samples[verify_ours]}" "${samples[verify_sha1sum]}"
echo "(pages still resident after each drop: $(awk '{ print $NF }' "$work/evict.log" | sort -u | tr '\n' ' '))"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(targets: fresh install at most 0.60 of 8 curls + sha1sum; all present at most 0.60 of sha1sum -P $lanes)"
