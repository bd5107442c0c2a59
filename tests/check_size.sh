#!/usr/bin/env bash
# Checks that the shipped library, stripped as packaged, is within its size
# budget, and prints its size.
#   check_size.sh LIBRARY BUDGET_BYTES
set -euo pipefail
library=$1
budget=$2
size=$(stat -c %s "$library")
echo "$(basename "$library"): $size bytes (budget $budget)"
if [ "$size" -gt "$budget" ]; then
    echo "FAIL: $(basename "$library") is $size bytes, over its budget of $budget bytes" >&2
    exit 1
fi
