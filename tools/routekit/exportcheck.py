#!/usr/bin/env python3
"""Checks a route export block written apart from the program: the magic "PXD" and its zero
byte, the version 20091001, the size word against the file, the byte sum of everything after the
36-byte header, the section count and each section's record count (bits 18-31 of its word at 64)
against the bytes that follow, and that every record names a base-level cell (level bits 19-21
of its flags word 1 or 2). Prints "ok SECTIONS RECORDS" or the first fault, exit code 0 or 1.

Usage: exportcheck.py BLOCK_FILE
"""
import struct
import sys

HEADER = 36
LIST = 16
SECTION = 72
RECORD = 24
VERSION = 20091001


def check(data):
    if len(data) < HEADER + LIST:
        return "shorter than header and list"
    if data[0:4] != b"PXD\0":
        return "bad magic"
    version, total, checksum = struct.unpack_from("<III", data, 8)
    if version != VERSION:
        return "bad version %d" % version
    if total != len(data):
        return "size word %d, file %d" % (total, len(data))
    if sum(data[HEADER:]) & 0xFFFFFFFF != checksum:
        return "checksum"
    if any(data[20:36]) or any(data[4:8]):
        return "reserved bytes set"
    count, criterion = struct.unpack_from("<II", data, HEADER)
    if criterion not in (1, 2, 4, 8, 16, 32):
        return "criterion %d" % criterion
    at = HEADER + LIST
    records = 0
    for s in range(count):
        if at + SECTION > total:
            return "section %d cut" % s
        marks, first = struct.unpack_from("<II", data, at + 64)
        q = marks >> 18
        at += SECTION
        if q == 0:
            return "section %d has no records" % s
        if first != at:
            return "section %d names record offset %d, not %d" % (s, first, at)
        if at + RECORD * q > total:
            return "section %d records cut" % s
        for k in range(q):
            flags = struct.unpack_from("<I", data, at + 8)[0]
            level = (flags >> 19) & 7
            if level not in (1, 2):
                return "section %d record %d at level %d" % (s, k, level)
            at += RECORD
        records += q
    if at != total:
        return "%d bytes after the last section" % (total - at)
    print("ok %d %d" % (count, records))
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        fault = check(f.read())
    if fault:
        print(fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
