#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds, and runs every test: the function-size
# check of src/, the C++ suites and the end-to-end window tests (ctest), the page's tests (Vitest)
# and bounded fuzz runs of the script language and the archive readers. Without a display it starts
# Xvfb; the tests run inside their own D-Bus session with an unlocked keyring so the credential
# store is real.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVEL_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# The page's tests and the end-to-end run use the Node pinned into .tools/node, never the machine's.
export PATH="$root/.tools/node/bin:$PATH"
echo "== Node $(node --version) from $(command -v node)"
# The end-to-end sign-in needs a Microsoft client identifier in the build (the fake account services take
# any); one the build folder already has, such as a developer's real one, is kept.
client_id=()
if ! grep -q '^MS_CLIENT_ID:STRING=.' "$build/CMakeCache.txt" 2>/dev/null; then
  client_id=(-DMS_CLIENT_ID=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0)
fi
# The room tests serve a stand-in for the room tool, which a build runs only without the real tool's pins.
"$root/scripts/build.sh" "${client_id[@]}" -DORVEL_TERRACOTTA_ARCHIVE_SHA256= -DORVEL_TERRACOTTA_EXECUTABLE_SHA256=

# No function of src/ past 80 lines (clang-tidy's readability-function-size on the build's compile
# database), read on every core before anything else wants them.
status=0
echo "== function sizes"
"$root/scripts/function-size.sh" "$build" || status=1

# Bounded fuzz runs of the script language and the archive readers, 60 seconds each. Their
# instrumented build comes first, on every core, so no compiler competes with the tests; the runs
# then go side by side in the background beside the page and C++ suites (each fuzzer is one process on
# one core, three in all), and are done before the end-to-end run starts, whose window and web
# process want the cores to themselves. Each keeps its log; the summary, with the end of a failing
# log, is shown when they are done.
fuzz_pid=""
echo "== building the fuzzers (log: $build/fuzz-build.log)"
if ORVEL_FUZZ_LOGS="$build" "$root/scripts/fuzz.sh" --build-only "$build/fuzz"; then
  echo "== bounded fuzz runs in the background (summary: $build/fuzz-summary.log)"
  ORVEL_FUZZ_LOGS="$build" "$root/scripts/fuzz.sh" --no-build "$build/fuzz" 60 >"$build/fuzz-summary.log" 2>&1 &
  fuzz_pid=$!
else
  status=1
fi

xvfb_pid=""
sanitize_pid=""
cleanup() {
  [ -n "$fuzz_pid" ] && kill "$fuzz_pid" 2>/dev/null || true
  [ -n "$sanitize_pid" ] && kill "$sanitize_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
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

echo "== page tests"
(cd "$root/frontend" && npm test) || status=1

# The suites run inside a D-Bus session of their own with an unlocked keyring; ctest's arguments
# (which tests) follow.
run_ctest() {
  dbus-run-session -- sh -c '
    printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    ctest --test-dir "$ORVEL_TEST_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
  ' run_ctest "$@"
}
export ORVEL_TEST_BUILD_DIR="$build"

echo "== C++ tests"
run_ctest -LE '^e2e$' || status=1

if [ -n "$fuzz_pid" ]; then
  if ! wait "$fuzz_pid"; then status=1; fi
  fuzz_pid=""
  cat "$build/fuzz-summary.log"
fi

# The C++ suites again under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh),
# from a build folder of their own. The instrumented build goes beside the end-to-end run, which
# keeps one window busy and leaves most cores idle; at the lowest priority, the compiler takes only
# what the window does not. The suites run once the window is gone.
echo "== building the sanitizer suites beside the end-to-end run (log: $build/sanitize-build.log)"
nice -n 19 "$root/scripts/sanitize.sh" --build-only "$build/sanitize" >"$build/sanitize-build.log" 2>&1 &
sanitize_pid=$!

echo "== end-to-end tests"
run_ctest -L '^e2e$' || status=1

echo "== C++ tests under the sanitizers"
if wait "$sanitize_pid"; then
  # shellcheck source=sanitize/env.sh
  (. "$root/scripts/sanitize/env.sh" && ORVEL_TEST_BUILD_DIR="$build/sanitize" run_ctest -LE '^e2e$') || status=1
else
  tail -30 "$build/sanitize-build.log"
  status=1
fi
sanitize_pid=""
exit $status
