#!/usr/bin/env bash
# The golden checker's own test: a table of goldens and the output they are
# held against, each row one that must pass or must fail (with the words the
# checker must say), and goldens the update mode must rewrite to exactly what
# the row says. The command under test is cat(1) of the row's output, on a
# target with the facts of a 64-bit POSIX one.
#   check_golden_checker.sh CHECK_GOLDEN
set -uo pipefail
# The rows that must pass or fail check; the update rows ask for the update.
unset ZQV_UPDATE_GOLDEN
checker=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/facts" <<EOF
prefixes=POSIX 64 THROW
features=posix
check:word=8
check:header:bare=48
check:header:own=64
check:crash:segv=signal 11 (Segmentation fault)
run:prefix=
fixture:out=$scratch/out
EOF
failures=0
rows=0

# row NAME pass|fail SAID GOLDEN OUTPUT: the checker on GOLDEN (its RUN line
# added) against OUTPUT must pass or fail, and print a line holding SAID.
row() {
    local name=$1 verdict=$2 said=$3 golden=$4 output=$5
    rows=$((rows + 1))
    printf '# RUN: zqvhost %%{out}\n%s\nexit status: 0\n' "$golden" >"$scratch/golden.txt"
    printf '%s\n' "$output" >"$scratch/out"
    local printed status
    printed=$(bash "$checker" "$scratch/golden.txt" "$scratch/facts" -- cat 2>&1)
    status=$?
    if { [ "$verdict" = pass ] && [ "$status" != 0 ]; } ||
        { [ "$verdict" = fail ] && [ "$status" = 0 ]; }; then
        echo "FAIL: $name: the checker ended with $status, it must $verdict; it printed:"
        sed 's/^/    /' <<<"$printed"
        failures=$((failures + 1))
    elif [ -n "$said" ] && ! grep -qF -- "$said" <<<"$printed"; then
        echo "FAIL: $name: the checker did not say \"$said\"; it printed:"
        sed 's/^/    /' <<<"$printed"
        failures=$((failures + 1))
    fi
}

row "plain lines match" pass "matches" $'Classes registered: 1\n  Property a' \
    $'Classes registered: 1\n  Property a'
row "a fact by name" pass "matches" 'offset %{word}, header %{header:own}' 'offset 8, header 64'
row "this target's prefixed lines alone" pass "matches" \
    $'# CHECK-64: offset 8\n# CHECK-32: offset 4\n# CHECK-WINDOWS: only there' 'offset 8'
row "a prefixed line keeps its own indent" pass "matches" '# CHECK-POSIX:   indented' \
    '  indented'
row "an empty prefixed line" pass "matches" $'a\n# CHECK-64:\nb' $'a\n\nb'
row "SKIP-TO a whole line" pass "matches" $'# SKIP-TO: Result: ok\nResult: ok' \
    $'not compared\nResult: ok'
row "a number that differs" fail "output differs" 'offset 4' 'offset 8'
row "an unknown fact" fail "no fact %{wrod}" 'offset %{wrod}' 'offset '
row "an unknown prefix" fail "no prefix 65" $'# CHECK-65: offset 8' 'offset 8'
row "an unknown prefix of another target's line" fail "no prefix WIN" \
    $'offset 8\n# CHECK-WIN: offset 8' 'offset 8'
row "SKIP-TO text that is only a prefix of a line" fail 'no line "Result"' \
    $'# SKIP-TO: Result\nResult: ok' 'Result: ok'
row "a space too few after CHECK-P:" fail "golden.txt:2: CHECK-64: is followed by one space" \
    '# CHECK-64:offset 8' 'offset 8'
row "a space too many after CHECK-P:" fail "golden.txt:2: the output has this line with other leading spaces" \
    '# CHECK-64:  offset 8' 'offset 8'
# The unknown fixture's row: its RUN line names one.
sed -i 's/%{out}/%{missing}/' "$scratch/golden.txt"
printed=$(bash "$checker" "$scratch/golden.txt" "$scratch/facts" -- cat 2>&1) &&
    { echo "FAIL: a RUN line naming no fixture passed"; failures=$((failures + 1)); }
grep -qF "no fixture named missing" <<<"$printed" ||
    { echo "FAIL: a RUN line naming no fixture: $printed"; failures=$((failures + 1)); }

# update NAME GOLDEN OUTPUT UPDATED SAID: with ZQV_UPDATE_GOLDEN=1, GOLDEN is
# rewritten to UPDATED (RUN line and exit status added to both), the checker
# says SAID, and the golden then matches.
update() {
    local name=$1 golden=$2 output=$3 updated=$4 said=$5
    rows=$((rows + 1))
    printf '# RUN: zqvhost %%{out}\n%s\nexit status: 0\n' "$golden" >"$scratch/golden.txt"
    printf '# RUN: zqvhost %%{out}\n%s\nexit status: 0\n' "$updated" >"$scratch/updated.txt"
    printf '%s\n' "$output" >"$scratch/out"
    local printed
    printed=$(ZQV_UPDATE_GOLDEN=1 bash "$checker" "$scratch/golden.txt" "$scratch/facts" -- cat 2>&1)
    if ! cmp -s "$scratch/golden.txt" "$scratch/updated.txt"; then
        echo "FAIL: $name: the update wrote (- wanted, + written):"
        diff -u "$scratch/updated.txt" "$scratch/golden.txt" | tail -n +3 | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ -n "$said" ] && ! grep -qF -- "$said" <<<"$printed"; then
        echo "FAIL: $name: the update did not say \"$said\"; it printed:"
        sed 's/^/    /' <<<"$printed"
        failures=$((failures + 1))
    elif ! bash "$checker" "$scratch/golden.txt" "$scratch/facts" -- cat >/dev/null 2>&1; then
        echo "FAIL: $name: the updated golden does not match"
        failures=$((failures + 1))
    fi
}

update "only the line that differs is rewritten" \
    $'offset %{word}\n# CHECK-32: only there\nname old' $'offset 8\nname new' \
    $'offset %{word}\n# CHECK-32: only there\nname new' \
    "the CHECK-32 lines were not checked here"
update "a number put back as its name" $'was %{word} bytes' 'is 8 bytes' 'is %{word} bytes' ""
update "a prefixed line keeps its prefix" $'# CHECK-64: count 1\n# CHECK-32: count 2' 'count 3' \
    $'# CHECK-64: count 3\n# CHECK-32: count 2' "run ZQV_UPDATE_GOLDEN=1 on a target with 32"
update "a line that cannot say which number is the word becomes a pair" \
    'offset %{word}, size 16' 'offset 8, size 8' \
    $'# CHECK-64: offset 8, size 8\n# CHECK-32: offset %{word}, size 16' \
    "the CHECK-32 lines were not checked here"
update "a matching golden is left as it is" $'offset %{word}\n# CHECK-32: x' 'offset 8' \
    $'offset %{word}\n# CHECK-32: x' ""

[ "$failures" -eq 0 ] || exit 1
echo "the golden checker holds $rows rows"
