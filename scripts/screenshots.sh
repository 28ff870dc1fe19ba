#!/usr/bin/env bash
# Renders each wizard page, its message boxes and the transfer progress window into
# docs/screenshots/. The wizard updates a simulated instrument for the last pictures (the
# progress window during the transfer, the page with the outcome). Under Xvfb with the openbox
# window manager the pictures show the windows' frames and titles as a desktop draws them;
# without them, the offscreen platform renders the windows and draws their titles.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTROVA_BUILD_DIR:-build}
cmake --build "$build" --target kestrova kestrova-screenshots kestrova-sim vantrelvisa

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

rm -f docs/screenshots/*.png
run=("$build/bin/kestrova-screenshots" docs/screenshots samples/tarvik-update.xs "$address")
set +e
scripts/with-x-server.sh "${run[@]}"
status=$?
set -e
if [ "$status" -eq 77 ]; then
    QT_QPA_PLATFORM=offscreen "${run[@]}"
else
    exit "$status"
fi
