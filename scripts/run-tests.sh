#!/usr/bin/env bash
# Set-up; every test under ctest in a build with array bounds checks on; then
# every test but the whole-example runs again in a build with AddressSanitizer
# and UndefinedBehaviorSanitizer, halting on the first report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
jobs="$(nproc)"

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_CHECK_BOUNDS=ON -DTARVIK_BUILD_TESTS=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

# Leak reports are off: the model's records live to the end of a run by
# design, and the process ends there.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON -DTARVIK_BUILD_TESTS=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -E "ExampleTurbine|ExampleReference"
