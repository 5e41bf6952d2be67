#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNG sizes from data/icons/zelmora.svg with
# rsvg-convert (package librsvg2-bin), and packs them into the Windows icon
# data/icons/zelmora.ico with icotool (package icoutils; 256 px stored as
# PNG, the smaller sizes as bitmaps, as Windows shows them best). Both are
# kept in the repository, so the build needs neither tool; run this after
# changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh librsvg2-bin icoutils
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "data/icons/zelmora-$size.png" data/icons/zelmora.svg
done
icotool -c -o data/icons/zelmora.ico data/icons/zelmora-{16,24,32,48,64,128}.png \
    -r data/icons/zelmora-256.png
echo "data/icons: PNGs and zelmora.ico rendered from zelmora.svg"
