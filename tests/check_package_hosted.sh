#!/usr/bin/env bash
# The plug-in package as zqvhost's input: this build's zqvhost hosts the
# package's library of its own target, and the Windows x86-64 build's
# zqvhost.exe, under Wine, the Windows one from the same file; each says
# which targets the package holds, and each run is clean.
#   check_package_hosted.sh PACKAGE ZQVHOST TARGET -- \
#       FOLDER LIBRARY FILE MACHINE TITLE [FOLDER LIBRARY FILE MACHINE TITLE]...
# TARGET is this build's folder in the package; the rows are the package's
# (cmake/targets.cmake), a library's build folder holding that target's zqvhost.
set -uo pipefail
package=$1 zqvhost=$2 target=$3
shift 4
failed=0
fail() { echo "FAIL: $*"; failed=1; }

folders=()
windows_build=""
while [ $# -ge 5 ]; do
    folders+=("$1")
    [ "$4" = "PE x86-64" ] && windows_build=$(dirname "$2")
    shift 5
done
holds=$(printf '%s\n' "${folders[@]}" | LC_ALL=C sort | paste -sd, - | sed 's/,/, /g')

# hosted WANTED_TARGET COMMAND...: the command on the package prints the
# package's line naming WANTED_TARGET and ends with 0.
hosted() {
    local wanted=$1
    shift
    local printed status
    printed=$("$@" 2>&1)
    status=$?
    local line="Package: $package holds $holds; hosting $wanted"
    [ "$(head -n 1 <<<"$printed")" = "$line" ] ||
        fail "$*: the first line is not \"$line\": $(head -n 1 <<<"$printed")"
    [ "$status" -eq 0 ] || { fail "$*: exit status $status"; tail -n 3 <<<"$printed"; }
    echo "$wanted: $(tail -n 1 <<<"$printed")"
}

hosted "$target" "$zqvhost" "$package"
if [ -n "$windows_build" ]; then
    export WINEDEBUG=-all WINEPREFIX="$windows_build/wineprefix"
    hosted "Windows x86-64" wine "$windows_build/zqvhost.exe" "$package"
else
    fail "no Windows x86-64 row among the package's"
fi
exit "$failed"
