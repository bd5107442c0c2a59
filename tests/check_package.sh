#!/usr/bin/env bash
# Checks the plug-in package: a zip archive holding exactly the tree the Xojo
# IDE reads; each library byte for byte the build output its tests ran on,
# stripped and of its target's machine type; an empty Version.info; and the
# help page zqvhost makes now with the package's help arguments (everything
# after --help-html FILE), naming every target. One row of five arguments per
# target:
#   check_package.sh CMAKE ARCHIVE ZQVHOST -- HELP_ARGUMENT... -- \
#       FOLDER LIBRARY FILE MACHINE TITLE [FOLDER LIBRARY FILE MACHINE TITLE]...
# MACHINE is "PE i386", "PE x86-64", "ELF i386", "ELF x86-64", "ELF ARM" or
# "ELF AArch64"; the folder is the IDE's name under "Build Resources".
set -euo pipefail
cmake=$1
archive=$2
zqvhost=$3
shift 4
help_arguments=()
while [ "$1" != -- ]; do help_arguments+=("$1"); shift; done
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$archive" ] || fail "no package at $archive"
archive=$(realpath "$archive")
[ "$(head -c 4 "$archive" | od -An -tx1 | tr -d ' \n')" = 504b0304 ] || fail "$archive is not a zip archive"

# The format and machine of a library, in MACHINE's words.
machine_of() {
    local file=$1
    case "$(head -c 4 "$file" | od -An -c | tr -d ' ')" in
        177ELF)
            local machine flags
            machine=$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')
            flags=$(readelf -h "$file" | sed -n 's/^ *Flags: *//p')
            case "$machine" in
                "Intel 80386") echo "ELF i386" ;;
                "Advanced Micro Devices X86-64") echo "ELF x86-64" ;;
                AArch64) echo "ELF AArch64" ;;
                # Linux ARM is the hard-float ABI.
                ARM) [[ "$flags" == *"hard-float ABI"* ]] && echo "ELF ARM" || echo "ELF ARM soft-float" ;;
                *) echo "ELF $machine" ;;
            esac
            ;;
        MZ*)
            case "$(x86_64-w64-mingw32-objdump -f "$file" | sed -n 's/.*file format //p')" in
                pei-i386) echo "PE i386" ;;
                pei-x86-64) echo "PE x86-64" ;;
                *) echo "PE unknown" ;;
            esac
            ;;
        *) echo "unknown" ;;
    esac
}

stripped() {
    case "$(head -c 4 "$1" | od -An -c | tr -d ' ')" in
        177ELF) ! readelf -S --wide "$1" | grep -q ' \.symtab ' ;;
        *) x86_64-w64-mingw32-nm "$1" 2>&1 | grep -q "no symbols" ;;
    esac
}

expected="NSPasteboard/
NSPasteboard/Version.info
NSPasteboard/Build Resources/
NSPasteboard/IDE Resources/
NSPasteboard/IDE Resources/Help/
NSPasteboard/IDE Resources/Help/index.html"
rows=("$@")
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    expected+=$'\n'"NSPasteboard/Build Resources/${rows[i]}/"
    expected+=$'\n'"NSPasteboard/Build Resources/${rows[i]}/${rows[i + 2]}"
done
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
entries=$("$cmake" -E tar tf "$archive" | LC_ALL=C sort)
if [ "$entries" != "$expected" ]; then
    diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$entries") >&2 || true
    fail "the archive's entries differ (- expected, + found)"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && "$cmake" -E tar xf "$archive")
tree="$scratch/NSPasteboard"

[ ! -s "$tree/Version.info" ] || fail "Version.info is not empty"
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    folder=${rows[i]} library=${rows[i + 1]} file=${rows[i + 2]} machine=${rows[i + 3]}
    packaged="$tree/Build Resources/$folder/$file"
    cmp -s "$packaged" "$library" || fail "the packaged $folder/$file is not $library"
    found=$(machine_of "$packaged")
    [ "$found" = "$machine" ] || fail "$folder/$file is $found, not $machine"
    stripped "$packaged" || fail "$folder/$file is not stripped"
    echo "$folder/$file: $machine, $(wc -c <"$packaged") bytes"
done

"$zqvhost" --help-html "$scratch/index.html" "${help_arguments[@]}" >/dev/null ||
    fail "zqvhost cannot make the help page with ${help_arguments[*]}"
cmp -s "$tree/IDE Resources/Help/index.html" "$scratch/index.html" ||
    fail "the packaged help page is not the one the library's records give now"
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    grep -qF "${rows[i + 4]}" "$tree/IDE Resources/Help/index.html" ||
        fail "the help page does not name ${rows[i + 4]}"
done

echo "package: $(printf '%s\n' "$entries" | grep -cv '/$') files, $(wc -c <"$archive") bytes;" \
    "libraries identical to the build outputs"
