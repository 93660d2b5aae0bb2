#!/usr/bin/env bash
# Set-up; every test under ctest in a build with array bounds checks on; then
# every test but the whole-example runs again in a build with AddressSanitizer
# and UndefinedBehaviorSanitizer, halting on the first report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
source scripts/jobs.sh
# Memory of one compile job of each build: the largest compilations (test
# sources) peak at about 650 MB in the bounds-checked build and 1000 MB with
# the sanitizers (maximum resident set size of the compiler), and many test
# sources come near that; a job is given a third more. The tests themselves
# take little memory and run on every core.
tests="$(nproc)"

jobs="$(build_jobs 900 "bounds-checked test build")"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_CHECK_BOUNDS=ON -DTARVIK_BUILD_TESTS=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$tests"

# Leak reports are off: the model's records live to the end of a run by
# design, and the process ends there.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
jobs="$(build_jobs 1400 "sanitizer test build")"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON -DTARVIK_BUILD_TESTS=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$tests" -E "ExampleTurbine|ExampleReference"
