#!/usr/bin/env bash
# The launcher's own process at rest against a bare WebKitGTK window showing the same page: both start
# with a fresh HOME under Xvfb, the page loads and asks its start-up commands (the bare window answers
# them from what the launcher's own handlers reply, bench/idle/replies.cpp), and once both have sat
# still the memory of the window process alone is read (the web and network processes of WebKit are
# the same for both and not counted). Prints both figures and the difference.
#
#   bench/idle/run.sh [build-dir] [rounds] [settle-seconds]      (defaults: build, 3, 20)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
settle="${3:-20}"
launcher="$build/orvel-launcher"
bare="$build/bench/orvel_bare_window"
replies_tool="$build/bench/orvel_idle_replies"
page="$root/frontend/dist"
for f in "$launcher" "$bare" "$replies_tool"; do
  [ -x "$f" ] || { echo "build $f first (ninja -C $build orvel-launcher orvel_bare_window orvel_idle_replies)" >&2; exit 1; }
done
[ -f "$page/index.html" ] || { echo "the page is not built ($page)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-idle-bench-XXXXXX")"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
  display=":$(( 100 + RANDOM % 400 ))"
  Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 & pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi

# The replies: whatever the page asks the bare window, the launcher's handlers answer, until the page
# asks nothing new.
fresh_home() { local h; h="$(mktemp -d "$work/home-XXXXXX")"; echo "$h"; }
replies_home="$(fresh_home)"
names="get_app_version get_config"
for pass in 1 2 3 4; do
  HOME="$replies_home" XDG_DATA_HOME="$replies_home/.local/share" "$replies_tool" "$work/replies.json" $names 2>/dev/null
  h="$(fresh_home)"
  : > "$work/asked.log"
  HOME="$h" "$bare" "$page" "$work/replies.json" "$work/asked.log" >/dev/null 2>&1 & p=$!
  sleep 8
  kill "$p"; wait "$p" 2>/dev/null || true
  asked="$(sort -u "$work/asked.log" | tr '\n' ' ')"
  [ -z "${asked// /}" ] && break
  names="$names $asked"
done
echo "== the page's start-up commands: $names"

# A second set of runs starts from settings that turn the start-up update check off: the page then
# asks no outside service, and what stays is the window and the launcher's own code. The settings
# file is the launcher's fresh record with that one field changed.
python3 - "$work/replies.json" "$work/no-update.json" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))["get_config"]["value"]
record["auto_update"] = False
json.dump(record, open(sys.argv[2], "w"), indent=2)
PY
with_settings() {  # home -> the settings file in place
  local dir="$1/.local/share/com.quendry.orvel/.minecraft"
  mkdir -p "$dir"
  cp "$work/no-update.json" "$dir/orvel_config.json"
}

# Memory of one process after it has settled: resident set, proportional share and private pages
# (kB), and its thread count.
measure() {  # pid -> "rss pss private threads"
  local pid=$1
  awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 } END { printf "%d %d %d", r, p, u }' \
    "/proc/$pid/smaps_rollup"
  printf ' %s\n' "$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")"
}
run_side() {  # side [variant] -> appends to samples-SIDE-VARIANT
  local side=$1 variant=${2:-started} h p
  h="$(fresh_home)"
  [ "$variant" = started ] || with_settings "$h"
  if [ "$side" = launcher ]; then
    HOME="$h" XDG_DATA_HOME="$h/.local/share" "$launcher" >/dev/null 2>&1 & p=$!
  else
    HOME="$h" "$bare" "$page" "$work/replies.json" "$work/asked.log" >/dev/null 2>&1 & p=$!
  fi
  sleep "$settle"
  measure "$p" >> "$work/samples-$side-$variant"
  kill "$p"; wait "$p" 2>/dev/null || true
}

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for variant in started no-update; do
  : > "$work/samples-launcher-$variant"; : > "$work/samples-bare-$variant"
  for round in $(seq 1 "$rounds"); do
    if (( round % 2 )); then run_side launcher "$variant"; run_side bare "$variant"; else run_side bare "$variant"; run_side launcher "$variant"; fi
  done
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"

median_col() {  # file column -> median
  awk -v c="$2" '{ print $c }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }'
}
table() {  # variant title
  printf '\n%-22s %10s %10s %10s   %s\n' "" "launcher" "bare" "over bare" "$2"
  for col in 1:"resident (MB)" 2:"proportional (MB)" 3:"private (MB)"; do
    local c=${col%%:*} label=${col#*:} l b
    l=$(median_col "$work/samples-launcher-$1" "$c") b=$(median_col "$work/samples-bare-$1" "$c")
    awk -v n="$label" -v l="$l" -v b="$b" 'BEGIN { printf "%-22s %10.1f %10.1f %10.1f\n", n, l / 1024, b / 1024, (l - b) / 1024 }'
  done
  printf '%-22s %10s %10s\n' "threads" "$(median_col "$work/samples-launcher-$1" 4)" "$(median_col "$work/samples-bare-$1" 4)"
}
table started "as it starts (the page checks for an update)"
table no-update "settings with auto_update off (no start-up check)"
echo "(medians of $rounds rounds, each read ${settle}s after start; target: resident at most 8 MB over bare)"
