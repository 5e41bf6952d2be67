#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test: once in a normal build with warnings as errors,
# then the package test, then once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows build under Wine, then every
# fuzz target for a short while. First it checks that every C++ file is
# clang-format clean (scripts/format.sh --check): a drift is named there and
# fails the run at its end, after the suites ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-format-14
jobs=$(nproc)
format_drift=0
bash scripts/format.sh --check || format_drift=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMORA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The .deb and the portable .tar.gz: file lists, desktop entry, metainfo, lintian.
ZELMORA_PORTABLE_TREE=build bash scripts/package_test.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELMORA_SANITIZE=ON -DZELMORA_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

# zelmora-tag and the Qt-free suites for Windows, under Wine, their output
# compared with the Linux build's.
ZELMORA_LINUX_BUILD=build bash scripts/windows.sh

# Every fuzz target for a short while on its seed corpus.
bash scripts/fuzz.sh "${ZELMORA_FUZZ_SECONDS:-45}"

if ((format_drift)); then
    echo "test.sh: C++ files drift from clang-format (named at the start;" \
        "bash scripts/format.sh formats them)" >&2
    exit 1
fi
