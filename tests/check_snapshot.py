#!/usr/bin/env python3
"""Runs zqvhost --exercise --snapshot on a control and holds the PNG it
writes against the pixels expected: '#' opaque black, '.' transparent, one
character a pixel, one line a row.

    check_snapshot.py PICTURE EXPECTED -- COMMAND...

COMMAND is zqvhost's command line; --snapshot with PICTURE's folder is added
to it (PICTURE as the program sees it first, then the path to read: P=Q).
"""
import os
import struct
import subprocess
import sys
import zlib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def pixels(path):
    """The RGBA rows of an 8-bit RGBA or RGB PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is no PNG file" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            fail("%s: a %s chunk whose CRC is wrong" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    channels = {6: 4, 2: 3}.get(colour)
    if depth != 8 or channels is None:
        fail("%s: %d bits, colour type %d: not read here" % (path, depth, colour))
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], None
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        prior = previous or bytearray(stride)
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        rows.append([tuple(line[x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ())
                     for x in range(width)])
    return rows


def main():
    picture, expected = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1:]
    seen, _, path = picture.partition("=")
    path = path or seen
    if os.path.exists(path):
        os.remove(path)
    run = subprocess.run(command[:-1] + ["--snapshot", os.path.dirname(seen)] + command[-1:],
                         capture_output=True, text=True)
    if not os.path.exists(path):
        fail("zqvhost wrote no %s (exit status %d):\n%s%s" % (path, run.returncode, run.stdout,
                                                              run.stderr))
    with open(expected) as f:
        want = [line.rstrip("\n") for line in f if line.strip()]
    rows = pixels(path)
    if len(rows) != len(want) or any(len(row) != len(line) for row, line in zip(rows, want)):
        fail("the picture is %d x %d, %d x %d expected" %
             (len(rows[0]) if rows else 0, len(rows), len(want[0]) if want else 0, len(want)))
    wrong = []
    for y, (row, line) in enumerate(zip(rows, want)):
        for x, (pixel, mark) in enumerate(zip(row, line)):
            good = pixel == (0, 0, 0, 255) if mark == "#" else pixel[3] == 0
            if not good:
                wrong.append("(%d, %d) is %s, %s expected" %
                             (x, y, pixel, "opaque black" if mark == "#" else "transparent"))
    if wrong:
        fail("%d pixels differ: %s" % (len(wrong), "; ".join(wrong[:5])))
    print("the snapshot holds the %d x %d pixels expected" % (len(rows[0]), len(rows)))


main()
