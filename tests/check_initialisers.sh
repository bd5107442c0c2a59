#!/usr/bin/env bash
# The library runs no code of its own when it loads: none of its objects has a
# static initialiser (a _GLOBAL__sub_I_ function) or, unless the build adds
# sanitizer constructors, an initialiser section (.init_array, .ctors).
# Usage: check_initialisers.sh NM OBJDUMP sections|symbols OBJECT...
set -euo pipefail
nm=$1
objdump=$2
what=$3
shift 3
[ $# -gt 0 ] || { echo "FAIL: no objects given" >&2; exit 1; }

status=0
for object in "$@"; do
    name=${object##*/}
    initialisers=$("$nm" "$object" | awk '$NF ~ /^_GLOBAL__sub_I/ {print $NF}')
    if [ -n "$initialisers" ]; then
        echo "FAIL: $name has static initialisers: $(echo $initialisers)" >&2
        status=1
    fi
    if [ "$what" = sections ]; then
        sections=$("$objdump" -h "$object" | awk '$2 ~ /^\.(init_array|ctors)/ {print $2}')
        if [ -n "$sections" ]; then
            echo "FAIL: $name has initialiser sections: $(echo $sections)" >&2
            status=1
        fi
    fi
done
[ $status -eq 0 ] && echo "no static initialisers in $# objects"
exit $status
