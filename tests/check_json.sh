#!/usr/bin/env bash
# Runs zqvhost with --json and checks claims about the document it prints.
#   check_json.sh STATUS CHECKER... -- ZQVHOST-COMMAND... -- CLAIM...
# (see json_check.cpp for the claims); zqvhost must exit with STATUS.
set -uo pipefail
expected=$1
shift
checker=()
while [ "$1" != -- ]; do checker+=("$1"); shift; done
shift
command=()
while [ "$1" != -- ]; do command+=("$1"); shift; done
shift

scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
"${command[@]}" >"$scratch"
status=$?
echo "zqvhost exit status: $status"
"${checker[@]}" "$@" <"$scratch"
checked=$?
if [ "$status" != "$expected" ]; then
    echo "expected zqvhost exit status $expected"
    exit 1
fi
exit "$checked"
