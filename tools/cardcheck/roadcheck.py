#!/usr/bin/python3
"""Road queries of a card against the moved extract, with shapely as the reference.

usage: roadcheck.py CARD ROAD_PROBE
Beside the card: CARD.moved.osm.pbf and CARD.manifest.jsonl (make_osm_map writes them).
- 1,000 seeded points within 3 m of public ways: SnapPointToLink returns a link of the way
  shapely finds nearest (ties within 0.5 m either way);
- 300 seeded points 1..20 m beside public ways: SideOfPolyline agrees with the side of the
  nearest segment that shapely finds;
- the graph read back through GetLinksAtNode over every level-1 cell (border nodes merged by
  place) has the extract's junctions, degrees (of nodes other than 2) and components (networkx);
- TraceNamedRoad from the middle of each street whose same-name ways form a simple path returns
  exactly the links of those ways (streets of plain links, link kind 1, where the walk's rules
  decide clearly: at each end of the path no unnamed way leaves within 10 degrees of straight on,
  which the walk would follow);
- CollectObjectsAround at each camera lists it first within 1 m; around the card's default
  position with a 10 km radius, all cameras in distance order;
- BuildCorridorOutline of the five longest named streets that turn by less than 20 degrees at
  every point (half-width 80 m) holds the street (shapely) and stays within 1.5 half-widths of it
  (in map units: the outline takes the half-width in x units for both axes);
Exit 0 when every check holds.
"""
import collections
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
    if len(sys.argv) != 3:
        sys.exit(__doc__)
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
    run = lambda qs: subprocess.run([probe, card], input="\n".join(qs) + "\n", check=True,  # noqa: E731
                                    stdout=subprocess.PIPE, universal_newlines=True).stdout.split("\n")
    manifest = [json.loads(line) for line in open(base + ".manifest.jsonl")]
    moved = {m["moved"]: (m["dx"], m["dy"]) for m in manifest if "moved" in m}

    def place(n):  # where the card puts an extract node
        dx, dy = moved.get(n, (0, 0))
        return (xy[n][0] + dx, xy[n][1] + dy)

    failures += check_graph(run, public, ways, nodes, place)
    failures += check_traces(run, public, ways, claims, place, base)
    failures += check_cameras(run, manifest, card, metres)
    failures += check_corridors(run, public, ways, place, metres)
    for f in failures[:20]:
        print("roadcheck: " + f)
    print("roadcheck: %d snaps, %d sides, %d failures" % (len(snaps), checked, len(failures)))
    return 1 if failures else 0


def check_graph(run, public, ways, nodes, place):
    """The graph through GetLinksAtNode against the extract's (networkx)."""
    import networkx as nx
    failures = []
    cells = [int(c) for c in run(["cells"])[0].split()[1:]]
    ends = collections.defaultdict(set)  # (cell, link) -> the places of its end nodes
    for cell, line in zip(cells, run(["nodes %d" % c for c in cells])):
        for node in line.split(" | "):
            f = node.split()
            if len(f) < 2:
                continue
            if any(v.startswith("error") for v in f):
                failures.append("links at a node of cell %d: %s" % (cell, node))
            for ref in f[2:]:
                ends[tuple(int(v) for v in ref.split(":"))].add((int(f[0]), int(f[1])))
    card = nx.MultiGraph()
    for link, places in ends.items():
        if len(places) != 2:
            failures.append("link %s: %d end places" % (link, len(places)))
            continue
        card.add_edge(*sorted(places), link=link)
    uses = collections.Counter(n for refs in public.values() for n in refs)
    graph_nodes = {n for w, refs in public.items() for n in refs
                   if uses[n] > 1 or n in (refs[0], refs[-1]) or osmcheck.node_type(nodes[n][2])}
    extract = nx.MultiGraph()
    for refs in public.values():
        start = refs[0]
        for n in refs[1:]:
            if n in graph_nodes:
                extract.add_edge(place(start), place(n))
                start = n

    def junctions(g):
        return {n for n in g.nodes if g.degree(n) > 2}

    def degrees(g):
        return collections.Counter(g.degree(n) for n in g.nodes if g.degree(n) != 2)

    if junctions(card) != junctions(extract):
        failures.append("junctions: %d on the card, %d in the extract, %d differ" % (
            len(junctions(card)), len(junctions(extract)), len(junctions(card) ^ junctions(extract))))
    if degrees(card) != degrees(extract):
        failures.append("degrees: card %s, extract %s" % (dict(degrees(card)), dict(degrees(extract))))
    comps = (nx.number_connected_components(card), nx.number_connected_components(extract))
    if comps[0] != comps[1]:
        failures.append("components: card %d, extract %d" % comps)
    print("roadcheck: graph through the node lists: %d junctions, %d components" %
          (len(junctions(card)), comps[0]))
    return failures


def heading(a, b):
    """Degrees counter-clockwise from east, from a to b (map units, a local plane)."""
    return math.degrees(math.atan2(b[1] - a[1], (b[0] - a[0]) * math.cos(math.radians(a[1] / 3600000.0))))


def check_traces(run, public, ways, claims, place, base):
    """TraceNamedRoad over the streets whose same-name ways form a simple path."""
    import networkx as nx
    failures = []
    names = {}
    for line in open(base + ".names.tsv", encoding="utf-8"):
        osm, _, card_name = line.rstrip("\n").partition("\t")
        names[osm] = card_name
    streets = collections.defaultdict(list)
    for w, refs in public.items():
        name = ways[w][1].get("name")
        if name in names:
            streets[name].append(w)
    links_of = collections.defaultdict(set)
    for key, w in claims.items():
        links_of[w].add(key)
    # Where each place leads: (heading in degrees, way) of every way segment leaving it.
    leaving = collections.defaultdict(list)
    for w, refs in public.items():
        for a, b in zip(refs, refs[1:]):
            pa, pb = place(a), place(b)
            if pa != pb:
                leaving[pa].append((heading(pa, pb), w))
                leaving[pb].append((heading(pb, pa), w))

    def plain(w):
        t = ways[w][1]
        return (osmcheck.HIGHWAY[t["highway"]][2] == 1 and t.get("junction") not in ("roundabout", "circular")
                and "yes" not in (t.get("frontage_road"), t.get("side_road")) and "kit:link_kind" not in t)

    queries, expected = [], []
    for name, ws in sorted(streets.items()):
        g = nx.Graph()
        for w in ws:
            refs = public[w]
            for a, b in zip(refs, refs[1:]):
                g.add_edge(place(a), place(b))
        path = nx.is_connected(g) and nx.is_tree(g) and max(d for _, d in g.degree()) <= 2
        if not path or g.number_of_edges() < 1 or not all(plain(w) for w in ws):
            continue
        ordered = list(nx.dfs_preorder_nodes(g, next(n for n, d in g.degree() if d == 1)))
        clear = True
        for end, inner in ((ordered[0], ordered[1]), (ordered[-1], ordered[-2])):
            back = heading(end, inner)
            for h, w in leaving[end]:
                straight = abs((h - back + 180) % 360 - 180) >= 170
                if w not in ws and straight and ways[w][1].get("name") not in names:
                    clear = False
        if not clear:
            continue
        a, b = ordered[(len(ordered) - 1) // 2], ordered[(len(ordered) - 1) // 2 + 1]
        mid = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        xs, ys = [p[0] for p in g.nodes], [p[1] for p in g.nodes]
        hexname = "".join("%04x" % ord(c) for c in names[name])
        queries.append("trace %d %d %d %d %d %d %s" % (mid[0], mid[1], min(xs) - 2000, min(ys) - 2000,
                                                      max(xs) + 2000, max(ys) + 2000, hexname))
        expected.append((name, set().union(*(links_of[w] for w in ws))))
    for (name, want), answer in zip(expected, run(queries)):
        f = answer.split()
        got = {tuple(int(v) for v in ref.split(":")) for ref in f[2:]}
        if f[0] != "0" or got != want or int(f[1]) != len(want):
            failures.append("trace of %s: result %s, %d links, %d wanted, missing %s, extra %s (ways %s)" % (
                name, f[0], int(f[1]), len(want), sorted(want - got)[:3], sorted(got - want)[:3],
                sorted({claims.get(k) for k in got - want})[:3]))
    print("roadcheck: %d named streets traced" % len(expected))
    return failures


def check_cameras(run, manifest, card, metres):
    """CollectObjectsAround at each camera and around the card's default position."""
    import cardcheck
    failures = []
    cams = [(m["x"], m["y"]) for m in manifest if "camera" in m]
    answers = run(["objects %d %d 50" % c for c in cams])
    for c, answer in zip(cams, answers):
        f = [int(v) for v in answer.split()]
        if f[0] < 1 or (f[1], f[2]) != c or f[4] > 1:
            failures.append("objects at camera %s: %s" % (c, answer))
    home = cardcheck.read_navimap(card)["default"]
    f = [int(v) for v in run(["objects %d %d 10000" % home])[0].split()]
    got = [(f[1 + 4 * i], f[2 + 4 * i]) for i in range(f[0])]

    def dist(c):
        a, b = metres(c), metres(home)
        return math.hypot(a[0] - b[0], a[1] - b[1])
    if sorted(got) != sorted(cams):
        failures.append("objects around %s: %d of %d cameras" % (home, len(got), len(cams)))
    elif any(dist(p) > dist(q) + 1.0 for p, q in zip(got, got[1:])):
        failures.append("objects around %s out of distance order" % (home,))
    return failures



def check_corridors(run, public, ways, place, metres):
    """BuildCorridorOutline of the five longest gently turning named streets, half-width 80 m."""
    from shapely.geometry import Polygon
    failures = []

    def gentle(refs):
        pts = [place(n) for n in refs]
        pts = [p for i, p in enumerate(pts) if i == 0 or p != pts[i - 1]]
        if len(pts) < 3:
            return False
        turns = [abs((heading(b, c) - heading(a, b) + 180) % 360 - 180) for a, b, c in zip(pts, pts[1:], pts[2:])]
        return max(turns) < 20

    named = sorted((w for w in public if ways[w][1].get("name") and gentle(public[w])),
                   key=lambda w: -LineString([metres(place(n)) for n in public[w]]).length)[:5]
    queries = []
    for w in named:
        pts = [place(n) for n in public[w]]
        queries.append("corridor 80 %d %s" % (len(pts), " ".join("%d %d" % p for p in pts)))
    for w, answer in zip(named, run(queries)):
        f = [int(v) for v in answer.split()]
        outline = [(f[1 + 2 * i], f[2 + 2 * i]) for i in range(max(0, f[0]))]
        pts = [place(n) for n in public[w]]
        if len(outline) < 3:
            failures.append("corridor of way %d: %d points" % (w, f[0]))
            continue
        area = Polygon([metres(p) for p in outline]).buffer(0)
        if not area.buffer(1.0).contains(LineString([metres(p) for p in pts])):
            failures.append("corridor of way %d does not hold the street" % w)
        # The half-width becomes map units at the street's start and serves both axes.
        r = 80.0 / metres((1, 0))[0]
        street = LineString(pts)
        far = max(street.distance(Point(p)) for p in outline)
        if far > 1.5 * r + 2:
            failures.append("corridor of way %d reaches %.0f units from it, half-width %.0f" % (w, far, r))
    print("roadcheck: %d street corridors" % len(named))
    return failures


if __name__ == "__main__":
    sys.exit(main())
