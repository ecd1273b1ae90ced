#!/usr/bin/env bash
# Makes the Linux release archive that players install and that the self-update consumes: one folder
# "Orvel Launcher" holding the stripped executable `orvel-launcher`, the installation marker
# `.orvel-install` (the release's version inside), a freedesktop desktop entry and the window icon,
# zipped as orvel-launcher-VERSION-linux-x86_64.zip. Prints the archive's SHA-256 and size and the keys
# of the update service's answer that point at it.
#
#   scripts/package.sh [--version V] [--out DIR] [--url-base URL] [-- CMAKE_ARGS...]
#       builds a Release of the launcher in ./build-release (ORVEL_BUILD_DIR to choose another) and
#       packs it; CMAKE_ARGS go to its configuration, e.g. -DMS_CLIENT_ID=<your app's client id>;
#       ORVEL_BUILD_JOBS limits the build's jobs (one per core by default).
#   scripts/package.sh --from BUILD_DIR [--executable NAME] [--version V] [--out DIR] [--url-base URL]
#       packs the launcher another build already made (a copy of it, stripped), without building:
#       what the end-to-end update run does with the test build. NAME picks which of the build's
#       launchers goes into the package (as `orvel-launcher`): by default orvel-launcher, or the test
#       build's orvel-launcher-next, the same launcher with its versions raised, for the update.
#
# The release's version is the packed executable's own (the build writes it beside it, NAME.version,
# from frontend/app/shell.json unless ORVEL_APP_VERSION says otherwise); it names the archive and is
# written into the marker. V, when given, must be that version: a package whose name and marker say
# another release than its launcher would be offered as an update it does not hold. The archive goes
# to DIR, by default ./dist.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

from=""
name="orvel-launcher"
version=""
out="$root/dist"
url_base=""
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --from) from="${2:?--from needs a build folder}"; shift 2 ;;
    --executable) name="${2:?--executable needs a name}"; shift 2 ;;
    --version) version="${2:?--version needs a version}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --url-base) url_base="${2:?--url-base needs an address}"; shift 2 ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "package: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done

case "$name" in
  orvel-launcher | orvel-launcher-next) ;;
  *) echo "package: \"$name\" is none of the build's launchers (orvel-launcher, orvel-launcher-next)" >&2; exit 2 ;;
esac
# The version becomes part of a file name and of the address players download from.
check_version() {
  if ! [[ "$1" =~ ^[0-9A-Za-z][0-9A-Za-z.+_-]*$ ]]; then
    echo "package: \"$1\" is no version (letters, digits and . + _ - only)" >&2
    exit 2
  fi
}
if [ -n "$version" ]; then check_version "$version"; fi
case "$(uname -m)" in
  x86_64) platform=linux-x86_64 ;;
  *) echo "package: the update service knows Linux packages for x86_64 only; this is $(uname -m)" >&2; exit 1 ;;
esac

if [ -n "$from" ]; then
  build="$(cd "$from" && pwd)"
  if [ -n "${cmake_args[*]:-}" ]; then
    echo "package: --from packs what that build made; CMake arguments have no place there" >&2
    exit 2
  fi
else
  if [ "$name" != orvel-launcher ]; then
    echo "package: $name is a test build's; the release packs orvel-launcher" >&2
    exit 2
  fi
  build="${ORVEL_BUILD_DIR:-$root/build-release}"
  "$root/scripts/install-deps.sh"
  # The player's form: an optimised build without the tests, and without the development origin.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF \
    -DORVEL_DEV_ORIGIN=OFF "${cmake_args[@]}"
  cmake --build "$build" -j "${ORVEL_BUILD_JOBS:-$(nproc)}" --target orvel-launcher
fi
executable="$build/$name"
if [ ! -x "$executable" ]; then
  echo "package: no launcher at $executable (build the $name target first)" >&2
  exit 1
fi
if [ ! -f "$executable.version" ]; then
  echo "package: $executable.version is missing (configure the build again with this checkout)" >&2
  exit 1
fi
own="$(head -n 1 "$executable.version")"
check_version "$own"
if [ -z "$version" ]; then
  version="$own"
elif [ "$version" != "$own" ]; then
  echo "package: $name is version $own, not $version" >&2
  exit 2
fi
if ! grep -q '^MS_CLIENT_ID:STRING=.' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "package: warning: the build has no MS_CLIENT_ID; this package cannot sign in with Microsoft" >&2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
folder="$work/Orvel Launcher"
mkdir -p "$folder"
strip --strip-all -o "$folder/orvel-launcher" "$executable"
chmod 755 "$folder/orvel-launcher"
printf '%s\n' "$version" >"$folder/.orvel-install"
install -m 644 "$root/frontend/app/icons/128x128.png" "$folder/orvel-launcher.png"
# The entry names the installation's folder, which only the player knows: README's install step
# writes the folder in place of @INSTALL_DIR@ as it copies the entry. The window calls itself
# orvel-launcher (its program name), which StartupWMClass ties to this entry.
cat >"$folder/orvel-launcher.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Orvel Launcher
GenericName=Game launcher
Comment=Install, mod and launch Minecraft: Java Edition
Exec="@INSTALL_DIR@/orvel-launcher"
Icon=@INSTALL_DIR@/orvel-launcher.png
Terminal=false
Categories=Game;
StartupWMClass=orvel-launcher
EOF
chmod 644 "$folder/orvel-launcher.desktop"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
file_name="orvel-launcher-$version-$platform.zip"
archive="$out/$file_name"
rm -f "$archive"
# Unix modes travel in the archive (the executable's bit above all); no other extra fields.
(cd "$work" && zip -q -X -r "$archive.part" "Orvel Launcher")
mv "$archive.part" "$archive"

sha256="$(sha256sum "$archive" | cut -d' ' -f1)"
size="$(stat -c %s "$archive")"
address="${url_base:-https://YOUR-DOWNLOAD-HOST/PATH}"
address="${address%/}/$file_name"
cat <<EOF
package: $archive
version: $version
executable: $(stat -c %s "$folder/orvel-launcher") bytes, stripped
size: $size
sha256: $sha256
For the update service's answer, under "version" (with "latest" raised to this release):
  "linux_x86_64_zip": "$address",
  "linux_x86_64_zip_sha256": "$sha256",
  "linux_x86_64_zip_size": $size
EOF
