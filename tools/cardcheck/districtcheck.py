#!/usr/bin/python3
"""districtcheck: the card's district lookups against the extract's administrative boundaries.

usage: districtcheck.py CARD DISTRICTQUERY [--points N] [--seed S] [--osm MOVED.osm.pbf]

The boundaries are the multipolygons osmium assembles (`osmium export`) from the extract in the
card's frame (by default CARD.moved.osm.pbf beside the card), in map units (1e-7 degrees times
9/25, rounded half away from zero). CARD.districts.tsv names each district's code, level and
the extract's name of its area (level 1 admin_level 2, level 2 admin_level 6, level 3
admin_level 8). shapely then decides, for every POI of CARD.pois.tsv and N seeded points over
the country's box and around it, the smallest district whose area holds the point (a county,
else its city, else the province, else none); points within 2 units of any boundary are left
aside. The program DISTRICTQUERY (tools/poisearch) must answer the same codes, and the box of
every district with an area must be the bounds of its area's outer rings. Exit status 1 on a
disagreement.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
from decimal import Decimal

from shapely.geometry import MultiPolygon, Point, Polygon
from shapely.prepared import prep

SLACK = 2  # map units
ADMIN_LEVEL = {1: "2", 2: "6", 3: "8"}


def units(e7):
    n = e7 * 9
    return (n + 12) // 25 if n >= 0 else -((-n + 12) // 25)


def to_units(degrees):
    return units(int((Decimal(repr(degrees)) * 10000000).to_integral_value()))


def convert(geometry):
    """The geometry with its coordinates in map units."""
    def ring(coords):
        return [(to_units(x), to_units(y)) for x, y in coords]

    def polygon(rings):
        return Polygon(ring(rings[0]), [ring(r) for r in rings[1:]])

    if geometry["type"] == "Polygon":
        return MultiPolygon([polygon(geometry["coordinates"])])
    return MultiPolygon([polygon(p) for p in geometry["coordinates"]])


def boundaries(osm):
    """{(name, admin_level): MultiPolygon in map units} of the extract's administrative areas."""
    with tempfile.TemporaryDirectory() as tmp:
        filtered = os.path.join(tmp, "admin.osm.pbf")
        subprocess.run(["osmium", "tags-filter", osm, "r/boundary=administrative",
                        "w/boundary=administrative", "-o", filtered, "--overwrite"],
                       check=True, capture_output=True)
        out = subprocess.run(["osmium", "export", filtered, "-f", "geojsonseq",
                              "--geometry-types=polygon"],
                             check=True, capture_output=True, text=True).stdout
    areas = {}
    for line in out.splitlines():
        line = line.lstrip("\x1e").strip()
        if not line:
            continue
        feature = json.loads(line)
        tags = feature.get("properties", {})
        if tags.get("boundary") != "administrative" or "name" not in tags:
            continue
        key = (tags["name"], tags.get("admin_level", ""))
        geometry = convert(feature["geometry"])
        if key in areas:
            geometry = MultiPolygon(list(areas[key].geoms) + list(geometry.geoms))
        areas[key] = geometry
    return areas


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("card")
    ap.add_argument("districtquery")
    ap.add_argument("--points", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--osm")
    args = ap.parse_args()
    base = args.card.rstrip("/")
    osm = args.osm or base + ".moved.osm.pbf"
    areas = boundaries(osm)
    districts = []  # (level, code, MultiPolygon)
    with open(base + ".districts.tsv", encoding="utf-8") as f:
        for line in f:
            code, _parent, level, _name, source = line.rstrip("\n").split("\t")[:5]
            area = areas.get((source, ADMIN_LEVEL[int(level)]))
            if area is None:
                print("FAIL district %s: no area %r of admin_level %s in the extract" % (
                    code, source, ADMIN_LEVEL[int(level)]))
                return 1
            districts.append((int(level), int(code), area))
    districts.sort(key=lambda d: -d[0])  # counties first
    prepared = [(level, code, area, prep(area), area.boundary) for level, code, area in districts]

    points = []
    with open(base + ".pois.tsv", encoding="utf-8") as f:
        for line in f:
            c = line.split("\t")
            points.append((int(c[1]), int(c[2])))
    pois = len(points)
    country = [d for d in districts if d[0] == 1][0][2]
    x0, y0, x1, y1 = country.bounds
    mx, my = (x1 - x0) * 0.1, (y1 - y0) * 0.1
    rng = random.Random(args.seed)
    for _ in range(args.points):
        points.append((rng.randint(int(x0 - mx), int(x1 + mx)),
                       rng.randint(int(y0 - my), int(y1 + my))))

    truth, kept = [], []
    aside = 0
    for x, y in points:
        p = Point(x, y)
        near = False
        found = -1
        for level, code, area, ready, edge in prepared:
            bx0, by0, bx1, by1 = area.bounds
            if x < bx0 - SLACK or x > bx1 + SLACK or y < by0 - SLACK or y > by1 + SLACK:
                continue
            if edge.distance(p) <= SLACK:
                near = True
                break
            if found == -1 and ready.contains(p):
                found = code
        if near:
            aside += 1
            continue
        kept.append((x, y))
        truth.append(found)

    queries = ["P %d %d" % p for p in kept] + ["B %d" % d[1] for d in districts]
    run = subprocess.run([args.districtquery, args.card], input="\n".join(queries) + "\n",
                         capture_output=True, text=True, check=False)
    answers = run.stdout.splitlines()
    if run.returncode != 0 or len(answers) != len(queries):
        print("FAIL %s: %d answers to %d queries (%s)" % (
            args.districtquery, len(answers), len(queries), run.stderr.strip()))
        return 1
    failures = 0
    for (x, y), want, got in zip(kept, truth, answers):
        if int(got) != want:
            failures += 1
            if failures <= 20:
                print("FAIL point (%d, %d): the card %s, the boundaries %d" % (x, y, got, want))
    for (level, code, area), got in zip(districts, answers[len(kept):]):
        want = "%d %d %d %d" % tuple(int(v) for v in area.bounds)
        if got != want:
            failures += 1
            print("FAIL bounds of %d: the card %s, the boundaries %s" % (code, got, want))
    held = sum(1 for t in truth if t != -1)
    print("districtcheck: %d points (%d POIs, %d seeded; %d within %d units of a border aside), "
          "%d in a district; %d boxes; %d failures" % (
              len(kept), pois, args.points, aside, SLACK, held, len(districts), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
