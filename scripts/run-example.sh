#!/usr/bin/env bash
# Set-up, release build, and a run of tarvik2s on the example turbine model.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
cd examples/nrel5mw
../../build/tarvik2s nrel5mw.wmx
