#!/usr/bin/env bash
# Installs the Kestrova MSI under wine as a managed deployment does (msiexec /i /qn, per
# machine), into a folder of its own, checks the package's ALLUSERS and major-upgrade
# entries, the installed files, the Start-menu entry and the .xs association, runs the
# installed kestrova-cli.exe, removes the package (msiexec /x /qn) and checks that nothing is
# left.
#   msi-test.sh KESTROVA.MSI
# Runs in the caller's WINEPREFIX; exit 77 (skipped) without wine or the package.
set -uo pipefail
msi=$1
if ! command -v wine >/dev/null || [ ! -f "$msi" ]; then
    echo "skipped: wine or $msi is missing"
    exit 77
fi
prefix=${WINEPREFIX:-$HOME/.wine}
target='C:\KestrovaMsiTest'
dir="$prefix/drive_c/KestrovaMsiTest"
# Per machine on Windows; wine's msiexec puts the shortcut into the user's Start menu.
menus=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
       "$prefix"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs)
menu_entry() { for menu in "${menus[@]}"; do [ -f "$menu/Kestrova/Kestrova.lnk" ] && return 0; done; return 1; }
menu_left() { for menu in "${menus[@]}"; do [ -e "$menu/Kestrova" ] && return 0; done; return 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A backslash for tr, not an escaped quote.
# shellcheck disable=SC1003
windows_msi="Z:$(realpath "$msi" | tr / '\\')"

if command -v msiinfo >/dev/null; then
    properties=$(msiinfo export "$msi" Property)
    grep -qP '^ALLUSERS\t1\r?$' <<<"$properties" || fail "the package does not set ALLUSERS=1"
    upgrade=$(msiinfo export "$msi" Upgrade)
    grep -q 'WIX_UPGRADE_DETECTED' <<<"$upgrade" || fail "the package has no major upgrade"
fi

rm -rf "$dir"
wine msiexec /i "$windows_msi" /qn "INSTALLDIR=$target\\" </dev/null >/dev/null 2>&1 ||
    fail "msiexec /i ended with $?"
for file in kestrova.exe kestrova-cli.exe kestrova-sim.exe kestrova-xsgen.exe vantrelvisa32.dll \
            KestrovaHelp/Kestrovahtml.htm samples/tarvik-update.xs samples/durnel-update.xs; do
    [ -f "$dir/$file" ] || fail "$file was not installed"
done
menu_entry || fail "no Start-menu entry"
association=$(wine reg query 'HKLM\Software\Classes\Kestrova.FirmwareFile\shell\open\command' \
              2>/dev/null </dev/null | tr -d '\r')
grep -qi 'KestrovaMsiTest\\kestrova.exe" "%1"' <<<"$association" ||
    fail ".xs files do not open the wizard: $association"
printed=$(wine "$dir/kestrova-cli.exe" --version </dev/null 2>&1 | tr -d '\r')
grep -q '[0-9]' <<<"$printed" || fail "the installed kestrova-cli --version printed: $printed"

wine msiexec /x "$windows_msi" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /x ended with $?"
[ -e "$dir" ] && fail "left behind: $(cd "$dir" && find . -mindepth 1 | tr '\n' ' ')"
menu_left && fail "the Start-menu folder is left"
for key in 'HKLM\Software\Classes\.xs' 'HKLM\Software\Classes\Kestrova.FirmwareFile'; do
    wine reg query "$key" </dev/null >/dev/null 2>&1 && fail "registry key left: $key"
done
[ "$failures" -eq 0 ] && echo "PASS: the MSI installed, used and removed"
exit $((failures > 0))
