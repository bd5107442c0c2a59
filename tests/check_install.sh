#!/usr/bin/env bash
# Installs the build into an empty prefix, as a plug-in author would, and
# checks what is there: the program, which prints its version and runs clean
# on a plug-in, its manual page (not on Windows) and its README.
#   check_install.sh CMAKE BUILD_FOLDER VERSION README FIXTURE -- [RUNNER...]
# FIXTURE, a clean plug-in library, is copied beside the installed program
# and run there; RUNNER runs a program of the target (Wine, qemu-user, or
# nothing).
set -uo pipefail
cmake=$1 build=$2 version=$3 readme=$4 fixture=$5
shift 6
runner=("$@")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
program=$prefix/bin/zqvhost
[ -f "$program" ] || program=$prefix/bin/zqvhost.exe
[ -f "$program" ] || fail "no bin/zqvhost or bin/zqvhost.exe"
expected=("${program#"$prefix"/}" share/doc/zqvhost/README.md)
case "$program" in
*.exe) ;;
*) expected+=(share/man/man1/zqvhost.1) ;;
esac
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed $(echo $actual), not $(echo $wanted)"
cmp -s "$readme" "$prefix/share/doc/zqvhost/README.md" || fail "the README is not $readme"
if [ -f "$prefix/share/man/man1/zqvhost.1" ]; then
    head -n 1 "$prefix/share/man/man1/zqvhost.1" | grep -q "^\.TH ZQVHOST 1 .*zqvhost $version" ||
        fail "the manual page does not start with .TH ZQVHOST 1 and the version"
fi

said=$("${runner[@]}" "$program" --version)
[ "$said" = "zqvhost $version" ] || fail "--version printed \"$said\", not \"zqvhost $version\""
cp "$fixture" "$prefix/bin/"
library=$(basename "$fixture")
(cd "$prefix/bin" && "${runner[@]}" "./${program##*/}" --lint --exercise --faults "$library") \
    >"$prefix/report.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || { fail "zqvhost exit status $status on $library"; cat "$prefix/report.txt"; }
tail -n 1 "$prefix/report.txt"
[ "$failed" -eq 0 ] && echo "installed and ran: ${expected[*]}"
exit "$failed"
