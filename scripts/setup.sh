#!/usr/bin/env bash
# Installs the Debian packages the project needs (apt-get runs only when one is missing),
# configures build/ (Release, through the compiler cache) unless it is configured already,
# and builds into it.
#   bash scripts/setup.sh           the programs and the library, what the demo runs
#                                   (the wizard too when a display is there)
#   bash scripts/setup.sh --tests   everything, the test programs too, and what the tests need
#   bash scripts/setup.sh --packages  only the packages, those of the tests too
# A build folder that is already configured is not configured again and keeps its build type
# (`cmake --preset dev` makes it RelWithDebInfo; ninja configures again by itself when a
# CMakeLists.txt changed), so a second run with nothing to build takes a second.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
    "" | --tests | --packages) ;;
    *) echo "usage: $0 [--tests | --packages]" >&2; exit 2 ;;
esac

# What configuring and building needs.
build_packages=(
    cmake ninja-build g++ ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev nettle-dev
    qt6-base-dev libavahi-client-dev help2man librsvg2-bin
)
# What the tests need besides: the sanitizer build's compiler, the Python peers, the
# wizard's X server, the discovery daemons, the Ansible lane, the packaging checks. The
# Windows lane installs its own (scripts/windows.sh).
test_packages=(
    clang libclang-rt-14-dev clang-format clang-tidy shellcheck
    python3 python3-pyvisa python3-pyvisa-py lxi-tools
    iproute2 xvfb xauth openbox xdotool x11-utils
    avahi-daemon avahi-utils dbus-daemon
    ansible-core openssh-server
    dpkg-dev file lintian desktop-file-utils appstream bash-completion devscripts
    libglib2.0-bin shared-mime-info
)
if [ -z "$mode" ]; then
    bash scripts/install-packages.sh "${build_packages[@]}"
else
    bash scripts/install-packages.sh "${build_packages[@]}" "${test_packages[@]}"
fi
[ "$mode" = --packages ] && exit 0

# Release is what a packager or a newcomer builds first, and -O3 is where undefined behaviour
# shows: the unit tests run on it, and the package lane packs this same build.
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi

if [ "$mode" = --tests ]; then
    cmake --build build
else
    targets=(kestrova-cli kestrova-sim kestrova-xsgen vantrelvisa)
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && targets+=(kestrova)
    cmake --build build --target "${targets[@]}"
fi
