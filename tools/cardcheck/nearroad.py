#!/usr/bin/python3
"""nearroad: the named roads nearest to points of a card, from the OpenStreetMap extract alone.

    nearroad.py CARD < points

Each input line holds a point "X Y" in map units (1/3,600,000 degree, as the card's moved
extract CARD.moved.osm.pbf lies); each output line the card names (CARD.names.tsv) of the two
nearest differently named roads the map compiler keeps (osmcheck's own copy of its rules), with
their distances in metres: "NAME<TAB>METRES<TAB>NAME<TAB>METRES", "-" and -1 where there is none.
A line "X Y NAME" (a card name) asks instead for the metres to the nearest road of that name
within 500 m, -1 when there is none.
The card's decoder and the system's road queries take no part: this is what the road under a
point is, independently of them.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import osmcheck  # noqa: E402

METRES_PER_DEGREE = 111320.0


def segment_metres(px, py, a, b, coslat):
    """Metres from (px, py) to the segment a-b, all in map units, on a local flat projection."""
    ax, ay = (a[0] - px) * coslat, a[1] - py
    bx, by = (b[0] - px) * coslat, b[1] - py
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, -(ax * dx + ay * dy) / length2))
    return math.hypot(ax + t * dx, ay + t * dy) / 3600000.0 * METRES_PER_DEGREE


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: nearroad.py CARD < points")
    card = sys.argv[1].rstrip("/")
    roads, _, _ = osmcheck.read_names(card + ".names.tsv")
    nodes, ways = osmcheck.read_extract(card + ".moved.osm.pbf")
    lines = []
    for refs, tags in ways.values():
        name = tags.get("name")
        if not name or name not in roads or not osmcheck.kept(refs, tags):
            continue
        if any(r not in nodes for r in refs):
            continue
        points = [(osmcheck.units(nodes[r][0]), osmcheck.units(nodes[r][1])) for r in refs]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        lines.append((roads[name], points, (min(xs), min(ys), max(xs), max(ys))))
    for text in sys.stdin:
        fields = text.split()
        if len(fields) not in (2, 3):
            continue
        px, py = int(fields[0]), int(fields[1])
        wanted = fields[2] if len(fields) == 3 else None
        coslat = math.cos(py / 3600000.0 * math.pi / 180)
        reach = 3600000.0 / METRES_PER_DEGREE * 500  # only roads within 500 m are measured
        best = {}
        for name, points, box in lines:
            if wanted is not None and name != wanted:
                continue
            if box[0] > px + reach / coslat or box[2] < px - reach / coslat or \
                    box[1] > py + reach or box[3] < py - reach:
                continue
            d = min(segment_metres(px, py, points[i], points[i + 1], coslat)
                    for i in range(len(points) - 1))
            if d < best.get(name, math.inf):
                best[name] = d
        if wanted is not None:
            print("%.1f" % best.get(wanted, -1), flush=True)
            continue
        ranked = sorted(best.items(), key=lambda kv: kv[1])[:2]
        while len(ranked) < 2:
            ranked.append(("-", -1))
        print("\t".join("%s\t%.1f" % (n, d) for n, d in ranked), flush=True)


if __name__ == "__main__":
    main()
