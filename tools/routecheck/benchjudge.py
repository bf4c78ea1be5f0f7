#!/usr/bin/python3
"""benchjudge: the route benchmark's plans against an independent reading of the extract.

usage: benchjudge.py ROWS [--show N]

ROWS is the file bench_route writes when NAVI_ROUTE_ROWS names it (one plan a line:
band criterion ax ay bx by result our_ms our_metres our_cost8 peer_ms peer_metres failures,
the last naming each failed strategy's STRATEGY:STEP:RESULT as the route probe prints them),
with the moved extract the card was compiled from beside it (ROWS.osm.pbf). The oracle reads
that extract with osmium and osmcheck's copy of the compiler's rules (which ways cars may drive, one-way,
turn restrictions), and nothing of the card or the planner: the graph's edges are the ways'
segments with their lengths on the WGS84 ellipsoid, and a segment of a track counts twice, as
the planner's shortest criterion costs a track (class 7) at twice its length. Each point is put
on the nearest segment a car may drive; the least cost between the two feet is found with
Dijkstra over (node, node before) states so that the restrictions hold.

Every plan is classed: planned, or not planned; a plan that failed is "no route" when the
oracle finds none either, else a planner failure. For the shortest criterion (8) each band's
share of plans whose cost (our_cost8: metres driven, track metres twice) lies within 2 % of the
oracle's least cost is printed, with the worst and every plan over 2 %. Exit status 1 when a
pair the oracle connects was not planned."""
import argparse
import collections
import heapq
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import osmcheck  # noqa: E402

BANDS = {0: "under 2 km", 1: "2 to 8 km", 2: "20 farthest", 3: "8 km and more"}
A_WGS84 = 6378137.0
F_WGS84 = 1 / 298.257223563
E2 = F_WGS84 * (2 - F_WGS84)


def metres(a, b):
    """Metres between two (lon, lat) degree points a few hundred metres apart at most: the
    ellipsoid's meridian and normal radii at their mean latitude (within a millimetre here)."""
    lat = math.radians((a[1] + b[1]) / 2)
    w = 1 - E2 * math.sin(lat) ** 2
    m = A_WGS84 * (1 - E2) / w ** 1.5
    n = A_WGS84 / math.sqrt(w)
    dy = math.radians(b[1] - a[1]) * m
    dx = math.radians(b[0] - a[0]) * n * math.cos(lat)
    return math.hypot(dx, dy)


def read_relations(path):
    """Turn restrictions: (type, from way, via node, to way) from the extract's relations."""
    import subprocess
    opl = subprocess.run(["osmium", "cat", "-f", "opl", "-t", "relation", "-o", "-", path],
                         check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    out = []
    for line in opl.splitlines():
        fields = {f[0]: f[1:] for f in line.split(" ")[1:] if f}
        tags = osmcheck.tags_of(fields.get("T"))
        if tags.get("type") != "restriction" or "restriction" not in tags:
            continue
        members = [m for m in fields.get("M", "").split(",") if m]
        roles = collections.defaultdict(list)
        for m in members:
            ref, _, role = m.partition("@")
            roles[osmcheck.unescape(role)].append((ref[0], int(ref[1:])))
        if len(roles["from"]) != 1 or len(roles["via"]) != 1 or len(roles["to"]) != 1:
            continue
        if roles["from"][0][0] != "w" or roles["via"][0][0] != "n" or roles["to"][0][0] != "w":
            continue
        out.append((tags["restriction"], roles["from"][0][1], roles["via"][0][1],
                    roles["to"][0][1]))
    return out


class Oracle:
    def __init__(self, extract):
        nodes, ways = osmcheck.read_extract(extract)
        self.xy = {}
        self.out = collections.defaultdict(list)  # node -> [(next node, cost)]
        self.segments = []  # (a, b, forward allowed, backward allowed, factor)
        way_nodes = {}
        for wid, (refs, tags) in ways.items():
            if not osmcheck.kept(refs, tags) or any(r not in nodes for r in refs):
                continue
            way_nodes[wid] = refs
            factor = 2 if osmcheck.HIGHWAY[tags["highway"]][0] == 7 else 1
            d = osmcheck.direction_of(tags)
            for r in refs:
                lon, lat, _ = nodes[r]
                self.xy[r] = (lon / 1e7, lat / 1e7)
            for a, b in zip(refs, refs[1:]):
                if a == b:
                    continue
                c = metres(self.xy[a], self.xy[b]) * factor
                if d in (0, 1):
                    self.out[a].append((b, c))
                if d in (0, 2):
                    self.out[b].append((a, c))
                self.segments.append((a, b, d in (0, 1), d in (0, 2), factor))
        # Banned moves (node before, via, node after), as the compiler reads a restriction.
        self.banned = set()
        self.only = collections.defaultdict(set)  # (before, via) -> allowed afters
        for kind, wfrom, via, wto in read_relations(extract):
            if wfrom not in way_nodes or wto not in way_nodes:
                continue

            def near(refs):
                return [refs[i + s] for i, r in enumerate(refs) if r == via
                        for s in (-1, 1) if 0 <= i + s < len(refs)]
            befores, afters = near(way_nodes[wfrom]), near(way_nodes[wto])
            for p in befores:
                if kind.startswith("no_"):
                    self.banned.update((p, via, q) for q in afters)
                elif kind.startswith("only_"):
                    self.only[(p, via)].update(afters)
        # A grid of segments for the nearest-segment look-up.
        self.grid = collections.defaultdict(list)
        for i, (a, b, _, _, _) in enumerate(self.segments):
            for cell in self._cells(self.xy[a], self.xy[b]):
                self.grid[cell].append(i)

    @staticmethod
    def _key(p):
        return (int(math.floor(p[0] / 0.005)), int(math.floor(p[1] / 0.005)))

    def _cells(self, a, b):
        (x0, y0), (x1, y1) = self._key(a), self._key(b)
        return [(x, y) for x in range(min(x0, x1), max(x0, x1) + 1)
                for y in range(min(y0, y1), max(y0, y1) + 1)]

    def foot(self, p):
        """The nearest drivable segment to p (lon, lat): (index, fraction along it)."""
        kx, ky = self._key(p)
        best = None
        for reach in range(1, 6):
            for x in range(kx - reach, kx + reach + 1):
                for y in range(ky - reach, ky + reach + 1):
                    for i in self.grid.get((x, y), ()):
                        a, b = self.xy[self.segments[i][0]], self.xy[self.segments[i][1]]
                        c = math.cos(math.radians(p[1]))
                        ax, ay, bx, by = a[0] * c, a[1], b[0] * c, b[1]
                        px, py = p[0] * c, p[1]
                        dx, dy = bx - ax, by - ay
                        t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
                        d = math.hypot(ax + t * dx - px, ay + t * dy - py)
                        if best is None or d < best[0]:
                            best = (d, i, t)
            if best is not None:
                return best[1], best[2]
        return None

    def allowed(self, before, via, after):
        if (before, via, after) in self.banned:
            return False
        only = self.only.get((before, via))
        return only is None or after in only

    def least(self, pa, pb):
        """The least cost from the foot of pa to the foot of pb, None when there is none."""
        fa, fb = self.foot(pa), self.foot(pb)
        if fa is None or fb is None:
            return None
        (ia, ta), (ib, tb) = fa, fb
        a0, a1, afw, abw, afac = self.segments[ia]
        b0, b1, bfw, bbw, bfac = self.segments[ib]
        la = metres(self.xy[a0], self.xy[a1]) * afac
        lb = metres(self.xy[b0], self.xy[b1]) * bfac
        best = math.inf
        if ia == ib:
            if tb >= ta and afw:
                best = (tb - ta) * la
            if tb <= ta and abw:
                best = (ta - tb) * la
        # Seeds: the start segment's ends the car can drive to, (node, node before, cost).
        heap = []
        if afw:
            heap.append(((1 - ta) * la, a1, a0))
        if abw:
            heap.append((ta * la, a0, a1))
        # Goals: the end segment's ends it is entered from, with the rest to the foot.
        goals = {}
        if bfw:
            goals[(b0, b1)] = tb * lb
        if bbw:
            goals[(b1, b0)] = (1 - tb) * lb
        heapq.heapify(heap)
        done = set()
        while heap:
            c, node, before = heapq.heappop(heap)
            if c >= best:
                break
            if (node, before) in done:
                continue
            done.add((node, before))
            for nxt, w in self.out.get(node, ()):
                if not self.allowed(before, node, nxt):
                    continue
                if (node, nxt) in goals:
                    best = min(best, c + goals[(node, nxt)])
                if (nxt, node) not in done:
                    heapq.heappush(heap, (c + w, nxt, node))
        return None if best == math.inf else best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rows")
    ap.add_argument("--show", type=int, default=10)
    args = ap.parse_args()
    oracle = Oracle(args.rows + ".osm.pbf")
    units = 3600000.0
    stats = collections.defaultdict(lambda: collections.Counter())
    ratios = collections.defaultdict(list)
    over, failures, agreed = [], [], []
    for line in open(args.rows):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        band, crit = int(w[0]), int(w[1])
        a = (int(w[2]) / units, int(w[3]) / units)
        b = (int(w[4]) / units, int(w[5]) / units)
        rc, ours = int(w[6]), float(w[9])
        key = (band, crit)
        stats[key]["pairs"] += 1
        best = oracle.least(a, b)
        what = "band %s c%d %s %s" % (BANDS.get(band, band), crit, w[2:4], w[4:6])
        if rc != 0:
            if best is None:
                stats[key]["no route"] += 1
                agreed.append("%s: result %#x, no route in the extract either" %
                              (what, rc & 0xFFFFFFFF))
            else:
                stats[key]["failed"] += 1
                failures.append("%s: result %#x (%s), the extract has one of %.0f" %
                                (what, rc & 0xFFFFFFFF, w[12] if len(w) > 12 else "?", best))
            continue
        stats[key]["planned"] += 1
        if crit != 8 or best is None or best <= 0:
            continue
        r = ours / best
        ratios[key].append(r)
        if r > 1.02:
            over.append((r, "%s: ours %.0f, least %.0f (%+.1f %%)" % (what, ours, best,
                                                                      100 * (r - 1))))
    for key in sorted(stats):
        s = stats[key]
        line = "band %-13s criterion %d: %d pairs, %d planned, %d no route (agreed), %d failed" % (
            BANDS.get(key[0], key[0]), key[1], s["pairs"], s["planned"], s["no route"],
            s["failed"])
        if ratios[key]:
            rs = ratios[key]
            within = sum(1 for r in rs if r <= 1.02)
            line += "; within 2 %%: %d of %d (%.1f %%), over 5 %%: %d, worst %+.1f %%" % (
                within, len(rs), 100.0 * within / len(rs), sum(1 for r in rs if r > 1.05),
                100 * (max(rs) - 1))
        print(line)
    for r, text in sorted(over, reverse=True)[:args.show]:
        print("OVER:", text)
    for text in agreed:
        print("NO ROUTE:", text)
    for text in failures:
        print("FAILED:", text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
