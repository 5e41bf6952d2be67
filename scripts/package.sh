#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two packages into build-package/:
#   zelmora_<version>_amd64.deb            an installed copy (files in the
#                                          user's XDG folders), for apt
#   zelmora-<version>-portable-linux-x86_64.tar.gz
#                                          a portable copy: zelmora,
#                                          zelmora-tag and README.md in one
#                                          folder that keeps rda.txt and
#                                          Config.ini beside them
# Each is built in a Release tree of its own (build-package/deb,
# build-package/portable) without tests. ZELMORA_PORTABLE_TREE names an
# already built portable tree to pack instead (the test command passes its
# own build folder, so that the portable copy is not built twice).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${ZELMORA_PACKAGE_JOBS:-$(nproc)}
out=build-package
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.tar.gz

top=$PWD
pack() { # tree
    (cd "$1" && cpack -B "$top/$out" >/dev/null)
}
build() { # folder, installed
    cmake -S . -B "$out/$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMORA_TESTS=OFF \
        -DZELMORA_INSTALLED="$2" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$out/$1" -j "$jobs"
    pack "$out/$1"
}
build deb ON
if [ -n "${ZELMORA_PORTABLE_TREE:-}" ]; then
    cmake --build "$ZELMORA_PORTABLE_TREE" -j "$jobs" --target zelmora zelmora-tag
    pack "$ZELMORA_PORTABLE_TREE"
else
    build portable OFF
fi
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb "$out"/*.tar.gz
