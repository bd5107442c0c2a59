#!/usr/bin/env bash
# zqvhost's rooms stand one on another: read/ (records and declarations as the
# host read them), run/ (plug-in code run contained), report/ (what a run
# found, as text, JSON and the help page), and the top (options, the run's
# flow, main). A file includes only its own room, the rooms below it and
# none above: nothing in read/ includes run/ or report/, nothing in run/
# includes report/, and no room includes the top. Run in the source folder.
set -euo pipefail
root=tools/zqvhost
[ -d "$root/read" ] && [ -d "$root/run" ] && [ -d "$root/report" ] ||
    { echo "FAIL: no $root/read, run and report here ($PWD)" >&2; exit 1; }

# The rank of a room; the top is above every room.
rank() {
    case "$1" in
    read) echo 1 ;;
    run) echo 2 ;;
    report) echo 3 ;;
    *) echo 4 ;;
    esac
}

# The room of a path below tools/zqvhost/: its folder, or "top".
room() {
    local rest=${1#"$root"/}
    case "$rest" in
    */*) echo "${rest%%/*}" ;;
    *) echo top ;;
    esac
}

failures=0
checked=0
while IFS= read -r -d '' file; do
    from=$(room "$file")
    while IFS= read -r line; do
        target=$(sed -E 's|^[0-9]+:#include "([^"]+)".*|\1|' <<<"$line")
        to=$(room "$target")
        checked=$((checked + 1))
        if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
            echo "FAIL: $file:${line%%:*} ($from) includes $target ($to), a room above it"
            failures=$((failures + 1))
        fi
    done < <(grep -nE "^#include \"$root/" "$file" || true)
done < <(find "$root" -name '*.h' -print0 -o -name '*.cpp' -print0)

[ "$checked" -gt 0 ] || { echo "FAIL: no include of $root/ found under $root" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked includes of zqvhost's rooms, none running back up"
