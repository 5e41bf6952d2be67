#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Zelmora for 64-bit Windows, cross-built on Debian 12 and tested under Wine:
#   1. installs what it needs (mingw-w64 with POSIX threads, wine, wine64, zip),
#   2. builds abseil, HTTP-only libcurl and GoogleTest for Windows into a
#      cache outside the repository (scripts/windows-libs.sh; reused later),
#   3. cross-builds the Qt-free libraries, zelmora-tag.exe, the tests and the
#      benchmark into build-windows/ and runs the tests under Wine (ctest),
#   4. tags the bundled example and the engine's fuzz corpora with the Linux
#      and the Windows zelmora-tag and requires byte-identical output,
#   5. packs build-windows/zelmora-tag-<version>-windows-x86_64.zip (the
#      executable and the README).
# The Linux build used in step 4 is ${ZELMORA_LINUX_BUILD:-build}; its
# zelmora-tag is built there when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
jobs=$(nproc)

need=()
for package in g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 zip; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

prefix=$(bash scripts/windows-libs.sh | tail -n 1)
out=$top/build-windows

# One Wine prefix of the build's own, one server kept running for all tests.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# Wine's own services start here, with the server: started by the first
# test instead, they would hold its output open and ctest would wait on it.
wineserver -p
trap 'wineserver -k || true' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1 || true

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows-toolchain.cmake" \
    -DZELMORA_WINDOWS_PREFIX="$prefix" -DZELMORA_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELMORA_WERROR=ON
cmake --build "$out" -j "$jobs"
ctest --test-dir "$out" --output-on-failure --no-tests=error -j "$jobs"

# The same bytes from both builds, on every log at hand.
linux=${ZELMORA_LINUX_BUILD:-build}
if [ ! -x "$linux/cli/zelmora-tag" ]; then
    [ -e "$linux/CMakeCache.txt" ] ||
        cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMORA_WERROR=ON
    cmake --build "$linux" -j "$jobs" --target zelmora-tag
fi
compare=$out/compare
rm -rf "$compare"
mkdir -p "$compare/linux" "$compare/windows"
logs=("$top/examples/sample.adi" "$top"/fuzz/corpus/fuzz_engine/*)
failed=0
for log in "${logs[@]}"; do
    name=$(basename "$log")
    for side in linux windows; do
        cp "$log" "$compare/$side/$name.adi"
    done
    linux_status=0
    "$linux/cli/zelmora-tag" -q --table "$top/examples/rda.txt" "$compare/linux/$name.adi" ||
        linux_status=$?
    windows_status=0
    wine "$out/cli/zelmora-tag.exe" -q --table "$top/examples/rda.txt" \
        "$compare/windows/$name.adi" || windows_status=$?
    # Standard input to standard output as well.
    "$linux/cli/zelmora-tag" -q --table "$top/examples/rda.txt" - <"$log" \
        >"$compare/linux/$name.stdout" || true
    wine "$out/cli/zelmora-tag.exe" -q --table "$top/examples/rda.txt" - <"$log" \
        >"$compare/windows/$name.stdout" || true
    if [ "$linux_status" != "$windows_status" ] ||
        ! cmp -s "$compare/linux/$name.stdout" "$compare/windows/$name.stdout" ||
        { [ -e "$compare/linux/${name}_RDA.adi" ] &&
            ! cmp -s "$compare/linux/${name}_RDA.adi" "$compare/windows/${name}_RDA.adi"; }; then
        echo "windows.sh: $name: the Windows build's output differs from the Linux build's" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
echo "windows.sh: ${#logs[@]} logs tagged byte-identically by both builds"

# The portable zip: the executable and the README in one folder.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
package=zelmora-tag-$version-windows-x86_64
rm -rf "${out:?}/$package" "$out/$package.zip"
mkdir -p "$out/$package"
x86_64-w64-mingw32-strip -o "$out/$package/zelmora-tag.exe" "$out/cli/zelmora-tag.exe"
cp README.md "$out/$package/README.md"
(cd "$out" && zip -qr "$package.zip" "$package")
echo "windows.sh: $out/$package.zip"
