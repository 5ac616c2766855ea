#!/usr/bin/env bash
# Signs the Windows program $1 in place with Authenticode, with the certificate and key of the
# PKCS#12 file $KIVO_AUTHENTICODE_PFX opened with $KIVO_AUTHENTICODE_PASSWORD, and a time
# stamp from $KIVO_AUTHENTICODE_TIMESTAMP (an RFC 3161 server) when that is set.
set -euo pipefail
file=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The password reaches the tool through a file of this user's alone, never the command line.
printf '%s' "${KIVO_AUTHENTICODE_PASSWORD:-}" >"$work/password"
timestamp=()
[ -n "${KIVO_AUTHENTICODE_TIMESTAMP:-}" ] && timestamp=(-ts "$KIVO_AUTHENTICODE_TIMESTAMP")
osslsigncode sign -pkcs12 "$KIVO_AUTHENTICODE_PFX" -readpass "$work/password" -h sha256 \
  -n Kivo -i https://www.velora.example/kivo "${timestamp[@]}" -in "$file" -out "$work/signed" >/dev/null
cat "$work/signed" >"$file"
