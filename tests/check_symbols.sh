#!/usr/bin/env bash
# Checks what the shipped library exports and what it imports.
set -euo pipefail
library=$1
platform=$2
# "instrumented": a sanitizer build, which needs the sanitizer's runtimes.
build=${3:-shipped}
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$platform" = linux ]; then
    exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sed '/^$/d' | sort -u)
    [ "$exports" = "REALPluginMain" ] || fail "exports are: $(echo $exports)"
    # Needed: libgcc's shared unwinder (one unwinder for the host's exceptions
    # and ours), the C library, libm if ever used, and the target's dynamic
    # loader, which provides __tls_get_addr for the per-thread exception state
    # of the statically linked libstdc++ (its eh_globals), so it cannot go.
    needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
    [ "$build" = instrumented ] && needed=""
    for so in $needed; do
        case "$so" in
            libgcc_s.so.1|libc.so.6|libm.so.6|ld-linux*.so.*) ;;
            *) fail "needs $so" ;;
        esac
    done
    echo "exports: $exports; needs: $(echo $needed)"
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
