#!/usr/bin/env bash
# Checks that the shipped library, stripped as packaged, is within its size
# budget, and prints its size; with README, that the README's figure for the
# library ("`NAME` 52,512 bytes") is its size.
#   check_size.sh LIBRARY BUDGET_BYTES [README]
set -euo pipefail
library=$1
budget=$2
readme=${3:-}
name=$(basename "$library")
size=$(stat -c %s "$library")
echo "$name: $size bytes (budget $budget)"
if [ "$size" -gt "$budget" ]; then
    echo "FAIL: $name is $size bytes, over its budget of $budget bytes" >&2
    exit 1
fi
if [ -n "$readme" ]; then
    said=$(tr '\n' ' ' <"$readme" | grep -oE "\`$name\` [0-9,]+ bytes" | head -n 1 |
        sed -E 's/.* ([0-9,]+) bytes/\1/; s/,//g')
    [ -n "$said" ] || { echo "FAIL: $readme gives no size of $name" >&2; exit 1; }
    [ "$said" = "$size" ] || {
        echo "FAIL: $readme says $name is $said bytes; it is $size" >&2
        exit 1
    }
    echo "$readme says so"
fi
