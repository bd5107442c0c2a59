#!/usr/bin/env bash
# Checks what the shipped library exports and imports: REALPluginMain alone
# leaves it, and it needs system libraries only. ELF libraries of every
# architecture are read with readelf; a DLL with the toolchain's objdump. With
# "exports", the imports are not checked (sanitizer builds add their runtimes).
#   check_symbols.sh LIBRARY OBJDUMP [exports]
set -euo pipefail
library=$1
objdump=$2
scope=${3:-all}
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$(head -c 4 "$library" | od -An -c | tr -d ' ')" in
    177ELF)
        # Defined symbols of the dynamic symbol table, versioned names trimmed.
        exports=$(readelf --dyn-syms --wide "$library" |
            awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $8 != "" {sub(/@.*/, "", $8); print $8}' |
            sort -u)
        imports=$(readelf --dynamic "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
        # libgcc's shared unwinder (one unwinder for the host's exceptions and
        # ours), the C library, libm if ever used, and the target's dynamic
        # loader, which provides __tls_get_addr for the per-thread exception
        # state of the statically linked libstdc++ (its eh_globals).
        allowed='^(libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|ld-linux.*\.so\.[0-9]+)$'
        ;;
    MZ*)
        dump=$("$objdump" -p "$library")
        exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}' | sort -u)
        imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/{print $3}' | sort -u)
        allowed='^(kernel32\.dll|msvcrt\.dll)$'
        ;;
    *) fail "$library is neither an ELF library nor a DLL" ;;
esac

[ "$exports" = "REALPluginMain" ] || fail "exports are: $(echo $exports)"
[ "$scope" = exports ] && imports=""
for name in $imports; do
    [[ "${name,,}" =~ $allowed ]] || fail "imports $name"
done
echo "exports: $exports; imports: $(echo $imports)"
