#!/usr/bin/env bash
# Builds the Debian package into build-package/ (kivo_<version>_<arch>.deb) and checks it
# with lintian, which must find no error and no warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for tool in lintian dpkg-dev; do
  dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" || {
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
  }
done
# Debian's own hardening flags, so the package is built as Debian builds its programs.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/kivo_*.deb)
lintian --fail-on error,warning "$deb"
echo "Built $deb; lintian found nothing to warn of"
