#!/usr/bin/env bash
# Runs a Windows program under Wine for a test: wine_run.sh WINE PROGRAM [ARGUMENT...]
# Starting a program can fail for a moment when many start at once ("ShellExecuteEx
# failed: Internal error.", the program never runs), or when it meets the Wine
# server just as that ends after its idle time ("wine client error: ...
# Connection reset by peer"): then a few more tries. The program's standard
# output and error are passed on once it has run.
# The display is the test run's own (wine_display.sh), named in
# $ZQV_WINE_DISPLAY_FILE; with ZQV_WINE_NO_DISPLAY=1 the program has none.
set -uo pipefail
if [ "${ZQV_WINE_NO_DISPLAY:-}" = 1 ]; then
    unset DISPLAY
elif [ -r "${ZQV_WINE_DISPLAY_FILE:-}" ]; then
    read -r display _ <"$ZQV_WINE_DISPLAY_FILE"
    export DISPLAY=$display
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for attempt in 1 2 3 4 5; do
    "$@" >"$scratch/stdout" 2>"$scratch/stderr"
    status=$?
    if [ "$status" -ne 0 ] && [ "$attempt" -lt 5 ] &&
        grep -qsE '^(ShellExecuteEx failed|wine client error)' "$scratch/stdout" "$scratch/stderr"; then
        sleep 1
        continue
    fi
    break
done
cat "$scratch/stdout"
cat "$scratch/stderr" >&2
exit "$status"
