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
#   - it refuses (exit status 2, nothing written) a folder of the user's that
#     holds files of the names it installs (README.md, LICENSE, qt.conf) and
#     others, and an earlier installation's folder once the user has put
#     files of their own there; it installs into a new folder and over its own
#     installation; the uninstaller then removes only the files the
#     installation recorded and keeps the user's with their bytes;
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

# A program under Wine, started again when Wine failed to start it.
run_wine() {
    "$top/scripts/wine-run.sh" "$@"
}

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
    run_wine "$1" -q "$(winepath -w "$work/user/$2.adi")" || fail "$3 zelmora-tag.exe failed"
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
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelmora'

# The setup program and the user's own folders.
# It installs only into a new or empty folder or over its own earlier
# installation, and removes only what its installation recorded. (First, in
# the fresh prefix: the installation into the default folder follows.)
app_data=$(windows_folder APPDATA)
# The files of a folder with their bytes, folders marked: the state to keep.
state_of() { # folder
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r name; do
        if [ -d "$name" ]; then echo "$name/"; else echo "$name $(sha256sum <"$name" | cut -c1-16)"; fi
    done)
}
# Runs the setup program silently into `folder` (Unix path); its exit status.
setup_into() { # folder
    local status=0
    run_wine "$setup" /S "/D=$(winepath -w "$1")" || status=$?
    wineserver -w
    return "$status"
}
uninstall_entry_exists() {
    run_wine reg query "$key" >/dev/null 2>&1
}

# A folder of the user's that holds files of the names the program installs.
mine="$work/Мои_файлы"
mkdir -p "$mine"
printf 'My own README\r\n' >"$mine/README.md"
printf 'My own licence\n' >"$mine/LICENSE"
printf '[Paths]\nPrefix = C:/Qt\n' >"$mine/qt.conf"
printf 'Заметки\n' >"$mine/notes.txt"
before=$(state_of "$mine")
status=0
setup_into "$mine" || status=$?
[ "$status" = 2 ] || fail "setup into a folder of the user's: exit status $status, not 2"
[ "$(state_of "$mine")" = "$before" ] ||
    fail "setup into a folder of the user's changed it: $(diff <(echo "$before") <(state_of "$mine") || true)"
! uninstall_entry_exists || fail "setup into a folder of the user's: an uninstall entry was written"
[ ! -e "$app_data/Microsoft/Windows/Start Menu/Programs/Zelmora.lnk" ] ||
    fail "setup into a folder of the user's: a Start-menu entry was made"
# A file of the record's name that is no record of this program is the
# user's too.
printf 'README.md\r\nLICENSE\r\n' >"$mine/installed-files.txt"
before=$(state_of "$mine")
status=0
setup_into "$mine" || status=$?
[ "$status" = 2 ] || fail "setup into a folder with a foreign installed-files.txt: exit status $status"
[ "$(state_of "$mine")" = "$before" ] || fail "setup changed a folder with a foreign installed-files.txt"

# A new folder: installed; over itself again (an update): installed; once
# the user has put files of their own there: refused. The uninstaller then
# removes the program's files and the folders left empty, and keeps the
# user's files and the folders that hold them.
programs="$work/Программы/Zelmora"
status=0
setup_into "$programs" || status=$?
[ "$status" = 0 ] || fail "setup into a new folder: exit status $status"
installed_state=$(state_of "$programs")
[ -f "$programs/zelmora.exe" ] && [ -f "$programs/platforms/qwindows.dll" ] ||
    fail "setup into a new folder: the program is missing: $installed_state"
status=0
setup_into "$programs" || status=$?
[ "$status" = 0 ] || fail "setup over its own installation: exit status $status"
[ "$(state_of "$programs")" = "$installed_state" ] ||
    fail "setup over its own installation: $(diff <(echo "$installed_state") <(state_of "$programs") || true)"
printf 'My notes\n' >"$programs/notes.txt"
printf 'my plugin\n' >"$programs/platforms/mine.dll"
before=$(state_of "$programs")
status=0
setup_into "$programs" || status=$?
[ "$status" = 2 ] || fail "setup over an installation with the user's files: exit status $status, not 2"
[ "$(state_of "$programs")" = "$before" ] || fail "setup over an installation with the user's files changed it"
run_wine "$programs/uninstall.exe" /S
wineserver -w
for _ in $(seq 100); do [ -e "$programs/uninstall.exe" ] || break; sleep 0.1; done
left=$(state_of "$programs")
expected_left="./notes.txt $(printf 'My notes\n' | sha256sum | cut -c1-16)
./platforms/
./platforms/mine.dll $(printf 'my plugin\n' | sha256sum | cut -c1-16)"
[ "$left" = "$expected_left" ] ||
    fail "uninstall with the user's files: $(diff <(echo "$expected_left") <(echo "$left") || true)"
! uninstall_entry_exists || fail "uninstall with the user's files: the uninstall entry is left"

# The installation into the default folder.
run_wine "$setup" /S
wineserver -w
local_app_data=$(windows_folder LOCALAPPDATA)
app_data=$(windows_folder APPDATA)
installed=$local_app_data/Programs/Zelmora
for file in zelmora.exe zelmora-tag.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
    [ -f "$installed/$file" ] || fail "setup: $installed/$file missing"
done
[ -f "$app_data/Microsoft/Windows/Start Menu/Programs/Zelmora.lnk" ] ||
    fail "setup: no Start-menu entry"
for value in DisplayVersion:"$version" Publisher:"Zelmora developers"; do
    run_wine reg query "$key" /v "${value%%:*}" 2>/dev/null | tr -d '\r' | grep -q "${value#*:}\$" ||
        fail "setup: the uninstall entry lacks ${value%%:*} ${value#*:}"
done
for extension in .adi .adif; do
    run_wine reg query "HKCU\\Software\\Classes\\$extension\\OpenWithProgids" /v Zelmora.ADIF \
        >/dev/null 2>&1 || fail "setup: no Open with Zelmora for $extension"
done
run_wine reg query 'HKCU\Software\Classes\Zelmora.ADIF\shell\open\command' /ve 2>/dev/null |
    tr -d '\r' | grep -qF 'zelmora.exe" "%1"' || fail "setup: no open command"

# The installed copy keeps its files in %APPDATA%\Zelmora.
help=$(run_wine "$installed/zelmora-tag.exe" --help 2>&1 | tr -d '\r')
grep -q 'AppData.Roaming.Zelmora' <<<"$help" || fail "installed zelmora-tag --help: $help"
mkdir -p "$app_data/Zelmora" "$work/user"
cp examples/rda.txt "$app_data/Zelmora/rda.txt"
tags_as_linux "$installed/zelmora-tag.exe" installed installed
window_keeps_running "$installed/zelmora.exe" "$work/installed-start.log"
[ -f "$app_data/Zelmora/Config.ini" ] || fail "installed zelmora.exe: no Config.ini in %APPDATA%\\Zelmora"

run_wine "$installed/uninstall.exe" /S
wineserver -w
# The uninstaller runs from a copy of itself that ends after the original.
for _ in $(seq 100); do [ -e "$installed" ] || break; sleep 0.1; done
[ ! -e "$installed" ] || fail "uninstall: $installed is left: $(cd "$installed" && find . | head)"
[ ! -e "$app_data/Microsoft/Windows/Start Menu/Programs/Zelmora.lnk" ] ||
    fail "uninstall: the Start-menu entry is left"
! run_wine reg query "$key" >/dev/null 2>&1 || fail "uninstall: the uninstall entry is left"
! run_wine reg query 'HKCU\Software\Classes\Zelmora.ADIF' >/dev/null 2>&1 ||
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
manual/zelmora.en.html
manual/zelmora.ru.html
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
