#!/usr/bin/env bash
# Times zqvhost's exploration (--explore 100, a fixed seed) of a control of
# 180 methods with planted faults, with --jobs as given (default: the number
# of processors). The aim is within 10 s on the build machine.
#   bench/explore_control.sh [BUILD_DIR] [JOBS]
set -euo pipefail
build=${1:-build/linux}
jobs=${2:-$(nproc)}
library=$build/bench/libzqv_explore_control_plugin.so
start=$(date +%s.%N)
status=0
report=$("$build/zqvhost" --explore 100 --seed 1 --jobs "$jobs" "$library") || status=$?
end=$(date +%s.%N)
seconds=$(echo "$end - $start" | bc)
found=$(printf '%s\n' "$report" | grep -c '^  Failure ' || true)
echo "--explore 100 of a control of 180 methods, --jobs $jobs: ${seconds} s, $found ways of failing found (exit status $status; aim: within 10 s)"
