#!/usr/bin/env bash
# Makes the README's pictures of the real window again: runs the end-to-end scenario that takes them
# (tests/e2e/scenarios/readme.test.js, under Xvfb as every e2e run) against the build in BUILD_DIR,
# by default ./build, and copies its scaled pictures into docs/.
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-${ORVEL_BUILD_DIR:-$root/build}}" && pwd)"
cmake --build "$build" --target orvel-launcher
ORVEL_E2E_SCENARIOS=scenarios/readme.test.js "$root/tests/e2e/run.sh" "$build"
cp "$build"/e2e-shots/readme/*.png "$root/docs/"
ls -l "$root"/docs/*.png
