#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz (the main
# project with ZELMORA_FUZZ on, so they link the real, instrumented library
# targets) and runs each
# for SECONDS_PER_TARGET seconds (default 45) on a copy of its seed corpus.
# New corpus entries and crash files go to a scratch folder (FUZZ_WORK, by
# default build-fuzz/work), never into the repository. Exits non-zero when a
# target finds a crash, a leak or a broken property.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(fuzz_engine fuzz_table fuzz_table_text fuzz_table_forms fuzz_ini fuzz_http_reply)
fi

# clang and its sanitizer and libFuzzer runtimes, beside the usual packages.
bash scripts/deps.sh clang libclang-rt-14-dev

build=build-fuzz
work=${FUZZ_WORK:-$build/work}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DZELMORA_FUZZ=ON -DZELMORA_GUI=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" --target "${targets[@]}"

# The engine target runs every input four times over, the smallest buffer one
# byte at a time, so its inputs are kept shorter.
max_len() {
    case $1 in
    fuzz_engine) echo 4096 ;;
    *) echo 8192 ;;
    esac
}

failed=()
for t in "${targets[@]}"; do
    corpus=$work/$t/corpus
    artifacts=$work/$t/artifacts
    rm -rf "$work/$t"
    mkdir -p "$corpus" "$artifacts"
    cp fuzz/corpus/"$t"/* "$corpus"/
    echo "== $t: ${seconds}s"
    status=0
    nice -n 19 "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" 2>"$work/$t/log" || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t/log" || true
    if ((status != 0)) || compgen -G "$artifacts/*" >/dev/null; then
        echo "!! $t failed (exit $status); log: $work/$t/log, inputs: $artifacts" >&2
        grep -m1 -E 'ERROR|broken|runtime error' "$work/$t/log" >&2 || true
        failed+=("$t")
    fi
done

if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no faults found"
