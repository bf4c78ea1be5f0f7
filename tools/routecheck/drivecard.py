#!/usr/bin/python3
"""drivecard: the points of the drive card's unfinished navigation, chosen on the card's road
graph (routenet, oracle): from the card's default position through a junction that has a
junction picture (CARD.junctions.json) to the end node of a link with a speed camera (the
compiler's manifest), such that the recommended route from the junction drives over that link.

usage: drivecard.py CARD      prints "SX SY VX VY DX DY" (start, via point, destination)
Exit status 1 when no such route exists on the card."""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import cardcheck  # noqa: E402
import oracle  # noqa: E402
import osmcheck  # noqa: E402
import routenet  # noqa: E402


def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) /
                                                float(dx * dx + dy * dy)))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (ay + t * dy))


def main():
    card = sys.argv[1]
    base = card.rstrip("/")
    net = routenet.RouteNet(card)
    units = cardcheck.role_units(card, 1)
    shapes = {}
    for cid in net.cells[1]:
        for link in cardcheck.decode_cell(cid, units[(cid, 0)], units[(cid, 1)], units[(cid, 2)]):
            shapes[(cid, link["link"])] = link["points"]

    def nearest_link(p):
        best = None
        for key, pts in shapes.items():
            d = min(segment_distance(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1))
            if best is None or d < best[0]:
                best = (d, key)
        return best

    g = oracle.LevelGraph(net, 1, 1)
    start = cardcheck.read_navimap(card)["default"]
    _, (scell, slink) = nearest_link(start)
    c = net.cells[1][scell]
    seeds = [(scell, e.index) for e in c.link_entries(slink) if e is not None]

    def node_goal(cid, n):
        node = net.cells[1][cid].nodes[n]
        return ("node", node.x, node.y)

    # A junction names its OpenStreetMap node: its graph node is the cell's node at that point.
    nodes, _ = osmcheck.read_extract(base + ".moved.osm.pbf")
    junctions = []
    for j in json.load(open(base + ".junctions.json")):
        lon, lat, _ = nodes[j["node"]]
        x, y = osmcheck.units(lon), osmcheck.units(lat)
        cell = net.cells[1].get(j["cell"])
        if cell is None:
            continue
        n = min(range(1, len(cell.nodes)),
                key=lambda k: abs(cell.nodes[k].x - x) + abs(cell.nodes[k].y - y))
        if abs(cell.nodes[n].x - x) + abs(cell.nodes[n].y - y) <= 20:
            junctions.append({"cell": j["cell"], "node": n})
    best = None
    for j in junctions:
        goal = node_goal(j["cell"], j["node"])
        cost = g.optimum(seeds, goal)
        if cost is not None and (best is None or cost < best[0]):
            best = (cost, j["cell"], j["node"], goal)
    if best is None:
        return 1
    _, jcell, jnode, jgoal = best
    via = (jgoal[1], jgoal[2])
    cameras = [json.loads(line) for line in open(base + ".manifest.jsonl") if '"camera"' in line]
    jc = net.cells[1][jcell]
    from_junction = [(jcell, e.index) for e in jc.node_entries(jnode)]
    choice = None
    for cam in cameras:
        d, (ccell, clink) = nearest_link((cam["x"], cam["y"]))
        if d > 300:  # map units: the camera stands on this link
            continue
        cc = net.cells[1][ccell]
        for e in cc.link_entries(clink):
            if e is None:
                continue
            goal = node_goal(ccell, e.far)
            found = g.optimum_path(from_junction, goal)
            if found is None or found[1][-1] != (ccell, e.index):
                continue
            if choice is None or found[0] < choice[0]:
                choice = (found[0], goal)
    if choice is None:
        return 1
    print(start[0], start[1], via[0], via[1], choice[1][1], choice[1][2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
