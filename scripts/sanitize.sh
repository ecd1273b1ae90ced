#!/usr/bin/env bash
# The C++ suites built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, in a
# build folder of their own, and run through ctest. Only the suites are built: not the launcher, the
# benchmarks nor the page (the shell's tests embed what the normal build left in frontend/dist), and
# not the end-to-end window tests, which drive WebKit's own uninstrumented processes.
#   scripts/sanitize.sh [--build-only] [BUILD_DIR] [-- CTEST_ARGS...]
#     BUILD_DIR defaults to build/sanitize. --build-only builds and stops (scripts/test.sh builds so
#     beside other work, then runs the suites itself with scripts/sanitize/env.sh). The build uses
#     ORVEL_SANITIZE_BUILD_JOBS jobs (by default one per core); the run goes inside a D-Bus session
#     with an unlocked keyring, as scripts/test.sh runs the suites.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_only=false
if [ "${1:-}" = --build-only ]; then build_only=true; shift; fi
build="$root/build/sanitize"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build="$1"; shift; fi
[ "${1:-}" = "--" ] && shift
# shellcheck source=sanitize/env.sh
. "$root/scripts/sanitize/env.sh"

mkdir -p "$build"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# -O1 -g: quicker to compile than the release flags, with stacks that still read well. No room-tool
# pins, as in scripts/test.sh, so the room tests run against their stand-in here too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DORVEL_BUILD_FRONTEND=OFF -DORVEL_BUILD_TESTS=ON -DORVEL_FUZZ=OFF \
  -DMS_CLIENT_ID=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 \
  -DORVEL_TERRACOTTA_ARCHIVE_SHA256= -DORVEL_TERRACOTTA_EXECUTABLE_SHA256= >"$build/configure.log" 2>&1 ||
  { tail -20 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target tests/all -j "${ORVEL_SANITIZE_BUILD_JOBS:-$(nproc)}"
[ "$build_only" = true ] && exit 0

# The suites as scripts/test.sh runs them (its run_ctest), but for this folder.
ORVEL_TEST_BUILD_DIR="$build" dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir "$ORVEL_TEST_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 -LE "^e2e$" "$@"
' sanitize "$@"
