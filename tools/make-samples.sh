#!/usr/bin/env bash
# Regenerates the sample firmware files in samples/ with kestrova-xsgen (one file per update
# method). Usage: tools/make-samples.sh [path/to/kestrova-xsgen [output folder]]
set -euo pipefail
cd "$(dirname "$0")/.."
xsgen=${1:-build/bin/kestrova-xsgen}
out=${2:-samples}
[ -x "$xsgen" ] || { echo "no $xsgen: build the target kestrova-xsgen first" >&2; exit 1; }

sample() {
    local name=$1
    shift
    "$xsgen" --comment "; Vantrel sample firmware file, written by kestrova-xsgen" \
        --output "$out/$name.xs" "$@"
}

mkdir -p "$out"
sample durnel-instrument --method durnel --imagetype instrumentimage --seed 1
sample durnel-update --method durnel --imagetype updateimage --seed 2
sample durnel-rambased --method durnelRamBased --imagetype instrumentimage --seed 3
sample tarvik-instrument --method tarvik --imagetype instrumentimage --seed 4
sample tarvik-update --method tarvik --imagetype updateimage --seed 5
sample pelvorandrim --method pelvorandrim --seed 6
