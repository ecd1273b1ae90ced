# Sourced by scripts/sanitize.sh and scripts/test.sh: how the sanitizers report while the C++ suites
# run. Every report ends the test that makes it; the known false alarms of the system's own
# libraries are named, with why, in the suppression files beside this one.
sanitize_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$sanitize_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitize_dir/ubsan.supp"
