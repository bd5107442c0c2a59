#!/usr/bin/env bash
# Ends zqvhost on each signal it can catch while a member of a control runs,
# and fails unless the Xvfb it started for the run ends with it.
#   check_display_signal.sh LIBRARY -- COMMAND [ARGUMENT...]
# The command must start an Xvfb (no DISPLAY) and hang in a member.
set -uo pipefail
library=$1
shift 2
command -v Xvfb >/dev/null || { echo "no Xvfb: nothing to check"; exit 0; }
# Job control: a background job keeps SIGINT and SIGQUIT as they are.
set -m

# Every process below PID, deepest last.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

failed=0
for signal in HUP INT QUIT TERM; do
    "$@" "$library" >/dev/null 2>&1 &
    zqvhost=$!
    server=""
    for _ in $(seq 1 600); do
        server=$(pgrep -P "$zqvhost" -x Xvfb | head -n 1)
        [ -n "$server" ] && break
        sleep 0.1
    done
    if [ -z "$server" ]; then
        echo "FAIL ($signal): zqvhost started no Xvfb"
        kill -KILL "$zqvhost" 2>/dev/null
        failed=1
        continue
    fi
    # Until a member runs: its child is there.
    sleep 1
    left=$(descendants "$zqvhost" | grep -vx "$server")
    kill -s "$signal" "$zqvhost"
    wait "$zqvhost" 2>/dev/null
    for _ in $(seq 1 100); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$server" 2>/dev/null; then
        echo "FAIL ($signal): the Xvfb (process $server) outlived zqvhost"
        kill -TERM "$server"
        failed=1
    else
        echo "SIG$signal: the Xvfb ended with zqvhost"
    fi
    # The member's child is not this check's business: it goes here.
    for process in $left; do
        kill -KILL "$process" 2>/dev/null
    done
done
exit "$failed"
