#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test, stage by stage; each stage prints one line with
# its time ("test.sh: <stage>: <seconds> s"), and the end repeats them all:
#   packages      the Debian packages of every stage, in one apt-get call
#   format        every C++ file clang-format clean (scripts/format.sh
#                 --check); a drift is named here, the other stages still
#                 run, and test.sh fails at the end
#   linux build   the Release build (-O2, no debug information), warnings as
#                 errors
#   linux ctest   its whole suite
#   package test  the .deb and the portable .tar.gz (scripts/package_test.sh)
#   asan build    the build with AddressSanitizer and UndefinedBehaviorSanitizer
#   asan ctest    its whole suite
#   fuzz          every fuzz target for a while (ZELMORA_FUZZ_SECONDS, 45)
#   windows       the Windows build, its suites under Wine, the comparison with
#                 the Linux build and the Windows packages (scripts/windows.sh)
# The Windows libraries and Qt for Windows (scripts/windows-libs.sh and
# scripts/windows-qt.sh) build into their cache from the start, in the
# background at the lowest priority (their session's scheduling group too),
# on what the other stages leave of the processors (their tests wait on
# disks and children; a fuzz target uses one processor); the windows stage
# then takes them from the cache, waiting for the build still under way (each
# holds a lock on its cache entry). Their output goes to
# build-windows/cache.log.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
times=()
current=
background=
format_drift=0

# Runs one stage: stage NAME COMMAND...
stage() {
    local name=$1 from=$SECONDS
    shift
    current=$name
    echo "test.sh: $name ..."
    "$@"
    current=
    times+=("$(printf 'test.sh: %-13s %5d s' "$name:" $((SECONDS - from)))")
    echo "${times[-1]}"
}
finish() {
    local status=$?
    if ((format_drift)); then
        echo "test.sh: C++ files drift from clang-format (the format stage names them;" \
            "bash scripts/format.sh formats them)" >&2
        times+=("test.sh: format: DRIFT")
        [ "$status" != 0 ] || status=1
    fi
    if [ -n "$current" ]; then
        times+=("test.sh: $current: FAILED")
    fi
    if [ -n "$background" ] && kill -0 "$background" 2>/dev/null; then
        kill -TERM -- "-$background" 2>/dev/null || true
    fi
    echo "test.sh: stage times (load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors)"
    printf '%s\n' "${times[@]}"
    printf 'test.sh: %-13s %5d s\n' "total:" $((SECONDS - started))
    exit "$status"
}
trap finish EXIT

# Every package of every stage at once: one apt-get update, one install.
stage packages bash scripts/deps.sh --windows

# A drift from clang-format fails the run, but at its end: the suites' results
# come first.
format_check() {
    bash scripts/format.sh --check || format_drift=1
}
stage format format_check

# The Windows libraries and Qt, in a session of their own so that a failed
# run can end them all; a failure here shows again in the windows stage.
# Where the kernel groups processes by session (autogroups,
# /proc/sys/kernel/sched_autogroup_enabled, on by default in Debian), it
# shares the processors between the groups first and by the nice values of
# processes only within a group: the new session gets a group of its own at
# nice 0, and `nice -n 19` alone would lower the build only against itself,
# not against the Linux stages. So the session sets its own group's nice
# value to 19 (/proc/self/autogroup). Where the kernel has no autogroups the
# file is missing and nice alone does the job; where it refuses the write
# (a container), the build runs as before.
mkdir -p build-windows
setsid bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
    echo "test.sh: the Windows libraries and Qt run at nice 19 (autogroup:" \
        "$(cat /proc/self/autogroup 2>/dev/null || echo none))"
    exec nice -n 19 bash -c "bash scripts/windows-libs.sh && bash scripts/windows-qt.sh"' \
    >build-windows/cache.log 2>&1 </dev/null &
background=$!

linux_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
        -DZELMORA_TESTS=ON -DZELMORA_WERROR=ON
    cmake --build build -j "$jobs"
}
stage "linux build" linux_build
stage "linux ctest" ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The .deb and the portable .tar.gz (packed from the tree above): file lists,
# dependencies, desktop entry, metainfo, lintian, both copies started.
stage "package test" env ZELMORA_PORTABLE_TREE=build bash scripts/package_test.sh

# The sanitizers find faults in what runs: the benchmarks are left out.
asan_build() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELMORA_SANITIZE=ON \
        -DZELMORA_TESTS=ON -DZELMORA_BENCH=OFF -DZELMORA_WERROR=ON
    cmake --build build-asan -j "$jobs"
}
stage "asan build" asan_build
stage "asan ctest" ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

stage fuzz bash scripts/fuzz.sh "${ZELMORA_FUZZ_SECONDS:-45}"

# zelmora-tag and every suite for Windows, under Wine, its output compared
# with the Linux build's, and the Windows packages.
stage windows env ZELMORA_LINUX_BUILD=build bash scripts/windows.sh
wait "$background" || true
background=
