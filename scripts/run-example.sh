#!/usr/bin/env bash
# Set-up, release build, and a run of tarvik2s on the example turbine model.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
source scripts/jobs.sh
# The largest compilations of the release build peak at about 320 MB
# (maximum resident set size of the compiler); a job is given 500 MB.
jobs="$(build_jobs 500 "release build")"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
cd examples/nrel5mw
../../build/tarvik2s nrel5mw.wmx
