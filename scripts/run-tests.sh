#!/usr/bin/env bash
# Set-up, build with array bounds checks on, and every test under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_CHECK_BOUNDS=ON -DTARVIK_BUILD_TESTS=ON
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
