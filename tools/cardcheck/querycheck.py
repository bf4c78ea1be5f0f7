#!/usr/bin/python3
"""The screens' road and place queries of a card against cardcheck's own decoder (shapely).

usage: querycheck.py CARD QUERY_PROBE [SEEDS]
For SEEDS (default 1,000) seeded points, half near a road, half anywhere over the roads:
- "roads" (FindRoadsNearPoint, 5 lines within 100 m): the road lines of the level-1 road units
  (kind 2) within the radius, nearest first, with distances in map units within one unit of
  shapely's; lines nearer than the query's early-return limit (5 m) may come in any order with
  any distance under it. A seed with a line within a unit of the radius, or a tie at the fifth
  place, is skipped.
and for SEEDS points, half near a named place, half anywhere:
- "place" (FindNearestPointName, 500 m): the named points of the background layer's level-2
  units (the level-1 search reads its parent's unit), then of level 3, inside the box of the
  radius (map units per 1,024 m as the probe gives them), the nearest by the scaled distance;
  its name and its plain distance in map units. A tie within one unit is skipped.
Exit 0 when every compared seed agrees.
"""
import math
import os
import random
import struct
import sys
import subprocess

from shapely.geometry import LineString, Point

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cardcheck as cc  # noqa: E402
import road_raster  # noqa: E402
import bgcheck  # noqa: E402


def named_points(card):
    """(level of the unit, x, y, name) of every named point of the background layer."""
    out = []
    for (cid, sub), u in sorted((cc.role_units(card, 0) or {}).items()):
        if sub != 1 or len(u) < 128:
            continue
        word0 = struct.unpack_from("<I", u, 0)[0]
        level = (word0 >> 8) & 0xFF
        x0, y0, x1, y1 = struct.unpack_from("<iiii", u, 4)
        shift, sx, sy = bgcheck.level_scale(level)
        records, table = struct.unpack_from("<h", u, 40)[0], struct.unpack_from("<h", u, 46)[0]
        for r in range(records):
            fid, ikind, _, count, _, at = struct.unpack_from("<IhhIII", u, table + 20 * r)
            if ikind != 4:
                continue
            for _ in range(count):
                _, qx, qy, size = struct.unpack_from("<IHHh", u, at)
                x = x1 if qx == 0xFFFF else x0 + ((sx * qx) >> shift)
                y = y1 if qy == 0xFFFF else y0 + ((sy * qy) >> shift)
                name = u[at + 12:at + 12 + size].decode("utf-16-le").split("\0")[0]
                out.append((level, x, y, name))
                at += 12 + size
    return out


def scaled(x, y, px, py, ux, uy):
    a = int((px - x) * 1024 / ux)
    b = int((py - y) * 1024 / uy)
    if abs(a) >= 31600 or abs(b) >= 31600:
        return 2000000000
    return math.isqrt(a * a + b * b)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    card, probe_path = sys.argv[1], sys.argv[2]
    seeds = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    lines = [l for l in road_raster.road_links(card) if len(l["points"]) >= 2]
    shapes = [LineString(l["points"]) for l in lines]
    places = named_points(card)
    if not lines or not places:
        sys.exit("querycheck: no road lines or no named points on %s" % card)
    probe = subprocess.Popen([probe_path, card], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)

    def ask(text):
        probe.stdin.write(text + "\n")
        probe.stdin.flush()
        return probe.stdout.readline().split()

    rng = random.Random(20261215)
    xs = [p[0] for l in lines for p in l["points"]]
    ys = [p[1] for l in lines for p in l["points"]]
    failures = []

    def fail(text):
        if len(failures) < 20:
            print("FAIL", text)
        failures.append(text)

    compared = 0
    for seed in range(seeds):
        if seed % 2 == 0:
            l = lines[rng.randrange(len(lines))]["points"]
            px, py = l[rng.randrange(len(l))]
            x, y = px + rng.randint(-5000, 5000), py + rng.randint(-3500, 3500)
        else:
            x, y = rng.randint(min(xs), max(xs)), rng.randint(min(ys), max(ys))
        got = ask("roads %d %d 100 5" % (x, y))
        n, radius, limit = int(got[0]), int(got[1]), float(got[2])
        hits = [(int(got[3 + 3 * i]), int(got[4 + 3 * i]), int(got[5 + 3 * i])) for i in range(n)]
        p = Point(x, y)
        dist = {}
        for l, s in zip(lines, shapes):
            if abs(l["points"][0][0] - x) > 200000 or abs(l["points"][0][1] - y) > 200000:
                continue
            dist[(l["cell"], l["link"])] = s.distance(p)
        near = sorted(d for d in dist.values() if d < radius + 1)
        if any(abs(d - radius) <= 1 for d in near) or (len(near) > 5 and near[5] - near[4] <= 1):
            continue
        near = [d for d in near if d < radius]
        compared += 1
        where = "roads at (%d, %d)" % (x, y)
        if n != min(5, len(near)):
            fail("%s: %d lines, the decoder has %d within %d units" % (where, n, len(near), radius))
            continue
        for i, (cell, line, d) in enumerate(hits):
            own = dist.get((cell, line))
            if own is None:
                fail("%s: line %d of cell %d is no road line there" % (where, line, cell))
            elif own < limit:
                if d >= limit + 1:
                    fail("%s: line %d:%d under the limit at %.1f, given %d" % (where, cell, line, own, d))
            elif abs(d - own) > 1:
                fail("%s: line %d:%d at %.1f, given %d" % (where, cell, line, own, d))
            if near[i] >= limit and abs(d - near[i]) > 1:
                fail("%s: place %d holds %d, the decoder's is at %.1f" % (where, i, d, near[i]))
    print("roads: %d of %d seeds compared" % (compared, seeds))

    compared_places, named = 0, 0
    for seed in range(seeds):
        if seed % 2 == 0:
            _, px, py, _ = places[rng.randrange(len(places))]
            x, y = px + rng.randint(-30000, 30000), py + rng.randint(-20000, 20000)
        else:
            x, y = rng.randint(min(xs), max(xs)), rng.randint(min(ys), max(ys))
        got = ask("place %d %d 500" % (x, y))
        rc, distance, ux, uy, name = int(got[0]), int(got[1]), int(got[2]), int(got[3]), got[4]
        name = "" if name == "-" else "".join(chr(int(name[i:i + 4], 16)) for i in range(0, len(name), 4))
        rx, ry = (ux * 500) >> 10, (uy * 500) >> 10
        want = None
        for level in (2, 3):
            inside = [(scaled(x, y, px, py, ux, uy), px, py, nm) for lv, px, py, nm in places
                      if lv == level and x - rx <= px <= x + rx and y - ry <= py <= y + ry]
            if inside:
                inside.sort()
                want = inside
                break
        where = "place at (%d, %d)" % (x, y)
        if want is None:
            compared_places += 1
            if rc != 1:
                fail("%s: found %r (%d), the decoder has none in the box" % (where, name, rc))
            continue
        if len(want) > 1 and want[1][0] - want[0][0] <= 1:
            continue
        compared_places += 1
        named += 1
        _, px, py, nm = want[0]
        plain = int(math.hypot(px - x, py - y))
        if rc != 0 or name != nm[:63] or abs(distance - plain) > 1:
            fail("%s: %d %r at %d, the decoder's nearest is %r at %d" % (where, rc, name, distance, nm, plain))
    print("places: %d of %d seeds compared (%d with a place in reach), %d failures" %
          (compared_places, seeds, named, len(failures)))
    return 0 if not failures and compared * 2 >= seeds and named * 4 >= seeds else 1


if __name__ == "__main__":
    sys.exit(main())
