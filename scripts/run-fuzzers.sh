#!/usr/bin/env bash
# Runs every fuzz_* program in a folder: first over its named regression inputs, then for a
# bounded time from its seed inputs. Seeds live in fuzz/<area>/seeds/<target>/, regression
# inputs in fuzz/<area>/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$1
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
found=0
for fuzzer in "$bin"/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    found=1
    name=$(basename "$fuzzer")
    target=${name#fuzz_}
    corpus="$work/$name"
    mkdir -p "$corpus"
    seeds=()
    for dir in fuzz/*/seeds/"$target"; do seeds+=("$dir"); done
    for dir in fuzz/*/regressions/"$target"; do
        inputs=("$dir"/*)
        if ((${#inputs[@]})); then "$fuzzer" "${inputs[@]}" >/dev/null 2>&1 ||
            { echo "$name fails on a regression input in $dir"; "$fuzzer" "${inputs[@]}"; exit 1; }
        fi
    done
    echo "-- $name"
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" \
        > "$work/$name.log" 2>&1 || { tail -n 60 "$work/$name.log"; exit 1; }
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name.log" || tail -n 2 "$work/$name.log"
done
((found)) || echo "no fuzz targets built"
