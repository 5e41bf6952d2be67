#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the per-user setup program of Zelmora (data/windows/zelmora.nsi, with
# NSIS' makensis) from a staged folder of the installed copy:
#   scripts/windows-setup.sh STAGE SETUP.EXE VERSION
# Each staged file gets its line in the install list: the folder it goes to,
# its name in the installation's record, the file itself. The staged folder
# must hold LICENSE (the setup program shows it).
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(realpath "$1")
setup=$(realpath -m "$2")
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/list"
while read -r file; do
    folder=$(dirname "$file")
    [ "$folder" = . ] && folder= || folder="\\${folder//\//\\}"
    printf 'SetOutPath "$INSTDIR%s"\n!insertmacro RECORD "%s"\nFile "%s"\n' \
        "$folder" "${file//\//\\}" "$stage/$file"
done <"$work/list" >"$work/files.nsh"
size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -DVERSION="$version" -DVERSION4="$version.0.0" -DSIZE_KB="$size_kb" \
    -DICON="$PWD/data/icons/zelmora.ico" -DSTAGE="$stage" -DFILES="$work/files.nsh" \
    -DOUTFILE="$setup" data/windows/zelmora.nsi
