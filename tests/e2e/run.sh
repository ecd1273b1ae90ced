#!/usr/bin/env bash
# Runs the end-to-end scenarios against a built launcher.
#
#   tests/e2e/run.sh BUILD_DIR [LAUNCHER]     LAUNCHER defaults to BUILD_DIR/orvel-launcher
#
# Without a display it starts Xvfb. It always runs the scenarios inside a D-Bus session of their own with
# a fresh, unlocked gnome-keyring, so the launcher's credential store is real and nothing touches the
# caller's keyring. Screenshots go to BUILD_DIR/e2e-shots/, driver and launcher output to
# BUILD_DIR/e2e-logs/, both emptied first; ORVEL_E2E_OUTPUT=FOLDER puts them in FOLDER/e2e-shots/ and
# FOLDER/e2e-logs/ instead (a benchmark's window run), leaving the scenarios' own folders alone. Extra
# scenario selection: ORVEL_E2E_SCENARIOS="scenarios/media.test.js". The launch
# scenario's stand-in game is ORVEL_E2E_FIXTURE_GAME, by default the jar the build made under
# BUILD_DIR/tests/launch-fixture-game/ (target orvel_launch_fixture_game); the room scenario's
# stand-in daemon is ORVEL_E2E_FAKE_ROOM_DAEMON, by default BUILD_DIR/tests/orvel_fake_room_daemon.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [LAUNCHER]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
binary="${2:-$build/orvel-launcher}"

# Inside the D-Bus session (second stage): unlock a keyring and run the scenarios.
if [ "${ORVEL_E2E_STAGE:-}" = "session" ]; then
  printf 'e2e' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  cd "$here"
  status=0
  # The scenario files by name: the test runner takes its arguments as files or patterns, not folders.
  # shellcheck disable=SC2086
  node --test --test-concurrency=1 --test-timeout=600000 ${ORVEL_E2E_SCENARIOS:-scenarios/*.test.js} || status=$?
  if [ "$status" -ne 0 ]; then
    for log in "$ORVEL_E2E_LOGS"/*.log; do
      [ -f "$log" ] || continue
      echo "---- last lines of $log"
      tail -n 40 "$log"
    done
  fi
  exit "$status"
fi

# The scenarios run on the Node pinned into the checkout's .tools/node, never on the machine's.
"$here/../../scripts/fetch-node.sh"
export PATH="$(cd "$here/../.." && pwd)/.tools/node/bin:$PATH"

if [ ! -x "$binary" ]; then
  echo "e2e: no launcher at $binary (build the orvel-launcher target first)" >&2
  exit 1
fi
for tool in WebKitWebDriver dbus-run-session gnome-keyring-daemon secret-tool node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# The driver library, pinned by the lock file; install scripts are not needed (no browser downloads).
if [ ! -d "$here/node_modules/webdriverio" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-e2e-run-XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it to the descriptor given.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "e2e: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
fi

# Only the two folders of this run's own output are emptied, never the folder that holds them.
output="$build"
if [ -n "${ORVEL_E2E_OUTPUT:-}" ]; then
  mkdir -p "$ORVEL_E2E_OUTPUT"
  output="$(cd "$ORVEL_E2E_OUTPUT" && pwd)"
fi
shots="$output/e2e-shots"
logs="$output/e2e-logs"
rm -rf "$shots" "$logs"
# The room scenario packs the stand-in room daemon as the release this build pins (its CMake cache).
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null | head -n 1; }
mkdir -p "$shots" "$logs"
mkdir -p "$work/keyring-home"
# The keyring daemon keeps its files under HOME: a throwaway one, removed with the work folder.
HOME="$work/keyring-home" \
ORVEL_E2E_STAGE=session \
ORVEL_E2E_BINARY="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")" \
ORVEL_E2E_SHOTS="$shots" \
ORVEL_E2E_LOGS="$logs" \
ORVEL_E2E_FIXTURE_GAME="${ORVEL_E2E_FIXTURE_GAME:-$build/tests/launch-fixture-game/fixture-game.jar}" \
ORVEL_E2E_FAKE_ROOM_DAEMON="${ORVEL_E2E_FAKE_ROOM_DAEMON:-$build/tests/orvel_fake_room_daemon}" \
ORVEL_E2E_ROOM_RELEASE="$(cache_value ORVEL_TERRACOTTA_VERSION) $(cache_value ORVEL_TERRACOTTA_PLATFORM)" \
ORVEL_E2E_ROOM_PINS="$(cache_value ORVEL_TERRACOTTA_ARCHIVE_SHA256)$(cache_value ORVEL_TERRACOTTA_EXECUTABLE_SHA256)" \
  dbus-run-session -- "$here/run.sh" "$build" "$binary"
