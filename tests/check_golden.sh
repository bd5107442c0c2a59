#!/usr/bin/env bash
# Runs a command and compares what it prints (standard output, then standard
# error, then its exit status) with a golden file. The text HIDE (a path that
# differs between builds) reads LIBRARY in the golden file.
#   check_golden.sh GOLDEN HIDE -- COMMAND [ARGUMENT...]
# With ZQV_UPDATE_GOLDEN=1 the golden file is rewritten instead.
set -uo pipefail
golden=$1
hide=$2
shift 3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$@" >"$scratch/stdout" 2>"$scratch/stderr"
status=$?
actual=$(cat "$scratch/stdout" "$scratch/stderr"; echo "exit status: $status")
actual=${actual//"$hide"/LIBRARY}

if [ "${ZQV_UPDATE_GOLDEN:-}" = 1 ]; then
    printf '%s\n' "$actual" >"$golden"
    echo "updated $golden"
    exit 0
fi
expected=$(cat "$golden")
if [ "$actual" != "$expected" ]; then
    echo "FAIL: output differs from $golden (- expected, + actual):"
    diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | tail -n +3
    exit 1
fi
echo "matches $golden"
