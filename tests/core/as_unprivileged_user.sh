#!/bin/sh
# as_unprivileged_user.sh PROGRAM ARGS...: runs PROGRAM as a user who cannot read another's closed
# folder. Root reads every folder, so under root (as in CI) the program runs as nobody through
# setpriv; any other user runs it directly. What nobody must read (the program, a sanitizer's
# suppression file) is copied into a fresh folder of /tmp first when the checkout is out of nobody's
# reach (a TMPDIR of root's own may be too). ORVEL_TEST_NO_SKIP tells the case that it was started this way: should it
# still find itself root, it fails.
set -eu
program="$1"
shift
if [ "$(id -u)" -ne 0 ]; then
  ORVEL_TEST_NO_SKIP=1 exec "$program" "$@"
fi
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
place="$(mktemp -d /tmp/orvel-as-nobody.XXXXXX)"
trap 'rm -rf "$place"' EXIT
chmod 755 "$place"
reachable() { as_nobody test "$1" "$2"; }
if ! reachable -x "$program"; then
  cp "$program" "$place/program"
  chmod 755 "$place/program"
  program="$place/program"
fi
case "${UBSAN_OPTIONS:-}" in
  *suppressions=*)
    supp="$(printf '%s\n' "$UBSAN_OPTIONS" | sed 's/.*suppressions=\([^:]*\).*/\1/')"
    if ! reachable -r "$supp"; then
      cp "$supp" "$place/ubsan.supp"
      chmod 644 "$place/ubsan.supp"
      UBSAN_OPTIONS="$(printf '%s\n' "$UBSAN_OPTIONS" | sed "s|suppressions=[^:]*|suppressions=$place/ubsan.supp|")"
      export UBSAN_OPTIONS
    fi
    ;;
esac
# The case's scratch folder goes under the world-writable temporary folder.
status=0
as_nobody env ORVEL_TEST_NO_SKIP=1 TMPDIR=/tmp "$program" "$@" || status=$?
exit "$status"
