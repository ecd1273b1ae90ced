# Sourced by scripts/sanitize.sh and scripts/test.sh: how the sanitizers report while the C++ suites
# run. Every report ends the test that makes it; the known false alarms of the system's own
# libraries are named, with why, in the suppression file beside this one (none has been needed for
# leaks).
sanitize_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitize_dir/ubsan.supp"
