#!/usr/bin/env bash
# Checks the help page of plug-ins that register a control or a module, made
# by zqvhost from the fixtures: the report's help page line counts them,
# xmllint parses the page, every member the listing shows (a module's
# structures and enums with their fields too) stands in its record's section
# and the top-level types with their parts in the section on types,
# a note on a control's or a module's member stands in that member's item, and
# a note on a member the record lacks is refused with its message.
#   check_help_page_records.sh prefix=PREFIX CONTROL_LIBRARY MODULE_LIBRARY -- COMMAND...
# COMMAND runs zqvhost; PREFIX goes before the paths of the page and the notes
# as zqvhost sees them ("Z:" under Wine, else nothing).
set -euo pipefail
prefix=${1#prefix=}
control=$2
module=$3
shift 4
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
page=$scratch/index.html
notes=$scratch/notes.txt

html() {
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' \
        -e "s/'/\&#39;/g" <<<"$1"
}

# The lines of the record's section on the page.
section() {
    awk -v id="id=\"$1\"" 'index($0, id) {on = 1} on && /<\/section>/ {exit} on' "$page"
}

# Makes the page, with the notes when there are any; prints the report.
make_page() {
    rm -f "$page"
    local arguments=(--help-html "$prefix$page")
    [ ! -s "$notes" ] || arguments+=(--help-notes "$prefix$notes")
    "$@" "${arguments[@]}" "$library" 2>"$scratch/stderr" | tr -d '\r'
}

# Every member of the listing in the record's section, as the page shows it.
check_listing() {
    local record=$1 kind=$2 in_record=0 item='' checked=0 line keyword declaration lines listing
    shift 2
    lines=$(section "$record")
    [ -n "$lines" ] || fail "$record has no section"
    listing=$("$@" "$library" | tr -d '\r') || fail "zqvhost cannot list $record"
    while IFS= read -r line; do
        line=${line%%  \'*}
        case $line in
        "$kind $record") in_record=1 ;;
        "End $kind") in_record=0 ;;
        "  End Structure" | "  End Enum") item='' ;;
        "    "*)
            [ "$in_record" = 1 ] && [ -n "$item" ] || continue
            grep -F "$item" <<<"$lines" | grep -qF "<code>$(html "${line#    }")</code>" ||
                fail "$record: the field \"${line#    }\" is not on the page"
            ;;
        "  "*)
            [ "$in_record" = 1 ] || continue
            line=${line#  }
            keyword=${line%% *}
            [ "$keyword" != Shared ] || keyword="Shared $(cut -d' ' -f2 <<<"$line")"
            declaration=${line#"$keyword "}
            case $keyword in
            Structure | Enum) declaration="$record.$declaration" ;;
            esac
            item="<span class=\"kw\">$keyword</span> $(html "$declaration")</code>"
            grep -qF "$item" <<<"$lines" ||
                fail "$record: $keyword \"$declaration\" of the listing is not on the page"
            checked=$((checked + 1))
            ;;
        esac
    done <<<"$listing"
    [ "$checked" -gt 0 ] || fail "the listing shows no member of $record"
}

# The top-level interfaces, structures and enums of the listing in the section
# on types, each with its methods or fields.
check_types() {
    local item='' checked=0 line lines listing
    lines=$(section types)
    listing=$("$@" "$library" | tr -d '\r') || fail "zqvhost cannot list the types"
    while IFS= read -r line; do
        line=${line%%  \'*}
        case $line in
        "Interface level:"*) ;;
        Interface\ * | Structure\ * | Enum\ *)
            item="<span class=\"kw\">${line%% *}</span> $(html "${line#* }")</code>"
            grep -qF "$item" <<<"$lines" || fail "the type \"$line\" is not on the page"
            checked=$((checked + 1))
            ;;
        End\ *) item='' ;;
        "  "*)
            [ -n "$item" ] || continue
            line=${line#  }
            line=${line#Method }
            grep -F "$item" <<<"$lines" | grep -qF "<code>$(html "$line")</code>" ||
                fail "the part \"$line\" of a type is not on the page"
            ;;
        esac
    done <<<"$listing"
    [ "$checked" -gt 0 ] || fail "the listing shows no top-level type"
}

# library, record, kind of record, the report's help page line.
records=(
    "$control" PadZQV Control "Help page: zqv_desktop_control_plugin, 0 classes, 1 control"
    "$module" GeometryZQV Module "Help page: zqv_module_plugin, 1 class, 3 modules, 1 interface, 1 structure, 1 enum"
)
for ((i = 0; i < ${#records[@]}; i += 4)); do
    library=${records[i]}
    : >"$notes"
    report=$(make_page "$@") || fail "zqvhost cannot make the page of ${records[i + 1]}"
    grep -qxF "${records[i + 3]}" <<<"$report" ||
        fail "the report does not say \"${records[i + 3]}\":"$'\n'"$report"
    xmllint --noout "$page" || fail "the page of ${records[i + 1]} is not well-formed"
    check_listing "${records[i + 1]}" "${records[i + 2]}" "$@"
done
check_types "$@"

# library, note (KIND, RECORD, DECLARATION, SENTENCE), the record's section
# ("" for a note zqvhost refuses), and what the refusal names.
notes_rows=(
    "$control" $'method\tPadZQV\tClear()\tEmpties the pad.' PadZQV ''
    "$control" $'event\tPadZQV\tPicked(index as Integer)\tA row was picked, "index" & all.' PadZQV ''
    "$module" $'property\tGeometryZQV\tVerbose as Boolean\tMakes the module <talk>.' GeometryZQV ''
    "$module" $'constant\tGeometryZQV\tTitle = "Geometry"\tThe title.' GeometryZQV ''
    "$control" $'method\tPadZQV\tErase()\tErases.' '' 'PadZQV method "Erase()"'
    "$module" $'event\tGeometryZQV\tVersion = 3\tA module has no events.' '' \
    'GeometryZQV event "Version = 3"'
    "$module" $'method\tPadZQV\tClear()\tThe control is in the other library.' '' \
    'PadZQV method "Clear()"'
)
for ((i = 0; i < ${#notes_rows[@]}; i += 4)); do
    library=${notes_rows[i]}
    note=${notes_rows[i + 1]}
    printf '%s\n' "$note" >"$notes"
    IFS=$'\t' read -r _ _ declaration sentence <<<"$note"
    if [ -z "${notes_rows[i + 2]}" ]; then
        status=0
        make_page "$@" >/dev/null || status=$?
        expected="zqvhost: --help-notes $prefix$notes: a note on ${notes_rows[i + 3]}, which the library does not register"
        [ "$status" = 2 ] || fail "the note \"$note\" is taken (exit status $status)"
        [ "$(tr -d '\r' <"$scratch/stderr")" = "$expected" ] ||
            fail "the note \"$note\" is refused with: $(cat "$scratch/stderr")"
        continue
    fi
    make_page "$@" >/dev/null || fail "zqvhost refuses the note \"$note\": $(cat "$scratch/stderr")"
    xmllint --noout "$page" || fail "the page with the note \"$note\" is not well-formed"
    item=$(section "${notes_rows[i + 2]}" | grep -F "</span> $(html "$declaration")</code>" || true)
    grep -qF "<p class=\"does\">$(html "$sentence")</p>" <<<"$item" ||
        fail "the note \"$note\" is not in its member's item: $item"
done

echo "help page of a control and a module: every member listed, notes taken and refused"
