# The Windows libraries Kivo links against, each built once from Debian's source package
# into a prefix of its own under the cache folder. A prefix's name carries a hash of its
# recipe (the function below, the toolchain file and the source version), so changing a
# recipe builds that library again and leaves the others.
#
# Sourced by build-windows.sh, which sets KIVO_SOURCE (the work tree) and KIVO_CACHE.

TOOLCHAIN="$KIVO_SOURCE/scripts/windows/toolchain.cmake"
HOST=x86_64-w64-mingw32

# Fetches and unpacks a Debian source package (without Debian's Linux patches) into $2.
fetch_source() {
    local package=$1 into=$2
    mkdir -p "$KIVO_CACHE/sources"
    (cd "$KIVO_CACHE/sources" && ls ${package}_*.orig.tar.* >/dev/null 2>&1 ||
        apt-get source --download-only -qq "$package" >/dev/null)
    rm -rf "$into" && mkdir -p "$into"
    tar -xf "$(ls "$KIVO_CACHE"/sources/${package}_*.orig.tar.* | grep -v '\.asc$' | head -1)" \
        -C "$into" --strip-components=1
}

# Configures, builds and installs the CMake project in $1/src into $2; further arguments go
# to CMake.
cmake_for_windows() {
    local work=$1 prefix=$2
    shift 2
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$work/build"
    cmake --install "$work/build"
}

recipe_qtbase() {
    fetch_source qt6-base "$1/src"
    cmake_for_windows "$1" "$2" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF -DFEATURE_sctp=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
        -DFEATURE_tuiotouch=OFF -DFEATURE_harfbuzz=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
}

recipe_curl() {
    fetch_source curl "$1/src"
    cmake_for_windows "$1" "$2" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
        -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
        -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_GOPHER=ON \
        -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON \
        -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON \
        -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON
}

recipe_googletest() {
    fetch_source googletest "$1/src"
    cmake_for_windows "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
}

recipe_libsodium() {
    fetch_source libsodium "$1/src"
    (cd "$1/src" && ./autogen.sh -s >/dev/null 2>&1 &&
        ./configure --host=$HOST --prefix="$2" --disable-shared --enable-static \
            CC=$HOST-gcc-posix >/dev/null &&
        make -j"$(nproc)" >/dev/null &&
        make install >/dev/null)
}

# Builds one library unless its prefix is already complete, and prints the prefix.
build_dependency() {
    local name=$1
    local hash
    hash=$( { declare -f "recipe_$name" fetch_source cmake_for_windows; cat "$TOOLCHAIN";
              apt-cache showsrc --only-source "${2:-$name}" 2>/dev/null | grep -m1 '^Version:'; } |
            sha256sum | cut -c1-12)
    local prefix="$KIVO_CACHE/$name-$hash"
    if [ ! -e "$prefix/.complete" ]; then
        echo "Building $name for Windows into $prefix (once)" >&2
        local work="$KIVO_CACHE/work/$name"
        rm -rf "$prefix" "$work"
        local started=$SECONDS
        "recipe_$name" "$work" "$prefix" >&2
        rm -rf "$work"
        echo "$name built in $((SECONDS - started)) s" >&2
        touch "$prefix/.complete"
    fi
    echo "$prefix"
}
