#!/usr/bin/env bash
# Installs a 200-file modpack (about 250 MB of mods over a small game version) from a local nginx with
# the launcher's own code, against two references that fetch the same files and then check them with
# `sha1sum -P 16`: one `curl --parallel-max 64`, and eight curls of `--parallel-max 8` side by side
# (one curl is a single thread, CPU-bound on loopback). Prints the times, both ratios and the load
# average; each side runs three times and its best time counts, since the machine may be busy.
#
#   bench/modpack/run.sh [build-dir]       (default: build)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root_dir/build}"
bench="$build/bench/orvel_modpack_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_modpack_bench)" >&2; exit 1; }
# shellcheck source=../support/static_server.sh
. "$root_dir/bench/support/static_server.sh"

bench_workspace modpack
rounds=3
lanes=16

echo "== generating the pack in $work"
"$bench" generate "$work" "$port"
start_static_server "$work" "$port"

least() { tr ' ' '\n' | grep . | sort -g | head -1; }
curl_config "$work/files.txt" "$work/ref1" > "$work/curl.cfg"
eight_curl_configs "$work/files.txt" "$work/ref8"

echo "== $(load_now) before"
ref1_times=""
ref8_times=""
ours_times=""
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/ref1" "$work/ref8" "$work/game"
  sync; start=$(now)
  curl --parallel --parallel-max 64 --create-dirs --no-progress-meter -K "$work/curl.cfg"
  hash_all "$work/ref1" "$lanes"
  ref1_times="$ref1_times $(elapsed "$start")"

  sync; start=$(now)
  eight_curls
  hash_all "$work/ref8" "$lanes"
  ref8_times="$ref8_times $(elapsed "$start")"

  sync
  ours=$("$bench" install "$work" "$port" "$work/game" 2>"$work/install.err") || { tail -5 "$work/install.err"; exit 1; }
  ours_times="$ours_times $ours"
  echo "   round $round: ours ${ours}s, 1 curl $(echo "$ref1_times" | awk '{ print $NF }')s," \
    "8 curls $(echo "$ref8_times" | awk '{ print $NF }')s (load $(cut -d' ' -f1 /proc/loadavg))"
done

# Every side must hold the same files, byte for byte.
(cd "$work/ref8" && find . -type f -print0 | sort -z | xargs -0 sha1sum) > "$work/ref.sums"
(cd "$work/ref1" && sha1sum -c --quiet "$work/ref.sums") || { echo "the two references fetched different files" >&2; exit 1; }
(cd "$work/game/versions/1.20.1" && sha1sum -c --quiet "$work/ref.sums") || { echo "the installed pack differs from the reference" >&2; exit 1; }

ref1_best=$(echo "$ref1_times" | least)
ref8_best=$(echo "$ref8_times" | least)
ours_best=$(echo "$ours_times" | least)
printf '\n%-44s %9s %9s %7s\n' "" "ours (s)" "ref (s)" "ratio"
printf '%-44s %9s %9s %7s\n' "200-file pack vs 1 curl + sha1sum (best)" "$ours_best" "$ref1_best" "$(ratio "$ours_best" "$ref1_best")"
printf '%-44s %9s %9s %7s\n' "200-file pack vs 8 curls + sha1sum (best)" "$ours_best" "$ref8_best" "$(ratio "$ours_best" "$ref8_best")"
echo "(all rounds: ours$ours_times; 1 curl$ref1_times; 8 curls$ref8_times)"
echo "($(load_now) after)"
echo "(target: at most 0.80 of 8 curls + sha1sum -P $lanes)"
