#!/usr/bin/env bash
# The installer under Wine (WINEPREFIX set by the caller): a silent install puts the program
# in Program Files with its Start-menu shortcut and uninstall entry; a silent uninstall
# removes them all.
set -euo pipefail
setup=$1
program_files="$WINEPREFIX/drive_c/Program Files/Kivo"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kivo.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo'
fail() { echo "installer: FAILED: $*"; exit 1; }

wine "$setup" /S
wineserver -w
for file in kivo.exe kivo.ini Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
  [ -e "$program_files/$file" ] || fail "$file was not installed"
done
[ -e "$shortcut" ] || fail "no Start-menu shortcut named Kivo"
wine reg query "$uninstall_key" /v DisplayName 2>/dev/null | grep -q Kivo ||
  fail "no entry among the installed programs"

# The uninstaller copies itself away and returns at once; wait for it to finish.
wine "C:\\Program Files\\Kivo\\uninstall.exe" /S
for _ in $(seq 150); do [ -e "$program_files" ] || break; sleep 0.2; done
wineserver -w
[ ! -e "$program_files" ] || fail "Program Files\\Kivo is still there: $(ls "$program_files")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
echo "installer: 1 passed, 0 failed"
