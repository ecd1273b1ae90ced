#!/usr/bin/env bash
# Builds the Tezli fuzzer with clang in a build folder of its own and runs it for a bounded time,
# seeded with the script tests. Exits non-zero when the fuzzer finds a crash, a hang or a sanitizer
# report; the failing input is left in the build folder.
#   tests/tezli/run_fuzz.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-60}"
cxx="$(command -v clang++-14 || command -v clang++)"
cc="$(command -v clang-14 || command -v clang)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DORVEL_FUZZ=ON -DORVEL_BUILD_FRONTEND=OFF >/dev/null
ninja -C "$build" -j6 orvel_tezli_fuzz

corpus="$build/tezli-corpus"
mkdir -p "$corpus"
cp "$root"/tests/tezli/scripts/*.tezli "$corpus"/
cd "$build"
# -timeout: one input that runs longer than this is a hang; the step budget keeps honest ones short.
exec "$build/tests/orvel_tezli_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 "$corpus"
