#!/usr/bin/env bash
# Installs what building, running and testing Kivo need on Debian 12, when it is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libcurl4-openssl-dev libsodium-dev
  googletest libgtest-dev libgmock-dev
  python3 python3-pyftpdlib
  xvfb xauth x11-utils xdotool fonts-dejavu-core
  fusefat dosfstools fuse python3-fusepy
  lftp
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
