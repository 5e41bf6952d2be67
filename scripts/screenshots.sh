#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes docs/window-ru.png and docs/window-en.png, the README's pictures:
# the window started from build/app under Xvfb with openbox, a log chosen
# through the Open dialog, the language menu open, and beside it the box that
# a finished run shows; and docs/notable-ru.png and docs/notable-en.png: the
# window started with a log but no district table, and the box Start shows.
# Run after a change to the window:
#   bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh xvfb x11-utils x11-xserver-utils openbox xdotool imagemagick
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target zelmora

work=/tmp/zelmora
display=:${SCREENSHOT_DISPLAY:-77}
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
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
cp build/app/zelmora "$work/program/"
cp examples/rda.txt "$work/program/"
cp examples/sample.adi "$work/logs/"

shoot() { # language index, file name
    printf '[General]\r\nLanguage=%s\r\n' "$1" >"$work/program/Config.ini"
    rm -f "$work/logs/sample_RDA.adi"
    LANG=C.UTF-8 "$work/program/zelmora" &
    app=$!
    window=$(xdotool search --sync --onlyvisible --name '^Zelmora V1.0$' | head -1)
    sleep 1
    # Enter presses Open; the file dialog takes the log's path.
    xdotool key --window "$window" Return
    sleep 1
    xdotool type --delay 20 "$work/logs/sample.adi"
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
    LANG=C.UTF-8 "$work/program/zelmora" "$work/logs/sample.adi" &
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
shoot 0 window-ru.png notable-ru.png
shoot 1 window-en.png notable-en.png
echo "docs/window-ru.png, docs/window-en.png, docs/notable-ru.png, docs/notable-en.png remade"
