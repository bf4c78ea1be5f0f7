#!/usr/bin/python3
"""bgcheck: the card's background layer (role 0) against the OpenStreetMap extract.

usage: bgcheck.py CARD EXTRACT.osm.pbf

Reads the role-0 layer file with cardcheck's own decoder, decodes every level-2 unit (kind 0:
areas and lines, kind 1: named points) and checks:
- every unit's records and items lie inside it, no item holds more than 2,000 points, feature
  ids are level x 100 + class, records in draw order (land use, water, buildings, lines);
- per class, the total area (areas) or length (lines) against what osmium assembles from the
  extract (`osmium export`), measured with shapely in one local projection, within 1 %;
- one named point per place node of the extract.
The classes are this checker's own copy of the kit's rules (tools/osmkit/background.h).
"""
import json
import math
import os
import struct
import subprocess
import sys

from shapely.geometry import LineString, Polygon, shape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cardcheck as cc  # noqa: E402

LAT0 = 47.1
DRAW_ORDER = [40, 41, 42, 43, 44, 46, 48, 45, 47, 30, 31, 32, 33, 34]
TOLERANCE = 0.01


def area_class(t):
    b = t.get("building")
    if b and b != "no":
        return 47
    lu, nat, lei = t.get("landuse", ""), t.get("natural", ""), t.get("leisure", "")
    if lu in ("residential", "retail", "commercial"):
        return 40
    if lu == "industrial":
        return 41
    if lu == "forest" or nat == "wood":
        return 42
    if lu in ("grass", "meadow", "recreation_ground", "village_green") or lei in ("park", "garden"):
        return 43
    if lu in ("farmland", "farmyard", "orchard", "vineyard"):
        return 44
    if nat == "water" or lu in ("reservoir", "basin") or t.get("waterway") == "riverbank":
        return 45
    if lu == "cemetery" or t.get("amenity") == "grave_yard":
        return 46
    if lei == "pitch":
        return 48
    return None


def line_class(t, admin):
    w = t.get("waterway", "")
    if w == "river":
        return 30
    if w in ("stream", "canal", "ditch", "drain"):
        return 31
    if t.get("railway") == "rail":
        return 32
    if admin == 2:
        return 33
    if admin == 8:
        return 34
    return None


def metres(lon, lat):
    k = math.pi / 180 * 6371008.8
    return lon * k * math.cos(math.radians(LAT0)), lat * k


def level_scale(level):
    w, h = cc.LEVEL[level][0], cc.LEVEL[level][1]
    s, shift = max(w, h) / 65535.0, 0
    while s < 9000.0:
        s, shift = s * 2, shift + 1
    return shift, (w << shift) // 65535, (h << shift) // 65535


def decode_units(units):
    """(class -> [ring or line of (lon, lat)], places); checks the units' structure."""
    shapes, places = {}, 0
    for (cid, sub), u in sorted(units.items()):
        if len(u) < 128:
            cc.fail("unit of cell %d sub-block %d: %d bytes" % (cid, sub, len(u)))
            continue
        word0 = struct.unpack_from("<I", u, 0)[0]
        kind, level = word0 & 0xFF, (word0 >> 8) & 0xFF
        if kind != sub or word0 >> 24 != ord("U"):
            cc.fail("cell %d sub-block %d: unit word %08x" % (cid, sub, word0))
            continue
        x0, y0, x1, y1 = struct.unpack_from("<iiii", u, 4)
        if (x0, y0, x1, y1) != cc.cell_rect(cid, level):
            cc.fail("cell %d: unit rectangle %s" % (cid, (x0, y0, x1, y1)))
        shift, sx, sy = level_scale(level)

        def point(qx, qy):
            x = x1 if qx == 0xFFFF else x0 + ((sx * qx) >> shift)
            y = y1 if qy == 0xFFFF else y0 + ((sy * qy) >> shift)
            return x / 3600000.0 - 107.0, y / 3600000.0

        records, table = struct.unpack_from("<h", u, 40)[0], struct.unpack_from("<h", u, 46)[0]
        order = []
        for r in range(records):
            at = table + 20 * r
            if at + 20 > len(u):
                cc.fail("cell %d: record %d past the unit" % (cid, r))
                break
            fid, ikind, flags, count, _, first = struct.unpack_from("<IhhIII", u, at)
            cls = fid % 100 if sub == 0 else fid
            if sub == 0 and fid // 100 != level:
                cc.fail("cell %d: feature id %d at level %d" % (cid, fid, level))
            if sub == 0:
                order.append(cls)
                want = 1 if cls >= 40 else 2
                if ikind != want:
                    cc.fail("cell %d: class %d with item kind %d" % (cid, cls, ikind))
                if (flags & 0xFF) != (0x03 if cls == 47 else 0xFF):
                    cc.fail("cell %d: class %d level attribute %x" % (cid, cls, flags & 0xFF))
            elif ikind != 4 or fid not in (2250, 2260):
                cc.fail("cell %d: named points of kind %d, class %d" % (cid, ikind, fid))
            at = first
            for _ in range(count):
                if at + 12 > len(u):
                    cc.fail("cell %d: item past the unit" % cid)
                    break
                if sub == 1:
                    code, qx, qy, size, narrow = struct.unpack_from("<IHHhB", u, at)
                    if code != fid or narrow != 0 or u[at + 11] != 0 or at + 12 + size > len(u):
                        cc.fail("cell %d: named point at %d" % (cid, at))
                        break
                    name = u[at + 12:at + 12 + size].decode("utf-16-le").split("\0")[0]
                    if not name or name[-1] not in ("\u9547", "\u6751"):
                        cc.fail("cell %d: place name %r" % (cid, name))
                    places += level == 2
                    at += 12 + size
                    continue
                n = struct.unpack_from("<I", u, at)[0]
                if n >> 16 & 0x3F or not 2 <= n <= 2000 or at + 12 + 4 * n > len(u):
                    cc.fail("cell %d: item of %d points" % (cid, n & 0xFFFF))
                    break
                pts = [point(*struct.unpack_from("<HH", u, at + 12 + 4 * i)) for i in range(n)]
                if level == 2:
                    shapes.setdefault(cls, []).append(pts)
                at += 12 + 4 * n
        if order != sorted(order, key=DRAW_ORDER.index):
            cc.fail("cell %d: records not in draw order: %s" % (cid, order))
    return shapes, places


def export(extract, kind):
    out = subprocess.run(["osmium", "export", extract, "-f", "geojsonseq", "--geometry-types=" + kind,
                          "-a", "id,type", "-o", "-"], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        line = line.strip("\x1e")
        if line:
            yield json.loads(line)


def admin_ways(extract):
    """Way id -> the lowest admin level (2 or 8) of the boundary relations it belongs to."""
    opl = subprocess.run(["osmium", "tags-filter", extract, "r/boundary=administrative", "-R",
                          "-f", "opl", "-o", "-"], check=True, capture_output=True, text=True).stdout
    ways = {}
    for line in opl.splitlines():
        if not line.startswith("r"):
            continue
        fields = dict((f[0], f[1:]) for f in line.split(" ") if f)
        tags = dict(kv.split("=", 1) for kv in fields.get("T", "").split(",") if "=" in kv)
        try:
            level = int(tags.get("admin_level", "0"))
        except ValueError:
            continue
        if level not in (2, 8):
            continue
        for m in fields.get("M", "").split(","):
            if m.startswith("w"):
                wid = int(m[1:].split("@")[0])
                ways[wid] = min(ways.get(wid, level), level)
    return ways


def project(coords):
    return [metres(lon, lat) for lon, lat in coords]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    card, extract = sys.argv[1:]
    units = cc.role_units(card, 0)
    if units is None:
        cc.fail("no role-0 layer file")
        print("bgcheck: %d failures" % len(cc.failures))
        return 1
    shapes, places = decode_units(units)

    card_total = {}
    for cls, items in shapes.items():
        for pts in items:
            p = project(pts)
            card_total[cls] = card_total.get(cls, 0.0) + (
                Polygon(p).area if cls >= 40 else LineString(p).length)
    ref_total = {}
    for f in export(extract, "polygon"):
        cls = area_class(f["properties"])
        if cls is None:
            continue
        g = shape(f["geometry"])
        parts = list(g.geoms) if g.geom_type == "MultiPolygon" else [g]
        for poly in parts:
            area = Polygon(project(poly.exterior.coords)).area
            area -= sum(Polygon(project(r.coords)).area for r in poly.interiors)
            ref_total[cls] = ref_total.get(cls, 0.0) + area
    admin = admin_ways(extract)
    # Lines are ways; a closed way comes out of osmium as a polygon (and may as a line too).
    seen = set()
    for f in export(extract, "linestring,polygon"):
        props = f["properties"]
        if props.get("@type") != "way" or props.get("@id") in seen:
            continue
        seen.add(props.get("@id"))
        geometry = f["geometry"]
        if geometry["type"] == "MultiPolygon":
            geometry = {"coordinates": geometry["coordinates"][0][0]}
        elif geometry["type"] == "Polygon":
            geometry = {"coordinates": geometry["coordinates"][0]}
        wid = props.get("@id")
        own = 0
        if props.get("boundary") == "administrative":
            try:
                own = int(props.get("admin_level", "0"))
            except ValueError:
                own = 0
        cls = line_class(props, admin.get(wid, own) if wid is not None else own)
        if cls is None:
            continue
        ref_total[cls] = ref_total.get(cls, 0.0) + LineString(project(geometry["coordinates"])).length
    for cls in sorted(set(card_total) | set(ref_total)):
        got, want = card_total.get(cls, 0.0), ref_total.get(cls, 0.0)
        unit = "m2" if cls >= 40 else "m"
        ok = want > 0 and abs(got - want) <= TOLERANCE * want
        print("class %d: card %.0f %s, extract %.0f %s%s" % (cls, got, unit, want, unit,
                                                           "" if ok else "  <-- off"))
        if not ok:
            cc.fail("class %d: card %.0f, extract %.0f" % (cls, got, want))
    place_nodes = subprocess.run(["osmium", "tags-filter", extract, "n/place", "-R", "-f", "opl",
                                  "-o", "-"], check=True, capture_output=True, text=True).stdout
    want_places = sum(1 for line in place_nodes.splitlines() if line.startswith("n"))
    if places != want_places:
        cc.fail("%d named points, %d place nodes" % (places, want_places))
    print("bgcheck: %d level-2 units, %d classes, %d named points, %d failures"
          % (sum(1 for k in units if k[1] == 0), len(card_total), places, len(cc.failures)))
    return 1 if cc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
