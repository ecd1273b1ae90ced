#!/usr/bin/env bash
# Installs a 200-file modpack (about 250 MB of mods over a small game version) from a local nginx with
# the launcher's own code, and compares it with curl --parallel-max 64 followed by a parallel sha1sum
# fetching and checking the same files. Prints both times and the ratio; each side runs three times
# and its best time counts, since the machine may be busy with other work.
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

echo "== generating the pack in $work"
"$bench" generate "$work" "$port"
start_static_server "$work" "$port"

least() { tr ' ' '\n' | grep . | sort -g | head -1; }
curl_config "$work/files.txt" "$work/reference" > "$work/curl.cfg"

ref_times=""
ours_times=""
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/reference" "$work/game"
  sync; start=$(now)
  curl --parallel --parallel-max 64 --create-dirs --no-progress-meter -K "$work/curl.cfg"
  find "$work/reference" -type f -print0 | xargs -0 -P "$jobs" -n 16 sha1sum > /dev/null
  ref_times="$ref_times $(elapsed "$start")"

  sync
  ours=$("$bench" install "$work" "$port" "$work/game" 2>"$work/install.err") || { tail -5 "$work/install.err"; exit 1; }
  ours_times="$ours_times $ours"
  echo "   round $round: ours ${ours}s, reference $(echo "$ref_times" | awk '{ print $NF }')s"
done

# Both sides must hold the same files, byte for byte.
(cd "$work/reference" && find . -type f -print0 | sort -z | xargs -0 sha1sum) > "$work/ref.sums"
(cd "$work/game/versions/1.20.1" && sha1sum -c --quiet "$work/ref.sums") || { echo "the installed pack differs from the reference" >&2; exit 1; }

ref_best=$(echo "$ref_times" | least)
ours_best=$(echo "$ours_times" | least)
printf '\n%-38s %9s %9s %7s\n' "" "ours (s)" "ref (s)" "ratio"
printf '%-38s %9s %9s %7s\n' "200-file pack vs curl+sha1sum (best)" "$ours_best" "$ref_best" "$(ratio "$ours_best" "$ref_best")"
echo "(all rounds: ours$ours_times; reference$ref_times)"
echo "(target: the ratio at most 1.25)"
