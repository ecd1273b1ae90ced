#!/usr/bin/env bash
# Builds the modpack fuzzer and runs it for a bounded time, seeded with packs of both formats. Exits
# non-zero when the fuzzer finds a crash, a hang, a sanitizer report or an extraction that leaves its
# folder; the failing input is left in the build folder.
#   tests/content/run_fuzz.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-60}"
"$root/scripts/fuzz-build.sh" "$build" orvel_modpack_fuzz orvel_modpack_fuzz_seeds

corpus="$build/modpack-corpus"
mkdir -p "$corpus"
"$build/tests/orvel_modpack_fuzz_seeds" "$corpus" "$root/../shared/fixtures/real"
cd "$build"
# -timeout: one input that runs longer than this is a hang.
exec "$build/tests/orvel_modpack_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 "$corpus"
