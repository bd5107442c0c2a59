#!/usr/bin/env bash
# Files that are no library for this zqvhost, made from a good one: each is
# refused with exit status 2 and one line on standard error, before any
# process loads it.
#   check_bad_files.sh PREFIX LIBRARY -- ZQVHOST-COMMAND...
# PREFIX goes before the paths the target's program is given (Z: under Wine).
set -uo pipefail
prefix=$1
library=$2
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ext=${library##*.}
head -c 1000 "$library" >"$scratch/truncated.$ext"
: >"$scratch/empty.$ext"
mkdir "$scratch/directory.$ext"
# Another machine: the ELF header's e_machine or the COFF header's Machine
# set to another (ARM64, or x86-64 where the library is ARM64's); a corrupt
# header: ELF's class byte or PE's optional header magic out of range.
python3 - "$library" "$scratch" "$ext" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
scratch, ext = sys.argv[2], sys.argv[3]
if data[:4] == b"\x7fELF":
    at, arm64, x64 = 18, 183, 62
    corrupt_at = 4
else:
    header = struct.unpack_from("<I", data, 0x3C)[0]
    at, arm64, x64 = header + 4, 0xAA64, 0x8664
    corrupt_at = header + 24
machine = struct.unpack_from("<H", data, at)[0]
other = bytearray(data)
struct.pack_into("<H", other, at, x64 if machine == arm64 else arm64)
open(f"{scratch}/other_machine.{ext}", "wb").write(other)
corrupt = bytearray(data)
struct.pack_into("<H", corrupt, corrupt_at, 0x0707)
open(f"{scratch}/corrupt.{ext}", "wb").write(corrupt)
PY
failed=0
check() {
    local file=$1 pattern=$2
    "${command[@]}" "$prefix$scratch/$file" >"$scratch/out" 2>"$scratch/err"
    local status=$?
    local lines
    lines=$(wc -l <"$scratch/err")
    if [ "$status" != 2 ] || [ "$lines" != 1 ] || [ -s "$scratch/out" ] ||
        ! grep -qE "^zqvhost: .*$file $pattern" "$scratch/err"; then
        echo "FAIL: $file: exit status $status, $lines lines on standard error:"
        cat "$scratch/err" "$scratch/out"
        failed=1
    else
        echo "ok: $(cat "$scratch/err")"
    fi
}
command=("$@")
check "truncated.$ext" "is cut short: its headers place data up to byte [0-9]+, and the file has 1000$"
check "empty.$ext" "is empty$"
check "directory.$ext" "is a directory, not a library$"
check "other_machine.$ext" "is an (ARM64|x86-64) library; this zqvhost loads (x86-64|x86-32|ARM64|ARM) libraries$"
check "corrupt.$ext" "is a corrupt (ELF|PE) file: "
exit "$failed"
