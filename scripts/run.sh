#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Zelmora and starts its window. The window needs a desktop (an X11 or
# Wayland session); without one, the example log is tagged by zelmora-tag
# instead, so the build can still be seen at work. It installs and builds
# only what the two programs need (no tests).
set -euo pipefail
tree=()
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
# A new tree without the tests; one that has them (scripts/test.sh) keeps them.
[ -e build/CMakeCache.txt ] || tree=(-DZELMORA_TESTS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${tree[@]}"
cmake --build build -j "$(nproc)" --target zelmora zelmora-tag

# The program keeps rda.txt and Config.ini beside its executable.
[ -e build/app/rda.txt ] || cp examples/rda.txt build/app/rda.txt
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/app/zelmora
fi
echo "No desktop found (DISPLAY and WAYLAND_DISPLAY are unset): tagging the example instead." >&2
out=$(mktemp -d)
cp examples/sample.adi "$out/"
build/cli/zelmora-tag --table examples/rda.txt "$out/sample.adi"
cat "$out/sample_RDA.adi"
