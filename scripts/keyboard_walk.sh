#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A new user's first start, by the keyboard alone: the window of an
# installed copy (by default /usr/bin/zelmora, as the .deb installs it)
# started under Xvfb with openbox in an empty home, driven by xdotool key
# presses and typed names only, no mouse:
#   Ctrl+O, the log's name, Enter        the log is chosen
#   Tab, Enter                           Start: no table, the two ways
#   Enter                                "Load from a file...": the dialog
#   the award's list's name, Enter       the table installed, its box: Enter
#   Enter                                Start again: the log is tagged
# and checks that the tagged copy carries the districts of the list. Each
# step's screen goes to WORK/steps/ (WORK is kept). Needs xvfb, openbox,
# xdotool, x11-utils and imagemagick (installed when missing, on Debian).
#   bash scripts/keyboard_walk.sh [ZELMORA] [WORK]
# SCREENSHOT_DISPLAY picks the X display (default :62).
set -euo pipefail
program=${1:-/usr/bin/zelmora}
work=${2:-$(mktemp -d /tmp/zelmora-walk.XXXXXX)}
tools=(xvfb openbox xdotool x11-utils imagemagick)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ -x "$program" ] || { echo "keyboard_walk.sh: no program $program" >&2; exit 1; }

display=:${SCREENSHOT_DISPLAY:-62}
mkdir -p "$work/home" "$work/logs" "$work/steps"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox &
wm=$!
sleep 1

# The log and the award's callsign list, as a new user has them.
printf '%s\r\n' 'walk' '<EOH>' \
    '<QSO_DATE:8>20261201 <CALL:6>UA3ZZA <BAND:3>20M <EOR>' \
    '<QSO_DATE:8>20261201 <CALL:6>RW9ZZC <BAND:3>40M <EOR>' \
    '<QSO_DATE:8>20261201 <CALL:6>DL0ZZX <BAND:3>20M <EOR>' >"$work/logs/walk.adi"
printf '%s\n' '# RDA callsign list' 'UA3ZZA MO-13' 'RW9ZZC NS-12' \
    'EK1SK <1991-01-01, 1992-01-31> VO-29' >"$work/logs/award.txt"

step=0
snap() { # name
    step=$((step + 1))
    import -window root "$work/steps/$(printf '%02d' "$step")-$1.png"
}
key() { # keys...
    xdotool key --clearmodifiers "$@"
    sleep 1
}

env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$display" LANG=C.UTF-8 "$program" &
app=$!
window=$(xdotool search --sync --onlyvisible --name '^Zelmora V1.0$' | head -1)
xdotool windowactivate --sync "$window"
sleep 1.5
snap first-start
key ctrl+o
snap open-dialog
xdotool type --delay 20 "$work/logs/walk.adi"
key Return
snap log-chosen
key Tab Return
snap no-table
key Return
snap load-dialog
xdotool type --delay 20 "$work/logs/award.txt"
key Return
snap installed
key Return
key Return
snap tagged
key Return
kill "$app"
wait "$app" 2>/dev/null || true
app=

out=$work/logs/walk_RDA.adi
status=0
if [ ! -f "$out" ]; then
    echo "keyboard_walk.sh: no tagged log $out" >&2
    status=1
else
    for want in '<CALL:6>UA3ZZA <STATE:2>MO <CNTY:5>MO-13' '<CALL:6>RW9ZZC <STATE:2>NS <CNTY:5>NS-12'; do
        grep -qF "$want" "$out" || { echo "keyboard_walk.sh: $out lacks $want" >&2; status=1; }
    done
fi
echo "keyboard_walk.sh: steps in $work/steps/, tagged log $out: $([ $status = 0 ] && echo ok || echo FAILED)"
exit $status
