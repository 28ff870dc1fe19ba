#!/usr/bin/env bash
# The Windows programs on a machine with a VISA installed: a stand-in for that VISA
# (installed-visa-double.dll, copied as visa64.dll into the system folder of a wine prefix of
# this test's own, so no other test sees it) serves GPIB0::7::INSTR and a USB name by passing
# their bytes to kestrova-sim.exe's raw socket. kestrova-cli.exe updates a durnel unit by
# --gpib and a tarvik unit by --usb through it, identifies the latter by an alias of the
# installed VISA's, discover lists them beside a LAN unit, and info names the library each
# bus goes to. Before it is installed, a GPIB open says that an
# installed VISA is needed; a copy of our own library in its place is refused.
#   installed-visa.sh BIN DOUBLE_DLL SAMPLES
# Exit 77 (skipped) when a program, the stand-in or wine is missing.
set -uo pipefail
bin=$1 double=$2 samples=$3
for needed in "$bin/kestrova-cli.exe" "$bin/kestrova-sim.exe" "$bin/vantrelvisa32.dll" "$double"; do
    if [ ! -e "$needed" ]; then
        echo "skipped: $needed is not built"
        exit 77
    fi
done
for tool in wine wineboot wineserver; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sim_pids=()
controls=()
cleanup() {
    local control
    for control in "${controls[@]}"; do
        echo quit 1>&"$control"
        exec {control}>&-
    done
    for pid in "${sim_pids[@]}"; do
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# A prefix of the test's own: its system folder is where an installed VISA lives.
wineserver -p >/dev/null 2>&1 </dev/null
wineboot -i >/dev/null 2>&1 </dev/null
system32=$WINEPREFIX/drive_c/windows/system32
if [ ! -d "$system32" ]; then
    echo "FAIL: wine made no prefix in $WINEPREFIX"
    exit 1
fi

# Starts kestrova-sim.exe as NAME with the arguments, its control lines coming from a pipe
# held open until the end; sets `ready` to its COUNT ready lines once it has written them.
start_sim() {
    local name=$1 count=$2
    shift 2
    mkfifo "$work/$name.control"
    wine "$bin/kestrova-sim.exe" "$@" <"$work/$name.control" >"$work/$name.out" 2>"$work/$name.err" &
    sim_pids+=($!)
    local control
    exec {control}>"$work/$name.control"
    controls+=("$control")
    rm -f "$work/$name.control"
    for _ in $(seq 1 600); do
        [ "$(grep -c '^ready ' "$work/$name.out" 2>/dev/null)" -ge "$count" ] && break
        sleep 0.1
    done
    ready=$(sed -n 's/^ready //p' "$work/$name.out" | tr -d '\r')
}

socket_port() {  # the port of a TCPIP0::HOST::PORT::SOCKET line
    sed -n 's/^TCPIP0::127\.0\.0\.1::\([0-9]*\)::SOCKET$/\1/p' <<<"$1"
}

start_sim durnel 1 --family durnel --socket 0
durnel=$ready
start_sim tarvik 2 --family tarvik --socket 0 --hislip 0
tarvik=$ready
durnel_port=$(socket_port "$durnel")
tarvik_port=$(socket_port "$tarvik")
tarvik_lan=$(grep hislip <<<"$tarvik")
if [ -z "$durnel_port" ] || [ -z "$tarvik_port" ] || [ -z "$tarvik_lan" ]; then
    echo "FAIL: the simulators did not start"
    cat "$work"/*.out "$work"/*.err
    exit 1
fi
usb=USB0::0x0F7A::0x0002::KT1001::INSTR
export KESTROVA_VISA_DOUBLE="GPIB0::7::INSTR=127.0.0.1:$durnel_port;$usb=127.0.0.1:$tarvik_port;$tarvik_lan="
export KESTROVA_VISA_DOUBLE_ALIASES="bench-tarvik=$usb"

failures=0
pass() { echo "PASS $1"; }
fail() {
    echo "FAIL $1"
    echo "$2" | tail -c 3000
    failures=$((failures + 1))
}
cli() { timeout 300 wine "$bin/kestrova-cli.exe" "$@" 2>&1 | tr -d '\r'; }
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
durnel_file=$(windows_path "$samples/durnel-instrument.xs")
tarvik_file=$(windows_path "$samples/tarvik-instrument.xs")

# No installed VISA: GPIB and USB say that one is needed and which files were looked for.
out=$(cli update "$durnel_file" --gpib 7 --yes)
if grep -q "needs an installed VISA" <<<"$out" && grep -q "visa64.dll and visa32.dll" <<<"$out"; then
    pass "without an installed VISA, GPIB says one is needed"
else
    fail "without an installed VISA, GPIB says one is needed" "$out"
fi
out=$(cli info)
if grep -q "^GPIB and USB:.*no installed VISA" <<<"$out"; then
    pass "info without an installed VISA"
else
    fail "info without an installed VISA" "$out"
fi

# A copy of our own library in the installed VISA's place is not taken for one.
cp "$bin/vantrelvisa32.dll" "$system32/visa64.dll"
out=$(cli update "$durnel_file" --gpib 7 --yes)
if grep -q "is a copy of this library" <<<"$out"; then
    pass "a copy of our library as visa64.dll is refused"
else
    fail "a copy of our library as visa64.dll is refused" "$out"
fi

cp "$double" "$system32/visa64.dll"
out=$(cli update "$durnel_file" --gpib 7 --yes --json)
if grep -q '"success":true' <<<"$out"; then
    pass "durnel updated by --gpib 7 through the installed VISA"
else
    fail "durnel updated by --gpib 7 through the installed VISA" "$out"
fi
out=$(cli update "$tarvik_file" --usb "$usb" --yes --json)
if grep -q '"success":true' <<<"$out"; then
    pass "tarvik updated by --usb through the installed VISA"
else
    fail "tarvik updated by --usb through the installed VISA" "$out"
fi
# An alias kept in the installed VISA's own table names the unit as well.
out=$(cli identify --usb bench-tarvik)
if grep -q "VX2040" <<<"$out"; then
    pass "an alias of the installed VISA names its USB unit"
else
    fail "an alias of the installed VISA names its USB unit" "$out"
fi
out=$(cli discover)
if grep -q "^GPIB0::7::INSTR .*Vantrel" <<<"$out" && grep -q "^$usb .*Vantrel" <<<"$out" &&
   grep -qF "$tarvik_lan" <<<"$out"; then
    pass "discover lists the installed VISA's GPIB and USB units beside the LAN one"
else
    fail "discover lists the installed VISA's GPIB and USB units beside the LAN one" "$out"
fi
out=$(cli info)
# (Its USB search asks the installed VISA with the expression, which keeps the other buses out.)
if grep -qi "^GPIB and USB: .*system32\\\\visa64.dll" <<<"$out" &&
   grep -q "^LAN: .*vantrelvisa32.dll" <<<"$out" &&
   [ "$(grep "USB instrument:" <<<"$out")" = "  USB instrument: $usb" ]; then
    pass "info names the library each bus goes to"
else
    fail "info names the library each bus goes to" "$out"
fi

exit $((failures > 0))
