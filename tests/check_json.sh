#!/usr/bin/env bash
# Runs zqvhost with --json and checks claims about the document it prints.
#   check_json.sh CHECKER... -- ZQVHOST-COMMAND... -- CLAIM...
# (see json_check.cpp for the claims).
set -uo pipefail
checker=()
while [ "$1" != -- ]; do checker+=("$1"); shift; done
shift
command=()
while [ "$1" != -- ]; do command+=("$1"); shift; done
shift

scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
"${command[@]}" >"$scratch"
echo "zqvhost exit status: $?"
"${checker[@]}" "$@" <"$scratch"
