#!/usr/bin/env bash
# The installer under Wine (WINEPREFIX set by the caller). A silent install puts the program
# in the user's own programs folder, with the user's Start-menu shortcut and uninstall entry;
# /ALLUSERS puts it in Program Files for every user; a silent uninstall removes each whole.
# With a CA certificate as $2, the installed kivo.exe and uninstaller must carry an
# Authenticode signature that it vouches for.
set -euo pipefail
setup=$1 ca=${2:-}
fail() { echo "installer: FAILED: $*"; exit 1; }
unix() { winepath -u "$(wine cmd /c "echo $1" | tr -d '\r')"; }

check() {
  local what=$1 folder=$2 shortcut=$3 key=$4
  for file in kivo.exe kivo.ini Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
    [ -e "$folder/$file" ] || fail "$what: $file was not installed in $folder"
  done
  [ -e "$shortcut" ] || fail "$what: no Start-menu shortcut named Kivo"
  wine reg query "$key" /v DisplayName 2>/dev/null | grep -q Kivo ||
    fail "$what: no entry among the installed programs"
  if [ -n "$ca" ]; then
    for file in kivo.exe uninstall.exe; do
      osslsigncode verify -CAfile "$ca" -in "$folder/$file" >/dev/null 2>&1 ||
        fail "$what: $file carries no valid signature"
    done
  fi

  # The uninstaller copies itself away and returns at once; wait for it to finish.
  wine "$(winepath -w "$folder/uninstall.exe")" /S
  for _ in $(seq 150); do [ -e "$folder" ] || break; sleep 0.2; done
  wineserver -w
  [ ! -e "$folder" ] || fail "$what: $folder is still there: $(ls "$folder")"
  [ ! -e "$shortcut" ] || fail "$what: the shortcut is still there"
  ! wine reg query "$key" >/dev/null 2>&1 || fail "$what: the uninstall entry is still there"
}

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo'
start_menu='Microsoft/Windows/Start Menu/Programs/Kivo.lnk'

wine "$setup" /S
wineserver -w
check "for the user" "$(unix %LOCALAPPDATA%)/Programs/Kivo" "$(unix %APPDATA%)/$start_menu" "HKCU\\$uninstall_key"

wine "$setup" /S /ALLUSERS
wineserver -w
check "for all users" "$WINEPREFIX/drive_c/Program Files/Kivo" "$(unix %PROGRAMDATA%)/$start_menu" "HKLM\\$uninstall_key"
echo "installer: 2 passed, 0 failed"
