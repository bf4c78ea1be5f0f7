#!/usr/bin/python3
"""seedroute: a route of 3 to 8 km on a card, chosen by a seed, for guidance to be tried on
routes no test was tuned to: a start, a via point and a destination, each at a junction (a node
inside its cell where three roads or more meet, on public roads), such that the least-cost
route of the oracle (the card's level-1 road graph, oracle.py) is 3 to 8 km long, each leg at
least 1 km.

usage: seedroute.py CARD SEED
  prints "SX SY VX VY DX DY LENGTH" (map units; the oracle's length in metres)
Exit status 1 when no such route was found in 500 tries."""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import oracle  # noqa: E402
import routenet  # noqa: E402

PUBLIC = (0, 1, 2)  # planner kinds of the links a junction must join (no service roads)


def junctions(net):
    out = []
    for cid, c in sorted(net.cells[1].items()):
        for n in range(1, len(c.nodes)):
            node = c.nodes[n]
            entries = c.node_entries(n)
            if node.border or len(entries) < 3:
                continue
            if all(c.links[e.link].kind in PUBLIC for e in entries):
                out.append((cid, n, node.x, node.y))
    return out


def leg(net, g, a, b):
    found = g.optimum_path(g.node_seeds(a[0], a[1]), ("node", b[2], b[3]))
    if found is None:
        return None
    cells = net.cells[1]
    return sum(cells[c].links[cells[c].entries[e].link].length for c, e in found[1])


def choose(card, seed):
    net = routenet.RouteNet(card)
    g = oracle.LevelGraph(net, 1, 1)
    points = junctions(net)
    if len(points) < 3:
        return None
    rng = random.Random(seed)
    for _ in range(500):
        s, v, d = (points[rng.randrange(len(points))] for _ in range(3))
        if len({s, v, d}) < 3:
            continue
        first = leg(net, g, s, v)
        if first is None or first < 1000 or first > 7000:
            continue
        second = leg(net, g, v, d)
        if second is None or second < 1000 or not 3000 <= first + second <= 8000:
            continue
        return s, v, d, first + second
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    found = choose(sys.argv[1], int(sys.argv[2]))
    if found is None:
        return 1
    s, v, d, length = found
    print(s[2], s[3], v[2], v[3], d[2], d[3], length)
    return 0


if __name__ == "__main__":
    sys.exit(main())
