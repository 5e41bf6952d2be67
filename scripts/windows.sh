#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Zelmora for 64-bit Windows, cross-built on Debian 12 and tested under Wine:
#   1. installs what it needs (scripts/deps.sh --run --windows: the Linux
#      build's packages, mingw-w64 with POSIX threads, wine, wine64, Wine's
#      fonts, zip, nsis, Xvfb, dpkg-dev for Debian's source packages),
#   2. builds HTTP-only libcurl, GoogleTest and Qt for Windows into a
#      cache outside the repository (scripts/windows-libs.sh and
#      scripts/windows-qt.sh; reused later),
#   3. cross-builds everything, the window and zelmora-tag.exe, the tests and
#      the benchmark, into build-windows/ and runs the tests under Wine
#      (ctest; the window's with Qt's offscreen platform),
#   4. tags the bundled example and the engine's fuzz corpora with the Linux
#      and the Windows zelmora-tag and requires byte-identical output,
#   5. builds the installed copy's two programs (build-windows/installed/)
#      and packs build-windows/zelmora-<version>-windows-x86_64.zip (a
#      portable copy) and build-windows/zelmora-<version>-setup.exe (the
#      per-user setup program),
#   6. tests both packages under Wine in fresh Wine prefixes
#      (scripts/windows-package-test.sh).
# The Linux build used in step 4 is ${ZELMORA_LINUX_BUILD:-build}; its
# zelmora-tag is built there when missing. Each step prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
jobs=$(nproc)

# Each step prints its time: windows.sh: <step>: <seconds> s.
step_from=$SECONDS
step_done() { # name
    printf 'windows.sh: %-16s %5d s\n' "$1:" $((SECONDS - step_from))
    step_from=$SECONDS
}

# The Linux packages of the build (Debian's moc, rcc and uic, the Linux
# zelmora-tag to compare with) and of the Windows one.
bash scripts/deps.sh --run --windows
step_done "debian packages"

prefix=$(bash scripts/windows-libs.sh | tail -n 1)
step_done libraries
qt=$(bash scripts/windows-qt.sh | tail -n 1)
step_done qt
out=$top/build-windows

# One Wine prefix of the build's own, one server kept running for all tests.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# Wine's own services start here, with the server: started by the first
# test instead, they would hold its output open and ctest would wait on it.
wineserver -p
trap 'wineserver -k || true' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1 || true

# Qt's host tools (moc, rcc, uic) are Debian's own, of the same version.
# Release without debug information, at -O2 (at -O3 mingw-w64's GCC 12 warns
# falsely, -Wrestrict, in std::string).
windows_build=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows-toolchain.cmake"
               "-DZELMORA_WINDOWS_PREFIX=$prefix;$qt" -DQT_HOST_PATH=/usr
               "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake"
               -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
               -DZELMORA_WERROR=ON)
cmake -S . -B "$out" "${windows_build[@]}"
cmake --build "$out" -j "$jobs"
step_done build
ctest --test-dir "$out" --output-on-failure --no-tests=error -j "$jobs"
step_done ctest

# The same bytes from both builds, on every log at hand.
linux=${ZELMORA_LINUX_BUILD:-build}
if [ ! -x "$linux/cli/zelmora-tag" ]; then
    [ -e "$linux/CMakeCache.txt" ] ||
        cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DZELMORA_TESTS=OFF -DZELMORA_WERROR=ON
    cmake --build "$linux" -j "$jobs" --target zelmora-tag
fi
compare=$out/compare
rm -rf "$compare"
mkdir -p "$compare/linux" "$compare/windows"
logs=("$top/examples/sample.adi" "$top/examples/dated.adi" "$top"/fuzz/corpus/fuzz_engine/*)
failed=0
for log in "${logs[@]}"; do
    name=$(basename "$log")
    # The log of stations that move goes with the table of dated lines.
    table=$top/examples/rda.txt
    [ "$name" != dated.adi ] || table=$top/examples/rda-dated.txt
    for side in linux windows; do
        cp "$log" "$compare/$side/$name.adi"
    done
    linux_status=0
    "$linux/cli/zelmora-tag" -q --table "$table" "$compare/linux/$name.adi" ||
        linux_status=$?
    windows_status=0
    scripts/wine-run.sh "$out/cli/zelmora-tag.exe" -q --table "$table" \
        "$compare/windows/$name.adi" || windows_status=$?
    # Standard input to standard output as well.
    "$linux/cli/zelmora-tag" -q --table "$table" - <"$log" \
        >"$compare/linux/$name.stdout" || true
    scripts/wine-run.sh "$out/cli/zelmora-tag.exe" -q --table "$table" - <"$log" \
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
step_done comparison

# The installed copy keeps its files in %APPDATA%\Zelmora\: its own build of
# the two programs.
cmake -S . -B "$out/installed" "${windows_build[@]}" -DZELMORA_INSTALLED=ON -DZELMORA_TESTS=OFF
cmake --build "$out/installed" -j "$jobs" --target zelmora zelmora-tag
step_done "installed build"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
runtime=$out/runtime
# One folder of a package: the two programs of `build`, the DLLs they load
# beside the system's own (Qt, the compiler's runtime), the platform and
# style plugins, Qt's Russian texts, a qt.conf that tells Qt to look for
# them here, the README and the licence. Everything stripped.
stage() { # build folder, stage folder
    local build=$1 to=$2 dll
    rm -rf "$to"
    mkdir -p "$to/platforms" "$to/styles" "$to/translations"
    x86_64-w64-mingw32-strip -o "$to/zelmora.exe" "$build/app/zelmora.exe"
    x86_64-w64-mingw32-strip -o "$to/zelmora-tag.exe" "$build/cli/zelmora-tag.exe"
    for dll in Qt6Core Qt6Gui Qt6Widgets libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
        x86_64-w64-mingw32-strip -o "$to/$dll.dll" "$runtime/$dll.dll"
    done
    x86_64-w64-mingw32-strip -o "$to/platforms/qwindows.dll" "$qt/plugins/platforms/qwindows.dll"
    x86_64-w64-mingw32-strip -o "$to/styles/qwindowsvistastyle.dll" \
        "$qt/plugins/styles/qwindowsvistastyle.dll"
    cp /usr/share/qt6/translations/qtbase_ru.qm "$to/translations/"
    printf '[Paths]\r\nPrefix = .\r\n' >"$to/qt.conf"
    cp README.md LICENSE "$to/"
    mkdir -p "$to/manual"
    cp data/manual/zelmora.en.html data/manual/zelmora.ru.html "$to/manual/"
}

# The portable zip: one folder that keeps rda.txt and Config.ini beside the
# programs.
package=zelmora-$version-windows-x86_64
rm -f "$out/$package.zip"
stage "$out" "$out/$package"
(cd "$out" && zip -qr "$package.zip" "$package")
echo "windows.sh: $out/$package.zip"

# The setup program, from the installed copy's folder.
installer=$out/setup
stage "$out/installed" "$installer/files"
setup=$out/zelmora-$version-setup.exe
bash scripts/windows-setup.sh "$installer/files" "$setup" "$version"
echo "windows.sh: $setup"
step_done "zip and setup"

wineserver -k || true
bash scripts/windows-package-test.sh "$out"
step_done "package test"
