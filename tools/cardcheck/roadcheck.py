#!/usr/bin/python3
"""Road queries of a card against the moved extract, with shapely as the reference.

usage: roadcheck.py CARD ROAD_PROBE
Beside the card: CARD.moved.osm.pbf and CARD.manifest.jsonl (make_osm_map writes them).
- 1,000 seeded points within 3 m of public ways: SnapPointToLink returns a link of the way
  shapely finds nearest (ties within 0.5 m either way);
- 300 seeded points 1..20 m beside public ways: SideOfPolyline agrees with the side of the
  nearest segment that shapely finds.
Exit 0 when every check holds.
"""
import json
import warnings
import math
import os
import random
import subprocess
import sys

from shapely.geometry import LineString, Point
from shapely.strtree import STRtree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import osmcheck  # noqa: E402

METRES_PER_UNIT_Y = 111195.0 / 3600000.0


def main():
    card, probe = sys.argv[1], sys.argv[2]
    base = card.rstrip("/")
    nodes, ways = osmcheck.read_extract(base + ".moved.osm.pbf")
    claims = {}
    for line in open(base + ".manifest.jsonl"):
        m = json.loads(line)
        if "link" in m:
            claims[(m["cell"], m["link"])] = m["way"]
    xy = {n: (osmcheck.units(v[0]), osmcheck.units(v[1])) for n, v in nodes.items()}
    public = {w: refs for w, (refs, tags) in ways.items()
              if osmcheck.kept(refs, tags) and all(r in xy for r in refs)}
    lat0 = sum(xy[r][1] for refs in public.values() for r in refs) / \
        sum(len(refs) for refs in public.values()) / 3600000.0
    mx = METRES_PER_UNIT_Y * math.cos(math.radians(lat0))

    def metres(p):
        return (p[0] * mx, p[1] * METRES_PER_UNIT_Y)

    def units(m):
        return (int(round(m[0] / mx)), int(round(m[1] / METRES_PER_UNIT_Y)))

    ids = sorted(public)
    lines = [LineString([metres(xy[r]) for r in public[w]]) for w in ids]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # shapely 1.8 announces the 2.0 interface
        tree = STRtree(lines)
    rng = random.Random(14)
    failures = []

    def seed(offset_lo, offset_hi):
        w = rng.randrange(len(ids))
        refs = public[ids[w]]
        k = rng.randrange(len(refs) - 1)
        a, b = metres(xy[refs[k]]), metres(xy[refs[k + 1]])
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        if length < 1.0:
            return None
        t = rng.uniform(0.05, 0.95)
        off = rng.uniform(offset_lo, offset_hi) * rng.choice((-1, 1))
        nx, ny = -(b[1] - a[1]) / length, (b[0] - a[0]) / length
        return w, units((a[0] + t * (b[0] - a[0]) + off * nx, a[1] + t * (b[1] - a[1]) + off * ny))

    snaps = []
    while len(snaps) < 1000:
        s = seed(0.0, 3.0)
        if s:
            snaps.append(s[1])
    sides = []
    while len(sides) < 300:
        s = seed(1.0, 20.0)
        if s:
            sides.append(s)
    queries = ["snap %d %d" % p for p in snaps]
    for w, p in sides:
        refs = public[ids[w]]
        queries.append("side %d %d %d %s" % (p[0], p[1], len(refs),
                                             " ".join("%d %d" % xy[r] for r in refs)))
    out = subprocess.run([probe, card], input="\n".join(queries) + "\n", check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout.split("\n")
    for p, answer in zip(snaps, out):
        rc, cell, link = (int(v) for v in answer.split())
        pm = Point(metres(p))
        near = tree.query(pm.buffer(10))  # geometries (shapely 1.8) or indices (2.x)
        best = min((g if hasattr(g, "distance") else lines[int(g)]).distance(pm) for g in near)
        if rc != 0 or (cell, link) not in claims:
            failures.append("snap %s: result %d, link %d/%d" % (p, rc, cell, link))
            continue
        way = claims[(cell, link)]
        got = lines[ids.index(way)].distance(pm) if way in public else float("inf")
        if got > best + 0.5:
            failures.append("snap %s: way %d at %.2f m, nearest way at %.2f m" % (p, way, got, best))
    checked = 0
    for (w, p), answer in zip(sides, out[len(snaps):]):
        refs = public[ids[w]]
        pts = [metres(xy[r]) for r in refs]
        pm = metres(p)
        dists = sorted((LineString([pts[i], pts[i + 1]]).distance(Point(pm)), i)
                       for i in range(len(pts) - 1) if pts[i] != pts[i + 1])
        if len(dists) > 1 and dists[1][0] - dists[0][0] < 0.5:
            continue  # two segments about as near: either side may be right
        i = dists[0][1]
        cross = (pts[i][0] - pm[0]) * (pts[i + 1][1] - pm[1]) - (pts[i + 1][0] - pm[0]) * (pts[i][1] - pm[1])
        want = 2 if cross > 0 else 1
        checked += 1
        if int(answer) != want:
            failures.append("side %s of way %d: %s, shapely says %d" % (p, ids[w], answer, want))
    for f in failures[:20]:
        print("roadcheck: " + f)
    print("roadcheck: %d snaps, %d sides, %d failures" % (len(snaps), checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
