#!/usr/bin/env bash
# Sets everything up and shows the main job on a sample file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build/bin/kestrova-cli inspect samples/tarvik-instrument.xs
