#!/usr/bin/env bash
# Builds the fuzzers in one instrumented clang build (ORVEL_FUZZ, no page) and runs them side by side
# for a bounded time, each one process on one core: the Tezli language (seeded with the script tests),
# the plugin archive reader (the fixture plugins, zipped) and the modpack archive and index readers
# (packs of both formats). Each fuzzer writes its own log and keeps a failing input beside it; the
# summary says how each run ended. Exits non-zero when any fuzzer finds a crash, a hang, a sanitizer
# report or an extraction that leaves its folder, or when the build fails.
#   scripts/fuzz.sh [--build-only | --no-build] [BUILD_DIR] [SECONDS] [NAME...]
#     NAME: tezli, plugin-archive, modpack (all by default). --build-only builds and stops;
#     --no-build runs what an earlier --build-only built (so the runs can go beside other work
#     without the compiler competing with it for the cores).
# The logs go to ORVEL_FUZZ_LOGS, by default BUILD_DIR; the build uses ORVEL_FUZZ_BUILD_JOBS jobs, by
# default one per core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step=all
case "${1:-}" in
  --build-only) step=build; shift ;;
  --no-build) step=run; shift ;;
esac
build="${1:-$root/build-fuzz}"
seconds="${2:-60}"
shift $(($# < 2 ? $# : 2))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(tezli plugin-archive modpack)
logs="${ORVEL_FUZZ_LOGS:-$build}"

# What each fuzzer is built from, how it is seeded, and the longest input it takes.
targets_of() {
  case "$1" in
    tezli) echo orvel_tezli_fuzz ;;
    plugin-archive) echo orvel_plugin_archive_fuzz ;;
    modpack) echo orvel_modpack_fuzz orvel_modpack_fuzz_seeds ;;
    *) echo "fuzz: no fuzzer named $1" >&2; return 1 ;;
  esac
}
max_len_of() { [ "$1" = tezli ] && echo 16384 || echo 65536; }
seed() {
  local corpus="$build/$1-corpus" plugin
  mkdir -p "$corpus"
  case "$1" in
    tezli) cp "$root"/tests/tezli/scripts/*.tezli "$corpus"/ ;;
    plugin-archive)
      for plugin in "$root"/tests/plugins/fixtures/*/; do
        rm -f "$corpus/$(basename "$plugin").zip"
        (cd "$plugin" && zip -q -r -X "$corpus/$(basename "$plugin").zip" .)
      done ;;
    modpack) "$build/tests/orvel_modpack_fuzz_seeds" "$corpus" "$root/../shared/fixtures/real" ;;
  esac
}

pids=()
trap 'kill "${pids[@]}" 2>/dev/null; exit 1' TERM INT
mkdir -p "$logs"

if [ "$step" != run ]; then
  targets=()
  for name in "${names[@]}"; do
    # shellcheck disable=SC2207
    targets+=($(targets_of "$name"))
  done
  cxx="$(command -v clang++-14 || command -v clang++)"
  cc="$(command -v clang-14 || command -v clang)"
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  if ! {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" \
      -DORVEL_FUZZ=ON -DORVEL_BUILD_FRONTEND=OFF >/dev/null &&
      ninja -C "$build" -j"${ORVEL_FUZZ_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
  } >"$logs/fuzz-build.log" 2>&1; then
    echo "== the fuzz build FAILED (log: $logs/fuzz-build.log):"
    tail -n 60 "$logs/fuzz-build.log"
    exit 1
  fi
  [ "$step" = build ] && exit 0
fi

for name in "${names[@]}"; do
  seed "$name"
  # -timeout: one input that runs longer than this is a hang; the script step budget and the unpack
  # limits keep honest ones short.
  fuzzer="$build/tests/$(targets_of "$name" | cut -d' ' -f1)"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$name")" \
    -print_final_stats=1 -artifact_prefix="$logs/fuzz-$name-" "$build/$name-corpus" >"$logs/fuzz-$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  log="$logs/fuzz-${names[$i]}.log"
  if wait "${pids[$i]}"; then
    echo "== fuzz run of ${names[$i]}, $seconds s (log: $log):"
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  else
    echo "== fuzz run of ${names[$i]} FAILED (log: $log):"
    tail -n 60 "$log"
    failed=1
  fi
done
exit $failed
