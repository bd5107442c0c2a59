#!/usr/bin/env bash
# Checks the help page as Xojo users get it: zqvhost makes it from the library
# and the notes the build writes (tools/help_notes); xmllint parses it (the
# page is written to be well-formed XML as well as HTML); every member the
# notes name stands in its class's section with its own note in the same
# item, every install note in the section on installing; and the library
# itself carries none of the notes' text.
#   check_help_page.sh ZQVHOST HELP_NOTES LIBRARY
set -euo pipefail
zqvhost=$1
help_notes=$2
library=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
notes=$scratch/notes.txt
page=$scratch/index.html
"$help_notes" "$notes" || fail "the notes writer failed"
"$zqvhost" --help-html "$page" --help-notes "$notes" --help-target "Linux x86-64" \
    "$library" >/dev/null || fail "zqvhost cannot make the help page with the notes"
xmllint --noout "$page" || fail "the help page is not well-formed"

html() {
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' \
        -e "s/'/\&#39;/g" <<<"$1"
}

members=0
while IFS=$'\t' read -r kind class declaration sentence; do
    if [ "$kind" = install ]; then
        awk '/id="installing"/ {on = 1} on' "$page" | grep -qF "<p>$(html "$class")</p>" ||
            fail "the install note \"$class\" is not in the section on installing"
        continue
    fi
    members=$((members + 1))
    keyword='<span class="kw">'
    [[ "$kind" == shared* ]] && keyword+='Shared '
    item=$(awk -v id="id=\"$class\"" 'index($0, id) {on = 1} on && /<\/section>/ {exit} on' \
        "$page" | grep -F "</span> $(html "$declaration")</code>" | grep -F "$keyword" || true)
    [ -n "$item" ] || fail "$class $kind \"$declaration\" is not on the page"
    grep -qF "<p class=\"does\">$(html "$sentence")</p>" <<<"$item" ||
        fail "$class $kind \"$declaration\" does not carry its note \"$sentence\""
done <"$notes"
[ "$members" -gt 0 ] || fail "the notes name no member"
items=$(grep -c '^<li><code>' "$page")
notes_shown=$(grep -c '<p class="does">' "$page")
[ "$items" -eq "$members" ] && [ "$notes_shown" -eq "$members" ] ||
    fail "the page lists $items members with $notes_shown notes; the notes name $members"

while IFS= read -r text; do
    ! grep -aqF -- "$text" "$library" || fail "the library carries the note text \"$text\""
done < <("$help_notes" --texts)

echo "help page: $members members, each with its note; well-formed"
