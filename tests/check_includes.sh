#!/usr/bin/env bash
# zqvhost stands on the platform's facts alone: the substitute host (host/)
# and zqvhost (tools/zqvhost/) include platform/, their own headers and the
# standard and third-party libraries, nothing of the framework or the
# product; platform/ includes nothing but itself and the standard library.
#   check_includes.sh   (from the project's root)
set -uo pipefail

# The includes of FOLDER... that name one of the project's folders in PATTERN.
includes_of() {
    local pattern=$1
    shift
    git ls-files --cached --others --exclude-standard -- "$@" | grep -E '\.(h|cpp)$' |
        xargs -r grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)/"
}

status=0
found=$(includes_of 'shell|class_registration|bridge|classes' 'host/*' 'tools/zqvhost/*')
if [ -n "$found" ]; then
    echo "FAIL: host/ and tools/zqvhost/ include the framework or the product:"
    echo "$found"
    status=1
fi
found=$(includes_of 'shell|class_registration|bridge|classes|host|tools|tests' 'platform/*')
if [ -n "$found" ]; then
    echo "FAIL: platform/ includes more than the platform's facts:"
    echo "$found"
    status=1
fi
[ "$status" -eq 0 ] &&
    echo "host/ and tools/zqvhost/ include nothing of shell/, class_registration/, bridge/, classes/; platform/ only itself"
exit "$status"
