#!/usr/bin/python3
"""placecheck: the place texts a running program gave at points of a card, against a model of
their rules over the kit's own tables.

usage: placecheck.py CARD ANSWERS

ANSWERS holds a line "upp UX UY" (the map units per pixel of the frame the road query read),
then one line per point, tab-separated: x, y, map units per 1,024 m along x and y, the place
text's result and text, the district code, the level count and the three district names
(province, city, district; "-" for an empty text).

The model, from the rules of the place texts alone:
- POIs (CARD.pois.tsv): the nearby search around the point within 352 m (distances in metres as
  the search scales them), nearest first, three at most; fewer than two found is none; else the
  nearest one's name and its plain distance in map units.
- Places: the nearest named point of the background layer within 500 m (querycheck's model,
  over cardcheck's own decoder).
- Roads: the road line of the level-1 road units (cardcheck's decoder) nearest to the point
  within 50 pixels of the frame; its name and route number from the extract's way through the
  kit's manifest and CARD.names.tsv; a number beginning with G or S goes in front of the name,
  as its letter alone when the name holds its digits already; other numbers are dropped.
- The choice: the place against the road (the nearer; the road without a place near, at the
  place search's "nothing" distance), then the POI against that (the POI when not farther).
  Everything cut to 19 characters; "...附近" and -1 when nothing is found.
- Districts: the smallest district whose area (the extract's boundaries, districtcheck's model
  with shapely) holds the point; its name, its parent's, its grandparent's (CARD.districts.tsv),
  levels as many as there are; a point within 67 m of the one asked before gets its answer.
Points where the model cannot decide (ties within a unit, a line or POI at the edge of a reach,
several lines under the road query's early stop, a point by a district border) are set aside.
Exit status 1 on a disagreement or when too few points were compared.
"""
import json
import math
import os
import sys

from shapely.geometry import LineString, Point

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import districtcheck  # noqa: E402
import osmcheck  # noqa: E402
import querycheck  # noqa: E402
import road_raster  # noqa: E402

NEAR_SUFFIX = "...附近"
NO_ROAD = 0x7FFFFFFF
NO_PLACE = 0x7F7F7F7F
POI_RANGE = int(500 * 0.7042253521126761)  # metres
PLACE_RANGE = 500  # metres
ROAD_PIXELS = 50
EARLY_PIXELS = 4  # the road query stops at the first line this near
CACHE_METRES = 67
ROUTE_CLASSES = {"motorway": 0, "trunk": 1, "primary": 2, "secondary": 3}


class Undecided(Exception):
    pass


def metres(x, y, px, py, ux, uy):
    return math.hypot((px - x) * 1024 / ux, (py - y) * 1024 / uy)


def read_pois(card):
    pois = []
    with open(card + ".pois.tsv", encoding="utf-8") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            pois.append((int(c[1]), int(c[2]), c[4][:31]))
    return pois


def poi_step(pois, x, y, ux, uy):
    """(name, plain distance) of the nearest POI, or None when fewer than two are in reach."""
    bx, by = POI_RANGE * ux / 1024, POI_RANGE * uy / 1024
    found = []
    for px, py, name in pois:
        if abs(px - x) > bx + 2 or abs(py - y) > by + 2:
            continue
        d = metres(x, y, px, py, ux, uy)
        if abs(d - POI_RANGE) <= 1.5 or abs(abs(px - x) - bx) <= 2 or abs(abs(py - y) - by) <= 2:
            raise Undecided("a POI at the edge of the nearby search")
        if d < POI_RANGE:
            found.append((d, px, py, name))
    found.sort()
    if len(found) < 2:
        return None
    if found[1][0] - found[0][0] <= 1.5 and found[0][3] != found[1][3]:
        raise Undecided("two POIs equally near")
    _, px, py, name = found[0]
    return name, int(math.hypot(px - x, py - y))


def place_step(places, x, y, ux, uy):
    """(name, plain distance) of the nearest named point in reach, or None."""
    rx, ry = (ux * PLACE_RANGE) >> 10, (uy * PLACE_RANGE) >> 10
    for level in (2, 3):
        inside = [(querycheck.scaled(x, y, px, py, ux, uy), px, py, nm)
                  for lv, px, py, nm in places
                  if lv == level and x - rx <= px <= x + rx and y - ry <= py <= y + ry]
        if not inside:
            continue
        inside.sort()
        if len(inside) > 1 and inside[1][0] - inside[0][0] <= 1 and inside[0][3] != inside[1][3]:
            raise Undecided("two places equally near")
        _, px, py, nm = inside[0]
        return nm[:19], int(math.hypot(px - x, py - y))
    return None


def road_text(name, number):
    if not number or number[0] not in "GgSs":
        return name
    return (number[0] if number[1:] in name else number) + name


def read_roads(card):
    """[(LineString, box, card road text)] of the level-1 road lines."""
    roads, _refs, _places = osmcheck.read_names(card + ".names.tsv")
    numbers = {}
    with open(card + ".names.tsv", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            if key.startswith("#route "):
                numbers[key[len("#route "):]] = value
    way_of = {}
    with open(card + ".manifest.jsonl", encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            if "cell" in r and "link" in r:
                way_of[(r["cell"], r["link"])] = r["way"]
    _nodes, ways = osmcheck.read_extract(card + ".moved.osm.pbf")
    out = []
    for link in road_raster.road_links(card):
        if len(link["points"]) < 2:
            continue
        way = ways.get(way_of.get((link["cell"], link["link"])))
        if way is None:
            sys.exit("placecheck: road line %d:%d has no way in the manifest" % (
                link["cell"], link["link"]))
        tags = way[1]
        name = roads.get(tags.get("name", ""), "")
        hw = tags.get("highway", "")
        if hw.endswith("_link"):
            hw = hw[:-5]
        number = ""
        if hw in ROUTE_CLASSES:
            if tags.get("ref"):
                number = numbers.get("ref:" + tags["ref"], "")
            elif hw == "primary" and tags.get("name"):
                number = numbers.get("name:" + tags["name"], "")
        text = road_text(name, number) if name else ""
        xs, ys = [p[0] for p in link["points"]], [p[1] for p in link["points"]]
        out.append((LineString(link["points"]), (min(xs), min(ys), max(xs), max(ys)), text))
    return out


def road_step(roads, x, y, upx, upy):
    """(road text, distance in map units) of the road query's line, or None without a line or
    with a nameless one."""
    tx, ty = ROAD_PIXELS * upx, ROAD_PIXELS * upy
    reach, wide, near = min(tx, ty), max(tx, ty), EARLY_PIXELS * upx
    p = Point(x, y)
    found = []
    for line, (x0, y0, x1, y1), text in roads:
        if x < x0 - wide - 2 or x > x1 + wide + 2 or y < y0 - wide - 2 or y > y1 + wide + 2:
            continue
        d = line.distance(p)
        if d < wide + 2:
            found.append((d, text))
    found.sort()
    if not found or found[0][0] >= reach + 2:
        if found and found[0][0] < wide + 2:
            raise Undecided("the nearest road at the edge of the road query's reach")
        return None
    if found[0][0] >= reach - 2:
        raise Undecided("the nearest road at the edge of the road query's reach")
    under = [f for f in found if f[0] < near + 2]
    if len(under) > 1 or (len(found) > 1 and found[1][0] - found[0][0] <= 1.5):
        if len({t for _, t in found[:max(2, len(under))]}) > 1:
            raise Undecided("roads equally near, or several under the early stop")
        raise Undecided("its distance is one of several lines'")
    d, text = found[0]
    if not text:
        return None
    return text, d


def describe(x, y, ux, uy, upx, upy, pois, places, roads):
    """(result, text) of the rules, or Undecided."""
    poi = poi_step(pois, x, y, ux, uy)
    place = place_step(places, x, y, ux, uy)
    road = road_step(roads, x, y, upx, upy)
    # The road and place step.
    if place is None:
        nearby = (road[0], NO_PLACE) if road else None
    else:
        d_road = road[1] if road else NO_ROAD
        if abs(place[1] - d_road) <= 1.5:
            raise Undecided("the place and the road equally near")
        if place[1] < d_road:
            nearby = place
        else:
            nearby = (road[0] if road else place[0], d_road)
    if poi and nearby:
        if abs(poi[1] - nearby[1]) <= 1.5:
            raise Undecided("the POI and the place equally near")
        text = poi[0] if poi[1] <= nearby[1] else nearby[0]
    elif poi:
        text = poi[0]
    elif nearby:
        text = nearby[0]
    else:
        return -1, NEAR_SUFFIX
    return 0, text[:19]


def read_districts(card):
    """districtcheck's areas by code, counties first, and {code: (parent, name)}."""
    areas = districtcheck.boundaries(card + ".moved.osm.pbf")
    records, prepared = {}, []
    with open(card + ".districts.tsv", encoding="utf-8") as f:
        for line in f:
            code, parent, level, name, source = line.rstrip("\n").split("\t")[:5]
            records[int(code)] = (int(parent), name)
            area = areas.get((source, districtcheck.ADMIN_LEVEL[int(level)]))
            if area is None:
                sys.exit("placecheck: district %s has no area in the extract" % code)
            prepared.append((int(level), int(code), area, districtcheck.prep(area)))
    prepared.sort(key=lambda d: -d[0])
    return prepared, records


def district_path(prepared, records, x, y):
    p = Point(x, y)
    code = -1
    for _level, c, area, ready in prepared:
        x0, y0, x1, y1 = area.bounds
        if x < x0 - 2 or x > x1 + 2 or y < y0 - 2 or y > y1 + 2:
            continue
        if area.boundary.distance(p) <= districtcheck.SLACK:
            raise Undecided("by a district border")
        if code == -1 and ready.contains(p):
            code = c
    if code not in records:
        return -1, 0, ["", "", ""]
    names = ["", "", records[code][1]]
    levels = 1
    parent = records[code][0]
    if parent in records:
        names[1] = records[parent][1]
        levels = 2
        grand = records[parent][0]
        if parent in (10000, 20000, 30000, 40000, 852000, 853000):
            levels = 3
        elif grand in records:
            names[0] = records[grand][1]
            levels = 3
    return code, levels, names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    card, answers = sys.argv[1].rstrip("/"), sys.argv[2]
    with open(answers, encoding="utf-8") as f:
        lines = f.read().splitlines()
    upx, upy = (int(v) for v in lines[0].split()[1:3])
    pois, places, roads = read_pois(card), querycheck.named_points(card), read_roads(card)
    prepared, records = read_districts(card)

    failures, compared, found, described_by = 0, 0, 0, {}
    districts_compared, in_district = 0, 0
    previous, previous_answer = None, None
    for row in lines[1:]:
        c = row.split("\t")
        x, y, ux, uy = (int(v) for v in c[:4])
        rc, text = int(c[4]), c[5]
        code, levels, names = int(c[6]), int(c[7]), [n if n != "-" else "" for n in c[8:11]]
        try:
            want = describe(x, y, ux, uy, upx, upy, pois, places, roads)
            compared += 1
            if want[0] == 0:
                found += 1
            if (rc, text) != want:
                failures += 1
                if failures <= 20:
                    print("FAIL text at (%d, %d): the program %d %r, the model %d %r" % (
                        x, y, rc, text, want[0], want[1]))
            else:
                kind = "none" if want[0] else (
                    "poi" if any(want[1] == n[:19] for _, _, n in pois) else "other")
                described_by[kind] = described_by.get(kind, 0) + 1
        except Undecided:
            pass
        # The district path, with the one-entry cache of the rules.
        got = (code, levels, names)
        try:
            apart = None if previous is None else metres(x, y, previous[0], previous[1], ux, uy)
            if apart is not None and CACHE_METRES - 1 <= apart <= CACHE_METRES + 2:
                raise Undecided("at the edge of the district cache")
            hit = apart is not None and apart < CACHE_METRES - 1
            if hit and previous_answer is not None:
                want = previous_answer
            else:
                want = district_path(prepared, records, x, y)
            districts_compared += 1
            in_district += want[0] != -1
            if got != want:
                failures += 1
                if failures <= 20:
                    print("FAIL district at (%d, %d): the program %r, the model %r" % (
                        x, y, got, want))
            previous_answer = want
        except Undecided:
            hit = False
            previous_answer = got  # the cache holds what the program found
        if not hit:
            previous = (x, y)  # a hit keeps the cached point

    points = len(lines) - 1
    print("placecheck: %d points; texts %d compared (%d found: %s), districts %d compared "
          "(%d in a district); %d failures" % (
              points, compared, found,
              ", ".join("%s %d" % kv for kv in sorted(described_by.items())),
              districts_compared, in_district, failures))
    if compared * 10 < points * 7 or districts_compared * 10 < points * 9:
        print("FAIL too few points compared")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
