#!/usr/bin/env bash
# Renders each wizard page and the transfer progress window into docs/screenshots/.
# Uses Xvfb when it is installed (the pictures then carry the desktop's own style), the
# offscreen platform otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTROVA_BUILD_DIR:-build}
cmake --build "$build" --target kestrova-screenshots
run=("$build/bin/kestrova-screenshots" docs/screenshots samples/tarvik-update.xs)
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
    QT_QPA_PLATFORM=offscreen "${run[@]}"
fi
