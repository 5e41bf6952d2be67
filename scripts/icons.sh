#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNG sizes from data/icons/zelmora.svg with
# rsvg-convert (package librsvg2-bin). The PNGs are kept in the repository,
# so the build needs no SVG renderer; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh librsvg2-bin
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "data/icons/zelmora-$size.png" data/icons/zelmora.svg
done
echo "data/icons: PNGs rendered from zelmora.svg"
