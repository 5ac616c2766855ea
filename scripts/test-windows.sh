#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: every test program (against the same local
# FTP server and service stand-in as the Linux tests, which run natively on loopback), the
# patient's path with kivo.exe in Xvfb and the sample card as drive E: (against a server that
# speaks MLSD and one that lists as IIS does, three sendings in a row each way), the Authenticode
# signatures of a build signed with a test certificate, the installer's installs and silent
# uninstalls, and the update from this version to the next with the real installer and update
# program. Builds both versions first when needed (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
scripts/windows/install-tools.sh
# What this run makes (test certificate, Wine prefix, card) goes here, and goes at its end.
run=$(mktemp -d /tmp/kivo-wine.XXXXXX)
peer_host=""
cleanup() {
  [ -n "$peer_host" ] && kill "$peer_host" 2>/dev/null || true
  [ -d "$run/prefix" ] && WINEPREFIX=$run/prefix wineserver -k 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

# The programs are signed as the service's certificate would sign them, with a test
# certificate made for this run.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kivo test publisher" \
  -keyout "$run/test-publisher.key" -out "$run/test-publisher.pem" 2>/dev/null
export KIVO_AUTHENTICODE_PASSWORD=test-only
openssl pkcs12 -export -inkey "$run/test-publisher.key" -in "$run/test-publisher.pem" \
  -out "$run/test-publisher.pfx" -passout env:KIVO_AUTHENTICODE_PASSWORD
export KIVO_AUTHENTICODE_PFX=$run/test-publisher.pfx

version=$(sed -n 's/^set(KIVO_VERSION \([0-9.]*\) CACHE.*/\1/p' CMakeLists.txt)
new_version=$(echo "$version" | awk -F. '{ $NF = $NF + 1; print }' OFS=.)
scripts/build-windows.sh # brings the build up to date; quick when it is
KIVO_VERSION=$new_version scripts/build-windows.sh # the next version, for the update

cache=${KIVO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivo-windows}
qt=$(head -1 "$cache/current-prefixes")

# A Wine prefix of this run's own, so nothing of an earlier run (registry, drives) counts.
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

started=$SECONDS
wineboot --init >/dev/null 2>&1
wineserver -w

# Any program that crashes fails the run with its backtrace: Wine's debugger writes it, and
# each step below checks for it.
crashes=tests/e2e/wine_crashes.py
/usr/bin/python3 $crashes watch --wine-prefix "$WINEPREFIX"
no_crash() { /usr/bin/python3 $crashes check --wine-prefix "$WINEPREFIX" --after "$1"; }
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

echo "== a program that crashes in a thread as it ends fails the run, with a backtrace"
wine build-windows/tests/windows/crash_probe.exe >/dev/null 2>&1 || true
if no_crash "the crash probe" >"$run/probe.log"; then
  echo "crash watch: FAILED: the crash probe's crash went unseen"; exit 1
fi
grep -q "Backtrace" "$run/probe.log" ||
  { cat "$run/probe.log"; echo "crash watch: FAILED: no backtrace"; exit 1; }
echo "crash watch: passed"

echo "== test programs under Wine"
(cd build-windows && ctest --output-on-failure -j"$(nproc)")
no_crash "the test programs"

echo "== the patient's path: kivo.exe under Wine, the card as drive E:"
/usr/bin/python3 tests/e2e/patient_path_test.py --kivo "build-windows/kivo-$version-win64/kivo.exe" \
  --wine-prefix "$WINEPREFIX" --sendings "${KIVO_WINE_SENDINGS:-3}"

echo "== Authenticode: every program of the signed build verifies, an unsigned one does not"
for program in "kivo-$version-win64/kivo.exe" "kivo-$version-setup.exe" "kivo-$version-update.exe" \
               "kivo-$new_version-update.exe"; do
  osslsigncode verify -CAfile "$run/test-publisher.pem" -in "build-windows/$program" >/dev/null ||
    { echo "authenticode: FAILED: $program"; exit 1; }
done
if osslsigncode verify -CAfile "$run/test-publisher.pem" -in build-windows/src/app/kivo.exe >/dev/null 2>&1; then
  echo "authenticode: FAILED: the unsigned build output verifies"; exit 1
fi
echo "authenticode: passed"

echo "== the installer: for the user and for all users, the Start-menu shortcut, silent uninstall"
tests/windows/installer_test.sh "build-windows/kivo-$version-setup.exe" "$run/test-publisher.pem"
no_crash "the installer's tests"

echo "== the update from $version to $new_version: installer, signed manifest, update program"
/usr/bin/python3 tests/e2e/windows_update_test.py --setup "build-windows/kivo-$version-setup.exe" \
  --update "build-windows/kivo-$new_version-update.exe" --new-version "$new_version" \
  --kivo-sign build-windows/src/app/kivo-sign.exe --wine-prefix "$WINEPREFIX"
no_crash "the update"

echo "Windows tests passed in $((SECONDS - started)) s"
