#!/usr/bin/env bash
# The test command: every lane in turn, as CI runs it, or only the lanes named.
#   bash scripts/test.sh [LANE...]
# Lanes:
#   unit      the Release build in build/ (-O3, where undefined behaviour shows): the unit,
#             end-to-end, peer and wizard tests
#   style     shellcheck of every script, HACKING.md's tree against the repository, and
#             clang-format and clang-tidy on what the last commit changed (check-style.sh;
#             clang-tidy reads build/'s compile commands, so it runs after unit)
#   asan      the same tests built by clang with AddressSanitizer and UndefinedBehaviorSanitizer
#             (build-asan/, Debug, with the fuzzers' coverage instrumentation)
#   fuzz      a bounded run of each libFuzzer target of build-asan/ (KESTROVA_FUZZ_SECONDS each,
#             default 20, two at a time)
#   packages  the Debian packages made from build/, checked, installed, run and purged
#             (scripts/package-test.sh; refuses to run where they are installed already)
#   windows   the MinGW-w64 cross build and its tests under wine (scripts/windows.sh)
#   ansible   the Ansible collection's lane (scripts/ansible-test.sh), once that script exists
# It stops at the first lane that fails. At the end it prints each lane's wall time and the
# total; after each ctest run, its ten slowest tests.
set -euo pipefail
cd "$(dirname "$0")/.."
all_lanes=(unit style asan fuzz packages windows ansible)
fuzz_seconds=${KESTROVA_FUZZ_SECONDS:-20}

lanes=("$@")
((${#lanes[@]})) || lanes=("${all_lanes[@]}")
for lane in "${lanes[@]}"; do
    [[ " ${all_lanes[*]} " == *" $lane "* ]] ||
        { echo "unknown lane '$lane' (lanes: ${all_lanes[*]})" >&2; exit 2; }
done

# Test programs leave their timing here (ctest's JUnit output), read for the slowest ten.
timing=$(mktemp -d)
summary=()
ran=()
current=""
lane_start=0
finish() {
    local status=$?
    [ -n "$current" ] && summary+=("$(printf '%-10s %4d:%02d  FAILED' "$current" \
        $(((SECONDS - lane_start) / 60)) $(((SECONDS - lane_start) % 60)))")
    rm -rf "$timing"
    echo
    echo "== lane times"
    printf '%s\n' "${summary[@]}"
    printf '%-10s %4d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60))
    exit "$status"
}
trap finish EXIT

begin() {
    current=$1
    ran+=("$1")
    lane_start=$SECONDS
    printf '== %s (at %d:%02d)\n' "$current" $((SECONDS / 60)) $((SECONDS % 60))
}
end() {
    local took=$((SECONDS - lane_start)) note=${1:-}
    summary+=("$(printf '%-10s %4d:%02d  %s' "$current" $((took / 60)) $((took % 60)) "$note")")
    current=""
}

# ctest over a build folder, its JUnit report kept for slowest_tests.
run_ctest() {
    local build=$1
    shift
    ctest --test-dir "$build" --no-tests=error --output-on-failure -j2 \
        --output-junit "$timing/$(basename "$build").xml" "$@"
}
slowest_tests() {
    bash scripts/slowest-tests.sh "$timing/$(basename "$1").xml" 10
}

# Each build is made once per run, whichever lanes ask for it.
main_built=0
build_main() {
    ((main_built)) || bash scripts/setup.sh --tests
    main_built=1
}
asan_built=0
build_asan() {
    ((asan_built)) && return
    # One clang build serves the sanitizer tests and the fuzzers: the same sanitizers, with
    # the fuzzers' coverage instrumentation added, so nothing is compiled twice.
    # The asan preset (CMakePresets.json): clang, Debug, sanitizers, fuzzers, ccache, no Qt.
    cmake --preset asan >/dev/null
    cmake --build build-asan
    asan_built=1
}

# The packages every lane but the Windows one needs, installed once (apt-get runs only when
# one is missing).
[[ " ${lanes[*]} " == " windows " ]] || bash scripts/setup.sh --packages

for lane in "${lanes[@]}"; do
    case "$lane" in
    style)
        begin "style"
        # clang-tidy reads the compile commands of build/; without them it is skipped.
        bash scripts/check-style.sh
        end
        ;;
    unit)
        begin "unit"
        build_main
        QT_QPA_PLATFORM=offscreen run_ctest build --timeout 600
        slowest_tests build
        end
        ;;
    asan)
        begin "asan"
        build_asan
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            run_ctest build-asan --timeout 900
        slowest_tests build-asan
        end
        ;;
    fuzz)
        begin "fuzz"
        build_asan
        echo "fuzzers, ${fuzz_seconds} s each, two at a time"
        bash scripts/run-fuzzers.sh build-asan/bin "$fuzz_seconds" 2
        end
        ;;
    packages)
        begin "packages"
        # The packages are made from the build the unit tests ran on.
        build_main
        KESTROVA_PACKAGE_BUILD=build bash scripts/package-test.sh
        end
        ;;
    windows)
        begin "windows"
        # The cross tests run the Linux programs of build/ against the Windows ones.
        [ -x build/bin/kestrova-cli ] || bash scripts/setup.sh
        KESTROVA_TEST_TIMING="$timing/build-windows.xml" bash scripts/windows.sh
        slowest_tests build-windows
        end
        ;;
    ansible)
        # The Ansible collection brings its own lane script, which takes the folder of the
        # programs it drives and exits with 77 where it cannot run (no network namespaces);
        # until that script exists there is nothing to run.
        if [ -f scripts/ansible-test.sh ]; then
            begin "ansible"
            [ -x build/bin/kestrova-cli ] || bash scripts/setup.sh
            status=0
            KESTROVA_BUILD=build/bin bash scripts/ansible-test.sh build/bin || status=$?
            if ((status == 77)); then
                end "skipped"
            elif ((status != 0)); then
                exit "$status"
            else
                end
            fi
        elif (($#)); then
            echo "no Ansible lane yet (scripts/ansible-test.sh)" >&2
            exit 2
        fi
        ;;
    esac
done
echo "== all lanes passed: ${ran[*]}"
