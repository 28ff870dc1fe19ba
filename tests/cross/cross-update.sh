#!/usr/bin/env bash
# Updates a simulated unit across the two systems: the Windows kestrova-cli.exe (under wine)
# against the Linux kestrova-sim, or the Linux kestrova-cli against kestrova-sim.exe under
# wine; each family over HiSLIP and over VXI-11 (the core channel named by its port, since
# port 111 of the portmapper is the machine's), and a fleet of two units and two refusing
# targets in one run, with the progress the units' processes report.
#   cross-update.sh windows-cli|linux-cli LINUX_BIN WINDOWS_BIN SAMPLES
# Exit 77 (skipped) when a program or library of either side is missing.
set -uo pipefail
direction=$1 linux_bin=$2 windows_bin=$3 samples=$4
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    exec {control}>&- 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for needed in "$linux_bin/kestrova-cli" "$linux_bin/kestrova-sim" "$linux_bin/libvantrelvisa.so" \
              "$windows_bin/kestrova-cli.exe" "$windows_bin/kestrova-sim.exe" \
              "$windows_bin/vantrelvisa32.dll"; do
    if [ ! -e "$needed" ]; then
        echo "skipped: $needed is not built"
        exit 77
    fi
done

if [ "$direction" = windows-cli ]; then
    cli=(wine "$windows_bin/kestrova-cli.exe")
    sim=("$linux_bin/kestrova-sim")
else
    cli=("$linux_bin/kestrova-cli")
    sim=(wine "$windows_bin/kestrova-sim.exe")
fi

# Starts the simulator with the arguments; its control lines come from a pipe held open
# until it is stopped. Sets `resources` to its ready lines.
start_sim() {
    mkfifo "$work/control"
    "${sim[@]}" "$@" <"$work/control" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    exec {control}>"$work/control"
    rm -f "$work/control"
    for _ in $(seq 1 300); do
        grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.2
    mapfile -t resources < <(sed -n 's/^ready //p' "$work/sim.out" | tr -d '\r')
}

stop_sim() {
    echo quit >&"$control"
    exec {control}>&-
    for _ in $(seq 1 100); do
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
}

failures=0
check() {  # name, lan address, file
    local name=$1 lan=$2 file=$3
    local out
    out=$("${cli[@]}" update "$file" --lan "$lan" --yes --json 2>"$work/cli.err" | tr -d '\r')
    local status=$?
    if [ $status -eq 0 ] && grep -q '"success":true' <<<"$out"; then
        echo "PASS $direction $name ($lan)"
    else
        echo "FAIL $direction $name ($lan): exit $status"
        echo "$out" | tail -c 2000
        tail -n 20 "$work/cli.err" "$work/sim.err"
        failures=$((failures + 1))
    fi
}

for family in tarvik durnel; do
    file="$samples/$family-instrument.xs"
    if [ "$direction" = windows-cli ]; then file="Z:${file//\//\\}"; fi
    start_sim --family "$family" --hislip 0 --vxi11 0
    hislip="" vxi11=""
    for resource in "${resources[@]}"; do
        lan=${resource#TCPIP0::}
        lan=${lan%::INSTR}
        case $resource in
            *hislip*) hislip=$lan ;;
            *inst0*) vxi11=$lan ;;
        esac
    done
    if [ -z "$hislip" ] || [ -z "$vxi11" ]; then
        echo "FAIL $direction $family: the simulator did not start"
        cat "$work/sim.out" "$work/sim.err"
        failures=$((failures + 1))
        stop_sim
        continue
    fi
    check "$family HiSLIP" "$hislip" "$file"
    check "$family VXI-11" "$vxi11" "$file"
    stop_sim
done
# A fleet of two units between two targets that refuse the connection (port 1): one child
# process per target (CreateProcessW on Windows). The units end first, in the middle of the
# list. Each unit's entry carries the last progress its child sent through the fleet's
# channel: the end of the transfer, every byte counted.
file="$samples/tarvik-instrument.xs"
if [ "$direction" = windows-cli ]; then file="Z:${file//\//\\}"; fi
start_sim --units 2 --hislip 0
lans=(--lan "127.0.0.1::hislip0,1")
for resource in "${resources[@]}"; do
    lan=${resource#TCPIP0::}
    lans+=(--lan "${lan%::INSTR}")
done
lans+=(--lan "127.0.0.2::hislip0,1")
out=$("${cli[@]}" update "$file" "${lans[@]}" --yes --json 2>"$work/cli.err" | tr -d '\r')
status=$?
mapfile -t progress < <(grep -o '"progress":{"phase":"finishing","sent":[0-9]*,"total":[0-9]*}' \
                        <<<"$out")
counted=0
for entry in "${progress[@]}"; do
    [[ $entry =~ \"sent\":([1-9][0-9]*),\"total\":([0-9]+) ]] &&
        [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && counted=$((counted + 1))
done
if [ $status -eq 1 ] && [ ${#lans[@]} -eq 8 ] && grep -q '"succeeded":2' <<<"$out" &&
   grep -q '"failed":2' <<<"$out" && [ $counted -eq 2 ]; then
    echo "PASS $direction fleet of 2 units and 2 refusing targets, progress from each unit"
else
    echo "FAIL $direction fleet of 2 units and 2 refusing targets: exit $status," \
         "$counted units with their progress"
    echo "$out" | tail -c 3000
    tail -n 20 "$work/cli.err" "$work/sim.err"
    failures=$((failures + 1))
fi
stop_sim

exit $((failures > 0))
