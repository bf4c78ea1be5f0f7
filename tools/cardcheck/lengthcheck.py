#!/usr/bin/python3
"""lengthcheck: guidance's route totals against GeographicLib lengths of the route's links.

usage: lengthcheck.py CARD GUIDE_PROBE
  Routes: the card's longest (between the road nodes farthest apart that plan), the same with
  two via points on the way (halfway along the links a third and two thirds along it), and a
  short one
  between two nodes of one cell. For each, the total that guidance computes once restarted at the
  route's start must equal the sum of the geodesic lengths (WGS84) of the ring's links along the
  card's own shape points, each section's first link from where the route begins on it and its
  last link up to where it ends, within 1 m a link.
Prints a line per route; exit status 1 when a total differs.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "routecheck"))

import cardcheck  # noqa: E402
import guidecheck  # noqa: E402
import routenet  # noqa: E402

from geographiclib.geodesic import Geodesic  # noqa: E402

GEO = Geodesic.WGS84
UNITS = 3600000.0


def metres(a, b):
    return GEO.Inverse(a[1] / UNITS, a[0] / UNITS, b[1] / UNITS, b[0] / UNITS)["s12"]


def foot_on(points, p):
    """The segment index and the point of the polyline nearest p (map units, planar)."""
    best = None
    for i in range(len(points) - 1):
        (ax, ay), (bx, by) = points[i], points[i + 1]
        dx, dy = bx - ax, by - ay
        t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) /
                                                    float(dx * dx + dy * dy)))
        q = (ax + t * dx, ay + t * dy)
        d = math.hypot(p[0] - q[0], p[1] - q[1])
        if best is None or d < best[0]:
            best = (d, i, q)
    return best[1], best[2]


def length(points, begin=None, end=None):
    """Geodesic metres along the points (in travel order) from the foot of begin to the foot of
    end (the ends of the polyline when None)."""
    i0, p0 = (0, points[0]) if begin is None else foot_on(points, begin)
    i1, p1 = (len(points) - 2, points[-1]) if end is None else foot_on(points, end)
    if (i1, metres(points[i1], p1)) < (i0, metres(points[i0], p0)):
        return 0.0
    if i0 == i1:
        return metres(p0, p1)
    total = metres(p0, points[i0 + 1])
    for i in range(i0 + 1, i1):
        total += metres(points[i], points[i + 1])
    return total + metres(points[i1], p1)


def main():
    card, probe = sys.argv[1], sys.argv[2]
    units = cardcheck.role_units(card, 1)
    net = routenet.RouteNet(card)
    shapes = {}
    for cid in net.cells[1]:
        for d in cardcheck.decode_cell(cid, units[(cid, 0)], units[(cid, 1)], units[(cid, 2)]):
            shapes[(cid, d["link"])] = d["points"]
    # The longest route first (as guidecheck finds it), then with two via points along it.
    c = guidecheck.Card(card)
    label, longest = guidecheck.longest_route(c, probe, card)
    if longest is None:
        print("no long route plans")
        return 1
    f = label.split()
    a, b = (int(f[1]), int(f[2])), (int(f[4]), int(f[5]))
    def middle(e):
        pts = shapes[(e["cell"], e["link"])]
        k = max(range(len(pts) - 1), key=lambda i: metres(pts[i], pts[i + 1]))
        return ((pts[k][0] + pts[k + 1][0]) // 2, (pts[k][1] + pts[k + 1][1]) // 2)
    ring = longest["ring"]
    v1, v2 = middle(ring[len(ring) // 3]), middle(ring[2 * len(ring) // 3])
    cell = next(iter(sorted(net.cells[1])))
    some = [p for (cid, _), pts in sorted(shapes.items()) if cid == cell for p in (pts[0],)]
    requests = ["guide 1 %d %d 1 %d %d" % (a[0], a[1], b[0], b[1]),
                "guide 1 %d %d 3 %d %d %d %d %d %d" % (a[0], a[1], v1[0], v1[1], v2[0], v2[1],
                                                        b[0], b[1]),
                "guide 1 %d %d 1 %d %d" % (some[0][0], some[0][1], some[-1][0], some[-1][1])]
    failed = 0
    for q, r in zip(requests, guidecheck.run_probe(probe, card, requests)):
        if r["rc"] != 0:
            print("FAIL %s: result %d" % (q, r["rc"]))
            failed += 1
            continue
        total = 0.0
        ring = r["ring"]
        for k, e in enumerate(ring):
            pts = shapes[(e["cell"], e["link"])]
            pts = pts if e["dir"] == 0 else pts[::-1]
            s = r["sections"][e["section"]]
            first = k == 0 or ring[k - 1]["section"] != e["section"]
            total += length(pts, (s[0], s[1]) if first else None, (s[2], s[3]) if e["end"] else None)
        sections = len(r["sections"])
        line = "%s: %d sections, %d links, %d m, the geodesic %.1f m" % (q, sections, len(ring),
                                                                      r["total"], total)
        if abs(total - r["total"]) > len(ring):
            print("FAIL " + line)
            failed += 1
        else:
            print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
