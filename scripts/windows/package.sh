#!/usr/bin/env bash
# Packages the Windows build in $1 (with Qt's prefix $2): the program folder
# kivo-<version>-win64/ with exactly the libraries and plugins it loads, its zip, and the
# installer kivo-<version>-setup.exe (NSIS).
set -euo pipefail
build=$1 qt=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(Kivo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
name=kivo-$version-win64
folder=$build/$name
rm -rf "$folder" && mkdir -p "$folder/platforms" "$folder/styles"

cp "$build/src/app/kivo.exe" "$folder/"
cp "$source_dir/config/kivo.ini" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
x86_64-w64-mingw32-strip "$folder/kivo.exe"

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

(cd "$build" && rm -f "$name.zip" && zip -qr "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSOURCE="$(realpath "$folder")" \
  -DICON="$(realpath "$build/src/app/kivo.ico")" \
  -DOUTFILE="$(realpath "$build")/kivo-$version-setup.exe" "$source_dir/packaging/windows/kivo.nsi"
echo "Packaged $build/$name/, $name.zip and kivo-$version-setup.exe"
