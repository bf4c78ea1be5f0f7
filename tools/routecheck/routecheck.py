#!/usr/bin/python3
"""routecheck: the route planner on a card against its own oracle.

usage: routecheck.py CARD PROBE [--pairs N] [--criteria 1,2,4,8,16,32] [--levels]
       routecheck.py CARD PROBE --across [--pairs N] [--road FILE KM]
       routecheck.py CARD PROBE --confirm CRITERION X0 Y0 X1 Y1 ... [--avoid CELL LINK]
                                       (plans those points, judges every leg, prints the route;
                                       with --avoid the level-1 link blocked both ways, as the
                                       route commands block a road the user avoids)
       routecheck.py CARD --places     (writes CARD.places.tsv and prints it)

The planner runs in PROBE (build/tools/routeprobe/route_probe); the oracle (oracle.py, on the
card's tables as cardcheck decodes them) finds least-cost routes with networkx under the
planner's cost model written again (costs.py). Legs are judged by what the planner searched:
- a level-1 run (kind 9): on the level-1 graph within the cells that meet the run's bounds; its
  cost must equal the optimum up to the estimate's overshoot (0.2 % and a unit per link);
- one level-2 run (kind 0, both ends mapped to level 2): the same on the level-2 graph;
- level-1 expansions with a level-2 run between them: the planner's route costed on the level-1
  graph within 2 % of the level-1 optimum (criteria 1, 2, 16) or 5 % (4, 8, 32);
- the level strategy (--levels, on the --lon-shift card): within 2 % (top level 4) or 12 % (5)
  on the level-1 graph;
- long legs on a tiled card (--across: seeded pairs of points on primary roads in the southern
  and the northern fifth of the card): each planned as the planner's distance class chooses
  (the level strategy up to level 4 past about 100 km), then by the level strategy alone with
  top level 4 and with top level 5, each judged by the bound of its top level as above; prints
  "pair N AX AY BX BY" and the records of each plan as "rec N PLAN CELL LINK DIRECTION LEVEL X
  Y" (PLAN: class, top4, top5); --road writes the first KM kilometres of pair 0's route as the
  planner plans it (its level-1 links' shapes from the start's foot on, a point "lon lat" in
  degrees per line, as the GPS kit's drive roads are written);
and in every case the planner's cost equals the oracle's cost of the planner's own route (on the
level its records lie on). A leg end on roads cut off from the network is moved by the planner
onto the nearest level-2 road: the oracle checks the point's road cannot reach the road the route
takes and judges the leg from (to) there. Seeded pairs lie on public roads (classes residential and above);
pairs of the card's named places and pairs on service roads are added. Exit status 0 when every
leg is within its bound; the measured figures are printed."""
import argparse
import collections
import math
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import cardcheck  # noqa: E402
import costs  # noqa: E402
import drivecard  # noqa: E402
import oracle  # noqa: E402
import osmcheck  # noqa: E402
import routenet  # noqa: E402

KIND9_UNITS = 187500  # the level-1 run's distance limit at the default scale (150,000 x 20/16)
LEVEL4_UNITS = 3750000  # the level strategy's distance class in memory class 0 (3,000,000 x 20/16)
# Measured on the sample card (legs at a strategy's limit apart): exact runs 0 %, expansions
# 0 % under criteria 1, 2, 4, 16 and up to 4.9 % under 8, 32, the level strategy up to 0.4 %
# with top level 4 and 7.9 % with 5; the bounds leave a margin for changes of the map.
BOUNDS = {"exact": 0.002, 1: 0.02, 2: 0.02, 16: 0.02, 4: 0.05, 8: 0.05, 32: 0.05,
          ("levels", 4): 0.02, ("levels", 5): 0.12}
# The avoided-link entry's level and direction for a road the user avoids: blocked both ways.
AVOID_BLOCKED, AVOID_BOTH_WAYS = 7, 2
# Cell limits of the runs compared exactly (memory class 0, scale word 20).
CELL_LIMIT = {9: 40, 0: 120}


def places(card):
    """The card's place nodes (name, x, y) from the moved extract beside it."""
    base = card.rstrip("/")
    nodes, _ = osmcheck.read_extract(base + ".moved.osm.pbf")
    out = []
    for oid, (lon, lat, tags) in sorted(nodes.items()):
        if "place" in tags and tags.get("name"):
            out.append((tags["name"], osmcheck.units(lon), osmcheck.units(lat)))
    with open(base + ".places.tsv", "w", encoding="utf-8") as f:
        for name, x, y in out:
            f.write("%s\t%d\t%d\n" % (name, x, y))
    return out


class Probe:
    def __init__(self, exe, card):
        self.p = subprocess.Popen([exe, card], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  universal_newlines=True)

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def plan(self, criterion, options, start, points, avoided=(), car=None, top=0):
        if car is not None:
            self.send("car %d %d" % car)
        if top:
            self.send("legs %d" % top)
        words = ["plan", str(criterion), str(options), str(start[0]), str(start[1]),
                 str(len(points))]
        for x, y in points:
            words += [str(x), str(y)]
        words.append(str(len(avoided)))
        for a in avoided:
            words += [str(v) for v in a]
        self.send(" ".join(words))
        self.p.stdin.flush()
        out = {"legs": [], "sections": []}
        while True:
            w = self.p.stdout.readline().split()
            if not w or w[0] == "end":
                return out
            if w[0] == "result":
                out["rc"], out["cost"] = int(w[1]), int(w[3])
            elif w[0] == "failures":
                v = [int(t) for t in w[2:]]
                out["failures"] = [{"strategy": v[k], "step": v[k + 1], "rc": v[k + 2]}
                                   for k in range(0, len(v), 3)]
            elif w[0] == "leg":
                v = [int(t) for t in w[1:]]
                out["legs"].append({"runs": v[1], "start": (v[2], v[3]), "start_foot": (v[4], v[5]),
                                    "start_metres": v[6], "start_at_node": v[7],
                                    "end": (v[8], v[9]), "end_foot": (v[10], v[11]),
                                    "end_metres": v[12], "bounds": tuple(v[13:17]),
                                    "cost": v[17], "section": v[18]})
            elif w[0] == "snap":
                v = [int(t) for t in w[1:]]
                out["legs"][-1]["snap"] = {"start": (v[0], v[1]), "start_foot": (v[2], v[3]),
                                           "end": (v[4], v[5]), "end_foot": (v[6], v[7])}
            elif w[0] == "junctions":
                v = [int(t) for t in w[1:]]
                n = v[0]
                starts = [(v[1 + 2 * k], v[2 + 2 * k]) for k in range(n)]
                m = v[1 + 2 * n]
                ends = [(v[2 + 2 * n + 2 * k], v[3 + 2 * n + 2 * k]) for k in range(m)]
                out["legs"][-1]["junctions"] = (starts, ends)
            elif w[0] == "areas":
                v = [int(t) for t in w[1:]]
                out["legs"][-1]["areas"] = {3 + k: tuple(v[4 * k:4 * k + 4]) for k in range(4)}
            elif w[0] == "section":
                v = [int(t) for t in w[1:]]
                out["sections"].append({"start_flag": v[1], "end_flag": v[2],
                                        "start_node": (v[3], v[4]), "last_point": (v[5], v[6]),
                                        "records": []})
            elif w[0] == "rec":
                v = [int(t) for t in w[1:]]
                out["sections"][-1]["records"].append(
                    {"cell": v[0], "link": v[1], "dir": v[2], "level": v[3], "end": (v[4], v[5])})

    def snap(self, x, y):
        self.send("snap %d %d" % (x, y))
        self.p.stdin.flush()
        v = [int(t) for t in self.p.stdout.readline().split()]
        return (v[0], v[1]), (v[2], v[3])

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def metres(a, b):
    """Metres between two map points on the WGS84 ellipsoid's local radii."""
    lat = math.radians((a[1] + b[1]) / 7200000.0)
    per_lat = 111132.954 - 559.822 * math.cos(2 * lat) + 1.175 * math.cos(4 * lat)
    per_lon = 111412.84 * math.cos(lat) - 93.5 * math.cos(3 * lat)
    return math.hypot((b[0] - a[0]) / 3600000.0 * per_lon, (b[1] - a[1]) / 3600000.0 * per_lat)


def metres_after(points, p):
    """Metres along the polyline from the point nearest p (in map units) to its last point."""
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
    _, i, q = best
    return metres(q, points[i + 1]) + sum(metres(points[k], points[k + 1])
                                          for k in range(i + 1, len(points) - 1))


class Judge:
    """The oracle's graphs by (level, criterion, options, avoided), built once each."""

    def __init__(self, net):
        self.net = net
        self.graphs = {}
        self.stats = collections.defaultdict(list)
        self.failures = []
        self.limits = []
        self.limited = collections.Counter()
        self.moved = 0  # legs whose end the planner moved off a road cut off from the network
        self.shapes = None  # level-1 links' shape points, read when a leg needs them

    def shape(self, cid, link):
        """The points of a link of level 1 or 2 from its start node to its end node."""
        if self.shapes is None:
            units = cardcheck.role_units(self.net.card, 1)
            self.shapes = {}
            for c in self.net.cells[1]:
                for d in cardcheck.decode_cell(c, units[(c, 0)], units[(c, 1)], units[(c, 2)]):
                    self.shapes[(c, d["link"])] = d["points"]
        if routenet.cell_level(cid) == 1:
            return self.shapes.get((cid, link), [])
        if (cid, link) in self.shapes:
            return self.shapes[(cid, link)]
        out = []
        for c, k, d in self.expand_to_level1([{"cell": cid, "link": link, "dir": 0, "level": 2}]):
            pts = self.shapes.get((c, k), [])
            pts = pts if d == 0 else pts[::-1]
            out += pts[1:] if out and pts and out[-1] == pts[0] else pts
        self.shapes[(cid, link)] = out
        return out

    def place(self, g, link, foot):
        """(cell, link, metres from the foot to the link's end node) measured on the shape."""
        pts = self.shape(link[0], link[1])
        if len(pts) < 2:
            return None
        return (link[0], link[1], int(round(metres_after(pts, foot))))

    def leg_places(self, g, leg, previous, goal):
        """The start and end places of a leg that begins (ends) on its link, else None."""
        s = g.start_seeds(leg["start"][0], leg["start"][1], leg["start_foot"], previous)
        start = None if not s or s[0] == "node" else self.place(g, leg["start"], leg["start_foot"])
        end = self.place(g, leg["end"], leg["end_foot"]) if goal[0] == "link" else None
        return start, end

    @staticmethod
    def slack(g, start, end):
        """What the planner's and the oracle's measures of a foot's place may differ by."""
        out = 0
        for p in (start, end):
            if p is not None:
                out += 2 + g.cells[p[0]].links[p[1]].length // 500
        return out

    def graph(self, level, criterion, options=0, avoided=()):
        key = (level, criterion, options,
               tuple(sorted((tuple(a["cells"]), tuple(a["links"]), a["level"], a["direction"])
                            for a in avoided)))
        if key not in self.graphs:
            self.graphs[key] = oracle.LevelGraph(self.net, level, criterion, options,
                                                 1 if criterion == 16 else 0, avoided)
        return self.graphs[key]

    def cells_meeting(self, level, bounds):
        x0, y0, x1, y1 = bounds
        out = set()
        for cid in self.net.cells[level]:
            cx0, cy0, cx1, cy1 = routenet.cell_rect(cid)
            if cx1 >= x0 and cx0 <= x1 and cy1 >= y0 and cy0 <= y1:
                out.add(cid)
        return out

    def expand_to_level1(self, records):
        """The route's records with upper-level links replaced by their level-1 parts, in
        order (levels 4 and 5 through their children, level 2 by the level-1 links that name
        it)."""
        out = []
        l1 = self.net.cells[1]
        for r in records:
            if r["level"] == 1:
                out.append((r["cell"], r["link"], r["dir"]))
                continue
            if r["level"] in (4, 5):
                kids = self.net.children.get(r["cell"], {}).get(r["link"], [])
                if r["dir"]:
                    kids = [(c, k, 1 - rev) for c, k, rev in reversed(kids)]
                lower = 2 if r["level"] == 4 else 4
                out += self.expand_to_level1([{"cell": c, "link": k, "dir": rev, "level": lower}
                                              for c, k, rev in kids])
                continue
            c2 = self.net.cell(r["cell"])
            a, b = c2.link_entries(r["link"])
            start = c2.nodes[a.near if a else b.far]
            end = c2.nodes[b.near if b else a.far]
            x0, y0, x1, y1 = routenet.cell_rect(r["cell"])
            parts = []
            for cid, c in l1.items():
                cx0, cy0, _, _ = routenet.cell_rect(cid)
                if not (x0 <= cx0 < x1 and y0 <= cy0 < y1):
                    continue
                for k in range(1, len(c.links)):
                    if c.links[k].upper == r["link"]:
                        pa, pb = c.link_entries(k)
                        s = c.nodes[pa.near if pa else pb.far]
                        e = c.nodes[pb.near if pb else pa.far]
                        parts.append(((s.x, s.y), (e.x, e.y), cid, k))
            at, chain = (start.x, start.y), []
            while at != (end.x, end.y) and parts:
                nxt = next((p for p in parts if at in (p[0], p[1])), None)
                if nxt is None:
                    break
                parts.remove(nxt)
                forward = nxt[0] == at
                chain.append((nxt[2], nxt[3], 0 if forward else 1))
                at = nxt[1] if forward else nxt[0]
            if r["dir"]:
                chain = [(c, k, 1 - d) for c, k, d in reversed(chain)]
            out += chain
        return out

    def limit(self, leg, path, g1):
        """Why the level-1 expansions with a level-2 run between them cannot find the level-1
        optimum `path`, when the path shows one of the strategy's limits; else None."""
        starts, ends = (set(j) for j in leg.get("junctions", ([], [])))
        far = []
        for cid, index in path:
            c = g1.cells[cid]
            n = c.nodes[c.entries[index].far]
            far.append(((n.x, n.y), c.links[c.entries[index].link].kind))
        if leg["runs"] & 0x7E:
            # The level strategy climbs to level 4 (5) between its portal areas.
            top = 5 if leg["runs"] & (1 << 2) else 4
            areas = [leg["areas"][k] for k in ((3, 4) if top == 4 else (3, 4, 5, 6))]
            if top == 5:
                a3, a5 = leg["areas"][3], leg["areas"][5]
                if any(a3[k] == a5[k] for k in range(4)):
                    return ("the level-4 and level-5 portal areas meet on one line (the leg is "
                            "far shorter than the level-5 strategy's distances): the climb from "
                            "a level-4 portal turns back to reach a level-5 portal")
            max_class = 3 if top == 4 else 2
            for cid, index in path:
                c = g1.cells[cid]
                e = c.entries[index]
                n = c.nodes[e.far]
                inside = any(a[0] <= n.x <= a[2] and a[1] <= n.y <= a[3] for a in areas)
                if c.links[e.link].road_class > max_class and not inside:
                    return ("it drives a road of class %d at %s outside the portal areas, below "
                            "level %d" % (c.links[e.link].road_class, (n.x, n.y), top))
            return None
        hits = [k for k, (p, _) in enumerate(far) if p in ends]
        if len(hits) >= 2:
            return ("it passes the collected end junction %s before %s: the runs stop at a "
                    "junction they reach" % (far[hits[0]][0], far[hits[-1]][0]))
        firsts = [k for k, (p, _) in enumerate(far) if p in starts]
        lo = firsts[-1] if firsts else 0
        hi = hits[0] if hits else len(far) - 1
        off = [far[k][0] for k in range(lo + 1, hi) if far[k][1] >= 4]
        if off:
            return "it drives links off level 2 between the expansions, first at %s" % (off[0],)
        return None

    def cut_off(self, what, g1, leg, seeds, goal, triples, places=(None, None)):
        """A leg end on roads cut off from the network (no route from the point's own road): the
        planner moves it onto the nearest level-2 road, where its route then begins or ends. The
        oracle checks that the point's road indeed cannot reach (or be reached from) the road the
        route takes there, and finds the optimum from (to) that road instead; None when no end
        was moved."""
        snap = leg["snap"]
        moved_start = leg["start"][0] in self.net.cells[2] and snap["start"][0] in self.net.cells[1]
        moved_end = leg["end"][0] in self.net.cells[2] and snap["end"][0] in self.net.cells[1]
        if not (moved_start or moved_end) or not triples:
            return None
        start, end = places
        if moved_start:
            c, k, _ = triples[0]
            if g1.optimum_path(seeds, ("link", c, k)) is not None:
                self.failures.append("%s: the start was moved, yet its road reaches the street "
                                     "the route takes" % what)
                return None
            # The route begins on the level-2 road at the foot the planner moved it to: on the
            # route's level-1 piece nearest that foot.
            c, k = self.nearest_piece(triples[:40], leg["start_foot"])
            seeds = self.seeds(g1, dict(leg, start=(c, k)), None)
            start = self.leg_places(g1, dict(leg, start=(c, k)), None, ("node",))[0]
        if moved_end:
            c, k, _ = triples[-1]
            if g1.optimum_path(self.seeds(g1, dict(leg, start=(c, k), start_foot=leg["end_foot"]),
                                          None), goal) is not None:
                self.failures.append("%s: the end was moved, yet the street the route takes "
                                     "reaches its road" % what)
                return None
            c, k = self.nearest_piece(triples[-40:], leg["end_foot"])
            goal = g1.end_targets(c, k, leg["end_foot"])
            end = self.place(g1, (c, k), leg["end_foot"]) if goal[0] == "link" else None
        self.cut_places = (start, end)
        self.moved += 1
        return g1.optimum_path(seeds, goal, None, None, start, end)

    def nearest_piece(self, triples, foot):
        """The (cell, link) of the triples whose shape passes nearest the foot."""
        def gap(t):
            pts = self.shape(t[0], t[1])
            if len(pts) < 2:
                return float("inf")
            best = float("inf")
            for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                dx, dy = bx - ax, by - ay
                q = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((foot[0] - ax) * dx + (
                    foot[1] - ay) * dy) / float(dx * dx + dy * dy)))
                best = min(best, math.hypot(foot[0] - ax - q * dx, foot[1] - ay - q * dy))
            return best
        c, k, _ = min(triples, key=gap)
        return c, k

    @staticmethod
    def driven_cost(g1, items, start, end):
        """The oracle's cost of a route expanded to level 1: its pieces before the start's link
        and after the end's are parts of an upper link that the leg does not drive."""
        first = next((k for k, (c, i) in enumerate(items) if g1.on_link(c, i, start)), 0)
        last = next((k for k in range(len(items) - 1, -1, -1)
                     if g1.on_link(items[k][0], items[k][1], end)), len(items) - 1)
        return g1.route_cost(items[first:last + 1] if first <= last else items, start, end)

    def items(self, g, triples):
        out = []
        for cid, link, d in triples:
            it = g.item_of(cid, link, d)
            if it is None:
                return None
            out.append(it)
        return out

    def seeds(self, g, leg, previous):
        s = g.start_seeds(leg["start"][0], leg["start"][1], leg["start_foot"], previous)
        if s and s[0] == "node":
            return g.node_seeds(leg["start"][0], s[1])
        return s

    def record_start(self, r):
        """The point where driving a record's link begins."""
        c = self.net.cell(r["cell"])
        a, b = c.link_entries(r["link"])
        start = (a.near if a else b.far) if r["dir"] == 0 else (b.near if b else a.far)
        return c.nodes[start].x, c.nodes[start].y

    def judge(self, what, plan, leg, criterion, options=0, avoided=(), previous=None,
              bound=None, on_car=False):
        """Checks one leg; returns the ratio of the planner's cost to the optimum. on_car: the
        leg starts on the car's link, which counts whole (the car's place on it is not known)."""
        runs = leg["runs"]
        records = plan["sections"][leg["section"]]["records"] if leg["section"] >= 0 else []
        if not records:
            self.failures.append("%s: no records" % what)
            return None
        if runs & 0x7E:  # the level strategy: its records meet at their nodes, level by level
            for k in range(1, len(records)):
                if self.record_start(records[k]) != records[k - 1]["end"]:
                    self.failures.append("%s: record %d begins at %s, the one before ends at %s"
                                         % (what, k, self.record_start(records[k]),
                                            records[k - 1]["end"]))
                    break
            want = {2, 4, 5} if runs & (1 << 2) else {2, 4}
            have = {r["level"] for r in records}
            if not want <= have:
                self.failures.append("%s: level codes %s, not %s" % (what, sorted(have),
                                                                     sorted(want)))
        single = runs in (1 << 9, 1 << 0)
        level = 1 if runs == 1 << 9 else 2 if runs == 1 << 0 else 1
        g = self.graph(level, criterion, options, avoided)
        slack = 0
        # The planner's cost equals the oracle's cost of the planner's own route on its level.
        if single:
            goal = g.end_targets(leg["end"][0], leg["end"][1], leg["end_foot"])
            start, end = self.leg_places(g, leg, previous, goal)
            start = None if on_car else start
            slack = self.slack(g, start, end)
            mine = g.route_cost(self.items(g, [(r["cell"], r["link"], r["dir"]) for r in records]),
                                start, end)
            if abs(mine - leg["cost"]) > slack:
                self.failures.append("%s: planner cost %d, its route costs %d" %
                                     (what, leg["cost"], mine))
        seeds = self.seeds(g, leg, previous) if single else None
        if single:
            kind = 9 if level == 1 else 0
            cells = self.cells_meeting(level, leg["bounds"])
            if len(cells) > CELL_LIMIT[kind]:
                return None
            behind = None
            if leg["start"] == leg["end"] and not leg["start_at_node"] and len(seeds) == 1:
                lk = g.cells[leg["start"][0]].links[leg["start"][1]]
                if lk.code in (1, 2):
                    behind = seeds[0]
            best = g.optimum(seeds, goal, cells, behind, start, end)
            planner = leg["cost"]
            tolerance = BOUNDS["exact"] if bound is None else bound
            links = len(records)
        else:
            if previous is not None:
                return None  # a leg after the first starts on its level-2 link
            g1 = self.graph(1, criterion, options, avoided)
            triples = self.expand_to_level1(records)
            items = self.items(g1, triples)
            if items is None:
                self.failures.append("%s: the route's level-2 links do not expand" % what)
                return None
            snap = leg["snap"]
            ends = dict(leg, start=snap["start"], start_foot=snap["start_foot"],
                        end=snap["end"], end_foot=snap["end_foot"])
            seeds = self.seeds(g1, ends, None)
            goal = g1.end_targets(snap["end"][0], snap["end"][1], snap["end_foot"])
            start, end = self.leg_places(g1, ends, None, goal)
            start = None if on_car else start
            mine = self.driven_cost(g1, items, start, end)
            slack = self.slack(g1, start, end)
            found = g1.optimum_path(seeds, goal, None, None, start, end)
            if found is None:
                found = self.cut_off(what, g1, leg, seeds, goal, triples, (start, end))
                if found is not None:
                    mine = self.driven_cost(g1, items, *self.cut_places)
                    slack = self.slack(g1, *self.cut_places)
            best = None if found is None else found[0]
            planner = mine
            tolerance = BOUNDS[criterion] if bound is None else bound
            links = 0
        if best is None:
            self.failures.append("%s: the oracle finds no route, the planner one of %d" %
                                 (what, planner))
            return None
        ratio = planner / best if best else 1.0
        cls = ("kind9" if runs == 1 << 9 else "level2" if runs == 1 else
               ("top5" if runs & (1 << 2) else "top4") if runs & 0x7E else "expanded")
        if planner < best - slack and single:
            self.failures.append("%s: planner %d below the optimum %d" % (what, planner, best))
        if planner > best * (1 + tolerance) + links + slack:
            reason = None if single else self.limit(leg, found[1], g1)
            if reason is None:
                self.failures.append("%s: planner %d, optimum %d (%.2f %%)" %
                                     (what, planner, best, 100 * (ratio - 1)))
            else:
                # Listed apart: the figures measure the legs the strategy can plan well.
                self.limits.append("%s: planner %d, optimum %d (%.2f %%): %s" %
                                   (what, planner, best, 100 * (ratio - 1), reason))
                self.limited[(cls, criterion)] += 1
                return ratio
        self.stats[(cls, criterion)].append(ratio)
        return ratio


def write_road(path, km, start, plan, judge, card):
    """The first km kilometres of a planned route as a car drives it: its records' level-1 links
    in order, each link's shape in its driving direction, from the start's foot on."""
    units = cardcheck.role_units(card, 1)
    records = [r for sec in plan["sections"] for r in sec["records"]]
    road, left = [], km * 1000.0

    def metres(p, q):
        lat = math.radians(q[1] / 3600000.0)
        return math.hypot((q[0] - p[0]) * math.cos(lat), q[1] - p[1]) / 3600000.0 * 111195.0

    shapes = {}
    for k, (cid, link, d) in enumerate(judge.expand_to_level1(records)):
        if cid not in shapes:
            shapes[cid] = {lk["link"]: lk["points"] for lk in
                           cardcheck.decode_cell(cid, units[(cid, 0)], units[(cid, 1)],
                                                 units[(cid, 2)])}
        pts = shapes[cid][link]
        pts = pts if d == 0 else pts[::-1]
        if k == 0:  # from the start's foot on: the segment nearest the start
            near = min(range(len(pts) - 1), key=lambda i: drivecard.segment_distance(start, pts[i], pts[i + 1]))
            pts = pts[near + 1:]
            road.append(start)
        for q in pts:
            if q == road[-1]:
                continue
            left -= metres(road[-1], q)
            road.append(q)
            if left <= 0:
                break
        if left <= 0:
            break
    with open(path, "w") as out:
        for x, y in road:
            out.write("%.8f %.8f\n" % (x / 3600000.0, y / 3600000.0))


def avoided_entry(net, record, level, direction=2):
    """The avoided-link entry of a level-1 record with its counterparts on levels 2, 4 and 5 (the
    links' upper numbers; the level-4 and level-5 cells are derived from the level-2 cell)."""
    cell1, link1 = record["cell"], record["link"]
    x0, y0, _, _ = routenet.cell_rect(cell1)
    cell2 = routenet.cell_at(2, x0, y0)
    l2 = net.cells[1][cell1].links[link1].upper
    c2 = net.cells[2].get(cell2)
    l4 = c2.links[l2].upper if c2 is not None and 0 < l2 < len(c2.links) else 0
    cx0, cy0, cx1, cy1 = routenet.cell_rect(cell2)
    cell4 = routenet.cell_at(4, (cx0 + cx1) // 2, (cy0 + cy1) // 2)
    c4 = net.cells[4].get(cell4)
    l5 = c4.links[l4].upper if c4 is not None and 0 < l4 < len(c4.links) else 0
    return {"cells": [cell1, cell2, 0, 0], "links": [link1, l2, l4, l5], "level": level,
            "direction": direction}


def public_points(net, rng, count, kinds=(0, 1, 2), max_class=7):
    """Points at the middle of random level-1 links of the given planner kinds and classes."""
    links = [(cid, k) for cid, c in sorted(net.cells[1].items())
             for k in range(1, len(c.links)) if c.links[k].kind in kinds and
             c.links[k].code != 3 and c.links[k].road_class <= max_class]
    out = []
    while len(out) < count and links:
        cid, k = links[rng.randrange(len(links))]
        c = net.cells[1][cid]
        a, b = c.link_entries(k)
        s = c.nodes[a.near if a else b.far]
        e = c.nodes[b.near if b else a.far]
        out.append(((s.x + e.x) // 2, (s.y + e.y) // 2))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("card")
    ap.add_argument("probe", nargs="?")
    ap.add_argument("--pairs", type=int, default=40)
    ap.add_argument("--criteria", default="1,2,4,8,16,32")
    ap.add_argument("--places", action="store_true")
    ap.add_argument("--levels", action="store_true")
    ap.add_argument("--across", action="store_true")
    ap.add_argument("--road", nargs=2)
    ap.add_argument("--confirm", nargs="+", type=int)
    ap.add_argument("--avoid", nargs=2, type=int)
    args = ap.parse_args()
    if args.places:
        for name, x, y in places(args.card):
            print("%s\t%d\t%d" % (name, x, y))
        return 0
    net = routenet.RouteNet(args.card)
    judge = Judge(net)
    probe = Probe(args.probe, args.card)
    rng = random.Random(37)
    criteria = [int(c) for c in args.criteria.split(",")]
    checked = collections.Counter()
    failed_plans = []
    unroutable = []

    def run(what, criterion, start, points, options=0, avoided=(), car=None, top=0, bound=None):
        plan = probe.plan(criterion, options, start, points,
                          [(a["cells"][0], a["links"][0], a["level"], a["direction"])
                           for a in avoided], car, top)
        if plan["rc"] != 0:
            # Unplanned: a fault unless the level-1 graph has no route either.
            found = None
            if len(points) == 1 and not avoided:
                g1 = judge.graph(1, criterion, options)
                (sc, sf), (ec, ef) = probe.snap(*start), probe.snap(*points[0])
                if sc[0] in g1.cells and ec[0] in g1.cells:
                    seeds = judge.seeds(g1, {"start": sc, "start_foot": sf}, None)
                    found = g1.optimum(seeds, g1.end_targets(ec[0], ec[1], ef))
            if found is None:
                unroutable.append("%s: result %#x, no route on level 1 either" %
                                  (what, plan["rc"] & 0xFFFFFFFF))
            else:
                failed_plans.append("%s: result %#x, the oracle finds one of %d" %
                                    (what, plan["rc"] & 0xFFFFFFFF, found))
            return plan
        previous = None
        for i, leg in enumerate(plan["legs"]):
            if judge.judge("%s leg %d" % (what, i), plan, leg, criterion, options, avoided,
                           previous, bound, car is not None and i == 0) is not None:
                checked[what.split(" ")[0]] += 1
            if leg["section"] >= 0:
                sec = plan["sections"][leg["section"]]
                last = sec["records"][-1]
                previous = {"at_node": bool(sec["end_flag"]), "last_point": sec["last_point"],
                            "last_end": last["end"]}
        return plan

    if args.confirm:
        c, xy = args.confirm[0], args.confirm[1:]
        points = [(xy[i], xy[i + 1]) for i in range(0, len(xy) - 1, 2)]
        avoided = []
        if args.avoid:
            cell, link = args.avoid
            if cell not in net.cells[1] or not 0 < link < len(net.cells[1][cell].links):
                print("FAIL --avoid %d %d: no level-1 link of the card" % (cell, link))
                return 1
            avoided.append(avoided_entry(net, {"cell": cell, "link": link}, AVOID_BLOCKED,
                                         AVOID_BOTH_WAYS))
        plan = run("confirm", c, points[0], points[1:], avoided=avoided)
        for sec in plan["sections"]:
            for r in sec["records"]:
                print("rec %d %d %d %d %d %d" % (r["cell"], r["link"], r["dir"], r["level"],
                                                 r["end"][0], r["end"][1]))
    elif args.across:
        primary = public_points(net, rng, 4000, (0,), 2)
        ys = sorted(p[1] for p in primary)
        span = ys[-1] - ys[0] if ys else 0
        south = [p for p in primary if p[1] < ys[0] + span // 5]
        north = [p for p in primary if p[1] > ys[-1] - span // 5]
        # Only pairs the distance classes send up the levels (memory class 0).
        pairs = [(a, b) for a, b in zip(south, reversed(north))
                 if oracle.point_distance(*a, *b) > LEVEL4_UNITS]
        for n, (a, b) in enumerate(pairs[:args.pairs]):
            print("pair %d %d %d %d %d" % (n, a[0], a[1], b[0], b[1]))
            for name, top in (("class", 0), ("top4", 4), ("top5", 5)):
                plan = run("across %d %s" % (n, name), 1, a, [b], top=top,
                           bound=BOUNDS[("levels", top or 4)])
                if top == 0 and plan["rc"] == 0 and not any(leg["runs"] & 0x7E
                                                            for leg in plan["legs"]):
                    judge.failures.append("across %d: planned without the level strategy" % n)
                for sec in plan["sections"]:
                    for r in sec["records"]:
                        print("rec %d %s %d %d %d %d %d %d" % (n, name, r["cell"], r["link"],
                                                               r["dir"], r["level"], r["end"][0],
                                                               r["end"][1]))
                if n == 0 and top == 0 and args.road and plan["rc"] == 0:
                    write_road(args.road[0], float(args.road[1]), a, plan, judge, args.card)
            sys.stdout.flush()
    elif args.levels:
        # Legs between points on primary roads on either side of the card's middle, planned by
        # the level strategy alone (top level 4, then 5).
        meridian = 116 * 3600000
        primary = public_points(net, rng, 4000, (0,), 2)
        west = [p for p in primary if p[0] < meridian - 100000]
        east = [p for p in primary if p[0] > meridian + 100000]
        for n in range(min(args.pairs, len(west), len(east))):
            for top in (4, 5):
                run("levels %d" % n, 1, west[n], [east[-1 - n]], top=top, bound=BOUNDS[("levels", top)])
    else:
        near, far = [], []
        pts = public_points(net, rng, 6 * args.pairs)
        for i in range(0, len(pts) - 1, 2):
            a, b = pts[i], pts[i + 1]
            d = oracle.point_distance(a[0], a[1], b[0], b[1])
            (near if d < KIND9_UNITS * 0.9 else far).append((a, b))
        # Near pairs made by moving the second point closer when none are near by chance.
        while len(near) < args.pairs and far:
            a, b = far.pop()
            near.append((a, ((3 * a[0] + b[0]) // 4, (3 * a[1] + b[1]) // 4)))
        service = public_points(net, rng, args.pairs, (4, 6))
        for criterion in criteria:
            for n, (a, b) in enumerate(near[:args.pairs // 2]):
                run("near %d c%d" % (n, criterion), criterion, a, [b])
            for n, (a, b) in enumerate(far[:args.pairs // 2]):
                run("far %d c%d" % (n, criterion), criterion, a, [b])
            for n in range(0, len(service) - 1, 2):
                if n // 2 >= args.pairs // 4:
                    break
                run("service %d c%d" % (n // 2, criterion), criterion, service[n], [service[n + 1]])
        named = places(args.card)
        for n in range(0, len(named) - 1, 2):
            run("places %s-%s" % (named[n][0], named[n + 1][0]), 1, named[n][1:], [named[n + 1][1:]])
        # Ten via points.
        via = public_points(net, rng, 11)
        run("via", 1, pts[0], via)
        # Avoided roads, levels 1..7: a link in the middle of a level-1 run's route.
        for level in range(1, 8):
            a, b = near[level]
            plan = probe.plan(1, 0, a, [b])
            if plan["rc"] != 0 or not plan["sections"]:
                continue
            records = plan["sections"][0]["records"]
            r = records[len(records) // 2]
            if r["level"] == 1:
                run("avoid %d" % level, 1, a, [b], avoided=[avoided_entry(net, r, level)])
        # A first leg from the car's link.
        first = probe.plan(1, 0, near[0][0], [near[0][1]])
        if first["rc"] == 0 and first["sections"]:
            r = first["sections"][0]["records"][0]
            run("car", 1, near[0][0], [near[0][1]], car=(r["cell"], r["link"]))
    probe.close()
    for key in sorted(set(judge.stats) | set(judge.limited), key=str):
        ratios = judge.stats[key] or [1.0]
        exact = sum(1 for r in judge.stats[key] if r == 1.0)
        print("%-10s criterion %2d: %4d legs, %5.1f %% exactly optimal, worst +%.3f %%, %d at a "
              "limit" % (key[0], key[1], len(judge.stats[key]),
                         100.0 * exact / max(1, len(judge.stats[key])), 100 * (max(ratios) - 1),
                         judge.limited[key]))
    print("checked:", dict(checked))
    print("moved off roads cut off from the network:", judge.moved)
    for f in judge.limits:
        print("LIMIT:", f)
    for f in unroutable:
        print("UNROUTABLE:", f)
    for f in failed_plans:
        print("NOT PLANNED:", f)
    for f in judge.failures:
        print("FAIL:", f)
    return 1 if judge.failures or failed_plans else 0


if __name__ == "__main__":
    sys.exit(main())
