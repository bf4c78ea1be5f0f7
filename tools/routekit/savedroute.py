#!/usr/bin/env python3
"""savedroute: the card kit's writer of saved routes and route copies, written from the layout
notes of the route planner (a 16-byte section list, 72-byte sections, per section a u32 record
count and its 24-byte records; a copy: the sections, then every record), sharing no code with it.

    savedroute.py OUTDIR
    savedroute.py --read FILE

The first writes into OUTDIR:
  example.route      the route of two legs with 10 and 0 records (408 bytes)
  three.route        three legs of 3, 1 and 5 records
  sections12.route   a stream of 12 sections (one more than a store of ten via points holds)
  overcount.route    a first count beyond any store's capacity (9000), no records behind it
  zerolength.route   the example with its fourth record of length 0
  short.route        the example cut inside its records
  example.copy       three.route's legs as a route copy (sections, then all records)
  example.copyhead   the copy's 16-byte header: section count, criterion, reserved, 0
  overcount.copy     the copy whose second leg claims 9000 records
  short.copy         the copy cut one record short
and prints one line per file: NAME SIZE.

The second reads a saved route (RouteBak.pxd), checking every count against the bytes at hand
and the store's room (11 sections, 9,000 records), and prints "SECTIONS RECORDS DIGEST": the
FNV-1a digest (32 bits) over the sections, then over every record in file order; or "damaged
REASON" with exit status 1.
"""
import os
import struct
import sys

CRITERION = 2


def record(i, leg):
    """Record i of a leg: link, end node, length word, flags, end point, cell."""
    link = 100 + 10 * leg + i
    length = 40 + 7 * i
    entries = 3
    flags = (length * 36 // 50) | ((i & 1) << 16) | (1 << 19) | (2 << 23) | (3 << 27)
    x = 419400000 + 1000 * (10 * leg + i)
    y = 169700000 + 500 * i
    return struct.pack("<HHIIiiI", link, 200 + i, entries | length << 5, flags, x, y, 76156652)


def section(leg, count, first):
    """A 72-byte section: requested points, where it starts and ends, marks, first record."""
    base = 419400000 + 10000 * leg
    words = [base, 169700000, base + 9000, 169704000,   # requested start, end
             base + 10, 169700010, 0,                    # first point, its segment
             base + 8990, 169703990, 1,                  # last point, its segment
             12, 34, 0,                                  # metres, reserved
             base, 169700000]                            # start node point
    return struct.pack("<15i", *words) + struct.pack("<HHII", 1, 0, (leg + 7) | count << 18, first)


def saved_route(counts, cut=None, zero=None, claim=None):
    out = struct.pack("<iIII", len(counts), CRITERION, 0, 0)
    first = 0
    for leg, q in enumerate(counts):
        out += section(leg, q, first)
        first += q
    for leg, q in enumerate(counts):
        out += struct.pack("<I", claim.get(leg, q) if claim else q)
        if claim and leg in claim:
            break
        for i in range(q):
            r = record(i, leg)
            if zero is not None and (leg, i) == zero:
                r = r[:4] + struct.pack("<I", 3) + r[8:]
            out += r
    return out[:cut] if cut is not None else out


def route_copy(counts, claim=None):
    head = struct.pack("<IIII", len(counts), CRITERION, 0, 0)
    body = b""
    first = 0
    for leg, q in enumerate(counts):
        body += section(leg, claim.get(leg, q) if claim else q, first)
        first += q
    for leg, q in enumerate(counts):
        for i in range(q):
            body += record(i, leg)
    return head, body


SECTION_LIMIT = 11
RECORD_LIMIT = 9000


def fnv(h, data):
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def read_saved_route(data):
    """(sections, records, digest) of a saved route, or raises ValueError."""
    if len(data) < 16:
        raise ValueError("no section list")
    count = struct.unpack_from("<i", data, 0)[0]
    if count < 1 or count > SECTION_LIMIT:
        raise ValueError("section count %d" % count)
    at = 16
    if len(data) < at + 72 * count:
        raise ValueError("sections cut short")
    sections = data[at:at + 72 * count]
    at += 72 * count
    records = b""
    total = 0
    for leg in range(count):
        if len(data) < at + 4:
            raise ValueError("leg %d: no record count" % leg)
        q = struct.unpack_from("<I", data, at)[0]
        at += 4
        total += q
        if total > RECORD_LIMIT:
            raise ValueError("leg %d: %d records" % (leg, q))
        if len(data) < at + 24 * q:
            raise ValueError("leg %d: records cut short" % leg)
        records += data[at:at + 24 * q]
        at += 24 * q
    if at != len(data):
        raise ValueError("%d bytes behind the last leg" % (len(data) - at))
    return count, total, fnv(fnv(2166136261, sections), records)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        try:
            count, total, digest = read_saved_route(data)
        except ValueError as e:
            print("damaged", e)
            return 1
        print(count, total, digest)
        return 0
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    example = saved_route([10, 0])
    assert len(example) == 16 + 144 + 4 + 240 + 4 == 408
    head, body = route_copy([3, 1, 5])
    files = {
        "example.route": example,
        "three.route": saved_route([3, 1, 5]),
        "sections12.route": saved_route([1] * 12),
        "overcount.route": saved_route([2, 1], claim={0: 9000}),
        "zerolength.route": saved_route([10, 0], zero=(0, 3)),
        "short.route": example[:16 + 144 + 4 + 24 * 6 + 10],
        "example.copy": body,
        "example.copyhead": head,
        "overcount.copy": route_copy([3, 1, 5], claim={1: 9000})[1],
        "short.copy": body[:-24],
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(name, len(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
