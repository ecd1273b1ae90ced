#!/usr/bin/env bash
# Builds the fuzzers with clang in a build folder of their own and runs each for a bounded time: the
# Tezli language (seeded with the script tests), then the plugin archive reader (seeded with the
# fixture plugins, zipped). Exits non-zero when a fuzzer finds a crash, a hang or a sanitizer report;
# the failing input is left in the build folder.
#   tests/tezli/run_fuzz.sh [BUILD_DIR] [SECONDS]     (SECONDS for each fuzzer)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-60}"
cxx="$(command -v clang++-14 || command -v clang++)"
cc="$(command -v clang-14 || command -v clang)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DORVEL_FUZZ=ON -DORVEL_BUILD_FRONTEND=OFF >/dev/null
ninja -C "$build" -j6 orvel_tezli_fuzz orvel_plugin_archive_fuzz

tezli_corpus="$build/tezli-corpus"
mkdir -p "$tezli_corpus"
cp "$root"/tests/tezli/scripts/*.tezli "$tezli_corpus"/

archive_corpus="$build/plugin-archive-corpus"
mkdir -p "$archive_corpus"
fixtures="$root/tests/plugins/fixtures"
for plugin in "$fixtures"/*/; do
  name="$(basename "$plugin")"
  rm -f "$archive_corpus/$name.zip"
  (cd "$plugin" && zip -q -r -X "$archive_corpus/$name.zip" .)
done

cd "$build"
# -timeout: one input that runs longer than this is a hang; the step budget and the unpack limits
# keep honest ones short.
"$build/tests/orvel_tezli_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 "$tezli_corpus"
"$build/tests/orvel_plugin_archive_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 "$archive_corpus"
