#!/usr/bin/env bash
# Serves one 1 GB file in 1 MB random ranges through the launcher's media server (the music library's
# stream answers) and through nginx on loopback, with the same client and the same ranges, then asks
# each for the whole file once (the opening request of a media element). Prints the best and the
# median of the rounds per server, their ratios, the spread of the rounds (how noisy the machine was),
# the load average, and the peak resident memory of each server.
#
#   bench/stream/run.sh [build-dir]       (default: build)
#
# The 1 GB file is made in a temporary folder and removed afterwards; it is never part of the tree.
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root_dir/build}"
bench="$build/bench/orvel_stream_bench"
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target orvel_stream_bench)" >&2; exit 1; }
# shellcheck source=../support/static_server.sh
. "$root_dir/bench/support/static_server.sh"

size=$((1024 * 1024 * 1024))
chunk=$((1024 * 1024))
count=1024
rounds="${ORVEL_BENCH_ROUNDS:-5}"
bench_workspace stream
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  bench_cleanup
}
trap cleanup EXIT

library="$work/app/music_library"
mkdir -p "$library/Bench"
chmod -R 755 "$work/app"
echo "== making a 1 GB file of random bytes"
head -c "$size" /dev/urandom > "$library/Bench/big.mkv"
chmod 644 "$library/Bench/big.mkv"

# Two workers: the client asks one range at a time, and the memory compared is all of nginx's.
start_static_server "$work" "$port" "$library" 2

# The media server reads its standard input until it closes, then prints its peak memory.
mkfifo "$work/server.in"
"$bench" serve "$work/app" < "$work/server.in" > "$work/server.out" &
server_pid=$!
exec 3>"$work/server.in"
for _ in $(seq 1 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
base="$(head -n 1 "$work/server.out")"

ours_url="$base/stream/Bench/big.mkv"
ref_url="http://127.0.0.1:$port/Bench/big.mkv"
# Both read the file from the page cache.
cat "$library/Bench/big.mkv" > /dev/null

ours=(); ref=()
fetch() { "$bench" fetch "$1" "$size" "$count" "$chunk" "$seed"; }
for round in $(seq 1 "$rounds"); do
  seed=$((1000 + round))
  # The second fetch of a round reads ranges whose page-cache entries the first just touched, so the
  # two servers take turns going first.
  if (( round % 2 )); then
    read -r t_ours sum_ours < <(fetch "$ours_url")
    read -r t_ref sum_ref < <(fetch "$ref_url")
  else
    read -r t_ref sum_ref < <(fetch "$ref_url")
    read -r t_ours sum_ours < <(fetch "$ours_url")
  fi
  [ "$sum_ours" = "$sum_ref" ] || { echo "round $round: the two servers sent different bytes" >&2; exit 1; }
  echo "round $round: media server ${t_ours}s, nginx ${t_ref}s"
  ours+=("$t_ours"); ref+=("$t_ref")
done

# One whole-file answer each: memory must not follow the file's size.
curl -s -o /dev/null "$ours_url"
curl -s -o /dev/null "$ref_url"

nginx_kib=0
for pid in $(pgrep -P "$nginx_pid") "$nginx_pid"; do
  kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  nginx_kib=$((nginx_kib + ${kib:-0}))
done
exec 3>&-
wait "$server_pid" || true
server_pid=""
ours_kib="$(sed -n 2p "$work/server.out")"

b_ours=$(best "${ours[@]}"); b_ref=$(best "${ref[@]}")
printf '\n%-40s %10s %10s %7s\n' "1 GB in 1 MB random ranges (best of $rounds)" "ours (s)" "nginx (s)" "ratio"
printf '%-40s %10s %10s %7s\n' "" "$b_ours" "$b_ref" "$(ratio "$b_ours" "$b_ref")"
m_ours=$(median "${ours[@]}"); m_ref=$(median "${ref[@]}")
printf '%-40s %10s %10s %7s\n' "(median of the rounds)" "$m_ours" "$m_ref" "$(ratio "$m_ours" "$m_ref")"
printf 'spread of the rounds: media server %s, nginx %s; load average: %s\n' \
  "$(spread "${ours[@]}")" "$(spread "${ref[@]}")" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'peak resident memory after the ranges and one whole-file answer: media server %s KiB, nginx (all processes) %s KiB\n' \
  "$ours_kib" "$nginx_kib"
