#!/usr/bin/env bash
# Sets everything up, starts a simulated Vantrel instrument on loopback, updates its firmware
# with a sample file over HiSLIP through kestrova-cli (progress bar on a terminal), prints the
# outcome and stops the simulator. Needs no instrument, no vendor software and no display.
#   bash scripts/demo.sh [SAMPLE]     (default samples/tarvik-instrument.xs)
set -euo pipefail
cd "$(dirname "$0")/.."
sample=${1:-samples/tarvik-instrument.xs}
family=tarvik
case "$(basename "$sample")" in durnel*) family=durnel ;; esac

bash scripts/setup.sh

sim_out=$(mktemp)
sim_pid=""
stop_simulator() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -f "$sim_out"
}
trap stop_simulator EXIT

build/bin/kestrova-sim --family "$family" --hislip 0 >"$sim_out" &
sim_pid=$!
for _ in $(seq 200); do
    grep -q '^ready ' "$sim_out" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
resource=$(grep -m1 '^ready ' "$sim_out" | cut -d' ' -f2 || true)
if [ -z "$resource" ]; then
    echo "kestrova-sim did not start" >&2
    exit 1
fi
# TCPIP0::127.0.0.1::hislip0,PORT::INSTR -> the LAN address the instrument page would take.
address=${resource#TCPIP0::}
address=${address%::INSTR}
echo "simulated $family instrument listening at $resource"
echo "updating it with $sample"
echo

status=0
build/bin/kestrova-cli update "$sample" --lan "$address" --yes </dev/null || status=$?
echo
echo "kestrova-cli update finished with exit status $status"
exit "$status"
