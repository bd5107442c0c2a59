#!/usr/bin/env bash
# Every tracked C++ file is formatted as .clang-format says. Run in the
# source folder, which must be a git checkout.
set -euo pipefail
for tool in git clang-format; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
files=$(git ls-files '*.cpp' '*.h' | wc -l)
[ "$files" -gt 0 ] || { echo "FAIL: git lists no C++ file here ($PWD)" >&2; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "$files files formatted as .clang-format says"
