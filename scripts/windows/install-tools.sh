#!/usr/bin/env bash
# Installs what cross-building, packaging and testing the Windows program need on Debian 12,
# when it is missing, and lets apt fetch Debian's source packages (the Windows libraries are
# built from them).
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  cmake ninja-build pkg-config dpkg-dev autoconf automake libtool
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  librsvg2-bin icoutils nsis osslsigncode openssl zip fonts-dejavu-core
  wine wine64 xvfb xauth xdotool python3 python3-pyftpdlib
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

sources=/etc/apt/sources.list.d/kivo-deb-src.sources
refresh=false
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same Debian archive as the binary packages come from.
  $sudo tee "$sources" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  refresh=true
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || $refresh; then
  echo "Installing: ${missing[*]:-(source lists only)}"
  $sudo apt-get update -qq
  [ ${#missing[@]} -gt 0 ] &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
fi
exit 0
