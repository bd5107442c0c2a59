#!/usr/bin/env bash
# zqvhost stands on the platform's facts alone: the substitute host (host/)
# and zqvhost (tools/zqvhost/) include platform/, their own headers and the
# standard and third-party libraries, nothing of the framework or the product.
#   check_includes.sh   (from the project's root)
set -uo pipefail
found=$(git ls-files --cached --others --exclude-standard -- 'host/*' 'tools/zqvhost/*' | grep -E '\.(h|cpp)$' |
    xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](shell|class_registration|bridge|classes)/')
if [ -n "$found" ]; then
    echo "FAIL: host/ and tools/zqvhost/ include the framework or the product:"
    echo "$found"
    exit 1
fi
echo "host/ and tools/zqvhost/ include nothing of shell/, class_registration/, bridge/, classes/"
