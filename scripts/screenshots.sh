#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes docs/window-ru.png and docs/window-en.png, the README's pictures:
# the window started from build/app under Xvfb with openbox, a log chosen
# through the Open dialog, the language menu open, and beside it the box that
# a finished run shows; and docs/notable-ru.png and docs/notable-en.png: the
# window started with a log but no district table, and the box Start shows.
# With "windows", the same pictures of the Windows build under Wine (the
# portable copy that scripts/windows.sh staged in build-windows/), as
# docs/windows-window-ru.png and so on.
# Run after a change to the window:
#   bash scripts/screenshots.sh [windows]
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:-linux}
tools=(xvfb x11-utils x11-xserver-utils openbox xdotool imagemagick)
[ "$platform" = windows ] && tools+=(fonts-wine)
bash scripts/deps.sh "${tools[@]}"
if [ "$platform" = windows ]; then
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
    portable=build-windows/zelmora-$version-windows-x86_64
    [ -x "$portable/zelmora.exe" ] || { echo "screenshots.sh: run scripts/windows.sh first" >&2; exit 1; }
    prefix=windows-
else
    cmake -S . -B build -G Ninja >/dev/null
    cmake --build build -j "$(nproc)" --target zelmora
    prefix=
fi

work=/tmp/zelmora
display=:${SCREENSHOT_DISPLAY:-77}
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
rm -rf "$work"
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A plain background that the server repaints, so that nothing is left
# behind where a closed window was, and that -trim cuts away.
xsetroot -solid '#d8d8d8'
openbox &
wm=$!
sleep 1

# A portable copy of its own, so that the build folder's files stay as they are.
mkdir -p "$work/program" "$work/logs"
if [ "$platform" = windows ]; then
    cp -r "$portable/." "$work/program/"
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine wineboot --init </dev/null >/dev/null 2>&1
    # Windows has Tahoma, the window's font; Wine's own (package fonts-wine)
    # reaches Qt's font list only as a font of the system's font folder.
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        "$WINEPREFIX/drive_c/windows/Fonts/"
    launch() { exec wine "$work/program/zelmora.exe" "$@"; }
    path_of() { winepath -w "$1"; }
else
    cp build/app/zelmora "$work/program/"
    launch() { exec env LANG=C.UTF-8 "$work/program/zelmora" "$@"; }
    path_of() { echo "$1"; }
fi
cp examples/rda.txt "$work/program/"
cp examples/sample.adi "$work/logs/"

shoot() { # language index, file name
    printf '[General]\r\nLanguage=%s\r\n' "$1" >"$work/program/Config.ini"
    rm -f "$work/logs/sample_RDA.adi"
    launch &
    app=$!
    window=$(xdotool search --sync --onlyvisible --name '^Zelmora V1.0$' | head -1)
    sleep 1
    # Enter presses Open; the file dialog takes the log's path.
    xdotool key --window "$window" Return
    sleep 1
    xdotool type --delay 20 "$(path_of "$work/logs/sample.adi")"
    xdotool key Return
    sleep 1
    # The name field's completion list can outlive the dialog for a moment.
    xdotool key Escape
    sleep 0.5
    # The language menu, open.
    xdotool windowactivate --sync "$window"
    sleep 0.5
    xdotool mousemove --window "$window" 30 8
    sleep 0.5
    xdotool click 1
    sleep 1
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage "$work/window.png"
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
    # Start (below the menu bar, at 230, 60 in the client area): the run and
    # its completion box.
    xdotool mousemove --window "$window" 267 91
    sleep 0.3
    xdotool click 1
    sleep 1.5
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage "$work/both.png"
    xdotool key Return
    sleep 0.5
    convert "$work/window.png" "$work/both.png" -background '#d8d8d8' -gravity center \
        +append -bordercolor '#d8d8d8' -border 10 "docs/$2"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=

    # Without a table: the log named on the command line, and Start refused
    # with the table's path, the reason and how to get one.
    rm -f "$work/program/rda.txt"
    launch "$(path_of "$work/logs/sample.adi")" &
    app=$!
    window=$(xdotool search --sync --onlyvisible --name '^Zelmora V1.0$' | head -1)
    sleep 1
    xdotool mousemove --window "$window" 267 91
    sleep 0.3
    xdotool click 1
    sleep 1.5
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage -bordercolor '#d8d8d8' -border 10 "docs/$3"
    xdotool key Return
    sleep 0.5
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
    cp examples/rda.txt "$work/program/"
}
mkdir -p docs
shoot 0 "${prefix}window-ru.png" "${prefix}notable-ru.png"
shoot 1 "${prefix}window-en.png" "${prefix}notable-en.png"
echo "docs/${prefix}window-{ru,en}.png and docs/${prefix}notable-{ru,en}.png remade"
