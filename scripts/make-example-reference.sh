#!/usr/bin/env bash
# Runs the example turbine (examples/nrel5mw) with the given tarvik2s program in
# a private temporary folder and stores its result files under
# tests/data/example_reference/, the reference that the test suite compares a
# fresh run of the example against. The model, its input data, the log and the
# console output are not stored: the log holds times and the others are inputs.
# Neither are the profile coefficient files (*.pcs, two thirds of the run's
# output): they are the profile tables interpolated at the blade sections,
# written before any analysis, and their writer has its own tests.
#
#   bash scripts/make-example-reference.sh build/tarvik2s
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 <path-to-tarvik2s>" >&2
    exit 2
fi
program="$(realpath -e -- "$1")"
if [ ! -x "$program" ] || [ -d "$program" ]; then
    echo "$0: '$1' is not an executable program" >&2
    exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
reference="$root/tests/data/example_reference"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cp -R -- "$root/examples/nrel5mw/." "$work/"

status=0
(cd "$work" && "$program" nrel5mw.wmx > console.txt 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
    echo "$0: the example run ended with exit status $status; the reference is not changed" >&2
    tail -n 20 "$work/console.txt" >&2 || true
    exit 1
fi

# The result files: every file the run wrote at the top of its folder.
mapfile -t results < <(cd "$work" && find . -maxdepth 1 -type f \
    ! -name nrel5mw.wmx ! -name nrel5mw.log ! -name console.txt ! -name '*.pcs' -printf '%f\n' | LC_ALL=C sort)
if [ "${#results[@]}" -eq 0 ]; then
    echo "$0: the example run wrote no result file; the reference is not changed" >&2
    exit 1
fi

rm -rf -- "$reference"
mkdir -p -- "$reference"
for f in "${results[@]}"; do
    cp -- "$work/$f" "$reference/$f"
done
echo "Stored ${#results[@]} result files of the example in $reference"
