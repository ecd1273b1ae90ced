#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, then the pinned Node.js
# that builds and tests the page (scripts/fetch-node.sh: Debian 12's own nodejs is too old for the
# page's tool chain). Safe to run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(
  build-essential cmake pkg-config ninja-build
  libcurl4-openssl-dev nlohmann-json3-dev libexpected-dev libfmt-dev libarchive-dev libssl-dev
  libboost1.81-dev libwebkit2gtk-4.1-dev libsecret-1-dev libx11-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libzstd-dev libbz2-dev zlib1g-dev libbrotli-dev
  webkit2gtk-driver xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools xclip
  openjdk-17-jdk-headless openjdk-17-jre zip unzip curl ca-certificates nginx-light
  libgoogle-gson-java libjoptsimple-java
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-tools
  clang-14 libclang-rt-14-dev clang-tidy-14
  python3
  fonts-noto-cjk
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
"$root/scripts/fetch-node.sh"
