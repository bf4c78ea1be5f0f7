#!/usr/bin/python3
"""poicheck: the card's POI layer (role 2) against the OpenStreetMap extract.

usage: poicheck.py CARD [MOVED.osm.pbf]

Reads the role-2 layer file with cardcheck's own decoder (by default the extract in the card's
frame is CARD.moved.osm.pbf, written beside the card) and checks every unit: the unit word
(kind 6) and cell rectangle, one record per kind code (item kind 11) in ascending order, 40-byte
items of the record's code inside the cell, names inside the text area and terminated there.
Then the POIs against the extract read through osmium: per kind code the same number, and each
POI of the card at its node (exactly) or at the centroid of its closed way (shapely, within 2
map units). Names are synthetic: each POI's name and, behind it in the text area, its letter key
must be those of CARD.pois.tsv for its place, the name GB 2312 Chinese of 1..31 characters and
the key upper-case letters, one a character, TAB between distinct alternatives (127 bytes at most). The kinds are this
checker's own copy of the kit's rules (tools/osmkit/poi_layer.h).
"""
import os
import struct
import sys

from shapely.geometry import Polygon

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cardcheck as cc  # noqa: E402
import osmcheck  # noqa: E402

# (key, value) -> code; the keys are tried in this order.
KEYS = ["amenity", "tourism", "shop", "leisure", "highway"]
KINDS = {
    ("amenity", "restaurant"): 1101, ("amenity", "fast_food"): 1105, ("amenity", "cafe"): 1106,
    ("amenity", "bar"): 1108, ("amenity", "pub"): 1108, ("amenity", "fuel"): 1920,
    ("amenity", "parking"): 1921, ("amenity", "hospital"): 1701, ("amenity", "clinic"): 1702,
    ("amenity", "doctors"): 1702, ("amenity", "pharmacy"): 1703, ("amenity", "police"): 1801,
    ("amenity", "post_office"): 1806, ("amenity", "bank"): 2101, ("amenity", "school"): 1511,
    ("amenity", "kindergarten"): 1513, ("amenity", "library"): 1509,
    ("amenity", "place_of_worship"): 1605, ("amenity", "toilets"): 2407,
    ("amenity", "theatre"): 1504, ("amenity", "cinema"): 1504,
    ("tourism", "hotel"): 1201, ("tourism", "guest_house"): 1201, ("tourism", "hostel"): 1201,
    ("tourism", "museum"): 1506, ("tourism", "attraction"): 1601, ("tourism", "viewpoint"): 1601,
    ("shop", "car"): 1922, ("shop", "car_repair"): 1923, ("shop", "supermarket"): 1403,
    ("shop", "convenience"): 1403, ("leisure", "park"): 1602, ("highway", "bus_stop"): 1919,
}
SLACK = 2  # map units: a way's centroid rounded by both sides


def kind_of(tags):
    for key in KEYS:
        code = KINDS.get((key, tags.get(key)))
        if code:
            return code
    return None


def expected(osm):
    """[(code, x, y, name, 'n'|'w')] of the extract, in map units of the card's frame."""
    nodes, ways = osmcheck.read_extract(osm)
    out = []
    for lon, lat, tags in nodes.values():
        code = kind_of(tags)
        if code:
            out.append((code, osmcheck.units(lon), osmcheck.units(lat), tags.get("name", ""), "n"))
    for refs, tags in ways.values():
        code = kind_of(tags)
        if not code or len(refs) < 4 or refs[0] != refs[-1] or any(r not in nodes for r in refs):
            continue
        ring = [(osmcheck.units(nodes[r][0]), osmcheck.units(nodes[r][1])) for r in refs]
        poly = Polygon(ring)
        if poly.area > 0:
            c = poly.centroid
            x, y = c.x, c.y
        else:
            x = sum(p[0] for p in ring[:-1]) / (len(ring) - 1)
            y = sum(p[1] for p in ring[:-1]) / (len(ring) - 1)
        out.append((code, x, y, tags.get("name", ""), "w"))
    return out


def decode(units):
    """[(code, x, y, name)] of the card; checks each unit's structure."""
    out = []
    for (cid, sub), u in sorted(units.items()):
        if sub != 0 or len(u) < 128:
            cc.fail("POI unit of cell %d sub-block %d: %d bytes" % (cid, sub, len(u)))
            continue
        word0 = struct.unpack_from("<I", u, 0)[0]
        level = (word0 >> 8) & 0xFF
        if word0 & 0xFF != 6 or word0 >> 24 != ord("U") or level != 2:
            cc.fail("cell %d: unit word %08x" % (cid, word0))
            continue
        rect = struct.unpack_from("<iiii", u, 4)
        if rect != cc.cell_rect(cid, 2):
            cc.fail("cell %d: unit rectangle %s" % (cid, rect))
            continue
        x0, y0, x1, y1 = rect
        items, text = struct.unpack_from("<II", u, 28)[0], struct.unpack_from("<I", u, 36)[0]
        records, table = struct.unpack_from("<h", u, 40)[0], struct.unpack_from("<h", u, 46)[0]
        if not 0 < text <= len(u) - 40 or u[-40:] != bytes(40):
            cc.fail("cell %d: text area at %d of %d bytes" % (cid, text, len(u)))
            continue
        codes = []
        for r in range(records):
            at = table + 20 * r
            if at + 20 > items:
                cc.fail("cell %d: record %d past the record table" % (cid, r))
                break
            fid, ikind, _, count, _, first = struct.unpack_from("<IhHIII", u, at)
            codes.append(fid)
            if ikind != 11:
                cc.fail("cell %d: code %d with item kind %d" % (cid, fid, ikind))
            if first < items or first + 40 * count > text:
                cc.fail("cell %d: code %d's %d items at %d outside the item area" % (cid, fid, count, first))
                continue
            for i in range(count):
                at = first + 40 * i
                code, x, y = struct.unpack_from("<Iii", u, at)
                offset, adjust = struct.unpack_from("<I", u, at + 16)[0], struct.unpack_from("<h", u, at + 24)[0]
                if code != fid:
                    cc.fail("cell %d: item of code %d under code %d" % (cid, code, fid))
                if not (x0 <= x < x1 and y0 <= y < y1):
                    cc.fail("cell %d: POI at %d, %d outside its cell" % (cid, x, y))
                start = text + offset + adjust
                end = start
                while end + 1 < len(u) - 40 and u[end:end + 2] != b"\0\0":
                    end += 2
                if start < text or u[end:end + 2] != b"\0\0":
                    cc.fail("cell %d: name of a POI of code %d not in the text area" % (cid, code))
                    continue
                key_end = end + 2
                while key_end < len(u) and u[key_end] != 0:
                    key_end += 1
                out.append((code, x, y, u[start:end].decode("utf-16-le"),
                            u[end + 2:key_end].decode("ascii", "replace")))
        if codes != sorted(set(codes)):
            cc.fail("cell %d: codes not one each, ascending: %s" % (cid, codes))
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    card = sys.argv[1]
    osm = sys.argv[2] if len(sys.argv) == 3 else card.rstrip("/") + ".moved.osm.pbf"
    units = cc.role_units(card, 2)
    if units is None:
        cc.fail("no role-2 layer file")
        print("poicheck: %d failures" % len(cc.failures))
        return 1
    got = decode(units)
    want = expected(osm)
    counts = {}
    for p in got:
        counts.setdefault(p[0], [0, 0])[0] += 1
    for p in want:
        counts.setdefault(p[0], [0, 0])[1] += 1
    for code, (card_n, osm_n) in sorted(counts.items()):
        print("code %d: card %d, extract %d%s" % (code, card_n, osm_n, "" if card_n == osm_n else "  <-- off"))
        if card_n != osm_n:
            cc.fail("code %d: card %d POIs, extract %d" % (code, card_n, osm_n))
    # Each POI of the extract matched by one of the card: same code, at its place.
    pool = {}
    for code, x, y, text, key in got:
        pool.setdefault(code, []).append((x, y))
    for code, x, y, text, kind in want:
        places = pool.get(code, [])
        slack = 0 if kind == "n" else SLACK
        hit = next((i for i, (px, py) in enumerate(places)
                    if abs(px - x) <= slack and abs(py - y) <= slack), None)
        if hit is None:
            cc.fail("code %d at %.1f, %.1f (%s) not on the card" % (code, x, y, kind))
        else:
            places.pop(hit)
    # The synthetic names and letter keys: as the list beside the card says.
    listed = {}
    with open(card.rstrip("/") + ".pois.tsv", encoding="utf-8") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            listed.setdefault((int(c[0]), int(c[1]), int(c[2])), []).append(
                (c[4], c[5].replace("|", "\t")))
    for code, x, y, text, key in got:
        if (text, key) not in listed.get((code, x, y), []):
            cc.fail("code %d at %d, %d: %r %r not in pois.tsv" % (code, x, y, text, key))
        try:
            gb = text.encode("gb2312")
        except UnicodeEncodeError:
            gb = b""
        if not 1 <= len(text) <= 31 or len(gb) != 2 * len(text):
            cc.fail("code %d at %d, %d: name %r is no GB 2312 name" % (code, x, y, text))
        alternatives = key.split("\t")
        if len(key) > 127 or len(set(alternatives)) != len(alternatives) or not all(
                a.isupper() and a.isalpha() and len(a) == len(text) for a in alternatives):
            cc.fail("code %d at %d, %d: letter key %r" % (code, x, y, key))
    print("poicheck: %d units, %d POIs on the card, %d in the extract (%d ways), %d failures"
          % (len(units), len(got), len(want), sum(1 for p in want if p[4] == "w"), len(cc.failures)))
    return 1 if cc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
