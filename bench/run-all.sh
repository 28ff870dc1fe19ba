#!/bin/sh
# Runs every benchmark in bench/ on the build in build/ (or $1) and writes their figures as
# Markdown tables to docs/benchmarks.md, with the machine and its load. Large generated
# images go to the temporary folder and are removed afterwards.
#
#   bench/run-all.sh [BUILD_DIR] [--quick]
# --quick: small images and 3 rounds, to see that everything runs (not for the record).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
quick=
for arg in "$@"; do
    case $arg in
        --quick) quick=1 ;;
        *) build=$arg ;;
    esac
done
bin=$build/bin
for program in update-bench vantrelvisa-bench sim-bench kestrova-sim kestrova-cli kestrova-xsgen; do
    [ -x "$bin/$program" ] || { echo "run-all: $bin/$program is missing; build it first" >&2; exit 1; }
done
out=$root/docs/benchmarks.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -n "$quick" ]; then
    update_args="--mib 4 --rounds 3 --memory-mib 1,4"
    visa_args="--rounds 3 --queries 1000 --blocks 1"
    fleet_args="--units 16 --rounds 1"
    fleet_large_args="--units 16 --rounds 1 --mib 1 --parallel 16"
else
    update_args="--mib 64 --rounds 7 --memory-mib 1,256 --library"
    visa_args="--rounds 7"
    # Each round waits for the units' reboots between runs: about 5 s a round with the sample,
    # 20 s with the 4 MiB image, whose fleet runs only at --parallel 64.
    fleet_args="--rounds 5"
    fleet_large_args="--rounds 3 --mib 4 --parallel 64"
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "run-all: update-bench $update_args --pyvisa-py"
# shellcheck disable=SC2086
"$bin/update-bench" $update_args --pyvisa-py --markdown "$work/update.md" | tee "$work/update.txt"
echo "run-all: vantrelvisa-bench $visa_args"
# shellcheck disable=SC2086
sh "$root/bench/visa/run-visa-bench.sh" "$bin/vantrelvisa-bench" $visa_args --markdown "$work/visa.md" |
    tee "$work/visa.txt"
echo "run-all: sim-bench"
"$bin/sim-bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    2>/dev/null | tee "$work/sim.txt"
echo "run-all: fleet_bench.py $fleet_args"
# shellcheck disable=SC2086
python3 "$root/bench/fleet/fleet_bench.py" --build "$build" $fleet_args \
    --markdown "$work/fleet.md" | tee "$work/fleet.txt"
echo "run-all: fleet_bench.py $fleet_large_args"
# shellcheck disable=SC2086
python3 "$root/bench/fleet/fleet_bench.py" --build "$build" $fleet_large_args \
    --markdown "$work/fleet-large.md" | tee "$work/fleet-large.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
    echo "# Benchmarks"
    echo
    echo "Written by \`bench/run-all.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC') from commit"
    echo "$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)."
    echo
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"
    echo "$(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo),"
    echo "Linux $(uname -r). Load average (1, 5, 15 min) $load_before before the runs and"
    echo "$load_after after them: the machine is shared, so every figure is a median over"
    echo "interleaved rounds with its range, and client and simulator share one pinned core."
    echo
    cat "$work/update.md"
    echo
    cat "$work/visa.md"
    echo
    echo "### Simulator intake (sim-bench)"
    echo
    echo "One 16 MB tarvik block of S-records per iteration, every record checked; mean of 3"
    echo "repetitions."
    echo
    echo '```'
    grep -E '^(Benchmark|[a-zA-Z/_]+_mean )' "$work/sim.txt" || true
    echo '```'
    echo
    echo "### A fleet: one simulator serving every unit (fleet_bench.py)"
    echo
    echo "Wall time of \`kestrova-cli update --targets\` over all units against one unit's update;"
    echo "each run starts once every unit is back from its last reboot. Peak: the largest"
    echo "process's resident memory."
    echo
    cat "$work/fleet.md"
    echo
    cat "$work/fleet-large.md"
    if [ -f "$root/bench/goals.md" ]; then
        echo
        cat "$root/bench/goals.md"
    fi
} > "$out"
echo "run-all: wrote $out"
