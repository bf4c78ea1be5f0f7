#!/usr/bin/env python3
"""The drive table's reference matcher: a plain hidden-Markov map matcher after Newson and Krumm
(2009), for comparison only; it is no part of the system.

    hmm_reference.py LINKS DIR NAME...

LINKS is the card's road links as `replay_drive --links` writes them ("CELL LINK CODE N X Y ..."
a line, map units, CODE the direction code: 0 both ways, 1 along, 2 against, 3 closed). For each
drive it reads DIR/NAME.nmea, matches fix by fix and writes DIR/NAME.hmm: a "VehicleState" line
per fix in the debug output's layout, which `replay_drive --peer hmm` measures with the drive
table's evaluator.

Each fix is matched as it comes (online: the best state of the Viterbi recursion up to that fix,
no look-ahead), as our matcher must. Candidates: the nearest point of every link within 50 m.
Emission: a Gaussian of the distance, sigma 1.4826 times the median distance of the fixes to
their nearest road (the paper's estimate). Transition: exponential in the difference between
the route distance over the directed graph and the straight distance, beta 3 m a second of gap.
Where no transition is possible the recursion starts again from the emissions. Course and speed
are not used, as in the paper.
"""
import heapq
import math
import sys
from collections import defaultdict

UX, UY = 47.5, 32.4  # map units per metre at the card's latitude
RADIUS = 50.0
CELL = 200.0  # metres, the link index's grid


def read_links(path):
    links = []
    for line in open(path):
        f = line.split()
        if len(f) < 4:
            continue
        cell, link, code, n = int(f[0]), int(f[1]), int(f[2]), int(f[3])
        if code == 3 or len(f) < 4 + 2 * n or n < 2:
            continue
        pts = [(int(f[4 + 2 * i]) / UX, int(f[5 + 2 * i]) / UY) for i in range(n)]
        links.append((cell, link, code, pts))
    return links


class Graph:
    def __init__(self, links):
        self.links = links
        self.node_of = {}
        self.out = defaultdict(list)  # node -> [(link index, forward)]
        self.length = []
        self.grid = defaultdict(set)
        for i, (_, _, code, pts) in enumerate(links):
            a, b = self.node(pts[0]), self.node(pts[-1])
            self.length.append(sum(math.dist(pts[k], pts[k + 1]) for k in range(len(pts) - 1)))
            if code in (0, 1):
                self.out[a].append((i, True))
            if code in (0, 2):
                self.out[b].append((i, False))
            for p, q in zip(pts, pts[1:]):
                for gx in range(int(min(p[0], q[0]) // CELL), int(max(p[0], q[0]) // CELL) + 1):
                    for gy in range(int(min(p[1], q[1]) // CELL), int(max(p[1], q[1]) // CELL) + 1):
                        self.grid[(gx, gy)].add(i)

    def node(self, p):
        key = (round(p[0] * UX), round(p[1] * UY))
        return self.node_of.setdefault(key, len(self.node_of))

    def ends(self, i):
        pts = self.links[i][3]
        return self.node(pts[0]), self.node(pts[-1])

    def candidates(self, x, y):
        near = set()
        for gx in range(int((x - RADIUS) // CELL), int((x + RADIUS) // CELL) + 1):
            for gy in range(int((y - RADIUS) // CELL), int((y + RADIUS) // CELL) + 1):
                near |= self.grid.get((gx, gy), set())
        out = []
        for i in near:
            best = None
            pts = self.links[i][3]
            s = 0.0
            for p, q in zip(pts, pts[1:]):
                dx, dy = q[0] - p[0], q[1] - p[1]
                seg = math.hypot(dx, dy)
                t = 0.0 if seg == 0 else max(0.0, min(1.0, ((x - p[0]) * dx + (y - p[1]) * dy) / seg ** 2))
                fx, fy = p[0] + t * dx, p[1] + t * dy
                d = math.hypot(x - fx, y - fy)
                if best is None or d < best[0]:
                    best = (d, s + t * seg, fx, fy, math.atan2(dy, dx))
                s += seg
            if best[0] <= RADIUS:
                out.append((i,) + best)
        return out

    def reach(self, start_nodes, limit):
        """Shortest distances from (node, distance) starts over the directed links."""
        dist = {}
        heap = [(d, n) for n, d in start_nodes]
        heapq.heapify(heap)
        while heap:
            d, n = heapq.heappop(heap)
            if n in dist or d > limit:
                continue
            dist[n] = d
            for i, forward in self.out[n]:
                a, b = self.ends(i)
                m = b if forward else a
                if m not in dist:
                    heapq.heappush(heap, (d + self.length[i], m))
        return dist

    def route_distance(self, a, b, reached):
        """From candidate a to candidate b (candidate: link, distance, offset along the link)."""
        ia, oa = a[0], a[2]
        ib, ob = b[0], b[2]
        code_a = self.links[ia][2]
        best = math.inf
        if ia == ib:
            if ob >= oa and code_a in (0, 1):
                best = ob - oa
            if ob <= oa and code_a in (0, 2):
                best = min(best, oa - ob)
        sb, eb = self.ends(ib)
        code_b = self.links[ib][2]
        if code_b in (0, 1) and sb in reached:
            best = min(best, reached[sb] + ob)
        if code_b in (0, 2) and eb in reached:
            best = min(best, reached[eb] + self.length[ib] - ob)
        return best

    def starts(self, a):
        i, o = a[0], a[2]
        code = self.links[i][2]
        s, e = self.ends(i)
        out = []
        if code in (0, 1):
            out.append((e, self.length[i] - o))
        if code in (0, 2):
            out.append((s, o))
        return out


def read_fixes(path):
    """(hhmmss, x metres, y metres, valid) per RMC, as the receiver sends them."""
    fixes = []
    for line in open(path, encoding="ascii", errors="replace"):
        line = line.strip()
        if not line.startswith("$GPRMC"):
            continue
        f = line.split("*")[0].split(",")
        if len(f) < 7:
            continue
        t = int(float(f[1]))
        valid = f[2] == "A" and f[3] and f[5]
        x = y = 0.0
        if valid:
            lat = int(f[3][:2]) + float(f[3][2:]) / 60.0
            lon = int(f[5][:3]) + float(f[5][3:]) / 60.0
            if f[4] == "S":
                lat = -lat
            if f[6] == "W":
                lon = -lon
            x, y = lon * 3600000 / UX, lat * 3600000 / UY
        fixes.append((t, x, y, bool(valid)))
    return fixes


def seconds_between(a, b):
    sa = (a // 10000) * 3600 + (a // 100 % 100) * 60 + a % 100
    sb = (b // 10000) * 3600 + (b // 100 % 100) * 60 + b % 100
    d = sb - sa
    return d + 86400 if d < 0 else d


def match(graph, fixes):
    valid = [f for f in fixes if f[3]]
    nearest = []
    for _, x, y, _ in valid:
        c = graph.candidates(x, y)
        if c:
            nearest.append(min(k[1] for k in c))
    nearest.sort()
    sigma = max(1.0, 1.4826 * nearest[len(nearest) // 2]) if nearest else 5.0
    out = []
    prev = None  # (fix time, x, y, [(candidate, log probability)])
    for t, x, y, ok in fixes:
        if not ok:
            continue
        cands = graph.candidates(x, y)
        if not cands:
            prev = None
            out.append((t, x, y, None))
            continue
        emit = [-0.5 * (c[1] / sigma) ** 2 for c in cands]
        scores = None
        if prev is not None:
            dt = max(1, seconds_between(prev[0], t))
            beta = 3.0 * dt
            scores = [-math.inf] * len(cands)
            for a, la in prev[3]:
                reached = graph.reach(graph.starts(a), 60.0 * dt + 200.0)
                for k, b in enumerate(cands):
                    route = graph.route_distance(a, b, reached)
                    if route == math.inf:
                        continue
                    gc = math.hypot(x - prev[1], y - prev[2])
                    s = la - abs(route - gc) / beta + emit[k]
                    if s > scores[k]:
                        scores[k] = s
            if max(scores) == -math.inf:
                scores = None
        if scores is None:
            scores = emit
        top = max(scores)
        state = [(c, s - top) for c, s in zip(cands, scores) if s > -math.inf]
        state.sort(key=lambda cs: -cs[1])
        prev = (t, x, y, state[:12])
        out.append((t, x, y, state[0][0]))
    return out


def main():
    if len(sys.argv) < 4:
        sys.stderr.write("usage: hmm_reference.py LINKS DIR NAME...\n")
        return 2
    graph = Graph(read_links(sys.argv[1]))
    for name in sys.argv[3:]:
        fixes = read_fixes(f"{sys.argv[2]}/{name}.nmea")
        with open(f"{sys.argv[2]}/{name}.hmm", "w") as out:
            for t, x, y, c in match(graph, fixes):
                if c is None:
                    line = (round(x * UX), round(y * UY), 0xFFFF, 0, -1)
                else:
                    cell, link = graph.links[c[0]][0], graph.links[c[0]][1]
                    line = (round(c[3] * UX), round(c[4] * UY), link, cell, 0)
                px, py, link, cell, cls = line
                out.write(f"VehicleState {px} {py} 0 0 {t * 1000} {link} {cls} 0 {cell} 0\n")
        print(f"{name}: {len(fixes)} fixes matched")
    return 0


if __name__ == "__main__":
    sys.exit(main())
