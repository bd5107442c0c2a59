#!/usr/bin/env bash
# Times zqvhost's fault matrix on a GTK 3 control of 180 methods, GTK
# initialised on an Xvfb of the run's own, with --jobs as given (default:
# the number of processors). The aim is within 10 s on the build machine.
#   bench/gtk_matrix.sh [BUILD_DIR] [JOBS]
set -euo pipefail
build=${1:-build/linux}
jobs=${2:-$(nproc)}
library=$build/bench/libzqv_gtk_matrix_plugin.so
start=$(date +%s.%N)
status=0
env -u DISPLAY "$build/zqvhost" --faults --jobs "$jobs" "$library" >/dev/null || status=$?
end=$(date +%s.%N)
seconds=$(echo "$end - $start" | bc)
echo "fault matrix of a GTK control of 180 methods, --jobs $jobs: ${seconds} s (exit status $status; aim: within 10 s)"
