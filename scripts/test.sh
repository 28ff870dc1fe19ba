#!/usr/bin/env bash
# Sets everything up and runs every test: the unit, end-to-end, peer and wizard tests of
# the normal build, the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), a short bounded run of each libFuzzer target, and the packaging lane (Release
# build, Debian packages installed and run from their installed paths, then purged), and
# the Windows lane (cross build, tests and cross tests under wine, scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${KESTROVA_FUZZ_SECONDS:-20}
# Each lane is announced with the minutes and seconds since the start, so a run's output
# shows where its time went.
lane() { printf '== %s (at %d:%02d)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

lane "setup and build"
bash scripts/setup.sh

lane "tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --no-tests=error --output-on-failure --timeout 600 -j2

# One clang build serves the sanitizer tests and the fuzzers: the same sanitizers, with the
# fuzzers' coverage instrumentation added, so nothing is compiled twice.
lane "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTROVA_SANITIZE=ON -DKESTROVA_FUZZ=ON -DKESTROVA_UI=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure --timeout 900 -j2

lane "fuzzers, ${fuzz_seconds} s each, two at a time"
bash scripts/run-fuzzers.sh build-asan/bin "$fuzz_seconds" 2
lane "packages"
KESTROVA_PACKAGE_BUILD=build bash scripts/package-test.sh
lane "Windows (MinGW-w64 cross build, tests under wine)"
bash scripts/windows.sh
lane "all tests passed"
