#!/usr/bin/env bash
# Runs every case of a GoogleTest program in as few processes as it can: one,
# unless a case crashes the program. Then the case that was running is named
# as crashed and the program runs again on the cases after it
# (--resume_after=CASE, tests/gtest_main.cpp), until the cases are done. The
# program's output, which names each case and its verdict, is passed on as it
# comes; a summary ends it. Fails when a case failed or crashed, or the
# program ended badly outside any case.
#   run_cases.sh COMMAND...   (the program with what goes before it, say an emulator)
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log=$scratch/output

crashed=()
failed=()
passed=0
skipped=0
resume=()
broken=""
while :; do
    # The program's standard error joins its output, so that what a crash
    # writes stands after the case it ended.
    "$@" "${resume[@]}" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    # Verdicts of this run (lines may end in CR under Wine): the case left
    # running, if any, then each failed one (its line has its time after it,
    # the list at the end of a run has not).
    mapfile -t verdicts < <(awk '
        { sub(/\r$/, "") }
        /^\[ RUN      \] / { running = $4 }
        /^\[       OK \] |^\[  SKIPPED \] / { if ($4 == running) running = "" }
        /^\[  FAILED  \] .* ms\)$/ {
            name = $4
            sub(/,$/, "", name)
            if (name == running) running = ""
            failed[++count] = name
        }
        END { print running; for (i = 1; i <= count; ++i) print failed[i] }' "$log")
    running=${verdicts[0]}
    failed+=("${verdicts[@]:1}")
    passed=$((passed + $(grep -c '^\[       OK \] ' "$log")))
    skipped=$((skipped + $(grep -c '^\[  SKIPPED \] ' "$log")))
    ended=$(grep -c '^\[==========\] .* ran\.' "$log")
    if [ -n "$running" ]; then
        echo "[  CRASHED ] $running (exit status $status)"
        crashed+=("$running")
        resume=("--resume_after=$running")
        continue
    fi
    if [ "$ended" -eq 0 ] || { [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; }; then
        broken="the program ended with exit status $status outside any case"
    fi
    break
done

echo "== ${#crashed[@]} crashed, ${#failed[@]} failed, $passed passed, $skipped skipped"
for name in "${crashed[@]}"; do
    echo "CRASHED: $name"
done
for name in "${failed[@]}"; do
    echo "FAILED: $name"
done
if [ -n "$broken" ]; then
    echo "BROKEN: $broken"
fi
[ "${#crashed[@]}" -eq 0 ] && [ "${#failed[@]}" -eq 0 ] && [ -z "$broken" ]
