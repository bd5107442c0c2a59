#!/usr/bin/env bash
# Checks what the shipped library exports and, for the DLL, what it imports.
set -euo pipefail
library=$1
platform=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$platform" = linux ]; then
    exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sed '/^$/d' | sort -u)
    [ "$exports" = "REALPluginMain" ] || fail "exports are: $(echo $exports)"
    echo "exports: $exports"
else
    dump=$(x86_64-w64-mingw32-objdump -p "$library")
    exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}' | sort -u)
    [ "$exports" = "REALPluginMain" ] || fail "exports are: $(echo $exports)"
    imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/{print $3}' | sort -u)
    for dll in $imports; do
        case "${dll,,}" in
            kernel32.dll|msvcrt.dll) ;;
            *) fail "imports $dll" ;;
        esac
    done
    echo "exports: $exports; imports: $(echo $imports)"
fi
