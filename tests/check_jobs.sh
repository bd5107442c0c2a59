#!/usr/bin/env bash
# Runs zqvhost on LIBRARY with --jobs 1 and with --jobs 8 and fails unless
# the two print the same, byte for byte, and end with the same status.
#   check_jobs.sh LIBRARY -- COMMAND [ARGUMENT...]
set -uo pipefail
library=$1
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for jobs in 1 8; do
    "$@" --jobs "$jobs" "$library" >"$scratch/$jobs" 2>&1
    echo "exit status: $?" >>"$scratch/$jobs"
done
if ! cmp -s "$scratch/1" "$scratch/8"; then
    echo "FAIL: --jobs 1 and --jobs 8 differ (- 1, + 8):"
    diff -u "$scratch/1" "$scratch/8" | tail -n +3
    exit 1
fi
echo "--jobs 1 and --jobs 8 print the same"
