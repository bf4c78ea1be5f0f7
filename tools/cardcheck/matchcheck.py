#!/usr/bin/python3
"""Map matching of a card against the moved extract, with networkx as the reference.

usage: matchcheck.py CARD MATCH_PROBE [ROUNDS]
MATCH_PROBE: match_probe, or "fd:R:W", a running program's probe (see Probe).
Beside the card: CARD.moved.osm.pbf and CARD.manifest.jsonl (make_osm_map writes them).
- LinksConnected for every ordered pair of links that share an end: the answer and the ends code
  from the directed graph of the kept ways (one-way and roundabout tags; networkx), the links
  mapped to ways and nodes by the manifest: 1 when A can be left where B can be entered, 2 the
  other way round; two two-way links 1; a one-way A decides at its first point before its last,
  a two-way A against a one-way B at B's exit before its entry;
- IsForkAtNode for every node of three to ten links and every link that can arrive there: 1
  exactly when at least two other links can be entered there;
- ROUNDS (default 1,000) seeded points on public ways, farther than 30 m from any junction and
  from any other way, with the true heading, in state 4: the best result lies on a link of the
  true way, in the true sense; then the same points moved 10 m in a seeded direction: the share
  on the true way is printed ("noise10 SHARE").
Exit 0 when every check holds.
"""
import json
import math
import os
import random
import subprocess
import sys

import networkx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import osmcheck  # noqa: E402

METRES_PER_UNIT_Y = 111195.0 / 3600000.0


class Probe:
    """match_probe over the card, or with MATCH_PROBE "fd:R:W" a running program's probe that
    reads the requests from descriptor W and answers into R (tests/e2e/test_match_probe_e2e.cpp
    serves them on the program's main thread)."""

    def __init__(self, probe, card):
        if probe.startswith("fd:"):
            r, w = (int(v) for v in probe[3:].split(":"))
            self.p = None
            self.requests = os.fdopen(w, "w")
            self.answers = os.fdopen(r, "r")
        else:
            self.p = subprocess.Popen([probe, card], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
            self.requests, self.answers = self.p.stdin, self.p.stdout

    def ask(self, line):
        self.requests.write(line + "\n")
        self.requests.flush()
        return self.answers.readline().split()

    def close(self):
        self.requests.close()
        if self.p is not None:
            self.p.wait()

    def round(self, x, y, heading, state):
        self.requests.write("round %d %d %d %d\n" % (x, y, heading, state))
        self.requests.flush()
        results, choice = [], None
        while True:
            f = self.answers.readline().split()
            if f[0] == "result":
                results.append(f)
            elif f[0] == "choice":
                choice = int(f[1])
                break
        return results, choice


def link_ends(links, ways):
    """Per link (cell, link): (first key, last key, direction code); keys are OSM node ids, or
    (way, segment) for a point where a cell border cuts the way. None for links left out."""
    out = {}
    # A piece with no node of its own (a way cutting a cell's corner) lies between two border
    # points of one segment: the border keys of that way would not tell them apart.
    cut = {wid for wid, ids in links.values() if all(i == 0 for i in ids)}
    for key, (wid, ids) in links.items():
        refs, tags = ways[wid]
        if len(set(refs)) != len(refs) or len(ids) < 2 or wid in cut:
            continue  # a way through a node twice, or cut at a cell corner
        known = [i for i in ids if i != 0]
        forward = len(known) < 2 or refs.index(known[0]) < refs.index(known[1])
        code = osmcheck.direction_of(tags)
        if not forward and code:
            code = 3 - code

        def border(neighbour, before):
            j = refs.index(neighbour)
            seg = j - 1 if before == forward else j
            return (wid, seg)
        first = ids[0] if ids[0] != 0 else (border(ids[1], True) if ids[1] != 0 else None)
        last = ids[-1] if ids[-1] != 0 else (border(ids[-2], False) if ids[-2] != 0 else None)
        if first is None or last is None or first == last:
            continue
        out[key] = (first, last, code)
    return out


def read_card_links(base):
    """The moved extract's nodes and ways, and per card link (cell, link) its way and the
    extract's node ids of its points (0 where a cell border cuts the way), from the manifest."""
    nodes, ways = osmcheck.read_extract(base + ".moved.osm.pbf")
    links = {}
    for line in open(base + ".manifest.jsonl"):
        m = json.loads(line)
        if "link" in m:
            links[(m["cell"], m["link"])] = (m["way"], m["nodes"])
    return nodes, ways, links


def directed_graph(ends):
    """Ends as nodes, one edge per sense a link may be driven in, keyed by the link."""
    graph = networkx.MultiDiGraph()
    for key, (first, last, code) in ends.items():
        if code in (0, 1):
            graph.add_edge(first, last, key=key)
        if code in (0, 2):
            graph.add_edge(last, first, key=key)
    return graph


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    card, probe_path = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    base = card.rstrip("/")
    nodes, ways, links = read_card_links(base)
    ends = link_ends(links, ways)
    failures = []

    def fail(text):
        if len(failures) < 40:
            print("FAIL", text)
        failures.append(text)

    graph = directed_graph(ends)

    exit_of, entry_of = {}, {}
    for u, v, k in graph.edges(keys=True):
        exit_of.setdefault(k, set()).add(v)
        entry_of.setdefault(k, set()).add(u)
    at = {}
    for key, (first, last, _) in ends.items():
        at.setdefault(first, []).append(key)
        at.setdefault(last, []).append(key)

    def into(a, b, point):
        return point in exit_of.get(a, ()) and point in entry_of.get(b, ())

    def expected(a, b):
        fa, la, ca = ends[a]
        fb, lb, cb = ends[b]
        code = 1 if fa == fb else 2 if fa == lb else 3 if la == fb else 4 if la == lb else 0
        if ca == 0 and cb == 0:
            return (1 if code else 0), code
        if ca != 0:
            for point in (fa, la):
                if point not in (fb, lb):
                    continue
                if into(a, b, point):
                    return 1, code
                if into(b, a, point):
                    return 2, code
            return 0, code
        bexit, bentry = (lb, fb) if cb == 1 else (fb, lb)
        if bexit in (fa, la):
            return 2, code
        return (1 if bentry in (fa, la) else 0), code

    probe = Probe(probe_path, card)
    pairs = 0
    for point, keys in at.items():
        for a in keys:
            for b in keys:
                if a == b:
                    continue
                got = probe.ask("connected %d %d %d %d" % (a[0], a[1], b[0], b[1]))
                want = expected(a, b)
                pairs += 1
                if (int(got[0]), int(got[1])) != want:
                    fail("connected %s %s: %s, the graph says %s" % (a, b, got, want))
    print("connected pairs", pairs)

    forks = 0
    for point, keys in at.items():
        if not isinstance(point, int) or not 3 <= len(keys) <= 10 or len(set(keys)) != len(keys):
            continue
        for a in keys:
            if point not in exit_of.get(a, ()):
                continue
            leave = sum(1 for b in keys if b != a and point in entry_of.get(b, ()))
            want = 1 if leave >= 2 else 0
            got = int(probe.ask("fork %d %d %d" % (a[0], a[1], 0 if ends[a][0] == point else 1))[0])
            forks += 1
            if got != want:
                fail("fork %s at %s: %d, the graph says %d" % (a, point, got, want))
    print("fork questions", forks)

    # Seeded rounds on public ways.
    xy = {n: (osmcheck.units(v[0]), osmcheck.units(v[1])) for n, v in nodes.items()}
    public = {w: refs for w, (refs, tags) in ways.items()
              if osmcheck.kept(refs, tags) and all(r in xy for r in refs)}
    lat0 = sum(xy[r][1] for refs in public.values() for r in refs) / \
        sum(len(refs) for refs in public.values()) / 3600000.0
    mx = METRES_PER_UNIT_Y * math.cos(math.radians(lat0))
    uses = {}
    for w, refs in public.items():
        for i, r in enumerate(refs):
            uses[r] = uses.get(r, 0) + (2 if 0 < i < len(refs) - 1 else 1)
    junctions = [xy[n] for n, c in uses.items() if c != 2]
    cell = 2000  # map units per grid square (about 45 m)
    grid = {}

    def square(p):
        return (int(p[0] // cell), int(p[1] // cell))
    for w, refs in public.items():
        for i in range(len(refs) - 1):
            a, b = xy[refs[i]], xy[refs[i + 1]]
            for gx in range(min(square(a)[0], square(b)[0]) - 1, max(square(a)[0], square(b)[0]) + 2):
                for gy in range(min(square(a)[1], square(b)[1]) - 1,
                                max(square(a)[1], square(b)[1]) + 2):
                    grid.setdefault((gx, gy), []).append((w, a, b))
    jgrid = {}
    for p in junctions:
        jgrid.setdefault(square(p), []).append(p)

    def metres(a, b):
        return math.hypot((a[0] - b[0]) * mx, (a[1] - b[1]) * METRES_PER_UNIT_Y)

    def to_segment(p, a, b):
        ax, ay = a[0] * mx, a[1] * METRES_PER_UNIT_Y
        bx, by = b[0] * mx, b[1] * METRES_PER_UNIT_Y
        px, py = p[0] * mx, p[1] * METRES_PER_UNIT_Y
        dx, dy = bx - ax, by - ay
        t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) /
                                                   (dx * dx + dy * dy)))
        return math.hypot(px - ax - t * dx, py - ay - t * dy)

    def clear(p, w):
        g = square(p)
        for gx in (g[0] - 1, g[0], g[0] + 1):
            for gy in (g[1] - 1, g[1], g[1] + 1):
                if any(metres(p, j) < 30 for j in jgrid.get((gx, gy), ())):
                    return False
        return all(ow == w or to_segment(p, a, b) >= 30 for ow, a, b in grid.get(g, ()))

    def forward_of(key, w):
        known = [i for i in links[key][1] if i != 0]
        refs = ways[w][0]
        return len(known) < 2 or refs.index(known[0]) < refs.index(known[1])

    way_links = {}
    for key, (wid, _) in links.items():
        way_links.setdefault(wid, set()).add(key)
    rng = random.Random(41)
    names = sorted(public)
    seeds = []
    tries = 0
    while len(seeds) < rounds and tries < rounds * 200:
        tries += 1
        w = rng.choice(names)
        refs = public[w]
        i = rng.randrange(len(refs) - 1)
        a, b = xy[refs[i]], xy[refs[i + 1]]
        if metres(a, b) < 1:
            continue
        t = rng.random()
        p = (round(a[0] + t * (b[0] - a[0])), round(a[1] + t * (b[1] - a[1])))
        if not clear(p, w):
            continue
        code = osmcheck.direction_of(ways[w][1])
        along = code == 1 or (code == 0 and rng.random() < 0.5)
        heading = math.degrees(math.atan2(b[1] - a[1], b[0] - a[0])) % 360
        if not along:
            heading = (heading + 180) % 360
        seeds.append((w, p, int(heading), along))
    if len(seeds) < rounds:
        fail("only %d seeded points" % len(seeds))
    wrong = 0
    for w, p, heading, along in seeds:
        results, choice = probe.round(p[0], p[1], heading, 4)
        if choice is None or choice < 0:
            wrong += 1
            fail("round at %s heading %d on way %d: no choice" % (p, heading, w))
            continue
        r = results[choice]
        key = (int(r[2]), int(r[3]))
        if key not in way_links.get(w, ()):
            wrong += 1
            fail("round at %s heading %d on way %d: chose %s of way %s" %
                 (p, heading, w, key, links.get(key, ("?",))[0]))
        elif int(r[4]) != (1 if along == forward_of(key, w) else 0):
            wrong += 1
            fail("round at %s heading %d on way %d: sense %s" % (p, heading, w, r[4]))
    print("rounds", len(seeds), "wrong", wrong)
    on_way = 0
    for w, p, heading, along in seeds:
        angle = rng.random() * 2 * math.pi
        q = (round(p[0] + 10 * math.cos(angle) / mx), round(p[1] + 10 * math.sin(angle) /
                                                             METRES_PER_UNIT_Y))
        results, choice = probe.round(q[0], q[1], heading, 4)
        if choice is not None and choice >= 0:
            r = results[choice]
            on_way += (int(r[2]), int(r[3])) in way_links.get(w, ())
    print("noise10 %.3f" % (on_way / max(1, len(seeds))))
    probe.close()
    if failures:
        print(len(failures), "failures")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
