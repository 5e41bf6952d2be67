#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tests the Windows packages that scripts/windows.sh made in BUILD (default
# build-windows), under Wine with a virtual display, each in a fresh Wine
# prefix:
#   - the setup program installs silently (/S) into
#     %LOCALAPPDATA%\Programs\Zelmora with a Start-menu entry, an entry among
#     the installed programs and "Open with" for .adi and .adif; the installed
#     zelmora.exe starts and keeps running; the installed zelmora-tag.exe
#     tags the example with the table in %APPDATA%\Zelmora, as the Linux build
#     does; the uninstaller (/S) removes the program and leaves the user's
#     rda.txt and Config.ini;
#   - the portable zip holds exactly the expected files; unpacked into a
#     folder of the user's, both programs start from it, the window loads no
#     DLL but the system's and the zip's, every DLL of the zip is loaded, and
#     zelmora-tag.exe tags the example with the table beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$(realpath "${1:-build-windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
setup=$out/zelmora-$version-setup.exe
zip=$out/zelmora-$version-windows-x86_64.zip
linux=${ZELMORA_LINUX_BUILD:-build}
work=$out/package-test
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
    echo "windows-package-test.sh: FAIL: $*" >&2
    failures=$((failures + 1))
}

# One virtual display for all of it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

fresh_prefix() { # folder
    wineserver -k 2>/dev/null || true
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wine wineboot --init </dev/null >/dev/null 2>&1
    wineserver -w
}
# A folder of the prefix's user as a Unix path: windows_folder APPDATA.
windows_folder() {
    winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null
}
# The example as the Linux build tags it: the bytes both builds must give.
expected=$work/expected
mkdir -p "$expected"
cp examples/sample.adi "$expected/"
"$linux/cli/zelmora-tag" -q --table examples/rda.txt "$expected/sample.adi"

# Tags a copy of the example, `name`.adi in a folder of the user's, with the
# zelmora-tag.exe `exe` (Unix path) and its own table, and requires the
# Linux build's bytes; `what` names the copy in a failure.
tags_as_linux() { # exe, name, what
    cp examples/sample.adi "$work/user/$2.adi"
    wine "$1" -q "$(winepath -w "$work/user/$2.adi")" || fail "$3 zelmora-tag.exe failed"
    cmp -s "$work/user/$2_RDA.adi" "$expected/sample_RDA.adi" ||
        fail "$3 zelmora-tag.exe: the output differs from the Linux build's"
}

# Starts the window program `exe` (Unix path) with `log` and checks that its
# window shows and that it keeps running; WINEDEBUG of the start in `trace`.
window_keeps_running() { # exe, trace file
    WINEDEBUG=+loaddll wine "$1" >/dev/null 2>"$2" &
    local app=$!
    if ! timeout 60 xdotool search --sync --onlyvisible --name '^Zelmora V1\.0$' >/dev/null; then
        fail "$1: no window within 60 s"
    fi
    sleep 3
    kill -0 "$app" 2>/dev/null || fail "$1: ended on its own"
    # Closed as the user would close it, so that it writes Config.ini.
    # (taskkill without /f posts WM_CLOSE to its windows.)
    wine taskkill /im zelmora.exe >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

# --- The setup program ----------------------------------------------------
fresh_prefix "$work/wine-setup"
wine "$setup" /S
wineserver -w
local_app_data=$(windows_folder LOCALAPPDATA)
app_data=$(windows_folder APPDATA)
installed=$local_app_data/Programs/Zelmora
for file in zelmora.exe zelmora-tag.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
    [ -f "$installed/$file" ] || fail "setup: $installed/$file missing"
done
[ -f "$app_data/Microsoft/Windows/Start Menu/Programs/Zelmora.lnk" ] ||
    fail "setup: no Start-menu entry"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelmora'
for value in DisplayVersion:"$version" Publisher:"Zelmora developers"; do
    wine reg query "$key" /v "${value%%:*}" 2>/dev/null | tr -d '\r' | grep -q "${value#*:}\$" ||
        fail "setup: the uninstall entry lacks ${value%%:*} ${value#*:}"
done
for extension in .adi .adif; do
    wine reg query "HKCU\\Software\\Classes\\$extension\\OpenWithProgids" /v Zelmora.ADIF \
        >/dev/null 2>&1 || fail "setup: no Open with Zelmora for $extension"
done
wine reg query 'HKCU\Software\Classes\Zelmora.ADIF\shell\open\command' /ve 2>/dev/null |
    tr -d '\r' | grep -qF 'zelmora.exe" "%1"' || fail "setup: no open command"

# The installed copy keeps its files in %APPDATA%\Zelmora.
help=$(wine "$installed/zelmora-tag.exe" --help 2>&1 | tr -d '\r')
grep -q 'AppData.Roaming.Zelmora' <<<"$help" || fail "installed zelmora-tag --help: $help"
mkdir -p "$app_data/Zelmora" "$work/user"
cp examples/rda.txt "$app_data/Zelmora/rda.txt"
tags_as_linux "$installed/zelmora-tag.exe" installed installed
window_keeps_running "$installed/zelmora.exe" "$work/installed-start.log"
[ -f "$app_data/Zelmora/Config.ini" ] || fail "installed zelmora.exe: no Config.ini in %APPDATA%\\Zelmora"

wine "$installed/uninstall.exe" /S
wineserver -w
# The uninstaller runs from a copy of itself that ends after the original.
for _ in $(seq 100); do [ -e "$installed" ] || break; sleep 0.1; done
[ ! -e "$installed" ] || fail "uninstall: $installed is left: $(cd "$installed" && find . | head)"
[ ! -e "$app_data/Microsoft/Windows/Start Menu/Programs/Zelmora.lnk" ] ||
    fail "uninstall: the Start-menu entry is left"
! wine reg query "$key" >/dev/null 2>&1 || fail "uninstall: the uninstall entry is left"
! wine reg query 'HKCU\Software\Classes\Zelmora.ADIF' >/dev/null 2>&1 ||
    fail "uninstall: the Zelmora.ADIF class is left"
for file in rda.txt Config.ini; do
    [ -f "$app_data/Zelmora/$file" ] || fail "uninstall: the user's $file is gone"
done

# --- The portable zip -----------------------------------------------------
expected_list='LICENSE
README.md
Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
platforms/qwindows.dll
qt.conf
styles/qwindowsvistastyle.dll
translations/qtbase_ru.qm
zelmora-tag.exe
zelmora.exe'
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
[ "$listed" = "$(LC_ALL=C sort <<<"$expected_list")" ] ||
    fail "zip: the file list differs: $(diff <(LC_ALL=C sort <<<"$expected_list") <(echo "$listed") || true)"
fresh_prefix "$work/wine-portable"
# A folder of the user's with a Cyrillic name.
portable="$work/Мои программы"
mkdir -p "$portable"
unzip -q "$zip" -d "$portable"
portable=$portable/zelmora-$version-windows-x86_64
cp examples/rda.txt "$portable/"
tags_as_linux "$portable/zelmora-tag.exe" portable portable
window_keeps_running "$portable/zelmora.exe" "$work/portable-start.log"
[ -f "$portable/Config.ini" ] || fail "portable zelmora.exe: no Config.ini beside it"
# Every DLL it loaded is the system's (Wine's builtins) or the zip's, and
# every DLL of the zip was loaded.
native=$(grep 'Loaded L"' "$work/portable-start.log" | grep -v ': builtin' |
         grep -o 'Loaded L"[^"]*"' | sed 's/^Loaded L"//; s/"$//; s/\\\\/\//g' |
         grep -i '\.dll$' | LC_ALL=C sort -u)
zip_dlls=$(grep '\.dll$' <<<"$expected_list" | LC_ALL=C sort)
from_zip=$(grep -i "zelmora-$version-windows-x86_64/" <<<"$native" |
           sed "s|.*zelmora-$version-windows-x86_64/||" | LC_ALL=C sort -u || true)
others=$(grep -vi "zelmora-$version-windows-x86_64/" <<<"$native" || true)
[ "$from_zip" = "$zip_dlls" ] ||
    fail "zip: the DLLs loaded from it differ from its DLLs: $(diff <(echo "$zip_dlls") <(echo "$from_zip") || true)"
[ -z "$others" ] || fail "portable zelmora.exe loaded native DLLs from elsewhere: $others"
grep -q 'Loaded L"' "$work/portable-start.log" || fail "no trace of loaded DLLs"

if [ "$failures" -ne 0 ]; then
    echo "windows-package-test.sh: $failures failures" >&2
    exit 1
fi
echo "windows-package-test.sh: setup program and portable zip pass under Wine"
