#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: every test program (against the same local
# FTP server and service stand-in as the Linux tests, which run natively on loopback), the
# patient's path with kivo.exe in Xvfb and the sample card as drive E:, and the installer's
# install and silent uninstall. Builds first when needed (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
scripts/build-windows.sh # brings the build up to date; quick when it is

cache=${KIVO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivo-windows}
qt=$(head -1 "$cache/current-prefixes")
version=$(sed -n 's/^project(Kivo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# A Wine prefix of this run's own, so nothing of an earlier run (registry, drives) counts.
run=$(mktemp -d /tmp/kivo-wine.XXXXXX)
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
peer_host=""
cleanup() {
  [ -n "$peer_host" ] && kill "$peer_host" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

started=$SECONDS
wineboot --init >/dev/null 2>&1
wineserver -w
# Qt's and the compiler's libraries for the test programs, from where they were built.
export WINEPATH="Z:$qt/bin;Z:$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)");Z:/usr/x86_64-w64-mingw32/lib"

# Qt's offscreen windows under Wine draw with the same fonts as on Linux. (Wine keeps the
# QT_ variables of Linux programs from Windows ones; it passes WINEQT_X on as QT_X.)
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'

# Drive E: holds a ResMed card for the tests that look at drive letters.
/usr/bin/python3 -c "import sys; sys.path.insert(0, 'scripts'); import practice; practice.lay_out_card('$run/card-e')"
ln -s "$run/card-e" "$WINEPREFIX/dosdevices/e:"
export KIVO_TEST_CARD_DRIVE=E:

# Debian's Python, which has pyftpdlib, runs the peers as in the Linux tests.
/usr/bin/python3 tests/support/peer_host.py --port-file "$run/peer-host.port" &
peer_host=$!
for _ in $(seq 100); do [ -s "$run/peer-host.port" ] && break; sleep 0.1; done
export KIVO_PEER_HOST=$(cat "$run/peer-host.port")

echo "== test programs under Wine"
(cd build-windows && ctest --output-on-failure -j"$(nproc)")

echo "== the patient's path: kivo.exe under Wine, the card as drive E:"
/usr/bin/python3 tests/e2e/patient_path_test.py --kivo "build-windows/kivo-$version-win64/kivo.exe" \
  --wine-prefix "$WINEPREFIX"

echo "== the installer: silent install, the Start-menu shortcut, silent uninstall"
tests/windows/installer_test.sh "build-windows/kivo-$version-setup.exe"

echo "Windows tests passed in $((SECONDS - started)) s"
