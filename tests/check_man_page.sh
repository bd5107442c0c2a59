#!/usr/bin/env bash
# zqvhost's manual page as man(1) shows it: a date, both forms of the
# synopsis, every option of the usage text, the exit statuses, EXAMPLES and
# SEE ALSO, and no roff left unread.
#   check_man_page.sh PAGE -- ZQVHOST-COMMAND...
set -uo pipefail
page=$1
shift 2
usage=$("$@" --help) || { echo "FAIL: $* --help"; exit 1; }
command -v man >/dev/null || { echo "skipped: no man (man-db) here"; exit 77; }
shown=$(MANWIDTH=100 man -l "$page" 2>&1 | col -bx)
failed=0
fail() { echo "FAIL: $*"; failed=1; }
has() { grep -qE -- "$1" <<<"$shown" || fail "man -l $page shows no line matching \"$1\""; }
has '^ZQVHOST\(1\) +User Commands +ZQVHOST\(1\)$'
has '^zqvhost [0-9.]+ +[0-9]{4}-[0-9]{2}-[0-9]{2} +ZQVHOST\(1\)$'
has '^ +zqvhost \[options\] LIBRARY\|PACKAGE$'
has '^ +zqvhost --version \| --help$'
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    has "^$section\$"
done
for status in 0 1 2 3; do
    has "^ +$status +[a-z]"
done
has '^ +zqvhost --lint --exercise --faults build/libMyPlugin.so$'
# Every option the usage text lists, in the page.
while read -r option; do
    has "^ +$option( |,|\$)"
done < <(grep -oE '^  --[a-z-]+' <<<"$usage" | tr -d ' ')
grep -qE '\\f|\\-|^\.' <<<"$shown" && fail "roff shows through: $(grep -E '\\f|\\-|^\.' <<<"$shown" | head -n 1)"
[ "$failed" -eq 0 ] && echo "man -l shows the page: $(wc -l <<<"$shown") lines"
exit "$failed"
