#!/usr/bin/env bash
# Golden-output test of zqvhost, in the manner of LLVM's lit and FileCheck:
# the golden file names its command and holds what the command prints, once
# for every target.
#   check_golden.sh GOLDEN FACTS -- ZQVHOST-COMMAND...
# ZQVHOST-COMMAND runs this target's zqvhost (through its emulator, if any);
# FACTS is the build's list of target facts (tests/CMakeLists.txt writes it).
#
# A golden file begins with its header, the lines up to the first that does
# not begin with "#" or is a CHECK line:
#   # RUN: [env ARGUMENT...] zqvhost ARGUMENT...
#       The command, one for the file; a RUN line that ends in "\" goes on in
#       the next RUN line. Words are split as xargs(1) splits them (quotes,
#       backslashes). In a word, %{NAME} is fixture NAME's path on this target
#       (see FACTS), %{prefix} what goes before an absolute path for this
#       target's programs (Z: under Wine), and %{scratch} a folder of the
#       test's own, removed after it. Words before zqvhost go to env(1).
#   # REQUIRES: FEATURE...
#       Run only on targets with every FEATURE (posix, windows); skipped
#       elsewhere, as is a golden that names a fixture this target lacks.
#   # SKIP-TO: TEXT
#       The output before its first line TEXT is not compared: another golden
#       checks it.
#   # anything else is a comment.
# The rest is the expected output: standard output, then standard error, then
# "exit status: N"; the command's last word, the library, reads LIBRARY in
# it. Every character is compared, numbers too, except these facts of the
# target, written by name:
#   %{word}         bytes in a pointer-sized word, and in Xojo's Integer:
#                   8 on 64-bit targets, 4 on 32-bit ones
#   %{header:bare}  the object header when forSystemUse is left at 0: six words
#   %{header:own}   zqvhost's own object header: eight words
#   %{target}       this target's folder in a plug-in package's Build Resources
#                   ("Linux x86-64", "Windows")
#   %{crash:segv}   how the system words an invalid memory access:
#                   "signal 11 (Segmentation fault)", "exception 0xC0000005"
#                   (a golden that names it runs with AddressSanitizer's
#                   handler of that signal off, as a build without it does)
# and the lines of one kind of target alone, in the manner of FileCheck's
# --check-prefixes: "# CHECK-P: TEXT" is the line TEXT on targets with
# prefix P, and no line elsewhere. The prefixes:
#   64, 32           the pointer width
#   POSIX, WINDOWS   the system
#   THROW            a C++ exception of the host's can pass through the
#                    plug-in (every target but Windows x86-32), NOTHROW not
#
# "CHECK-P:" is followed by one space and the line as printed (nothing for an
# empty line); other spacing is a fault named with its line.
#
# With ZQV_UPDATE_GOLDEN=1 a golden that does not match is rewritten from what
# the command printed: its header, the lines that still match (as written,
# names and prefixes too) and the other targets' lines are kept; lines that
# are gone are dropped; new lines are written as printed, with the prefix of
# the lines they replace when those all had one, the crash wording put back
# as its name, and a number put back as %{word} (or another size) where the
# line it replaces had that name as often as the new one has this target's
# value. Where it had the name but the new line cannot say which number it
# is, the line becomes a pair: "CHECK-64:" (this width) as printed and
# "CHECK-32:" (the other) as the golden had it. The update names the prefixes
# whose lines this target did not check, and a target to run it on for them.
# Any other new number that differs between targets is written as this
# target prints it: review the diff and give it its name or prefix.
set -uo pipefail
golden=$1
facts=$2
shift 3
known_prefixes=" 64 32 POSIX WINDOWS THROW NOTHROW "
# A preset whose target has each prefix.
declare -A prefix_target=([64]="the linux preset" [32]="linux-x86 or windows-x86"
    [POSIX]="the linux preset" [WINDOWS]="the windows preset" [THROW]="the linux preset"
    [NOTHROW]="windows-x86")

fact() { # the value of fact $1, empty when there is none
    awk -v key="$1" 'index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$facts"
}
skip() {
    echo "skipped: $*"
    exit 77
}
invalid() {
    echo "FAIL: $golden: $*"
    exit 1
}

# The header.
run=""
continued=0
requires=""
skip_to=""
skip_to_given=0
header=0
while IFS= read -r line; do
    case $line in
        '# CHECK-'* | [!#]* | '') break ;;
    esac
    header=$((header + 1))
    case $line in
        '# RUN:'*)
            text=${line#'# RUN:'}
            if [ -n "$run" ] && [ "$continued" = 0 ]; then
                invalid "one command a golden; end a RUN line with \\ to go on"
            fi
            continued=0
            if [ "${text%\\}" != "$text" ]; then
                text=${text%\\}
                continued=1
            fi
            run+=" $text"
            ;;
        '# REQUIRES:'*) requires+=" ${line#'# REQUIRES:'}" ;;
        '# SKIP-TO: '*)
            skip_to=${line#'# SKIP-TO: '}
            skip_to_given=1
            ;;
    esac
done <"$golden"
[ -n "${run// /}" ] || invalid "no RUN line"
[ "$continued" = 0 ] || invalid "the last RUN line ends in \\"

features=" $(fact features) "
for feature in $requires; do
    case $features in
        *" $feature "*) ;;
        *) skip "needs a target with $feature" ;;
    esac
done

# A golden that expects a crash lets the signal through AddressSanitizer's
# own handler, so that the crash is reported as it is without it.
if grep -q '%{crash:segv}' "$golden"; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The command, its words split as xargs splits them, each name replaced.
mapfile -d '' words < <(printf '%s\n' "$run" | xargs printf '%s\0')
[ "${#words[@]}" -gt 0 ] || invalid "the RUN line could not be split"
command=()
found=0
for word in "${words[@]}"; do
    if [ "$found" = 0 ] && [ "$word" = zqvhost ]; then
        found=1
        command+=("$@")
        continue
    fi
    expanded=""
    while [[ $word == *'%{'*'}'* ]]; do
        expanded+=${word%%'%{'*}
        word=${word#*'%{'}
        name=${word%%'}'*}
        word=${word#*'}'}
        case $name in
            scratch) value="$(fact run:prefix)$scratch" ;;
            prefix) value=$(fact run:prefix) ;;
            *)
                grep -q "^fixture:$name=" "$facts" || invalid "no fixture named $name"
                value=$(fact "fixture:$name")
                [ -n "$value" ] || skip "fixture $name is not built on this target"
                ;;
        esac
        expanded+=$value
    done
    command+=("$expanded$word")
done
[ "$found" = 1 ] || invalid "the RUN line does not run zqvhost"
if [ "${words[0]}" != zqvhost ] && [ "${words[0]}" != env ]; then
    invalid "a RUN line is [env ARGUMENT...] zqvhost ARGUMENT..."
fi
library=${command[${#command[@]} - 1]}

# The expected lines on this target, and for each the golden's line number.
prefixes=" $(fact prefixes) "
awk -v start=$((header + 1)) -v known="$known_prefixes" -v active="$prefixes" \
    -v lines="$scratch/lines" -v golden="$golden" '
    FNR == NR {
        if (index($0, "check:") == 1) {
            i = index($0, "=")
            value[substr($0, 7, i - 7)] = substr($0, i + 1)
        }
        next
    }
    FNR < start { next }
    {
        text = $0
        if (text ~ /^# CHECK-[A-Z0-9]+:/) {
            colon = index(text, ":")
            prefix = substr(text, 9, colon - 9)
            if (index(known, " " prefix " ") == 0) {
                printf "FAIL: %s:%d: no prefix %s (there are%s)\n", golden, FNR, prefix, known >"/dev/stderr"
                failed = 1
            }
            text = substr(text, colon + 1)
            if (text != "" && substr(text, 1, 1) != " ") {
                printf "FAIL: %s:%d: CHECK-%s: is followed by one space and then the line as printed, not \"%s\"\n", golden, FNR, prefix, text >"/dev/stderr"
                failed = 1
            }
            if (index(active, " " prefix " ") == 0) next
            sub(/^ /, "", text)
        }
        out = ""
        while ((i = index(text, "%{")) > 0) {
            rest = substr(text, i + 2)
            j = index(rest, "}")
            name = j ? substr(rest, 1, j - 1) : rest
            if (!(name in value)) {
                printf "FAIL: %s:%d: no fact %%{%s}\n", golden, FNR, name >"/dev/stderr"
                failed = 1
            }
            out = out substr(text, 1, i - 1) value[name]
            text = j ? substr(rest, j + 1) : ""
        }
        print out text
        print FNR >lines
    }
    END { exit failed }' "$facts" "$golden" >"$scratch/expected" || exit 1

# What the command prints, the library's path read as LIBRARY, from the
# SKIP-TO line on.
"${command[@]}" >"$scratch/stdout" 2>"$scratch/stderr"
status=$?
{
    cat "$scratch/stdout" "$scratch/stderr"
    echo "exit status: $status"
} | awk -v library="$library" -v skip_to="$skip_to" -v skipping="$skip_to_given" '
    skipping && $0 != skip_to { next }
    {
        skipping = 0
        out = ""
        text = $0
        while (library != "" && (i = index(text, library)) > 0) {
            out = out substr(text, 1, i - 1) "LIBRARY"
            text = substr(text, i + length(library))
        }
        print out text
    }' >"$scratch/actual"
if [ "$skip_to_given" = 1 ] && [ ! -s "$scratch/actual" ]; then
    echo "FAIL: no line \"$skip_to\" in the output (SKIP-TO of $golden); it printed:"
    cat "$scratch/stdout" "$scratch/stderr"
    echo "exit status: $status"
    exit 1
fi

if cmp -s "$scratch/expected" "$scratch/actual"; then
    echo "matches $golden"
    exit 0
fi
if [ "${ZQV_UPDATE_GOLDEN:-}" = 1 ]; then
    diff --unchanged-line-format='=%dn
' --old-line-format='-%dn
' --new-line-format='+%L' "$scratch/expected" "$scratch/actual" |
        awk -v lines="$scratch/lines" -v facts="$facts" -v golden="$golden" -v active="$prefixes" '
        function keep(to) { # the golden lines before line to that this target does not print
            while (at < to - 1) print line[++at]
        }
        function prefix_of(text) {
            return text ~ /^# CHECK-[A-Z0-9]+:/ ? substr(text, 9, index(text, ":") - 9) : ""
        }
        function count(text, name, n, i) { # how often text names %{name}
            n = 0
            while ((i = index(text, "%{" name "}")) > 0) {
                n++
                text = substr(text, i + 1)
            }
            return n
        }
        function named(text, name, whole, out, i, before, after) {
            # text with each value of name (a whole number when whole) put
            # back as %{name}; found counts them
            out = ""
            found = 0
            while ((i = index(text, value[name])) > 0) {
                before = substr(text, i - 1, 1)
                after = substr(text, i + length(value[name]), 1)
                if (whole && (i > 1 && before ~ /[[:alnum:]]/ || after ~ /[[:alnum:]]/)) {
                    out = out substr(text, 1, i)
                    text = substr(text, i + 1)
                    continue
                }
                out = out substr(text, 1, i - 1) "%{" name "}"
                text = substr(text, i + length(value[name]))
                found++
            }
            return out text
        }
        BEGIN {
            while ((getline text <golden) > 0) line[++total] = text
            while ((getline text <lines) > 0) from[++expected] = text
            while ((getline text <facts) > 0) {
                if (index(text, "check:") != 1) continue
                i = index(text, "=")
                value[substr(text, 7, i - 7)] = substr(text, i + 1)
            }
            at = 0
            bits = index(active, " 64 ") ? "64" : "32"
            other = bits == "64" ? "32" : "64"
        }
        /^=/ {
            n = from[substr($0, 2)]
            keep(n)
            print line[at = n]
            removed = added = 0
            next
        }
        /^-/ {
            n = from[substr($0, 2)]
            keep(n)
            at = n
            p = prefix_of(line[n])
            if (!removed) hunk = p
            else if (hunk != p) hunk = ""
            gone[++removed] = line[n]
            next
        }
        {
            text = substr($0, 2)
            old = ++added <= removed ? gone[added] : ""
            ambiguous = 0
            for (name in value) {
                if (value[name] == "") {
                    continue
                } else if (value[name] !~ /^[0-9]+$/) {
                    text = named(text, name, 0)
                } else if ((c = count(old, name)) > 0) {
                    candidate = named(text, name, 1)
                    if (found == c) text = candidate
                    else ambiguous = 1
                }
            }
            if (removed && hunk != "") {
                print "# CHECK-" hunk ":" (text == "" ? "" : " " text)
            } else if (ambiguous && prefix_of(old) == "") {
                # The line named a fact of the target that this one prints
                # otherwise: this width gets the line as printed, the other
                # keeps the golden one.
                print "# CHECK-" bits ":" (text == "" ? "" : " " text)
                print "# CHECK-" other ":" (old == "" ? "" : " " old)
            } else {
                print text
            }
        }
        END { keep(total + 1) }' >"$scratch/updated"
    cat "$scratch/updated" >"$golden"
    echo "updated $golden"
    # The lines this target does not print are the other targets' to check.
    for prefix in $(grep -o '^# CHECK-[A-Z0-9]*:' "$golden" | sed 's/^# CHECK-//; s/:$//' | sort -u); do
        case $prefixes in
            *" $prefix "*) ;;
            *) echo "  the CHECK-$prefix lines were not checked here: run ZQV_UPDATE_GOLDEN=1 on a target with $prefix (${prefix_target[$prefix]:-one})" ;;
        esac
    done
    exit 0
fi
echo "FAIL: output differs from $golden (- expected on this target, + actual):"
diff -u "$scratch/expected" "$scratch/actual" | tail -n +3
# A prefixed line that the output holds but for its leading spaces: the
# spaces after "CHECK-P:" are one too many or too few.
awk -v golden="$golden" -v lines="$scratch/lines" -v expected="$scratch/expected" '
    function trimmed(text) { sub(/^ +/, "", text); return text }
    FNR == NR { printed[$0] = 1; bare[trimmed($0)] = 1; next }
    {
        getline number <lines
        if ($0 in printed || !(trimmed($0) in bare)) next
        while ((getline line <golden) > 0 && ++read < number) {}
        if (line ~ /^# CHECK-[A-Z0-9]+:/)
            printf "%s:%d: the output has this line with other leading spaces: one space follows \"%s\", then the line as printed\n", golden, number, substr(line, 1, index(line, ":"))
        close(golden)
        read = 0
    }' "$scratch/actual" "$scratch/expected"
exit 1
