#!/usr/bin/env bash
# Installs the Debian 12 packages Vexlo needs to build, run and test.
# Idempotent and non-interactive; does nothing when everything is present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6widgets6 libqt6dbus6 dbus-daemon libgl-dev
  libssl-dev zlib1g-dev libarchive-dev libunarr-dev libgcrypt20-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  par2 nzbget openssl xvfb xauth zip unzip tzdata
  libqt6svg6 imagemagick
  qt6-httpserver-dev qt6-websockets-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node and npm (the web API's client test): Debian's packages unless a Node.js
# with its own npm is installed already (Debian's npm conflicts with such a nodejs).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
