#!/usr/bin/env bash
# The function-size check: clang-tidy's readability-function-size, 80 lines, over every source of src/
# in the build's compile database and the src/ headers they include. Prints each function past the
# limit and fails when there is one, or when clang-tidy cannot read a source.
#
#   scripts/function-size.sh [build folder]     (JOBS: sources read side by side, default every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${ORVEL_BUILD_DIR:-$root/build}}"
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "function size: no compile database in $build (configure the build first)" >&2
  exit 2
fi
tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
if [ -z "$tidy" ]; then
  echo "function size: clang-tidy is not installed (Debian: clang-tidy-14)" >&2
  exit 2
fi

# The sources of src/ as the build compiles them (generated sources live in the build folder).
mapfile -d '' sources < <(python3 - "$database" "$root/src/" <<'EOF'
import json, sys
database, prefix = sys.argv[1], sys.argv[2]
files = sorted({entry["file"] for entry in json.load(open(database)) if entry["file"].startswith(prefix)})
sys.stdout.write("".join(f + "\0" for f in files))
EOF
)
if [ ${#sources[@]} -eq 0 ]; then
  echo "function size: the compile database holds no source of src/" >&2
  exit 2
fi

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
# One source a run balances the cores best: reading the headers takes nearly all the time.
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "${JOBS:-$(nproc)}" "$tidy" -p "$build" --quiet \
  --checks='-*,readability-function-size' \
  --config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}' \
  --header-filter="^$root/src/" --warnings-as-errors='*' >"$out" 2>&1 || status=1

# A header's function is reported by every source that includes it: each once.
findings="$(grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error|note): ' "$out" | sort -u -t: -k1,1 -k2,2n -k3,3n -k4,4 || true)"
if [ -n "$findings" ]; then
  echo "$findings"
  status=1
elif [ $status -ne 0 ]; then
  cat "$out"
fi
if [ $status -eq 0 ]; then
  echo "function size: ${#sources[@]} sources of src/, no function over 80 lines"
fi
exit $status
