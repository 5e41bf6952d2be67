#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine: the emulator of the Windows build
# (cmake/windows-toolchain.cmake), through which ctest runs every test and
# GoogleTest lists a binary's tests at build time; windows.sh and
# windows-package-test.sh run the programs they check through it too.
#   scripts/wine-run.sh PROGRAM [ARGUMENT...]
# On a loaded machine Wine sometimes fails to start a process at all: its
# loader prints "wine: could not load kernel32.dll, status c0000135" and the
# process ends with that status's low byte (53) before the program ran. Only
# such a start is tried again, up to four times in all, a second apart and
# more:
#   - the program itself did not start: it ended with the low byte of the
#     status that Wine's message on its standard error names;
#   - the program ran, failed, and its output carries Wine's message: a
#     process the program started did not start (a test of zelmora-tag.exe
#     prints the child's standard error when it fails).
# Every other outcome, a test's failure, a crash or a time-out among them, is
# the program's own and passes through unchanged, with its exit status.
# Standard output and standard error pass through as they come.
set -u
wine=${ZELMORA_WINE:-wine}
attempts=4
scratch=$(mktemp -d) || exit 125
trap 'rm -rf "$scratch"' EXIT
# Wine's loader, when it cannot load a DLL of a new process.
not_started='wine: could not load [^ ,]+, status [0-9a-f]+'

for ((attempt = 1; ; attempt++)); do
    # The program's standard output and standard error each through tee into
    # a copy of their own; the exit status into a file.
    { { "$wine" "$@" 2>&1 1>&4 4>&-; echo $? >"$scratch/status"; } |
        tee "$scratch/err" >&2; } 4>&1 | tee "$scratch/out"
    status=$(cat "$scratch/status" 2>/dev/null) || status=125
    [ "$status" != 0 ] && [ "$attempt" -lt "$attempts" ] || exit "$status"
    again=
    message=$(grep -Eo -m 1 "$not_started" "$scratch/err")
    if [ -n "$message" ]; then
        code=${message##*status }
        if [ "$status" = $((0x$code & 0xff)) ]; then
            again="Wine did not start it ($message)"
        fi
    fi
    if [ -z "$again" ] && message=$(grep -Eho -m 1 "$not_started" "$scratch/out" "$scratch/err"); then
        again="a process it started did not start under Wine (${message%%$'\n'*})"
    fi
    [ -n "$again" ] || exit "$status"
    echo "wine-run.sh: $1: $again; starting it again ($((attempt + 1)) of $attempts)" >&2
    sleep "$attempt"
done
