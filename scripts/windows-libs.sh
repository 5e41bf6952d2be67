#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, for 64-bit Windows, the libraries Debian has no mingw-w64 build of
# (libcurl without TLS, GoogleTest), from the same Debian source
# versions the Linux build uses, into a cache outside the repository:
#   ${ZELMORA_WINDOWS_CACHE:-~/.cache/zelmora-windows}/<key>/prefix
# The key names the source versions, the compiler and the flags, so a later
# run with the same ones reuses the build. Prints the prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
cache=${ZELMORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelmora-windows}
jobs=$(nproc)
toolchain=$top/cmake/windows-toolchain.cmake

# The versions of the Linux build's own packages.
version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
curl_version=$(version_of libcurl4-openssl-dev)
gtest_version=$(version_of libgtest-dev)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)

# HTTP only, static, nothing the update does not use.
curl_flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF
            -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF
            -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF
            -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
            -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
            -DCURL_USE_SCHANNEL=OFF)
gtest_flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF
             -DCMAKE_CXX_STANDARD=20)

key=$(printf '%s\n' "$curl_version" "$gtest_version" "$compiler" \
          "${curl_flags[*]}" "${gtest_flags[*]}" "$(cat "$toolchain")" |
      sha256sum | cut -c1-16)
here=$cache/$key
prefix=$here/prefix
# One build of an entry at a time: a second run (another worktree, another
# user of the cache) waits for the first and then reuses what it built,
# instead of removing a half-built entry under it. The lock is held until
# this script ends.
mkdir -p "$cache"
exec {lock}>"$here.lock"
if ! flock -n "$lock"; then
    echo "$(basename "$0"): waiting for another run that is building $here" >&2
    flock "$lock"
fi
if [ -e "$here/done" ]; then
    echo "$prefix"
    exit 0
fi
rm -rf "$here"
mkdir -p "$here/src"

# Debian's source packages of the same versions.
. "$top/scripts/windows-sources.sh"
windows_fetch_sources "$here" "$here/src" "curl=$curl_version"

build() { # name, source folder, flags...
    local name=$1 src=$2
    shift 2
    cmake -S "$src" -B "$here/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$here/$name.log"
    cmake --build "$here/build-$name" -j "$jobs" >>"$here/$name.log"
    cmake --install "$here/build-$name" >>"$here/$name.log"
}
build curl "$(ls -d "$here"/src/curl-*/)" "${curl_flags[@]}"
build googletest /usr/src/googletest "${gtest_flags[@]}"
rm -rf "$here"/build-* "$here/src"
touch "$here/done"
echo "$prefix"
