#!/usr/bin/env bash
# Installs Kestrova silently under wine into a folder of its own, runs the installed
# kestrova-cli.exe (--version, and an update of the installed kestrova-sim.exe over HiSLIP),
# checks the Start-menu entry and the .xs association, uninstalls silently and checks that
# neither files nor registry keys are left.
#   installer-test.sh SETUP.EXE
# Runs in the caller's WINEPREFIX; exit 77 (skipped) without wine or the installer.
set -uo pipefail
setup=$1
if ! command -v wine >/dev/null || [ ! -f "$setup" ]; then
    echo "skipped: wine or $setup is missing"
    exit 77
fi
prefix=${WINEPREFIX:-$HOME/.wine}
target='C:\KestrovaInstallTest'
dir="$prefix/drive_c/KestrovaInstallTest"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrova"
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$dir"
wine "$setup" /S "/D=$target" </dev/null >/dev/null 2>&1 || fail "the installer ended with $?"
for file in kestrova.exe kestrova-cli.exe kestrova-sim.exe kestrova-xsgen.exe vantrelvisa32.dll \
            uninstall.exe KestrovaHelp/Kestrovahtml.htm samples/tarvik-update.xs; do
    [ -f "$dir/$file" ] || fail "$file was not installed"
done
[ -f "$menu/Kestrova.lnk" ] || fail "no Start-menu entry"
association=$(wine reg query 'HKLM\Software\Classes\Kestrova.FirmwareFile\shell\open\command' \
              2>/dev/null </dev/null | tr -d '\r')
grep -qi 'KestrovaInstallTest\\kestrova.exe" "%1"' <<<"$association" ||
    fail ".xs files do not open the wizard: $association"

version=$(wine "$dir/kestrova-cli.exe" --version </dev/null 2>&1 | tr -d '\r')
grep -q '[0-9]' <<<"$version" || fail "kestrova-cli --version printed: $version"

# The installed CLI updates the installed simulator.
mkfifo "$work/control"
wine "$dir/kestrova-sim.exe" --family tarvik --hislip 0 --vxi11 0 <"$work/control" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec {control}>"$work/control"
for _ in $(seq 1 300); do
    grep -q 'hislip' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
lan=$(sed -n 's/^ready TCPIP0::\(.*hislip.*\)::INSTR.*/\1/p' "$work/sim.out" | tr -d '\r' | head -1)
if [ -z "$lan" ]; then
    fail "the installed simulator did not start"
else
    out=$(wine "$dir/kestrova-cli.exe" update "$target\\samples\\tarvik-update.xs" --lan "$lan" \
          --yes --json --no-history </dev/null 2>"$work/cli.err" | tr -d '\r')
    grep -q '"success":true' <<<"$out" || { fail "the installed CLI did not update"; tail -5 "$work/cli.err"; }
fi
echo quit >&"$control"
exec {control}>&-
for _ in $(seq 1 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
sim_pid=""

# The uninstaller copies itself away and goes on in the background: wait for its last step
# (the program's uninstall key goes after the files, the Start-menu entry and the association).
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova'
wine "$dir/uninstall.exe" /S </dev/null >/dev/null 2>&1
for _ in $(seq 1 150); do
    if [ ! -e "$dir" ] && [ ! -e "$menu" ] &&
        ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1; then
        break
    fi
    sleep 0.2
done
[ -e "$dir" ] && fail "left behind: $(cd "$dir" && find . -mindepth 1 | tr '\n' ' ')"
[ -e "$menu" ] && fail "the Start-menu folder is left"
for key in 'HKLM\Software\Classes\.xs' 'HKLM\Software\Classes\Kestrova.FirmwareFile' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova'; do
    wine reg query "$key" </dev/null >/dev/null 2>&1 && fail "registry key left: $key"
done
[ "$failures" -eq 0 ] && echo "PASS: installed, used and uninstalled"
exit $((failures > 0))
