#!/usr/bin/env bash
# Instructions of the shipped library's start-up, counted by callgrind, per
# call: the difference between a run of 1 and a run of 9, over 8, so that
# one-time costs of the measuring program drop out.
#   bench/instruction_counts.sh [LIBRARY]   (default: the linux build's own)
set -euo pipefail
program=build/linux/bench/zqv_startup_counts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Inclusive instructions of the functions matching the pattern, summed over
# every library they appear in.
inclusive() {
    callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
        awk -v pattern="$2" '$0 ~ pattern { gsub(",", "", $1); sum += $1 } END { print sum + 0 }'
}

for mode in load start; do
    for runs in 1 9; do
        valgrind --tool=callgrind --callgrind-out-file="$scratch/$mode.$runs" "$program" "$mode" \
            "$runs" "$@" >/dev/null 2>&1
    done
done

# count MODE PATTERN: per-call instructions of the pattern in the mode's runs.
count() {
    echo $((($(inclusive "$scratch/$1.9" "$2") - $(inclusive "$scratch/$1.1" "$2")) / 8))
}

load=$(count load ':dlopen@@')
start=$(count start ':REALPluginMain \[')
floor=$(count start 'touchEveryEntry')
row() { printf '%-40s %8s\n' "$1" "$2"; }
row "load: dlopen" "$load"
row "  relocations" "$(count load 'dl-reloc.c:_dl_relocate_object \[')"
row "  initialisers" "$(count load 'dl-init.c:call_init \[')"
row "REALPluginMain" "$start"
row "floor: one touch of each table entry" "$floor"
row "REALPluginMain over its floor" "$(awk -v a="$start" -v b="$floor" 'BEGIN { printf "%.1f", a / b }')"
row "unload: dlclose" "$(count load ':dlclose@@')"
