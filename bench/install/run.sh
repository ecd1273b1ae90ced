#!/usr/bin/env bash
# Installs a synthetic version (100 libraries, 3,000 asset objects, a 25 MB client; about 350 MB)
# from a local nginx with the launcher's own code, and compares it with curl --parallel-max 64
# followed by a parallel sha1sum of the same files; then a second installation with every file
# present against the parallel sha1sum alone. Prints both times and the ratios.
#
#   bench/install/run.sh [build-dir]       (default: build)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root_dir/build}"
bench="$build/bench/orvel_install_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_install_bench)" >&2; exit 1; }
# shellcheck source=../support/static_server.sh
. "$root_dir/bench/support/static_server.sh"

bench_workspace install

echo "== generating the synthetic version in $work"
"$bench" generate "$work" "$port"
start_static_server "$work" "$port"

hash_all() { find "$1" -type f -print0 | xargs -0 -P "$jobs" -n 64 sha1sum > /dev/null; }

echo "== reference: curl --parallel --parallel-max 64, then sha1sum -P $jobs"
ref="$work/reference"
curl_config "$work/files.txt" "$ref" > "$work/curl.cfg"
sync; start=$(now)
curl --parallel --parallel-max 64 --create-dirs --no-progress-meter -K "$work/curl.cfg"
hash_all "$ref"
ref_fetch=$(elapsed "$start")

echo "== the launcher's installation"
game="$work/game"
ours_fetch=$("$bench" install "$work" "$port" "$game" 2>"$work/install1.err") || { tail -5 "$work/install1.err"; exit 1; }

# Both sides must hold the same files, byte for byte.
(cd "$ref" && find . -type f -print0 | sort -z | xargs -0 sha1sum) > "$work/ref.sums"
(cd "$game" && sha1sum -c --quiet "$work/ref.sums") || { echo "the installation's files differ from the reference" >&2; exit 1; }

echo "== reference: sha1sum -P $jobs over the files present"
start=$(now)
hash_all "$ref"
ref_verify=$(elapsed "$start")

echo "== the launcher's installation with every file present"
ours_verify=$("$bench" install "$work" "$port" "$game" 2>"$work/install2.err") || { tail -5 "$work/install2.err"; exit 1; }

printf '\n%-34s %9s %9s %7s\n' "" "ours (s)" "ref (s)" "ratio"
printf '%-34s %9s %9s %7s\n' "fresh install vs curl+sha1sum" "$ours_fetch" "$ref_fetch" "$(ratio "$ours_fetch" "$ref_fetch")"
printf '%-34s %9s %9s %7s\n' "all present vs sha1sum" "$ours_verify" "$ref_verify" "$(ratio "$ours_verify" "$ref_verify")"
echo "(target: each ratio at most 1.25)"
