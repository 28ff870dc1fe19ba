#!/usr/bin/env bash
# Renders each wizard page and the transfer progress window into docs/screenshots/. The
# wizard updates a simulated instrument for the last pictures (the progress window during the
# transfer, the page with the outcome). Uses Xvfb when it is installed, the offscreen
# platform otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTROVA_BUILD_DIR:-build}
cmake --build "$build" --target kestrova-screenshots kestrova-sim vantrelvisa

workdir=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT

"$build/bin/kestrova-sim" --family tarvik >"$workdir/ready" &
sim_pid=$!
address=
for _ in $(seq 100); do
    address=$(sed -n 's/^ready TCPIP0::\(.*::hislip0,[0-9]*\)::INSTR.*/\1/p' "$workdir/ready")
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || { echo "kestrova-sim did not start" >&2; exit 1; }

run=("$build/bin/kestrova-screenshots" docs/screenshots samples/tarvik-update.xs "$address")
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
    QT_QPA_PLATFORM=offscreen "${run[@]}"
fi
