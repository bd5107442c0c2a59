#!/usr/bin/env bash
# Checks the case runner on the planted cases (runner/planted_crash_test.cpp),
# as each target runs them: the crashed case is named as crashed and the
# failed one as failed, every other case still reports its verdict, and the
# run fails.
#   check_case_runner.sh RUNNER COMMAND...
set -uo pipefail
runner=$1
shift
output=$(bash "$runner" "$@" 2>&1 | tr -d '\r')
status=$?
printf '%s\n' "$output"
problems=0
expect() {
    if ! grep -qxE "$1" <<<"$output"; then
        echo "MISSING: a line matching $1"
        problems=1
    fi
}
expect '\[       OK \] PlantedCrash\.RunsBefore \([0-9]+ ms\)'
expect '\[  CRASHED \] PlantedCrash\.EndsTheProgram \(exit status [0-9]+\)'
expect '\[       OK \] PlantedCrash\.RunsAfter \([0-9]+ ms\)'
expect '\[  FAILED  \] PlantedCrash\.Fails \([0-9]+ ms\)'
expect '\[       OK \] Later/PlantedRows\.RunInTheNextSuite/0 \([0-9]+ ms\)'
expect '\[       OK \] Later/PlantedRows\.RunInTheNextSuite/1 \([0-9]+ ms\)'
expect '== 1 crashed, 1 failed, 4 passed, 0 skipped'
expect 'CRASHED: PlantedCrash\.EndsTheProgram'
expect 'FAILED: PlantedCrash\.Fails'
if [ "$status" -eq 0 ]; then
    echo "WRONG: the runner passed a run with a crashed and a failed case"
    problems=1
fi
exit "$problems"
