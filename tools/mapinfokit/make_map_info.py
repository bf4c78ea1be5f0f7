#!/usr/bin/env python3
"""Card kit: the map's publication data, PXDMAPINF.PXD, and the reader's test files.

    make_map_info.py card FILE        the sample card's file
    make_map_info.py fixtures DIR     the sample file and one file per damage (DIR/*.pxd,
                                      DIR/fixtures.tsv: file, expected load result, what it shows)

The file: 44 bytes the reader skips, u32 magic 0x0BFC9F13 at 44, the MD5 digest of the packed
data at 48, u32 unpacked size at 64, u32 packed size at 68, then the zlib stream. The inflated
data begins with five UTF-16LE fields of 32 units each (64 bytes), NUL-padded. The digest and the
stream come from Python's own hashlib and zlib, not from the system's code.
"""
import hashlib
import os
import struct
import sys
import zlib

MAGIC = 0x0BFC9F13
SIZE_LIMIT = 1152000
FIELD_UNITS = 32

# Field 0 is shown by no screen; 1 approval number, 2 ISBN, 3 publisher, 4 the help pages' text.
SAMPLE_FIELDS = [
    "Peltrino样例卡地图",
    "样例数据（非正式地图）",
    "–",
    "OpenStreetMap 贡献者（ODbL）",
    "源自OpenStreetMap，经度东移107度，名称为合成",
]


def field_bytes(text, terminated=True):
    data = text.encode("utf-16-le")
    units = len(data) // 2
    if units > FIELD_UNITS or (terminated and units == FIELD_UNITS):
        raise ValueError(f"field too long ({units} units): {text}")
    return data + b"\0" * (2 * FIELD_UNITS - len(data))


def block(fields, terminated=True):
    return b"".join(field_bytes(f, terminated) for f in fields)


def pack(inflated, magic=MAGIC, digest=None, unpacked=None, packed_size=None, stream=None):
    """The whole file; each argument left None takes the value a sound file has."""
    stream = zlib.compress(inflated, 9) if stream is None else stream
    digest = hashlib.md5(stream).digest() if digest is None else digest
    unpacked = len(inflated) if unpacked is None else unpacked
    packed_size = len(stream) if packed_size is None else packed_size
    head = b"PXDMAPINF card kit".ljust(44, b"\0")
    return head + struct.pack("<I", magic) + digest + struct.pack("<II", unpacked, packed_size) + stream


def sample():
    return pack(block(SAMPLE_FIELDS))


def fixtures():
    """(name, bytes, expected result, note)."""
    good = block(SAMPLE_FIELDS)
    stream = zlib.compress(good, 9)
    full = ["甲" * 32, "乙" * 32, "丙" * 32, "丁" * 32, "戊" * 32]
    damaged = bytearray(stream)
    damaged[len(damaged) // 2] ^= 0xFF
    damaged = bytes(damaged)
    big = b"\0" * SIZE_LIMIT
    return [
        ("sample", sample(), 0, "the sample card's fields"),
        ("full_fields", pack(block(full, terminated=False)), 0, "every field fills its 32 units"),
        ("short_block", pack(good[:74]), 0, "the inflated data ends after five units of field 1"),
        ("wrong_magic", pack(good, magic=MAGIC ^ 1), 1, "magic one bit off"),
        ("digest_mismatch", pack(good, digest=hashlib.md5(stream + b"x").digest()), 1,
         "digest of other data"),
        ("unpacked_at_limit", pack(good, unpacked=SIZE_LIMIT), 1, "unpacked size 1,152,000"),
        ("packed_at_limit", pack(good, packed_size=SIZE_LIMIT), 1, "packed size 1,152,000"),
        ("packed_huge", pack(good, packed_size=0xFFFFFFFF), 1, "packed size 2^32-1"),
        ("cut_short", pack(good)[:-5], 1, "file ends 5 bytes before its packed size"),
        ("header_only", pack(good)[:60], 1, "file ends inside the header"),
        ("damaged_zlib", pack(good, stream=damaged), 1, "stream damaged, digest of the damage"),
        ("inflates_past_limit", pack(big + good, unpacked=len(good)), 1, "inflated data larger than the scratch"),
        ("empty", b"", 1, "no bytes at all"),
    ]


def main(argv):
    if len(argv) != 3 or argv[1] not in ("card", "fixtures"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "card":
        with open(argv[2], "wb") as f:
            f.write(sample())
        return 0
    os.makedirs(argv[2], exist_ok=True)
    with open(os.path.join(argv[2], "fixtures.tsv"), "w", encoding="utf-8") as table:
        for name, data, result, note in fixtures():
            with open(os.path.join(argv[2], name + ".pxd"), "wb") as f:
                f.write(data)
            table.write(f"{name}\t{result}\t{note}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
