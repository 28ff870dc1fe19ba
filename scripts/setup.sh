#!/usr/bin/env bash
# Installs every Debian package the project needs (apt-get runs only when one is missing)
# and configures and builds the project into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev nettle-dev pkg-config
    qt6-base-dev
    python3 python3-pyvisa python3-pyvisa-py lxi-tools
    iproute2 xvfb xauth openbox xdotool x11-utils
    libavahi-client-dev avahi-daemon avahi-utils dbus-daemon
    help2man librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream bash-completion
    g++-mingw-w64-x86-64-posix wine wine64 nsis wixl msitools ccache
)
bash scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
