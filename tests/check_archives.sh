#!/usr/bin/env bash
# zqvhost's release archives as a plug-in author's CI gets them: each unpacked
# into an empty folder holds one folder named as the archive, with the program,
# its README and (Linux) its manual page and nothing else; the program there
# prints its version and runs clean on a fixture copied beside it, under its
# target's runner (Wine, qemu-user or none) as the target's build writes it in
# zqvhost_archive_run.txt (the fixture's path, then the runner, a word a line).
#   check_archives.sh CMAKE VERSION README -- ARCHIVE BUILD_FOLDER [ARCHIVE BUILD_FOLDER]...
set -uo pipefail
cmake=$1 version=$2 readme=$3
shift 4

failed=0
fail() { echo "FAIL: $archive: $*"; failed=1; }
while [ $# -ge 2 ]; do
    archive=$1 build=$2
    shift 2
    name=$(basename "$archive")
    name=${name%.zip}
    name=${name%.tar.gz}
    folder=$(mktemp -d)
    if [ ! -f "$archive" ]; then
        fail "missing"
        continue
    fi
    (cd "$folder" && "$cmake" -E tar xf "$archive") || fail "does not unpack"
    program=bin/zqvhost
    expected=("$name/share/doc/zqvhost/README.md")
    case "$archive" in
    *.zip) program=bin/zqvhost.exe ;;
    *) expected+=("$name/share/man/man1/zqvhost.1") ;;
    esac
    expected+=("$name/$program")
    actual=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
    wanted=$(printf '%s\n' "${expected[@]}" | sort)
    [ "$actual" = "$wanted" ] || fail "holds $(echo $actual), not $(echo $wanted)"
    cmp -s "$readme" "$folder/$name/share/doc/zqvhost/README.md" || fail "its README is not $readme"

    mapfile -t run < <(grep -v "^$" "$build/zqvhost_archive_run.txt")
    fixture=${run[0]}
    runner=("${run[@]:1}")
    cp "$fixture" "$folder/$name/bin/"
    library=$(basename "$fixture")
    cd "$folder/$name/bin"
    said=$("${runner[@]}" "./${program#bin/}" --version)
    [ "$said" = "zqvhost $version" ] || fail "--version printed \"$said\""
    "${runner[@]}" "./${program#bin/}" --lint --exercise --faults --junit report.xml "$library" \
        >report.txt 2>&1
    status=$?
    [ "$status" -eq 0 ] || { fail "exit status $status on $library"; cat report.txt; }
    [ -s report.xml ] || fail "no JUnit report"
    cd - >/dev/null
    echo "$name: $(tail -n 1 "$folder/$name/bin/report.txt")"
    rm -rf "$folder"
done
exit "$failed"
