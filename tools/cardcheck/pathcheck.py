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
20 links). Exit 0 when all of that holds and at least a third of the seeds were compared.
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
    sys.exit(0 if failures == 0 and compared * 3 >= seeds and bad == 0 and full > 0 and
             longest == 20 else 1)


if __name__ == "__main__":
    main()
