#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the README's pictures of the window, in Russian and English, from
# build/app under Xvfb with openbox:
#   docs/first-LANG.png     the first start: a log named on the command line,
#                           no district table, and the box Start shows with
#                           its two ways to a table
#   docs/settings-LANG.png  Table > Settings..., reached by the keyboard (F10),
#                           with the address of a publisher typed in
#   docs/updated-LANG.png   the update from that address and the box that
#                           tells what it installed
#   docs/busy-LANG.png      a check for updates waiting for a server that
#                           does not answer: the line by the bar and Cancel
#   docs/window-LANG.png    a log chosen, the language menu open, and the box
#                           a finished run shows
#   docs/award-LANG.png     Table > Districts worked... by the keyboard: the
#                           award view, Moscow oblast opened to its districts
#   docs/load-forms-LANG.png  Table > Load... with a file in the award's
#                           forms: the lines taken of each form, the refused
#   docs/learn-LANG.png     Table > Learn from logs... with the tagged example
#                           log: the report and the offer to add its entries
# With "windows", the same pictures of the Windows build under Wine (the
# portable copy that scripts/windows.sh staged in build-windows/), as
# docs/windows-first-ru.png and so on. The publisher is a small HTTP server
# on a loopback port; the silent server accepts and never answers.
# Run after a change to the window (SCREENSHOT_DISPLAY picks the X display):
#   bash scripts/screenshots.sh [windows]
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:-linux}
tools=(xvfb x11-utils x11-xserver-utils openbox xdotool imagemagick python3)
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

work=$(mktemp -d /tmp/zelmora-shots.XXXXXX)
display=:${SCREENSHOT_DISPLAY:-61}
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${servers:-}" ] && kill "$servers" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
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

# The publisher (its rda.txt is the example table) and a server that
# accepts connections and never answers, each on a free loopback port.
mkdir -p "$work/www"
cp examples/rda.txt "$work/www/"
python3 - "$work" <<'PY' &
import http.server, os, socket, sys, threading
work = sys.argv[1]
os.chdir(os.path.join(work, "www"))
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(8)
held = []
def hold():
    while True:
        held.append(silent.accept()[0])
threading.Thread(target=hold, daemon=True).start()
with open(os.path.join(work, "ports"), "w") as f:
    f.write(f"{web.server_address[1]} {silent.getsockname()[1]}\n")
web.serve_forever()
PY
servers=$!
for _ in $(seq 50); do [ -s "$work/ports" ] && break; sleep 0.1; done
read -r web_port silent_port <"$work/ports"
publisher=http://127.0.0.1:$web_port/rda.txt
nobody=http://127.0.0.1:$silent_port/rda.txt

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
cp examples/sample.adi examples/tagged.adi "$work/logs/"
# The award's callsign list as its site gives it, with a line of a
# district the list of districts lacks.
printf '%s\n' '# RDA callsign list' 'UA3ZZA MO-13' 'RW9ZZC NS-12' \
    'EK1SK <1991-01-01, 1992-01-31> VO-29' 'UA0ZZZ=KK-08' 'R0ZZB KK-99' >"$work/logs/award.txt"

snap() { # file: the screen trimmed to what is on it
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage -bordercolor '#d8d8d8' -border 10 "$1"
}
click() { # x y in the window, the menu bar included
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.3
    xdotool click 1
}
shoot() { # language index, language name
    local l=$2
    printf '[General]\r\nLanguage=%s\r\n' "$1" >"$work/program/Config.ini"
    rm -f "$work/program/rda.txt" "$work/logs/sample_RDA.adi"
    launch "$(path_of "$work/logs/sample.adi")" &
    app=$!
    window=$(xdotool search --sync --onlyvisible --name '^Zelmora V1.0$' | head -1)
    sleep 1.5

    # The first start: Start without a table offers the two ways to one.
    click 267 91
    sleep 1.5
    snap "docs/${prefix}first-$l.png"
    xdotool key Escape
    sleep 0.5

    # Table > Settings..., by the keyboard: F10 opens the first menu, Right
    # the Table menu, Up its last item.
    xdotool windowactivate --sync "$window"
    xdotool key F10
    sleep 0.5
    xdotool key Right
    sleep 0.5
    xdotool key Up Return
    sleep 1
    xdotool type --delay 20 "$publisher"
    sleep 0.5
    snap "docs/${prefix}settings-$l.png"
    xdotool key Return
    sleep 0.5

    # Check for updates: the question (Yes), "downloaded" (OK), then what
    # was installed.
    click 85 91
    sleep 1.5
    xdotool key Return
    sleep 1
    xdotool key Return
    sleep 1.5
    snap "docs/${prefix}updated-$l.png"
    xdotool key Return
    sleep 0.5

    # A server that does not answer: the line by the bar counts the wait.
    sed -i "s|^Url=.*|Url=$nobody|" "$work/program/Config.ini"
    click 85 91
    sleep 3.6
    snap "docs/${prefix}busy-$l.png"
    xdotool key Escape
    sleep 1

    # The language menu open, then Start and its completion box.
    xdotool windowactivate --sync "$window"
    sleep 0.5
    click 30 8
    sleep 1
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage "$work/window.png"
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
    click 267 91
    sleep 1.5
    import -window root "$work/root.png"
    convert "$work/root.png" -trim +repage "$work/both.png"
    xdotool key Return
    sleep 0.5
    convert "$work/window.png" "$work/both.png" -background '#d8d8d8' -gravity center \
        +append -bordercolor '#d8d8d8' -border 10 "docs/${prefix}window-$l.png"

    # Table > Districts worked...: F10, Right to the Table menu (its first
    # item chosen), Down to its second; in the view, typing MO finds the
    # oblast, Right opens it and Down walks into its districts.
    xdotool windowactivate --sync "$window"
    xdotool key F10
    sleep 0.5
    xdotool key Right
    sleep 0.5
    xdotool key Down Return
    sleep 2
    xdotool type --delay 50 MO
    sleep 0.3
    xdotool key Right
    sleep 0.5
    xdotool key Down Down Down Down Down Down Down Down Down Down
    sleep 1
    snap "docs/${prefix}award-$l.png"
    xdotool key Escape
    sleep 0.5

    # Table > Load a district table file... with the award's list: F10,
    # Right to the Table menu, its first item; the file's name typed into
    # the dialog. The box counts the lines of each form and names the
    # refused ones.
    xdotool windowactivate --sync "$window"
    xdotool key F10
    sleep 0.5
    xdotool key Right
    sleep 0.5
    xdotool key Return
    sleep 1.5
    xdotool type --delay 20 "$(path_of "$work/logs/award.txt")"
    xdotool key Return
    sleep 1.5
    snap "docs/${prefix}load-forms-$l.png"
    xdotool key Return
    sleep 0.5

    # Table > Learn from logs..., its second item, with the tagged example
    # log: the report and the offer to add the entries, which Escape
    # declines.
    xdotool windowactivate --sync "$window"
    xdotool key F10
    sleep 0.5
    xdotool key Right
    sleep 0.5
    xdotool key Down Return
    sleep 1.5
    # The dialog starts at the log in the file box; Windows' does not
    # select its name, so that typing would add to it.
    xdotool key ctrl+a
    xdotool type --delay 20 "$(path_of "$work/logs/tagged.adi")"
    xdotool key Return
    sleep 1.5
    snap "docs/${prefix}learn-$l.png"
    xdotool key Escape
    sleep 0.5
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
}
mkdir -p docs
shoot 0 ru
shoot 1 en
echo "docs/${prefix}{first,settings,updated,busy,window,award,load-forms,learn}-{ru,en}.png remade"
