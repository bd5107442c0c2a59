#!/usr/bin/env bash
# A short run of one libFuzzer target with a fixed seed from a copy of its
# committed seed corpus (libFuzzer adds the inputs it finds to the copy). A
# finding fails, and its input is left in FINDINGS.
#   check_fuzz.sh FUZZER CORPUS WORK FINDINGS
set -uo pipefail
fuzzer=$1
corpus=$2
work=$3
findings=$4

rm -rf "$work" "$findings"
mkdir -p "$work/corpus" "$findings"
cp "$corpus"/* "$work/corpus/"
log=$work/fuzz.log
if ! "$fuzzer" -seed=1 -runs=15000 -max_total_time=45 -timeout=10 -close_fd_mask=2 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work/corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "FAIL: ${fuzzer##*/} found a fault; its input is in $findings/" >&2
    exit 1
fi
grep -E '^(Done|stat::)' "$log"
