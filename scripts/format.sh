#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ file that git tracks with clang-format 14 and the
# repository's .clang-format; with --check, changes nothing, names each file
# whose format drifts (with the first lines of its difference) and exits 1
# when there is one. (Outside a git checkout: every C++ file but those of
# the build folders.)
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && check=1
format=clang-format-14
command -v "$format" >/dev/null || bash scripts/deps.sh clang-format-14
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')
else
    # A copy without git: the sources, build folders left out.
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \
        -o -name '*.cc' -o -name '*.hpp' \) -print | sed 's|^\./||' | LC_ALL=C sort)
fi
if ((!check)); then
    "$format" -i --style=file "${files[@]}"
    exit 0
fi
# One clang-format for all files (--dry-run -Werror: a warning for each
# place that drifts, nothing changed); the first lines of the difference of
# each file it names.
mapfile -t drifting < <("$format" --style=file --dry-run -Werror "${files[@]}" 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | uniq)
for file in "${drifting[@]}"; do
    echo "format.sh: $file is not clang-format clean:" >&2
    "$format" --style=file "$file" | diff -u "$file" - | sed -n '3,12p' >&2 || true
done
if ((${#drifting[@]})); then
    echo "format.sh: ${#drifting[@]} of ${#files[@]} C++ files drift; bash scripts/format.sh formats them" >&2
    exit 1
fi
echo "format.sh: ${#files[@]} C++ files clang-format clean"
