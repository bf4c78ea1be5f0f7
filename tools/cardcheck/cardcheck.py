#!/usr/bin/python3
"""cardcheck: an independent reader of the card's map data set.

Written from the format description in tools/mapkit/map_writer.h (not from the C++ reader),
so that the reader and this checker share no misreading. It walks NAVIMAP.PXD and the road
layer file (header check, directory, file check words, block table, top directory, page
tables, pages, sub-cell tables), checks every offset, size and room, unscrambles and inflates
every block with its own code, and decodes the road units (kinds 2, 3, 5) to GeoJSON and
tables; the road levels are checked against each other (levelcheck.py).

usage: cardcheck.py CARD [--dump DIR] [--geojson FILE] [--manifest FILE --osm MOVED.osm.pbf]
With the compiler's manifest and the moved extract (by default those beside the card), the
links are also checked against the extract (osmcheck.py: osmium, networkx, shapely,
GeographicLib).
Exit status 0 when every check passes, 1 otherwise (each failure is printed).
"""
import argparse
import json
import os
import struct
import sys
import zlib

SEEDS = {1: 0x1D872B41, 2: 0x2E5A3C69, 3: 0x3B9F1E07, 4: 0x4C1A7D35}
M32 = 0xFFFFFFFF
ROOMS = {"top": 1944, "pagetable": 13824, "page": 24832, "subcells": 8 + 16 * 3 * 8}
ROLE_SLOTS = {1920: 0, 1928: 1, 1936: 2, 1944: 3, 1952: 4, 1992: 9, 2024: 13}
LEVEL = {  # cell width, height, columns, first id, page width, page height
    1: (112500, 75000, 11520, 5898205, 3600000, 2400000),
    2: (450000, 300000, 2880, 368605, 14400000, 9600000),
    3: (1800000, 1200000, 720, 23005, 54000000, 36000000),
    4: (7200000, 4800000, 180, 1405, 216000000, 144000000),
    5: (28800000, 19200000, 45, 55, 432000000, 288000000),
    6: (144000000, 96000000, 9, 1, 1296000000, 576000000),
    7: (1296000000, 576000000, 1, 1, 1296000000, 576000000),
}
X0, Y0 = -648000000, -288000000

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def unscramble(data, method):
    """The per-block scramble of methods 1..4 (its own inverse); a 1..3-byte tail stays."""
    if method not in SEEDS:
        return bytes(data)
    out = bytearray(data)
    k = (SEEDS[method] ^ len(data)) & M32
    for i in range(0, len(data) - len(data) % 4, 4):
        k ^= (k << 13) & M32
        k ^= k >> 17
        k ^= (k << 5) & M32
        (w,) = struct.unpack_from("<I", out, i)
        struct.pack_into("<I", out, i, w ^ k)
    return bytes(out)


def self_test():
    assert zlib.crc32(b"123456789") == 0xCBF43926
    assert unscramble(bytes(range(1, 11)), 4) == bytes(
        [0xC0, 0x02, 0x0D, 0x70, 0x8F, 0x25, 0xDE, 0x3E, 9, 10])


def cell_id(level, x, y):
    w, h, cols, first, _, _ = LEVEL[level]
    return first + ((y - Y0) // h) * cols + (x - X0) // w


def cell_rect(cid, level):
    w, h, cols, first, _, _ = LEVEL[level]
    off = cid - first
    row, col = divmod(off, cols)
    x0, y0 = X0 + col * w, Y0 + row * h
    return x0, y0, x0 + w, y0 + h


def sampled_sum(data):
    size = len(data)
    total = sum(data[0:64])
    for k in range(6, -1, -1):
        end = size - (size // 7) * k if size > 300000000 else size - k * size // 7
        total += sum(data[end - 64:end])
    return total & 0xFFFF


def read_navimap(card):
    data = open(os.path.join(card, "NAVIMAP.PXD"), "rb").read()
    if len(data) < 2048:
        fail("NAVIMAP.PXD shorter than its header")
        return None
    h = data[:2048]
    method, fmt = struct.unpack_from("<b", h, 322)[0], h[328]
    if method != 4:
        fail("coding method %d" % method)
    if fmt != 3:
        fail("format byte %d" % fmt)
    length, offset = struct.unpack_from("<ii", h, 2040)
    if not (1 <= length <= 1024 and offset >= 2048 and offset + length <= len(data)):
        fail("check block at %d+%d" % (offset, length))
    else:
        block = zlib.decompress(unscramble(data[offset:offset + length], 4))
        crc = zlib.crc32(h[:2040])
        if block[:4] != struct.pack("<I", crc) or block[4:8] != b"NMCK":
            fail("header check block does not match the header")
    count = min(struct.unpack_from("<h", h, 366)[0], 48)
    directory = {}
    for i in range(count):
        fid, check, role, size = struct.unpack_from("<HHII", h, 384 + 32 * i)
        name = h[384 + 32 * i + 12:384 + 32 * i + 32].split(b"\0")[0].decode("ascii")
        directory[fid] = (i, check, role, size, name)
    roles = {}
    for slot, role in ROLE_SLOTS.items():
        fid, table = struct.unpack_from("<II", h, slot)
        if fid in directory:
            roles[role] = (directory[fid], table)
    edition = h[192:224].split(b"\0")[0].decode("ascii", "replace")
    x, y = struct.unpack_from("<ii", h, 352)
    return {"header": h, "directory": directory, "roles": roles, "edition": edition,
            "default": (x, y), "intro": h[:192].split(b"\0")[0].decode("utf-8", "replace")}


def role_units(card, role):
    """The decoded units of the card's layer file of `role` ({cell: [unit, ...]}), or None when
    the card names no such file."""
    nav = read_navimap(card)
    if nav is None or role not in nav["roles"]:
        return None
    (_, _, _, _, name), table = nav["roles"][role]
    units = {}
    walk_layer(os.path.join(card, name), table, 4, units)
    return units


def walk_layer(path, table_offset, method, units):
    """Every (cell, sub-block) -> inflated unit of a layer file, with its index checked."""
    f = open(path, "rb").read()

    def take(off, size, room, what):
        if size > room:
            fail("%s of %d bytes over its room of %d" % (what, size, room))
            return None
        if off < 0 or off + size > len(f):
            fail("%s at %d+%d past the file" % (what, off, size))
            return None
        return f[off:off + size]

    def unit(cell, sub, off, stored, inflated):
        raw = take(off, stored, 1 << 30, "block of cell %d" % cell)
        if raw is None:
            return
        try:
            plain = zlib.decompress(unscramble(raw, method))
        except zlib.error as e:
            fail("block of cell %d sub-block %d: %s" % (cell, sub, e))
            return
        if len(plain) != inflated:
            fail("cell %d sub-block %d inflates to %d, index says %d" % (cell, sub, len(plain), inflated))
        units[(cell, sub)] = plain

    def page(level, rec):
        key, px0, py0 = struct.unpack_from("<Iii", rec, 0)
        cols, rows = struct.unpack_from("<hh", rec, 20)
        sb = rec[24]
        off, size = struct.unpack_from("<ii", rec, 28)
        if off == 0 and size == 0:
            return
        if not 1 <= sb <= 3:
            fail("page %d: %d sub-blocks per cell" % (key, sb))
            return
        body = take(off, size, ROOMS["page"], "page %d" % key)
        if body is None:
            return
        w, h = LEVEL[level][0], LEVEL[level][1]
        row_bytes = 8 + cols * sb * 8
        if rows * row_bytes > len(body):
            fail("page %d rows past the page" % key)
            return
        for r in range(rows):
            at = struct.unpack_from("<I", body, r * row_bytes + 4)[0]
            for c in range(cols):
                cid = cell_id(level, px0 + c * w, py0 + r * h)
                for s in range(sb):
                    stored, inflated = struct.unpack_from("<II", body, r * row_bytes + 8 + (c * sb + s) * 8)
                    if stored & 0x80000000:
                        if s != sb - 1:
                            fail("divided flag on sub-block %d of cell %d" % (s, cid))
                        sub_table(cid, at, inflated, sb)
                        at += inflated
                        continue
                    if stored:
                        unit(cid, s, at, stored, inflated)
                    at += stored

    def sub_table(parent, off, length, sb):
        body = take(off, length, ROOMS["subcells"], "sub-cell table of %d" % parent)
        if body is None or len(body) < 8 + 16 * sb * 8:
            fail("short sub-cell table of %d" % parent)
            return
        at = struct.unpack_from("<I", body, 4)[0]
        x0, y0, _, _ = cell_rect(parent, 2)
        for i in range(16):
            cid = cell_id(1, x0 + (i % 4) * 112500, y0 + (i // 4) * 75000)
            for s in range(sb):
                stored, inflated = struct.unpack_from("<II", body, 8 + (i * sb + s) * 8)
                if stored:
                    unit(cid, s, at, stored, inflated)
                at += stored

    table = take(table_offset, 256, 256, "block table")
    if table is None:
        return
    nlevels = struct.unpack_from("<i", table, 0)[0]
    if not 0 <= nlevels <= 7:
        fail("%d level records" % nlevels)
        return
    for i in range(nlevels):
        level, count = struct.unpack_from("<hh", table, 4 + 32 * i)
        off, size = struct.unpack_from("<ii", table, 4 + 32 * i + 8)
        if level == 2:
            top = take(off, size, ROOMS["top"], "top directory")
            if top is None:
                continue
            first_count = None
            for t in range(count):
                cols, rows = struct.unpack_from("<hh", top, 36 * t + 20)
                toff, tsize = struct.unpack_from("<ii", top, 36 * t + 28)
                first_count = first_count or cols * rows
                pt = take(toff, tsize, ROOMS["pagetable"], "page table")
                if pt is None or first_count * 36 > len(pt):
                    fail("page table of top cell %d too short" % struct.unpack_from("<I", top, 36 * t)[0])
                    continue
                for p in range(first_count):
                    page(2, pt[36 * p:36 * p + 36])
        elif 3 <= level <= 7:
            pt = take(off, size, ROOMS["pagetable"], "page table of level %d" % level)
            if pt is None or count * 36 > len(pt):
                fail("page table of level %d too short" % level)
                continue
            for p in range(count):
                page(level, pt[36 * p:36 * p + 36])


def level1_scale():
    shift, s = 0, max(112500, 75000) / 65535.0
    while s < 9000.0:
        s, shift = s * 2, shift + 1
    return shift, (112500 << shift) // 65535, (75000 << shift) // 65535


def point_slack(cid, x, y):
    """How far a stored point may lie from (x, y): 2 units, or more where the record's steps
    leave no closer value (the last few units below the cell's east edge)."""
    x0, y0, x1, y1 = cell_rect(cid, 1)
    shift, sx, sy = level1_scale()

    def best(v, origin, far, scale, size):
        if v >= far:
            return 0
        q = ((v - origin) * 65535) // size
        tries = [far] + [origin + ((scale * k) >> shift) for k in range(max(0, q - 3), min(65534, q + 3) + 1)]
        return min(abs(t - v) for t in tries)

    return max(2, best(x, x0, x1, sx, 112500)), max(2, best(y, y0, y1, sy, 75000))


def decode_cell(cid, u2, u3, u5):
    """Links of a level-1 cell: points (map units), nodes, attributes."""
    x0, y0, x1, y1 = cell_rect(cid, 1)
    shift, s = 0, max(112500, 75000) / 65535.0
    while s < 9000.0:
        s, shift = s * 2, shift + 1
    sx, sy = (112500 << shift) // 65535, (75000 << shift) // 65535

    def pt(u, v):
        return (x1 if u == 0xFFFF else x0 + ((sx * u) >> shift),
                y1 if v == 0xFFFF else y0 + ((sy * v) >> shift))

    for u, kind in ((u2, 2), (u3, 3), (u5, 5)):
        word0 = struct.unpack_from("<I", u, 0)[0]
        if word0 != kind | 1 << 8 | ord("U") << 24 or len(u) < 128:
            fail("cell %d kind %d: bad unit word or size" % (cid, kind))
    topo, nodes, entries = struct.unpack_from("<III", u3, 52)
    border = struct.unpack_from("<I", u3, 52 + 20)[0]
    L, N = struct.unpack_from("<hh", u3, 52 + 28)
    items, pool, text = struct.unpack_from("<III", u2, 28)
    if u2[-40:] != bytes(40):
        fail("cell %d: text pool does not end in 40 zero bytes" % cid)
    attrs = struct.unpack_from("<I", u5, 52)[0]
    for off, n, size, what in ((topo, L + 1, 12, "links"), (nodes, N + 1, 16, "nodes"),
                               (items, L + 1, 24, "shapes"), (attrs, L + 1, 24, "attributes")):
        unit = u5 if what == "attributes" else u2 if what == "shapes" else u3
        if off + n * size > len(unit):
            fail("cell %d: %s table past its unit" % (cid, what))
            return []
    # Kind-2 records: one per render class (id 100 + class), each a run of the links in order.
    render = {}
    records, nrec = struct.unpack_from("<H", u2, 46)[0], struct.unpack_from("<H", u2, 40)[0]
    expected_first = 1
    for r in range(nrec):
        at = records + 20 * r
        if at + 20 > len(u2):
            fail("cell %d: record %d past its unit" % (cid, r))
            break
        rid, ikind, lvl = struct.unpack_from("<IHH", u2, at)
        count, ptr = struct.unpack_from("<I", u2, at + 8)[0], struct.unpack_from("<I", u2, at + 16)[0]
        first = (ptr - items) // 24
        if ikind != 5 or lvl != 0xFF or rid // 100 != 1 or (ptr - items) % 24 or first != expected_first:
            fail("cell %d: record %d (id %d, kind %d, level %d, first %d)" % (cid, r, rid, ikind, lvl, first))
        for k in range(first, first + count):
            render[k] = rid - 100
        expected_first = first + count
    if expected_first != L + 1:
        fail("cell %d: records cover links up to %d of %d" % (cid, expected_first - 1, L))
    # Sign records (attribute ext +16, 16 bytes, first word the text offset << 8) and node texts
    # (ext +20, an i32 offset per node, ext +30 the node count), both into the kind-2 text pool.
    extra, node_table = struct.unpack_from("<II", u5, 52 + 16)
    node_count = struct.unpack_from("<h", u5, 52 + 30)[0]

    def pool_text(offset, what):
        if offset <= 0 or text + offset + 2 > len(u2):
            fail("cell %d: %s at pool offset %d outside the shape unit" % (cid, what, offset))
            return ""
        return read_text(u2, text, offset, wide=True)

    def node_text(number):
        if not node_table or number < 1 or number > node_count:
            return ""
        if node_table + 4 * number + 4 > len(u5):
            fail("cell %d: node text %d past its unit" % (cid, number))
            return ""
        offset = struct.unpack_from("<i", u5, node_table + 4 * number)[0]
        return pool_text(offset, "node %d text" % number) if offset else ""

    out = []
    for k in range(1, L + 1):
        w0, w1, direction = struct.unpack_from("<IIH", u3, topo + 12 * k)
        hs, he = u3[topo + 12 * k + 10], u3[topo + 12 * k + 11]
        num, count = struct.unpack_from("<hh", u2, items + 24 * k)
        bits, first = struct.unpack_from("<II", u2, items + 24 * k + 12)
        start, end, h64s, h64e = struct.unpack_from("<hhHH", u5, attrs + 24 * k)
        nibble = struct.unpack_from("<I", u5, attrs + 24 * k + 16)[0]
        points = [pt(*struct.unpack_from("<HH", u2, pool + 2 * first + 4 * i)) for i in range(count)]
        sxy = struct.unpack_from("<ii", u3, nodes + 16 * start)
        exy = struct.unpack_from("<ii", u3, nodes + 16 * end)
        sflags = struct.unpack_from("<I", u3, nodes + 16 * start + 8)[0]
        eflags = struct.unpack_from("<I", u3, nodes + 16 * end + 8)[0]
        if num != k:
            fail("cell %d: shape entry %d names link %d" % (cid, k, num))
        sign = ""
        record = struct.unpack_from("<h", u5, attrs + 24 * k + 10)[0]
        if nibble >> 12 & 1:
            if not extra or record <= 0 or extra + 16 * record + 16 > len(u5):
                fail("cell %d link %d: sign flag without a sign record" % (cid, k))
            else:
                word = struct.unpack_from("<I", u5, extra + 16 * record)[0]
                sign = pool_text(word >> 8, "link %d sign" % k)
        # A pictured entry link (bit 13) names its picture in the same record, +4 and +6.
        if nibble >> 13 & 1 and (not extra or record <= 0 or extra + 16 * record + 16 > len(u5)
                                 or min(struct.unpack_from("<hh", u5, extra + 16 * record + 4)) <= 0):
            fail("cell %d link %d: picture flag without its picture numbers" % (cid, k))
        name_at, attr_at = struct.unpack_from("<hh", u2, items + 24 * k + 20)
        name = read_text(u2, text, name_at) if name_at != -1 else ""
        if len(name.encode("utf-16-le")) != bits >> 24:
            fail("cell %d link %d: name length %d, text %r" % (cid, k, bits >> 24, name))
        try:
            name.encode("gb2312")
        except UnicodeEncodeError:
            fail("cell %d link %d: name %r is not GB2312" % (cid, k, name))
        twins = []
        for number, flags in ((start, sflags), (end, eflags)):
            twin = None
            if flags >> 16 & 1:
                side = flags & 3
                cols = LEVEL[1][2]
                neighbour = cid + (cols, 1, -cols, -1)[side]
                if border + 2 * number + 2 > len(u3):
                    fail("cell %d: border index of node %d past its unit" % (cid, number))
                else:
                    twin = (neighbour, struct.unpack_from("<H", u3, border + 2 * number)[0])
            twins.append(twin)
        for (px, py), (nx, ny) in ((points[0], sxy), (points[-1], exy)):
            tx, ty = point_slack(cid, nx, ny)
            if abs(px - nx) > tx or abs(py - ny) > ty:
                fail("cell %d link %d: end point %s far from its node %s" % (cid, k, (px, py), (nx, ny)))
        out.append({"cell": cid, "link": k, "w0": w0, "w1": w1, "length": (w1 >> 5) & 0x7FFFF,
                    "direction": direction & 3, "heading": (hs * 2, he * 2), "heading64": (h64s, h64e),
                    "shape": bits, "nibble": nibble & 0xF, "render": render.get(k), "start": start, "end": end,
                    "start_xy": sxy, "end_xy": exy, "start_flags": sflags, "end_flags": eflags,
                    "start_twin": twins[0], "end_twin": twins[1], "sign": sign,
                    "start_text": node_text(start), "end_text": node_text(end),
                    "name": name, "points": points})
    return out


def read_text(unit, pool, offset, wide=False):
    """The UTF-16 text at a text-pool offset (16 bits, or any with wide), up to its terminator."""
    at = pool + (offset if wide else offset & 0xFFFF)
    end = at
    while end + 1 < len(unit) and unit[end:end + 2] != b"\0\0":
        end += 2
    return unit[at:end].decode("utf-16-le")


def geodesic_length(points_deg):
    from geographiclib.geodesic import Geodesic
    g = Geodesic.WGS84
    return sum(g.Inverse(a[1], a[0], b[1], b[0])["s12"] for a, b in zip(points_deg, points_deg[1:]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("card")
    ap.add_argument("--dump", help="write every unit as CELL_KIND.bin here")
    ap.add_argument("--geojson", help="write the links as GeoJSON")
    ap.add_argument("--manifest", help="the compiler's manifest (links to ways and nodes)")
    ap.add_argument("--osm", help="the moved extract, for lengths from the ways' own nodes")
    args = ap.parse_args()
    self_test()
    nm = read_navimap(args.card)
    if nm is None:
        return 1
    if "OpenStreetMap" not in nm["intro"]:
        fail("NAVIMAP.PXD does not carry the attribution")
    for fid, (i, check, role, size, name) in sorted(nm["directory"].items()):
        path = os.path.join(args.card, name)
        if i == 0:
            continue
        data = open(path, "rb").read()
        if len(data) != size or len(data) < 512:
            fail("%s: %d bytes, directory says %d" % (name, len(data), size))
        elif sampled_sum(data) != check:
            fail("%s: check word %04x, sampled sum %04x" % (name, check, sampled_sum(data)))
    if 1 not in nm["roles"]:
        fail("no road file")
        return 1
    (_, _, _, _, road_name), table = nm["roles"][1]
    units = {}
    walk_layer(os.path.join(args.card, road_name), table, 4, units)
    cells = sorted({c for c, _ in units if 5898205 <= c <= 94371804})
    links = []
    for c in cells:
        if not all((c, s) in units for s in range(3)):
            fail("cell %d lacks a unit" % c)
            continue
        links += decode_cell(c, units[(c, 0)], units[(c, 1)], units[(c, 2)])
    import levelcheck
    levels = levelcheck.check(units, fail)
    if args.dump:
        os.makedirs(args.dump, exist_ok=True)
        for (c, s), data in units.items():
            kind = (2, 3, 4 if levelcheck.cell_level(c) in (4, 5) else 5)[s]
            open(os.path.join(args.dump, "%d_%d.bin" % (c, kind)), "wb").write(data)
    if args.geojson:
        features = [{"type": "Feature", "properties": {k: l[k] for k in ("cell", "link", "length", "direction")},
                     "geometry": {"type": "LineString",
                                  "coordinates": [[x / 3600000.0, y / 3600000.0] for x, y in l["points"]]}}
                    for l in links]
        json.dump({"type": "FeatureCollection", "features": features}, open(args.geojson, "w"))
    # Lengths: the geodesic of the decoded geometry, within 0.5 m plus the decoding error.
    try:
        for l in links:
            deg = [(x / 3600000.0, y / 3600000.0) for x, y in l["points"]]
            metres = geodesic_length(deg)
            tolerance = 0.5 + 0.07 * len(deg)
            if abs(max(1.0, metres) - l["length"]) > tolerance:
                fail("cell %d link %d: length %d, geometry %.1f" % (l["cell"], l["link"], l["length"], metres))
    except ImportError:
        print("cardcheck: python3-geographiclib missing, lengths not checked")
    # Border nodes point at each other and lie at the same place.
    border_nodes = {}
    for l in links:
        for end in ("start", "end"):
            if l[end + "_twin"]:
                border_nodes[(l["cell"], l[end])] = (l[end + "_twin"], l[end + "_xy"])
    for (cell, number), (twin, where) in sorted(border_nodes.items()):
        back = border_nodes.get(twin)
        if back is None or back[0] != (cell, number) or back[1] != where:
            fail("border node %d/%d: twin %s does not point back" % (cell, number, twin))
    summary = ""
    base = args.card.rstrip("/")
    manifest = args.manifest or (base + ".manifest.jsonl" if os.path.exists(base + ".manifest.jsonl") else None)
    osm = args.osm or (base + ".moved.osm.pbf" if os.path.exists(base + ".moved.osm.pbf") else None)
    if manifest and osm:
        import osmcheck
        s = osmcheck.check(links, manifest, osm, fail, point_slack)
        summary = (", extract: %(ways)d ways, graph of %(nodes)d nodes, %(edges)d edges, "
                   "%(junctions)d junctions, %(components)d components, Hausdorff %(hausdorff).2f, "
                   "%(signs)d signed links, %(node_texts)d node texts at link ends" % s)
    print("cardcheck: %s, %d level-1 road cells, %d links, %d border nodes%s; upper links: level 2 %d, "
          "4 %d, 5 %d, level-2 components %d, level-1 bans %d; %d failures" % (
              nm["edition"], len(cells), len(links), len(border_nodes), summary, levels[2], levels[4],
              levels[5], levels["components"], levels["bans"], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
