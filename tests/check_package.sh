#!/usr/bin/env bash
# Checks the plug-in package: a zip archive holding exactly the tree the Xojo
# IDE reads, whose libraries are byte for byte the build outputs the tests ran
# on, stripped, and whose help page is the one zqvhost makes from the Linux
# library now.
#   check_package.sh CMAKE ARCHIVE LINUX_LIBRARY WINDOWS_LIBRARY ZQVHOST
set -euo pipefail
cmake=$1
archive=$2
linux_library=$3
windows_library=$4
zqvhost=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$archive" ] || fail "no package at $archive"
archive=$(realpath "$archive")
[ "$(head -c 4 "$archive" | od -An -tx1 | tr -d ' \n')" = 504b0304 ] || fail "$archive is not a zip archive"

expected="NSPasteboard/
NSPasteboard/Build Resources/
NSPasteboard/Build Resources/Linux x86-64/
NSPasteboard/Build Resources/Linux x86-64/libNSPasteboard.so
NSPasteboard/Build Resources/Windows x86-64/
NSPasteboard/Build Resources/Windows x86-64/NSPasteboard.dll
NSPasteboard/IDE Resources/
NSPasteboard/IDE Resources/Help/
NSPasteboard/IDE Resources/Help/index.html"
entries=$("$cmake" -E tar tf "$archive" | LC_ALL=C sort)
if [ "$entries" != "$expected" ]; then
    diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$entries") >&2 || true
    fail "the archive's entries differ (- expected, + found)"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && "$cmake" -E tar xf "$archive")
tree="$scratch/NSPasteboard"

cmp -s "$tree/Build Resources/Linux x86-64/libNSPasteboard.so" "$linux_library" ||
    fail "the packaged libNSPasteboard.so is not $linux_library"
cmp -s "$tree/Build Resources/Windows x86-64/NSPasteboard.dll" "$windows_library" ||
    fail "the packaged NSPasteboard.dll is not $windows_library"

nm "$linux_library" 2>&1 | grep -q "no symbols" || fail "$linux_library is not stripped"
x86_64-w64-mingw32-nm "$windows_library" 2>&1 | grep -q "no symbols" ||
    fail "$windows_library is not stripped"

"$zqvhost" --help-html "$scratch/index.html" "$linux_library" >/dev/null ||
    fail "zqvhost cannot make the help page from $linux_library"
cmp -s "$tree/IDE Resources/Help/index.html" "$scratch/index.html" ||
    fail "the packaged help page is not the one the library's records give now"

echo "package: $(printf '%s\n' "$entries" | grep -cv '/$') files, libraries identical to the build outputs"
