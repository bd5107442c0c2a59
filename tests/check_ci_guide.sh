#!/usr/bin/env bash
# The CI guide of zqvhost's README, followed as a plug-in author would: in an
# empty folder, the guide's CMakeLists.txt, ci/zqvhost.sh and .gitlab-ci.yml
# as the README has them, a fixture plug-in in src/ (and the framework's
# headers in sdk/, standing in for the platform's SDK), a helper library that
# is no plug-in, and zqvhost's release archive made from this build at the
# place ZQVHOST_URL names (a file:// URL); then every command of the job's
# script, verbatim. The job must pass, write a JUnit report for the plug-in
# alone and say that it skipped the helper.
#   check_ci_guide.sh README JOB SOURCE_DIR CMAKE BUILD_FOLDER ARCHIVE_NAME
# JOB is the GitLab job (zqvhost-linux, zqvhost-wine); ARCHIVE_NAME the
# release archive's folder name for this build (zqvhost-1.0.0-Linux-x86_64).
set -uo pipefail
readme=$1 job=$2 source=$3 cmake=$4 build=$5 archive=$6
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plugin="$work/MyPlugin"
releases="$work/releases"
mkdir -p "$plugin" "$releases"

# The guide's files: each code block after a "<!-- file: PATH -->" line.
python3 - "$readme" "$plugin" <<'PYTHON' || fail "cannot read the guide's files"
import os, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
found = re.findall(r"<!-- file: (\S+) -->\n```[a-z]*\n(.*?)\n```", text, re.S)
if not found:
    sys.exit(1)
for path, body in found:
    target = os.path.join(sys.argv[2], path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8") as file:
        file.write(body + "\n")
    print("the guide's " + path)
PYTHON
[ -f "$plugin/.gitlab-ci.yml" ] || fail "the guide has no .gitlab-ci.yml"

# The plug-in's own sources: a fixture on the framework's headers.
mkdir -p "$plugin/src" "$plugin/support"
cp "$source/tests/fixtures/glue_plugin.cpp" "$plugin/src/plugin.cpp"
for folder in platform shell class_registration; do
    mkdir -p "$plugin/sdk/$folder"
    cp "$source/$folder"/*.h "$plugin/sdk/$folder/"
done
echo 'int support() { return 1; }' >"$plugin/support/support.cpp"

# The job's variables and script lines, as the YAML has them.
mapfile -t script < <(python3 - "$plugin/.gitlab-ci.yml" "$job" <<'PYTHON'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
at = lines.index(sys.argv[2] + ":")
inside = False
for line in lines[at + 1:]:
    if line and not line.startswith(" "):
        break
    if line.startswith("  ") and not line.startswith("    "):
        inside = line.strip() == "script:"
    elif inside and line.startswith("    - "):
        print(line[len("    - "):])
PYTHON
)
[ "${#script[@]}" -gt 0 ] || fail "no script for $job in the guide's .gitlab-ci.yml"
version=$(sed -n 's/^  ZQVHOST_VERSION: "\(.*\)"$/\1/p' "$plugin/.gitlab-ci.yml")
[ "$archive" = "zqvhost-$version-${archive#zqvhost-*-}" ] ||
    fail "the guide's ZQVHOST_VERSION $version is not this build's (${archive})"

# The release archive at ZQVHOST_URL, made of this build as CPack makes it.
"$cmake" --install "$build" --prefix "$releases/$archive" --component zqvhost >/dev/null ||
    fail "cmake --install $build"
case "$archive" in
*Windows*) (cd "$releases" && "$cmake" -E tar cf "$archive.zip" --format=zip "$archive") ;;
*) (cd "$releases" && "$cmake" -E tar czf "$archive.tar.gz" "$archive") ;;
esac
rm -rf "${releases:?}/$archive"

cd "$plugin"
printf '%s\n' "${script[@]}" >job.sh
echo "== $job, as the guide has it:"
cat job.sh
ZQVHOST_VERSION=$version ZQVHOST_URL="file://$releases" bash -e job.sh >job.log 2>&1
status=$?
cat job.log
[ "$status" -eq 0 ] || fail "the job ended with $status"
reports=$(cd reports 2>/dev/null && ls)
[ "$(wc -w <<<"$reports")" -eq 1 ] && [[ $reports == *MyPlugin.xml ]] ||
    fail "the reports are \"$reports\", not the plug-in's one"
grep -q '^note: .*MyPluginSupport.* exports no REALPluginMain' job.log ||
    fail "no note that the helper library was skipped"
grep -q 'Build Resources/' job.log || fail "the libraries were not under Build Resources/"
echo "$job: the guide's commands ran: $reports, the helper skipped"
