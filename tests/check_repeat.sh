#!/usr/bin/env bash
# Runs a zqvhost command COUNT times, one after the other, and fails unless
# every run prints what the first printed, byte for byte, and ends with the
# same status: a case dropped at random shows as a run that differs.
#   check_repeat.sh COUNT -- COMMAND [ARGUMENT...]
set -uo pipefail
count=$1
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for run in $(seq 1 "$count"); do
    "$@" >"$scratch/$run" 2>&1
    echo "exit status: $?" >>"$scratch/$run"
done
differing=0
for run in $(seq 2 "$count"); do
    if ! cmp -s "$scratch/1" "$scratch/$run"; then
        differing=$((differing + 1))
        if [ "$differing" -eq 1 ]; then
            echo "run $run differs from run 1 (- 1, + $run):"
            diff -u "$scratch/1" "$scratch/$run" | tail -n +3
        fi
    fi
done
if [ "$differing" -ne 0 ]; then
    echo "FAIL: $differing of $count runs differ from the first"
    exit 1
fi
echo "all $count runs print the same"
