#!/usr/bin/env bash
# The JSON claims' checker on a table of claims about one document: each
# must hold, or fail with the checker's words naming it (never an abort).
#   check_json_checker.sh CHECKER...
set -uo pipefail
document='{"exercise": [{"class": "FaultyZQV", "members": [{"member": "Sub crash", "ended": "crashed"},
  {"member": "Sub calm", "result": "-> done"}]}],
  "cases": [{"member": "Sub crash", "fault": "none", "failed": true},
            {"member": "Sub crash", "fault": "nil", "failed": false}],
  "problems": ["1 crashed member"], "count": 2}'
failures=0
rows=0
# row holds|fails CLAIM [SAID]
row() {
    local verdict=$1 claim=$2 said=${3:-}
    rows=$((rows + 1))
    local printed status
    printed=$(printf '%s\n' "$document" | "${checker[@]}" "$claim" 2>&1)
    status=$?
    if { [ "$verdict" = holds ] && [ "$status" != 0 ]; } ||
        { [ "$verdict" = fails ] && [ "$status" != 1 ]; }; then
        echo "FAIL: $claim: the checker ended with $status, the claim $verdict; it printed:"
        sed 's/^/    /' <<<"$printed"
        failures=$((failures + 1))
    elif [ "$verdict" = fails ] && ! grep -qF -- "does not hold: $claim: $said" <<<"$printed"; then
        echo "FAIL: $claim: the checker did not say \"does not hold: $claim: $said\"; it printed:"
        sed 's/^/    /' <<<"$printed"
        failures=$((failures + 1))
    fi
}
checker=("$@")
row holds '/exercise/FaultyZQV/members/Sub crash/ended="crashed"'
row holds '/cases[member=Sub crash][fault=nil]/failed=false'
row holds '/exercise/FaultyZQV/members[]=2'
row holds '/problems[]+="1 crashed member"'
row holds '/count=2'
row fails '/exercise/0/members[]=2' 'it chooses an element of /exercise by its place (0)'
row fails '/cases/Sub crash/failed=true' 'more than one element of /cases is named "Sub crash"'
row fails '/cases[member=Sub calm]/failed=true' 'no element of /cases is [member=Sub calm]'
row fails '/cases[member]/failed=true' 'a filter is [MEMBER=TEXT]'
row fails '/exercise/FaultyZQV/members/Sub calm/result=-> done' '"-> done" is no JSON value'
row fails 'exercise=1' 'a path begins with "/"'
row fails '/nothing' 'a claim is PATH=VALUE'
row fails '/count[]=2' '/count is 2, which has no elements to count'
row fails '/problems[]=many' 'a count is a whole number'
row fails '/problems[]+="2 crashed members"' 'not among'
row fails '/count=3' 'found 2'
row fails '/count/x=1' '/count is 2, which holds no "x"'
[ "$failures" -eq 0 ] || exit 1
echo "the claims' checker holds $rows rows"
