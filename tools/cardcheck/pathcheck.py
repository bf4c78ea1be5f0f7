#!/usr/bin/python3
"""Continuity paths of a card against the moved extract's directed graph (networkx).

usage: pathcheck.py CARD MATCH_PROBE [SEEDS]
Beside the card: CARD.moved.osm.pbf and CARD.manifest.jsonl (make_osm_map writes them).
For SEEDS (default 300) seeded start links, sense and length limits, the match probe's paths
(no box) are checked against the walks the graph gives: from the node ahead, every link that
may be entered there and is not yet in the walk joins it, and a walk goes on only while its
length (map units along the link's points) stays within the limit; each walk ends where it
cannot go on. The probe must give exactly these walks (in any order), each with no link twice.
A seed is skipped when its walks reach a link the graph cannot tell (a way through a node twice,
a piece cut at a cell corner, a link with a point on a cell border, whose place the extract
does not give), a node of more than ten links, a length within three units of the limit, 20
links or 50 walks (the search's own limits). Then 50 searches without a length limit: each
gives at most 50 distinct paths of at most 20 links, every one a walk of the graph from the
start link with no link twice, and the cuts are reached (some search gives 50 paths, some path
20 links). Then the search itself, written again below from its rules over the probe's map
services (the links listed at a node in the map's order, each link's ends, direction code and
points): from 150 seeded links, with boxes that clip the paths (from a few hundred metres to the
whole map) and with or without a length limit, the probe's paths must be these exactly, path
by path in the order the search made them, where the search stops at 50 paths, cuts paths at 20
links and would give up the oldest of 50 open branches (it never has to: each expansion pushes
at most one branch more than the paths it adds, so the open branches stay within the path count,
and the search ends at 50 paths first). Exit 0 when all of that holds, at least a third of the
seeds were compared, and the boxed searches clipped links and reached the path, link and length
bounds.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import matchcheck  # noqa: E402
import osmcheck  # noqa: E402


class Unclear(Exception):
    pass


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    card, probe_path = sys.argv[1], sys.argv[2]
    seeds = int(sys.argv[3]) if len(sys.argv) == 4 else 300
    base = card.rstrip("/")
    nodes, ways, links = matchcheck.read_card_links(base)
    xy = {n: (osmcheck.units(v[0]), osmcheck.units(v[1])) for n, v in nodes.items()}
    lengths = {key: int(sum(math.dist(xy[a], xy[b]) for a, b in zip(ids, ids[1:])))
               for key, (_, ids) in links.items() if all(i in xy for i in ids)}
    ends = matchcheck.link_ends(links, ways)
    graph = matchcheck.directed_graph(ends)
    # Every card link at a point, told or not: an untold one there makes the point unclear.
    touching = {}
    for key, (wid, ids) in links.items():
        for point in (ids[0], ids[-1]):
            if point != 0:
                touching.setdefault(point, set()).add(key)

    def walks(start, sense, limit):
        first, last, _ = ends[start]
        node = last if sense == 1 else first
        out = []

        def grow(path, node, length):
            if any(k not in ends for k in touching.get(node, ())) or len(touching.get(node, ())) > 10:
                raise Unclear()
            nexts = []
            for _, v, key in graph.out_edges(node, keys=True):
                if key == path[-1][0] or any(key == k for k, _ in path):
                    continue
                nexts.append((key, 0 if ends[key][0] == node else 1, v))
            if not nexts:
                out.append(path)
                return
            for key, trav, v in nexts:
                if key not in lengths:
                    raise Unclear()
                walk = path + [(key, trav)]
                total = length + lengths[key]
                if len(walk) >= 20 or len(out) >= 50:
                    raise Unclear()
                if limit >= 0 and abs(total - limit) <= 3:
                    raise Unclear()
                if limit < 0 or total <= limit:
                    grow(walk, v, total)
                else:
                    out.append(walk)
        if start not in lengths:
            raise Unclear()
        grow([(start, 0 if sense == 1 else 1)], node, lengths[start])
        return out

    probe = matchcheck.Probe(probe_path, card)
    rng = random.Random(20261215)
    keys = sorted(ends)
    compared, failures = 0, 0
    for seed in range(seeds):
        start = keys[rng.randrange(len(keys))]
        sense = rng.randrange(2)
        limit = rng.choice((rng.randrange(500, 6000), rng.randrange(6000, 20000)))
        try:
            want = walks(start, sense, limit)
        except (Unclear, RecursionError):
            continue
        if len(want) >= 50:
            continue
        probe.requests.write("paths %d %d %d %d\n" % (start[0], start[1], sense, limit))
        probe.requests.flush()
        head = probe.answers.readline().split()
        got = []
        for _ in range(int(head[1])):
            f = probe.answers.readline().split()
            got.append([((int(f[3 + 4 * i]), int(f[4 + 4 * i])), int(f[5 + 4 * i]))
                        for i in range(int(f[2]))])
        compared += 1
        if head[2] != "0" or sorted(map(tuple, want)) != sorted(map(tuple, got)):
            failures += 1
            if failures <= 10:
                a, b = sorted(map(tuple, want)), sorted(map(tuple, got))
                print("FAIL", start, "sense", sense, "limit", limit, "rc", head[2],
                      "%d paths, the graph has %d" % (len(b), len(a)))
                print("  graph only:", [w for w in a if w not in b][:3])
                print("  probe only:", [w for w in b if w not in a][:3])
    print("paths: %d of %d seeds compared, %d differ" % (compared, seeds, failures))

    # Without a length limit the search's own bounds cut it: at most 50 paths of at most 20
    # links, each still a walk of the graph from the start link with no link twice, none twice.
    full, longest, bad = 0, 0, 0
    for seed in range(50):
        start = keys[rng.randrange(len(keys))]
        sense = rng.randrange(2)
        probe.requests.write("paths %d %d %d -1\n" % (start[0], start[1], sense))
        probe.requests.flush()
        head = probe.answers.readline().split()
        got = []
        for _ in range(int(head[1])):
            f = probe.answers.readline().split()
            got.append(tuple(((int(f[3 + 4 * i]), int(f[4 + 4 * i])), int(f[5 + 4 * i]))
                             for i in range(int(f[2]))))
        problems = []
        if head[2] != "0" or not 1 <= len(got) <= 50 or len(set(got)) != len(got):
            problems.append("rc %s, %d paths, %d distinct" % (head[2], len(got), len(set(got))))
        for w in got:
            if not 1 <= len(w) <= 20 or w[0] != (start, 0 if sense == 1 else 1) or \
                    len(set(k for k, _ in w)) != len(w):
                problems.append("not a walk of at most 20 links from the start: %s" % (w,))
                continue
            node = ends[start][1] if sense == 1 else ends[start][0]
            for key, trav in w[1:]:
                if key not in ends:
                    break  # a link the graph cannot tell: the rest unchecked
                if ends[key][trav] != node or not graph.has_edge(node, ends[key][1 - trav], key):
                    problems.append("%s cannot be driven on from %s" % (key, node))
                    break
                node = ends[key][1 - trav]
        full += len(got) == 50
        longest = max([longest] + [len(w) for w in got])
        if problems:
            bad += 1
            if bad <= 5:
                print("FAIL unbounded", start, "sense", sense, "; ".join(problems[:3]))
    print("unbounded: %d of 50 searches cut at 50 paths, longest path %d links, %d wrong" %
          (full, longest, bad))

    exact = ExactSearch(probe)
    boxed_bad, stats = 0, {"clipped": 0, "full": 0, "twenty": 0, "dropped": 0, "limited": 0}
    cards = sorted(links)
    for seed in range(150):
        start = cards[rng.randrange(len(cards))]
        rec = exact.read(start)
        if rec is None:
            continue
        end = rng.randrange(2)
        node = rec[1] if end == 1 else rec[0]
        at = rec[3][-1] if end == 1 else rec[3][0]
        half = rng.choice((rng.randrange(2000, 8000), rng.randrange(8000, 40000), 10 ** 8))
        limit = rng.choice((-1, rng.randrange(4000, 60000)))
        box = [at[0] - half, at[0] + half, at[1] - half, at[1] + half]
        # The start link wholly inside, so its own length is never clipped.
        box = [min(box[0], min(p[0] for p in rec[3]) - 10), max(box[1], max(p[0] for p in rec[3]) + 10),
               min(box[2], min(p[1] for p in rec[3]) - 10), max(box[3], max(p[1] for p in rec[3]) + 10)]
        box = [max(-2 ** 31, box[0]), min(2 ** 31 - 1, box[1]), max(-2 ** 31, box[2]),
               min(2 ** 31 - 1, box[3])]
        want, seen = exact.search(start, node, box, limit)
        probe.requests.write("paths %d %d %d %d %d %d %d %d\n" %
                             (start[0], start[1], end, limit, box[0], box[1], box[2], box[3]))
        probe.requests.flush()
        head = probe.answers.readline().split()
        got = []
        for _ in range(int(head[1])):
            f = probe.answers.readline().split()
            got.append([(int(f[3 + 4 * i]), int(f[4 + 4 * i]), int(f[5 + 4 * i]), int(f[6 + 4 * i]))
                        for i in range(int(f[2]))])
        # Lengths are compared where no box cut the link (a clipped one's depends on the clip).
        same = head[2] == "0" and len(got) == len(want) and all(
            len(g) == len(w) and all(a[:3] == b[:3] and (b[3] is None or a[3] == b[3])
                                     for a, b in zip(g, w)) for g, w in zip(got, want))
        for k in stats:
            stats[k] += seen[k]
        if not same:
            boxed_bad += 1
            if boxed_bad <= 5:
                print("FAIL boxed", start, "end", end, "limit", limit, "box", box, "rc", head[2],
                      "%d paths, the search written here gives %d" % (len(got), len(want)))
                for i, (g, w) in enumerate(zip(got, want)):
                    if [a[:3] for a in g] != [b[:3] for b in w]:
                        print("  path %d: probe %s" % (i, [a[:3] for a in g]))
                        print("  path %d: here  %s" % (i, [b[:3] for b in w]))
                        break
    print("boxed: 150 searches, %d differ; %d with clipped links, %d cut at 50 paths, %d with a "
          "path of 20 links, %d giving up open branches, %d stopped by the length" %
          (boxed_bad, stats["clipped"], stats["full"], stats["twenty"], stats["dropped"],
           stats["limited"]))
    sys.exit(0 if failures == 0 and compared * 3 >= seeds and bad == 0 and full > 0 and
             longest == 20 and boxed_bad == 0 and
             all(stats[k] > 0 for k in ("clipped", "full", "twenty", "limited")) else 1)


class ExactSearch:
    """The continuity-path search from its rules, over the probe's map services: a link's record
    (start node, end node, direction code, points) and the links listed at a node (at most 10,
    in the map's order)."""

    def __init__(self, probe):
        self.probe, self.links, self.nodes = probe, {}, {}

    def read(self, key):
        if key not in self.links:
            f = [int(v) for v in self.probe.ask("link %d %d" % key)]
            self.links[key] = None if f[0] != 0 or f[4] <= 0 else (
                f[1], f[2], f[3], [(f[5 + 2 * i], f[6 + 2 * i]) for i in range(f[4])])
        return self.links[key]

    def listed(self, cell, node):
        if (cell, node) not in self.nodes:
            f = [int(v) for v in self.probe.ask("atnode %d %d" % (cell, node))]
            self.nodes[(cell, node)] = [(f[1 + 2 * i], f[2 + 2 * i]) for i in range(f[0])]
        return self.nodes[(cell, node)]

    def search(self, start, node, box, limit):
        """The paths, each a list of (cell, link, traversal, length or None when clipped), and
        what the search met."""
        seen = {"clipped": 0, "full": 0, "twenty": 0, "dropped": 0, "limited": 0}

        def inside(p):
            return box[0] <= p[0] <= box[1] and box[2] <= p[1] <= box[3]

        def length(points):
            total = 0.0
            for a, b in zip(points, points[1:]):
                total += math.sqrt(float(b[0] - a[0]) ** 2 + float(b[1] - a[1]) ** 2)
            return int(total)
        rec = self.read(start)
        if rec is None or rec[2] == 3:
            return [], seen
        j = rec[3][-1] if node == rec[1] else rec[3][0]
        paths = [[(start[0], start[1], 0 if node == rec[1] else 1, length(rec[3]))]]
        stack = []
        current, cell, link, at = 0, start[0], start[1], node
        while True:
            first_taken, work = False, None
            for key in self.listed(cell, at):
                if key == (cell, link):
                    continue
                r = self.read(key)
                if r is None or r[2] == 3:
                    continue
                if r[3][0] == j:
                    if r[2] == 2:
                        continue
                    trav, ahead, exit_point = 0, r[1], r[3][-1]
                else:
                    if r[2] == 1:
                        continue
                    trav, ahead, exit_point = 1, r[0], r[3][0]
                whole = all(inside(p) for p in r[3])
                entry = (key[0], key[1], trav, length(r[3]) if whole else None)
                if not first_taken:
                    path = paths[current]
                    if any((e[0], e[1]) == key for e in path) or len(path) >= 20:
                        continue
                    work = list(path)
                    path.append(entry)
                    first_taken, target = True, current
                else:
                    if len(work) >= 20 or any((e[0], e[1]) == key for e in work):
                        continue
                    target = len(paths)
                    paths.append(work + [entry])
                    if len(paths) >= 50:
                        seen["full"] = 1
                        return paths, self.finish(paths, seen)
                if len(paths[target]) >= 20:
                    seen["twenty"] = 1
                    continue
                if not whole:
                    seen["clipped"] = 1
                    continue
                if limit != -1 and sum(e[3] for e in paths[target]) > limit:
                    seen["limited"] = 1
                    continue
                stack.append((key, ahead, exit_point, target))
                if len(stack) >= 50:
                    stack.pop(0)
                    seen["dropped"] = 1
            if not stack:
                return paths, self.finish(paths, seen)
            (cell, link), at, j, current = stack.pop()

    @staticmethod
    def finish(paths, seen):
        seen["twenty"] = seen["twenty"] or int(any(len(p) == 20 for p in paths))
        return seen


if __name__ == "__main__":
    main()
