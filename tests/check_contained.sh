#!/usr/bin/env bash
# Runs zqvhost on a plug-in that attacks it, with --json and --junit, and
# checks that the report stands whatever the plug-in did:
#   check_contained.sh STATUS PREFIX LEFT CHECKER... -- ZQVHOST-COMMAND... -- CLAIM...
# zqvhost must exit with STATUS and print one JSON document that holds every
# CLAIM (json_check.cpp), its JUnit report must be well-formed XML, nothing
# the plug-in wrote ("HOSTILE") may reach zqvhost's standard error, and no
# process it started may be left once zqvhost has ended: each process the
# plug-in left names itself in a file (HOSTILE_PIDS, given to zqvhost with
# --env), and with LEFT=1 there must be at least one. PREFIX goes before the
# paths the target's program is given (Z: under Wine).
set -uo pipefail
expected=$1
prefix=$2
left=$3
shift 3
checker=()
while [ "$1" != -- ]; do checker+=("$1"); shift; done
shift
command=()
while [ "$1" != -- ]; do command+=("$1"); shift; done
shift

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pids=$scratch/pids
"${command[@]}" --env "HOSTILE_PIDS=$prefix$pids" --junit "$prefix$scratch/junit.xml" \
    >"$scratch/out" 2>"$scratch/err"
status=$?
echo "zqvhost exit status: $status"
failed=0
"${checker[@]}" "$@" <"$scratch/out" || failed=1
if [ "$status" != "$expected" ]; then
    echo "FAIL: expected zqvhost exit status $expected"
    failed=1
fi
if ! python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' \
    "$scratch/junit.xml"; then
    echo "FAIL: the JUnit report is no XML document"
    failed=1
fi
if grep -q HOSTILE "$scratch/err"; then
    echo "FAIL: the plug-in's bytes reached zqvhost's standard error:"
    cat "$scratch/err"
    failed=1
fi
# A process that was killed may take a moment to be gone (under Wine, its
# server ends it); one that sleeps on is there for minutes.
still=""
for _ in $(seq 1 100); do
    still=$(pgrep -f -- "$scratch" || true)
    if [ -z "$still" ] && [ -n "$prefix" ]; then
        break
    fi
    if [ -z "$still" ] && [ -f "$pids" ]; then
        while read -r pid; do
            if kill -0 "$pid" 2>/dev/null; then
                still="$still $pid"
            fi
        done <"$pids"
    fi
    if [ -z "$still" ]; then
        break
    fi
    sleep 0.1
done
if [ -n "$still" ]; then
    echo "FAIL: processes left behind:"
    ps -o pid,ppid,pgid,sid,args -p "$(echo $still | tr ' ' ',')" || true
    kill -9 $still 2>/dev/null
    failed=1
fi
if [ "$left" = 1 ] && [ ! -s "$pids" ]; then
    echo "FAIL: the plug-in left no process, so nothing was checked"
    failed=1
fi
exit "$failed"
