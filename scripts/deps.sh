#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, on Debian 12 as root, every package the build and the tests need
# that is not there yet. Extra package names may be given as arguments.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev qt6-base-dev qt6-translations-l10n
          libcurl4-openssl-dev nginx-light clang libclang-rt-14-dev groff-base
          fonts-dejavu-core fonts-noto-core desktop-file-utils appstream lintian "$@")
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
    apt-get update -qq
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
