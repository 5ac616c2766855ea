#!/usr/bin/env bash
# Packages the Windows build in $1 (with Qt's prefix $2) as version $4 into the folder $3:
# the program folder kivo-<version>-win64/ with exactly the libraries and plugins it loads,
# its zip, the installer kivo-<version>-setup.exe and the update program
# kivo-<version>-update.exe (both NSIS). With $KIVO_AUTHENTICODE_PFX set, kivo.exe, the
# uninstaller, the installer and the update program are signed (scripts/windows/sign.sh).
set -euo pipefail
build=$1 qt=$2 out=$3 version=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
name=kivo-$version-win64
folder=$out/$name
sign=()
[ -n "${KIVO_AUTHENTICODE_PFX:-}" ] && sign=("$source_dir/scripts/windows/sign.sh")
rm -rf "$folder" && mkdir -p "$folder/platforms" "$folder/styles"

cp "$build/src/app/kivo.exe" "$folder/"
cp "$source_dir/config/kivo.ini" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
x86_64-w64-mingw32-strip "$folder/kivo.exe"
[ ${#sign[@]} -eq 0 ] || "${sign[@]}" "$folder/kivo.exe"

# The DLLs that the program and its plugins import, and theirs in turn, from Qt's prefix
# and the compiler's runtime; Windows' own DLLs are left out.
search=("$qt/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
        /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$folder/kivo.exe" "$folder/platforms/qwindows.dll" "$folder/styles/qwindowsvistastyle.dll")
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$folder/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -e "$dir/$dll" ]; then
        cp "$dir/$dll" "$folder/"
        x86_64-w64-mingw32-strip "$folder/$dll"
        pending+=("$folder/$dll")
        break
      fi
    done
  done
done

(cd "$out" && rm -f "$name.zip" && zip -qr "$name.zip" "$name")
nsis=(makensis -V2 -DVERSION="$version" -DSOURCE="$(realpath "$folder")"
      -DICON="$(realpath "$build/src/app/kivo.ico")")
[ ${#sign[@]} -eq 0 ] || nsis+=(-DSIGN="${sign[0]}")
for kind in setup update; do
  program=$(realpath "$out")/kivo-$version-$kind.exe
  define=()
  [ $kind = update ] && define=(-DUPDATE)
  "${nsis[@]}" "${define[@]}" -DOUTFILE="$program" "$source_dir/packaging/windows/kivo.nsi"
  [ ${#sign[@]} -eq 0 ] || "${sign[@]}" "$program"
done
echo "Packaged $out/$name/, $name.zip, kivo-$version-setup.exe and kivo-$version-update.exe"
