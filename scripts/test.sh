#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds, and runs every test: the C++ suites and the
# end-to-end window tests (ctest), the page's tests (Vitest) and a bounded fuzz run of the script
# language. Without a display it starts Xvfb; the tests run inside their own D-Bus session with an
# unlocked keyring so the credential store is real.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVEL_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# The end-to-end sign-in needs a Microsoft client identifier in the build (the fake account services take
# any); one the build folder already has, such as a developer's real one, is kept.
client_id=()
if ! grep -q '^MS_CLIENT_ID:STRING=.' "$build/CMakeCache.txt" 2>/dev/null; then
  client_id=(-DMS_CLIENT_ID=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0)
fi
"$root/scripts/build.sh" "${client_id[@]}"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it to the descriptor given, so a display left
  # behind by another run (or a stale socket) is never taken for ours.
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ ! -s "$display_file" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
fi

status=0
echo "== page tests"
(cd "$root/frontend" && npm test) || status=1

# Bounded fuzz runs, 60 seconds each, in one instrumented build: the script language, and the modpack
# archive and index readers.
for fuzz in "tezli:script language:fuzz.log" "content:modpack readers:fuzz-modpack.log"; do
  IFS=: read -r folder what log <<<"$fuzz"
  [ -x "$root/tests/$folder/run_fuzz.sh" ] || continue
  # The fuzzer's own progress lines go to a log; only a failure shows its end here.
  echo "== bounded fuzz run of the $what (log: $build/$log)"
  mkdir -p "$build"
  if "$root/tests/$folder/run_fuzz.sh" "$build/fuzz" 60 >"$build/$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$build/$log" || true
  else
    tail -n 60 "$build/$log"
    status=1
  fi
done

echo "== C++ and end-to-end tests"
export ORVEL_TEST_BUILD_DIR="$build"
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir "$ORVEL_TEST_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
' || status=1

exit $status
