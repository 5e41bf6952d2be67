#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt for 64-bit Windows from Debian's own qt6-base source package (the
# version the Linux build uses): Core, Gui, Widgets and Test, shared, with
# the windows and offscreen platform plugins and the Windows styles, and
# nothing the window does not use. Debian's moc, rcc and uic serve as the
# host tools. Installs into a cache outside the repository:
#   ${ZELMORA_WINDOWS_CACHE:-~/.cache/zelmora-windows}/qt-<key>/prefix
# keyed by the source version, the compiler and the flags; a later run with
# the same ones reuses it. Prints the prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
cache=${ZELMORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelmora-windows}
jobs=$(nproc)
toolchain=$top/cmake/windows-toolchain.cmake

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
host_cmake=/usr/lib/$(gcc -print-multiarch)/cmake

# What is left out: every module but Core, Gui, Widgets and Test, every
# system library (the bundled zlib, PCRE2, HarfBuzz, FreeType and libpng are
# built in), OpenGL and Vulkan. The +dfsg source lacks the Wintab headers
# (tablet events off), and with OpenGL off the windows plugin must not try
# to load it at run time (dynamicgl off). With Direct2D off, Qt 6.4 leaves
# the DirectWrite 3 font database out of QtGui while the windows plugin still
# names it: it is turned off too (the plugin's default, the GDI font
# database, stays).
qt_flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
          -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
          -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
          -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_testlib=ON
          -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
          -DFEATURE_openssl=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
          -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF
          -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
          -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
          -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sql_sqlite=OFF)

key=$(printf '%s\n' "$qt_version" "$compiler" "${qt_flags[*]}" "$(cat "$toolchain")" |
      sha256sum | cut -c1-16)
here=$cache/qt-$key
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

. "$top/scripts/windows-sources.sh"
windows_fetch_sources "$here" "$here/src" "qt6-base=$qt_version"

echo "windows-qt.sh: building Qt $qt_version for Windows (about 25 minutes on 2 cores)" >&2
cmake -S "$(ls -d "$here"/src/qt6-base-*/)" -B "$here/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" "${qt_flags[@]}" >"$here/qt.log" 2>&1 ||
    { tail -n 40 "$here/qt.log" >&2; exit 1; }
cmake --build "$here/build" -j "$jobs" >>"$here/qt.log" 2>&1 || { tail -n 40 "$here/qt.log" >&2; exit 1; }
cmake --install "$here/build" >>"$here/qt.log" 2>&1 || { tail -n 40 "$here/qt.log" >&2; exit 1; }
rm -rf "$here/build" "$here/src"
touch "$here/done"
echo "$prefix"
