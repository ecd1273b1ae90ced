#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the launcher and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${ORVEL_BUILD_DIR:-$root/build}/orvel-launcher" "$@"
