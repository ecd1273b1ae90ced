#!/bin/sh
# with_test_locale.sh DIR COMMAND...: makes the German locale de_DE.UTF-8 in DIR (from the locale
# sources of Debian's locales package, no network) and runs COMMAND with LOCPATH pointing there, so a
# case that needs a comma decimal separator finds one on any machine. ORVEL_TEST_NO_SKIP tells the
# case that the locale was made for it: should it still be missing, the case fails.
set -eu
dir="$1"
shift
mkdir -p "$dir"
# Made afresh each time (a second or two), so an earlier run cut short leaves nothing half written.
if ! localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8"; then
  echo "localedef could not make de_DE.UTF-8 (is Debian's locales package installed?)" >&2
  exit 1
fi
LOCPATH="$dir" ORVEL_TEST_NO_SKIP=1 exec "$@"
