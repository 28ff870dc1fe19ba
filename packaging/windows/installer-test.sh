#!/usr/bin/env bash
# Installs Kestrova silently under wine into a folder of its own, runs the installed
# kestrova-cli.exe (--version, from a fresh console through PATH too, and an update of the
# installed kestrova-sim.exe over HiSLIP), checks the Start-menu entry, the .xs association,
# the version information of every shipped binary and of the installer, the installed size
# and the uninstall entry, uninstalls silently and checks that neither files, registry keys
# nor the PATH entry are left.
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
# A simulator that did not start must not end the test on its closed control pipe.
trap '' PIPE
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
version=$(basename "$setup" | sed -n 's/^kestrova-\(.*\)-setup\.exe$/\1/p')
max_installed_kb=$((30 * 1024))

# A file's version information: the fixed part's signature (0xFEEF04BD) and the product
# version as the UTF-16 text of its string table.
utf16() { printf '%s' "$1" | sed 's/./&\\x00/g'; }
has_version_info() {
    LC_ALL=C grep -qaP '\xbd\x04\xef\xfe' "$1" &&
        LC_ALL=C grep -qaP "$(utf16 ProductVersion)\\x00\\x00(\\x00\\x00)?$(utf16 "$version")" "$1"
}
system_path() {
    wine reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path \
        </dev/null 2>/dev/null | tr -d '\r'
}
has_version_info "$setup" || fail "the installer has no version information for $version"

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

printed=$(wine "$dir/kestrova-cli.exe" --version </dev/null 2>&1 | tr -d '\r')
grep -q '[0-9]' <<<"$printed" || fail "kestrova-cli --version printed: $printed"
# A new console finds kestrova-cli through the system PATH.
grep -qi 'KestrovaInstallTest' <<<"$(system_path)" || fail "the folder is not on the PATH"
printed=$(wine cmd /c kestrova-cli --version </dev/null 2>&1 | tr -d '\r')
grep -q "$version" <<<"$printed" || fail "kestrova-cli from a new console printed: $printed"

for file in kestrova.exe kestrova-cli.exe kestrova-sim.exe kestrova-xsgen.exe vantrelvisa32.dll; do
    has_version_info "$dir/$file" || fail "$file has no version information for $version"
done
installed_kb=$(du -sk "$dir" | cut -f1)
echo "installed size: $installed_kb KiB"
[ "$installed_kb" -lt "$max_installed_kb" ] || fail "installed size $installed_kb KiB is not under 30 MB"
entry=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova' \
        </dev/null 2>/dev/null | tr -d '\r')
grep -q 'EstimatedSize' <<<"$entry" || fail "no EstimatedSize in the uninstall entry"
grep -q 'Publisher.*Kestrova developers' <<<"$entry" || fail "the publisher is not named: $entry"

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
{ echo quit >&"$control"; } 2>/dev/null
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
grep -qi 'KestrovaInstallTest' <<<"$(system_path)" && fail "the folder is left on the PATH"
[ "$failures" -eq 0 ] && echo "PASS: installed, used and uninstalled"
exit $((failures > 0))
