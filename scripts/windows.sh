#!/usr/bin/env bash
# The Windows lane: cross-builds the programs, the VISA library and the tests for 64-bit
# Windows with MinGW-w64 into build-windows/ and runs the tests under wine.
#   bash scripts/windows.sh            install what is missing, build, test
#   bash scripts/windows.sh --build    install what is missing, build only
# Dependencies without a MinGW package are prepared once in build-windows-deps/: GoogleTest
# built from Debian's source, CLI11 and nlohmann-json headers with their CMake files (the
# cross build must never see /usr/include, whose glibc headers break a Windows compile).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows-deps
build=$root/build-windows
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
run_tests=1
[ "${1:-}" = "--build" ] && run_tests=0

packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis wixl msitools libgtest-dev libgmock-dev libcli11-dev
          nlohmann-json3-dev cmake ninja-build ccache xvfb openbox xdotool x11-utils)
bash scripts/install-packages.sh "${packages[@]}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# GoogleTest for MinGW, once per source version.
gtest_stamp=$deps/gtest.stamp
gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
if [ "$(cat "$gtest_stamp" 2>/dev/null)" != "$gtest_version" ]; then
    echo "== GoogleTest for MinGW"
    rm -rf "$deps/gtest-build"
    cmake -S /usr/src/googletest -B "$deps/gtest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$deps" -Dgtest_disable_pthreads=OFF "${launcher[@]}" >/dev/null
    nice cmake --build "$deps/gtest-build" -j2 >/dev/null
    cmake --install "$deps/gtest-build" >/dev/null
    rm -rf "$deps/gtest-build"
    echo "$gtest_version" >"$gtest_stamp"
fi

# Header-only libraries with their CMake package files, in a prefix of their own.
mkdir -p "$deps/include" "$deps/share/cmake"
for header_dir in CLI nlohmann; do
    rm -rf "${deps:?}/include/$header_dir"
    cp -r "/usr/include/$header_dir" "$deps/include/"
done
for config_dir in CLI11 nlohmann_json; do
    rm -rf "${deps:?}/share/cmake/$config_dir"
    cp -r "/usr/share/cmake/$config_dir" "$deps/share/cmake/"
done

# The cross tests run the Linux build's programs (build/, made by scripts/setup.sh) against
# the Windows ones; without them they are skipped.
linux_bin=()
[ -x "$root/build/bin/kestrova-cli" ] && linux_bin=(-DKESTROVA_LINUX_BIN="$root/build/bin")

echo "== Windows build (MinGW-w64, x86_64)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTROVA_WINDOWS_DEPS="$deps" \
    -DKESTROVA_UI=OFF "${launcher[@]}" "${linux_bin[@]}" >/dev/null
nice cmake --build "$build" -j2

((run_tests)) || exit 0

echo "== tests under wine"
# A wine prefix of the build's own; wine's server is started first with its output on
# /dev/null (it would otherwise hold the caller's pipes open) and stopped at the end.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine maps a program's shared user data at a fixed address (0x7ffe0000) as the program
# starts. With the kernel's address space randomization, about one start in 2,500 under X
# finds something already mapped there, and the program dies at once, with no output but
# wine's "failed to map the shared user data: c0000018" (seen as a test failing in 0.00 s, a
# simulator that never got ready, a child with status -1). With randomization off
# (setarch -R, which every child inherits) no start failed in 8,000 tries.
# (Where the system refuses to turn it off, the tests run as they are.)
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
# Stops the prefix's server and waits until it has gone (a minute at most), so that the next
# start cannot race a server still shutting down.
stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    timeout 60 wineserver -w >/dev/null 2>&1 || true
}
# Starts the server and boots the prefix (services.exe, winedevice, rpcss) by a program of
# our own with every stream on /dev/null. Otherwise the first test would boot it, and those
# services, which live as long as the server, would inherit that test's output pipe: ctest
# then waits for the pipe to close until its timeout, long after the test has ended. (A
# server already running for this prefix makes `wineserver -p` fail; it is used as it is.)
start_wine() {
    wineserver -p >/dev/null 2>&1 </dev/null || true
    "${no_aslr[@]}" wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}
trap stop_wine EXIT
start_wine
# KESTROVA_TEST_TIMING names a file for ctest's JUnit report (the test command lists the
# slowest tests from it).
timing=()
[ -n "${KESTROVA_TEST_TIMING:-}" ] && timing=(--output-junit "$KESTROVA_TEST_TIMING")
# Every test runs with a display: wine's desktop process starts with the first program that
# opens a window and keeps that display for the prefix's life, so a message box opened by a
# test without one left the later wizard test unable to show its window (seen as "timed out
# waiting for the wizard sheet" only in the whole lane). Tests that need their own X server
# still start one.
log=$build/ctest-output.log
if ! "${no_aslr[@]}" bash "$root/scripts/with-x-server.sh" \
    ctest --test-dir "$build" --no-tests=error --output-on-failure --timeout 600 -j2 \
    "${timing[@]}" 2>&1 | tee "$log"; then
    # Under wine a test may still fail for wine's own reasons, rarely: a program that lost
    # its server connection ("wine client error: ... Connection reset by peer") was seen.
    # The failed tests run once more on a fresh wine server, and the log names them, so a
    # test that fails twice still fails the lane and a flaky one stays visible.
    echo "== failed on the first run under wine (wine's messages above), run once more:"
    sed 's/^[0-9]*:/    /' "$build/Testing/Temporary/LastTestsFailed.log" || true
    if grep -q "wine client error" "$log"; then
        echo "    (wine lost a program's server connection)"
    fi
    # A test that ends but is reported as timed out had its output pipe held open by a
    # program that outlived it; what still runs says which.
    echo "== wine programs still running after the first run:"
    pgrep -a -f '\.exe' || true
    stop_wine
    start_wine
    "${no_aslr[@]}" bash "$root/scripts/with-x-server.sh" \
        ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 600
fi
