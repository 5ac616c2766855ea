#!/usr/bin/env bash
# Cross-builds Kivo for 64-bit Windows on Debian 12 into build-windows/, tests included, and
# packages it: build-windows/kivo-<version>-win64/ (the program folder), its zip, and the
# installer kivo-<version>-setup.exe. Extra arguments go to CMake.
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

cmake -S . -B build-windows -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$KIVO_SOURCE/scripts/windows/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DKIVO_WERROR=ON -DKIVO_TESTS=ON "$@" >/dev/null
cmake --build build-windows
scripts/windows/package.sh build-windows "$qt"
