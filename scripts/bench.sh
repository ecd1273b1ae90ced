#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks; each prints its times and its ratio to a reference tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVEL_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cmake --build "$build" --target orvel_install_bench orvel_modpack_bench orvel_plugins_bench orvel_local_versions_bench \
  orvel_launch_check_bench
"$root/bench/install/run.sh" "$build"
"$root/bench/local_versions/run.sh" "$build"
"$root/bench/launch/run.sh" "$build"
"$root/bench/modpack/run.sh" "$build"
cmake --build "$build" --target orvel_stream_bench
"$root/bench/stream/run.sh" "$build"
cmake --build "$build" --target orvel-launcher orvel_bare_window orvel_idle_replies
"$root/bench/assistant/run.sh" "$build"
"$root/bench/idle/run.sh" "$build"
"$root/bench/plugins/run.sh" "$build"
