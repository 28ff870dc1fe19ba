#!/usr/bin/env bash
# The packaging lane: builds the Debian packages from one build, checks them
# (lintian, desktop-file-validate, appstreamcli), installs them on this machine with dpkg -i
# (apt-get resolves their dependencies), runs the programs from their installed paths only,
# then purges the packages and checks that nothing they installed is left behind.
# It never removes what the machine had: where any of the project's packages is installed
# (or left with its configuration files) before it starts, it refuses to run and says so.
# Needs root (or sudo). Prints how long it took.
#   bash scripts/package-test.sh                           (build folder: build-release)
#   KESTROVA_PACKAGE_BUILD=build bash scripts/package-test.sh
# A build folder that is already configured keeps its build type: the test command packages
# the Release build its unit tests ran on (build/, stripped by CPack) instead of compiling
# everything again; a new folder is configured as Release.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KESTROVA_PACKAGE_BUILD:-build-release}
start=$SECONDS
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages=(kestrova kestrova-sim libvantrelvisa-dev libvantrelvisa1 libvantrelvisa-machine-visa)
step() { echo "== package lane: $* ($((SECONDS - start)) s)"; }

# The lane installs and purges the project's packages through the machine's package database:
# only where none of them is there already.
present=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' \
    'kestrova*' 'libvantrelvisa*' 2>/dev/null | awk '$1 !~ /^.n/ { print $2 }' || true)
if [ -n "$present" ]; then
    echo "package lane: not run, these packages are on this machine already and the lane" \
        "would remove them: $(echo "$present" | tr '\n' ' ')" >&2
    exit 1
fi

step "build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || echo Release))"
# Only what the packages hold is built; installing does not wait for the tests.
build_type=()
[ -f "$build/CMakeCache.txt" ] || build_type=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
cmake -S . -B "$build" "${build_type[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --target kestrova kestrova-cli kestrova-sim kestrova-xsgen vantrelvisa \
    man kestrova_icons kestrova_cli_completion

step "packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B packages >/dev/null)
debs=()
for name in "${packages[@]}"; do
    deb=$(ls "$build"/packages/"${name}"_*.deb)
    debs+=("$deb")
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done
# The library packages install beside those of other architectures; what runs only when
# present is recommended, not required.
fields() { dpkg-deb -f "$build"/packages/"$1"_*.deb "$2"; }
for name in libvantrelvisa1 libvantrelvisa-dev; do
    [ "$(fields "$name" Multi-Arch)" = same ] || { echo "$name is not Multi-Arch: same" >&2; exit 1; }
done
if [ "$(fields libvantrelvisa1 Recommends)" != libavahi-client3 ] ||
    [ "$(fields kestrova-sim Recommends)" != avahi-utils ]; then
    echo "Recommends: $(fields libvantrelvisa1 Recommends); $(fields kestrova-sim Recommends)" >&2
    exit 1
fi
# grep reads the whole listing (with -q it would stop early and break dpkg-deb's pipe).
dpkg-deb -c "$build"/packages/libvantrelvisa-dev_*.deb | grep '/man7/libvantrelvisa\.7\.gz$' >/dev/null ||
    { echo "libvantrelvisa(7) is not in libvantrelvisa-dev" >&2; exit 1; }

step "lintian, desktop-file-validate, appstreamcli"
# Errors fail the lane; warnings are printed (those kept are listed in
# packaging/debian/lintian-warnings with the reason).
lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
desktop-file-validate packaging/desktop/org.kestrova.Kestrova.desktop
appstreamcli validate --no-net packaging/desktop/org.kestrova.Kestrova.metainfo.xml

work=$(mktemp -d)
sim_pid=""
cleanup() {
    # A stand-in vendor VISA registered by the test is withdrawn before the packages go.
    $sudo update-alternatives --remove visa "$work/vendor/libvisa.so.7" >/dev/null 2>&1 || true
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    $sudo dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
}
trap cleanup EXIT

step "dpkg -i, apt-get -f install"
if ! $sudo dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -f install -y -qq --no-install-recommends \
        >"$work/apt.log" || { cat "$work/dpkg.log" "$work/apt.log"; exit 1; }
fi
for name in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$name" | grep -q 'ok installed' ||
        { echo "$name is not installed" >&2; exit 1; }
done

# From here on only installed paths are used, from a folder outside the tree.
cd "$work"
export PATH=/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin
samples=/usr/share/kestrova/samples
libdir=$(dirname "$(dpkg -L libvantrelvisa1 | grep '/libvantrelvisa\.so\.1$')")

step "kestrova-cli --version, info --json, inspect"
/usr/bin/kestrova-cli --version
/usr/bin/kestrova-cli info --json >info.json
python3 - "$libdir/libvantrelvisa.so.1" <<'PY'
import json, sys
info = json.load(open("info.json"))
visa = info["visa"]
assert visa["loaded"] and visa["path"] == sys.argv[1] and visa["flavour"] == 1, visa
assert visa["manufacturer"] == "Vantrel Technologies", visa
print("info: " + visa["path"] + ", " + visa["manufacturer"] + " " + visa["implementationVersion"])
PY
/usr/bin/kestrova-cli inspect "$samples/tarvik-instrument.xs" | tail -1

step "hardening of the installed programs and library"
# Debian's flags: PIE, stack protector, _FORTIFY_SOURCE, full RELRO (BIND_NOW). Control-flow
# protection is not among them in Debian 12's dpkg-buildflags, so it is not required here;
# "unknown" (stack clash, on this dpkg) passes.
hardening-check --nocfprotection /usr/bin/kestrova /usr/bin/kestrova-cli /usr/bin/kestrova-sim \
    /usr/bin/kestrova-xsgen "$libdir/libvantrelvisa.so.1"

step "the MIME type: firmware files by their first line, not every *.xs"
# shared-mime-info's trigger has rebuilt /usr/share/mime; GLib answers as file managers do.
mime_of() { XDG_DATA_HOME="$work/no-data" gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'; }
cp "$samples/tarvik-instrument.xs" firmware.xs
cp "$samples/tarvik-instrument.xs" firmware-without-extension
printf '#include "EXTERN.h"\n#include "perl.h"\n\nMODULE = Foo    PACKAGE = Foo\n' >Foo.xs
for file in firmware.xs firmware-without-extension Foo.xs; do
    echo "$file: $(mime_of "$file")"
done
if [ "$(mime_of firmware.xs)" != application/x-kestrova-firmware ] ||
    [ "$(mime_of firmware-without-extension)" != application/x-kestrova-firmware ] ||
    [ "$(mime_of Foo.xs)" = application/x-kestrova-firmware ]; then
    echo "firmware files and Perl XS sources are not told apart" >&2
    exit 1
fi

step "bash completion of the installed kestrova-cli"
verbs=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/kestrova-cli
    COMP_WORDS=(kestrova-cli in); COMP_CWORD=1; COMP_LINE="kestrova-cli in"; COMP_POINT=15
    _kestrova_cli kestrova-cli in kestrova-cli; echo "${COMPREPLY[*]}"')
[ "$verbs" = "inspect info" ] || { echo "completion of 'in' gave '$verbs'" >&2; exit 1; }

step "C programs built with pkg-config vantrelvisa and find_package(VantrelVisa) ask *idn?"
/usr/bin/kestrova-sim --hislip 0 >sim.out </dev/null &
sim_pid=$!
for _ in $(seq 200); do
    grep -q '^ready ' sim.out && break
    sleep 0.1
done
resource=$(grep -m1 '^ready ' sim.out | cut -d' ' -f2)
[ -n "$resource" ] || { echo "kestrova-sim did not start" >&2; exit 1; }
# shellcheck disable=SC2046
cc -Wall -Werror -o query-idn "$root/tests/install/query-idn.c" $(pkg-config --cflags --libs vantrelvisa)
linked=$(ldd query-idn | sed -n 's/^\s*libvantrelvisa\.so\.1 => \(\S*\).*/\1/p')
if [ -z "$linked" ] || [ "$(realpath "$linked")" != "$(realpath "$libdir/libvantrelvisa.so.1")" ]; then
    ldd query-idn
    exit 1
fi
./query-idn "$resource"
# The same program through the CMake package VantrelVisa.
cmake -S "$root/tests/install/cmake-consumer" -B cmake-consumer -G Ninja >/dev/null
cmake --build cmake-consumer >/dev/null
cmake-consumer/query-idn-cmake "$resource"

step "the machine's VISA: <visa.h> and -lvisa, a bare pyvisa.ResourceManager(), info"
alternative() { update-alternatives --query visa | sed -n 's/^Value: //p'; }
[ "$(alternative)" = "$libdir/libvantrelvisa.so.1" ] ||
    { update-alternatives --display visa; exit 1; }
cc -Wall -Werror -o visa-h-idn "$root/tests/install/visa-h-idn.c" -lvisa
linked=$(ldd visa-h-idn | sed -n 's/^\s*libvantrelvisa\.so\.1 => \(\S*\).*/\1/p')
[ -n "$linked" ] || { ldd visa-h-idn; exit 1; }
./visa-h-idn "$resource"
# Debian's own Python and pyvisa, with a home of its own so no ~/.pyvisarc takes part.
HOME="$work" /usr/bin/python3 - "$resource" "$libdir/libvisa.so" <<'PY'
import sys
import pyvisa
manager = pyvisa.ResourceManager()
path = str(manager.visalib.library_path)
assert path == sys.argv[2], path
instrument = manager.open_resource(sys.argv[1])
print("pyvisa: " + path + ": " + instrument.query("*IDN?").strip())
instrument.close()
manager.close()
PY
machine_visa() { /usr/bin/kestrova-cli info --json | python3 -c '
import json, sys
visa = json.load(sys.stdin)["machineVisa"]
print(visa["path"], visa["alternative"])'; }
[ "$(machine_visa)" = "$libdir/libvantrelvisa.so.1 visa" ] || { machine_visa; exit 1; }
/usr/bin/kestrova-cli info | grep '^machine VISA:'
# A VISA installed later with a higher priority takes over; one chosen by hand stays.
mkdir vendor
cp "$libdir/libvantrelvisa.so.1" vendor/libvisa.so.7
$sudo update-alternatives --quiet --install "$libdir/libvisa.so" visa "$work/vendor/libvisa.so.7" 50
if [ "$(alternative)" != "$work/vendor/libvisa.so.7" ] ||
    [ "$(machine_visa)" != "$work/vendor/libvisa.so.7 visa" ]; then
    update-alternatives --display visa
    machine_visa
    exit 1
fi
$sudo update-alternatives --quiet --set visa "$libdir/libvantrelvisa.so.1"
[ "$(alternative)" = "$libdir/libvantrelvisa.so.1" ] || { update-alternatives --display visa; exit 1; }
$sudo update-alternatives --quiet --auto visa
$sudo update-alternatives --quiet --remove visa "$work/vendor/libvisa.so.7"
[ "$(alternative)" = "$libdir/libvantrelvisa.so.1" ] || { update-alternatives --display visa; exit 1; }

step "a whole update of the installed simulator"
address=${resource#TCPIP0::}
address=${address%::INSTR}
/usr/bin/kestrova-cli update "$samples/tarvik-instrument.xs" --lan "$address" --yes </dev/null
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

step "the wizard starts offscreen with a file argument"
status=0
QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/kestrova "$samples/tarvik-instrument.xs" \
    </dev/null >wizard.log 2>&1 || status=$?
# Still running when the time was up (124) is a good start; anything else is not.
[ "$status" -eq 124 ] || { cat wizard.log; echo "wizard exited with $status" >&2; exit 1; }

step "purge, nothing left behind"
cd "$root"
for deb in "${debs[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$' >>"$work/files"
done
$sudo dpkg --purge "${packages[@]}" >/dev/null
left=()
while read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && left+=("$file")
done <"$work/files"
# The alternative's links and records go with the machine-VISA package.
for folder in /usr/share/kestrova /usr/include/vantrelvisa "$libdir/cmake/VantrelVisa" \
    /usr/share/doc/kestrova /usr/share/doc/libvantrelvisa1 "$libdir/libvisa.so" \
    /usr/include/visa.h /usr/include/visatype.h /usr/share/pyvisa/.pyvisarc \
    /etc/alternatives/visa /var/lib/dpkg/alternatives/visa; do
    if [ -e "$folder" ] || [ -L "$folder" ]; then left+=("$folder"); fi
done
# pyvisa's folder was the machine-VISA package's, unless another package shares it.
[ -d /usr/share/pyvisa ] && ! dpkg -S /usr/share/pyvisa >/dev/null 2>&1 && left+=(/usr/share/pyvisa)
# The MIME type went with the kestrova package.
[ "$(mime_of "$work/firmware.xs")" != application/x-kestrova-firmware ] ||
    left+=("the MIME type application/x-kestrova-firmware")
if ((${#left[@]})); then
    printf 'left behind: %s\n' "${left[@]}" >&2
    exit 1
fi
echo "package lane passed in $((SECONDS - start)) s"
