#!/usr/bin/env bash
# Runs every fuzz_* program in a folder: first over its named regression inputs, then for a
# bounded time from its seed inputs. Seeds live in fuzz/<area>/seeds/<target>/, regression
# inputs in fuzz/<area>/regressions/<target>/.
#   bash scripts/run-fuzzers.sh BIN [SECONDS [JOBS]]
# JOBS targets run at once (default: the number of processors), each for its full time; the
# results are printed in the targets' order.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$1
seconds=${2:-20}
jobs=${3:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob

# One target: regression inputs, then the timed run. Its output goes to $work/NAME.out and
# its exit status to $work/NAME.status.
fuzz_one() {
    local fuzzer=$1 name target corpus status=0
    name=$(basename "$fuzzer")
    target=${name#fuzz_}
    corpus="$work/$name.corpus"
    mkdir -p "$corpus"
    local seeds=() inputs dir
    for dir in fuzz/*/seeds/"$target"; do seeds+=("$dir"); done
    {
        echo "-- $name"
        for dir in fuzz/*/regressions/"$target"; do
            inputs=("$dir"/*)
            if ((${#inputs[@]})) && ! "$fuzzer" "${inputs[@]}" >"$work/$name.regressions" 2>&1; then
                echo "$name fails on a regression input in $dir"
                tail -n 60 "$work/$name.regressions"
                status=1
            fi
        done
        if ((status == 0)); then
            if "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" \
                >"$work/$name.log" 2>&1; then
                grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name.log" || tail -n 2 "$work/$name.log"
            else
                tail -n 60 "$work/$name.log"
                status=1
            fi
        fi
    } >"$work/$name.out"
    echo "$status" >"$work/$name.status"
}

fuzzers=()
for fuzzer in "$bin"/fuzz_*; do
    [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if ((${#fuzzers[@]} == 0)); then
    echo "no fuzz targets built"
    exit 0
fi

running=0
for fuzzer in "${fuzzers[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$fuzzer" &
    running=$((running + 1))
done
wait

failed=0
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    cat "$work/$name.out"
    [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || failed=1
done
exit "$failed"
