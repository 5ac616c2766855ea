#!/usr/bin/env bash
# Cross-builds Kivo for 64-bit Windows on Debian 12 into build-windows/, tests included, and
# packages it: build-windows/kivo-<version>-win64/ (the program folder), its zip, the
# installer kivo-<version>-setup.exe and the update program kivo-<version>-update.exe.
# Extra arguments go to CMake.
#
# KIVO_VERSION=3.0 builds and packages another version beside it (the program alone, in a
# build tree of its own under build-windows/versions/), to try the update from one to the
# next. KIVO_AUTHENTICODE_PFX (a PKCS#12 file) and KIVO_AUTHENTICODE_PASSWORD sign the
# Windows programs with Authenticode.
#
# The Windows libraries (Qt, libcurl with Windows' own TLS, libsodium, GoogleTest) are built
# from Debian's source packages the first time, into a cache outside the work tree
# ($KIVO_WINDOWS_CACHE, by default ~/.cache/kivo-windows); later builds reuse them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows/install-tools.sh

export KIVO_SOURCE=$PWD
export KIVO_CACHE=${KIVO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivo-windows}
mkdir -p "$KIVO_CACHE"
source scripts/windows/dependencies.sh

qt=$(build_dependency qtbase qt6-base)
curl=$(build_dependency curl)
sodium=$(build_dependency libsodium)
gtest=$(build_dependency googletest)
export KIVO_WINDOWS_PREFIXES="$qt:$curl:$sodium:$gtest"
export PKG_CONFIG_LIBDIR="$sodium/lib/pkgconfig"
echo "$KIVO_WINDOWS_PREFIXES" | tr ':' '\n' >"$KIVO_CACHE/current-prefixes"

default_version=$(sed -n 's/^set(KIVO_VERSION \([0-9.]*\) CACHE.*/\1/p' CMakeLists.txt)
version=${KIVO_VERSION:-$default_version}
tree=build-windows tests=ON
[ "$version" = "$default_version" ] || tree=build-windows/versions/$version tests=OFF

cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$KIVO_SOURCE/scripts/windows/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DKIVO_VERSION="$version" -DKIVO_WERROR=ON -DKIVO_TESTS=$tests "$@" >/dev/null
cmake --build "$tree"
scripts/windows/package.sh "$tree" "$qt" build-windows "$version"
