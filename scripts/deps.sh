#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, on Debian 12 as root, every package that is not there yet of
#   scripts/deps.sh [--run] [--windows] [NAME...]
# by default what the Linux build and its tests need; with --run only what
# building and running the window and zelmora-tag needs (scripts/run.sh);
# with --windows also what the Windows build and its tests under Wine need
# (scripts/windows.sh). Extra package names may be given as arguments. All
# in one apt-get call.
set -euo pipefail
# Building and running the two programs.
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n
          libcurl4-openssl-dev fonts-dejavu-core)
# The tests, the packages and the format check.
tests=(libgtest-dev nginx-light clang libclang-rt-14-dev groff-base fonts-noto-core
       desktop-file-utils appstream lintian dpkg-dev file clang-format-14)
# The Windows build: the cross compiler, Wine and Wine's fonts, the packers,
# a virtual display for the packages' test, GoogleTest's source and
# dpkg-source for Debian's source packages.
windows=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine zip unzip nsis
         xvfb xauth xdotool libgtest-dev dpkg-dev)
with_tests=1
while (($#)); do
    case $1 in
    --run) with_tests=0 ;;
    --windows) packages+=("${windows[@]}") ;;
    *) packages+=("$1") ;;
    esac
    shift
done
((with_tests)) && packages+=("${tests[@]}")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    # The tests start nginx themselves: keep the package from starting its
    # own service on port 80 while it installs.
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
        chmod +x /usr/sbin/policy-rc.d
        trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    # Another apt-get (a second build on a shared machine) is waited for.
    wait_lock=(-o DPkg::Lock::Timeout=900)
    apt-get "${wait_lock[@]}" update -qq
    apt-get "${wait_lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi
