# Sourced by scripts/sanitize.sh and scripts/test.sh: how the sanitizers report while the C++ suites
# run. Every report ends the test that makes it; the known false alarms of the system's own
# libraries are named, with why, in the suppression files beside this one.
sanitize_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The system's libraries are built without frame pointers, so the fast unwinder loses an allocation's
# stack at the first of their frames; the slow one reads through them, so that a report says which
# call of ours led there and a suppression can name the library function it stands on.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$sanitize_dir/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitize_dir/ubsan.supp"
