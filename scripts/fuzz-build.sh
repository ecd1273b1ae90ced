#!/usr/bin/env bash
# Configures an instrumented clang build (ORVEL_FUZZ, no page) in a folder of its own and builds the
# fuzz targets named.
#   scripts/fuzz-build.sh BUILD_DIR TARGET...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
cxx="$(command -v clang++-14 || command -v clang++)"
cc="$(command -v clang-14 || command -v clang)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DORVEL_FUZZ=ON -DORVEL_BUILD_FRONTEND=OFF >/dev/null
ninja -C "$build" -j6 "$@"
