#!/usr/bin/python3
"""drivecard: the points of the drive card's unfinished navigation, chosen on the card's road
graph (routenet, oracle): from a point on the entry link of a junction that has a junction
picture (CARD.junctions.json), the one nearest the card's default position where the
recommended route turns onto another road by one of the picture's exits, to a via point at that
exit's far end, and on to the end node of a link with a speed camera (the compiler's manifest),
such that the recommended route from the via point drives over that link.

With --roundabout the other acceptance route instead: between the named places of the sample
user's address book (the kit's sample parameters), each on the road node nearest it, from one
over another (the via point) to a third, the route over the fewest roads (the shortest of those)
whose legs drive through a roundabout (an OpenStreetMap way tagged junction=roundabout).

usage: drivecard.py CARD [--roundabout] [--road FILE | --whole-road FILE]
  prints "SX SY VX VY DX DY" (start, via point, destination); with --road also writes the road
  a car drives from the start through the junction to the via point and 300 m on (FILE, a point
  "lon lat" in degrees per line, as the GPS kit's drive roads are written); with --whole-road
  the road on to the destination
Exit status 1 when no such route exists on the card."""
import glob
import hashlib
import json
import math
import os
import pickle
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import cardcheck  # noqa: E402
import osmcheck  # noqa: E402
import routenet  # noqa: E402


def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) /
                                                float(dx * dx + dy * dy)))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (ay + t * dy))


# The sample user's named places (tools/paramkit/sample_params.cpp, kPlaces), degrees on the
# country's own map; the card's map lies 107 degrees further east.
PLACES = ((9.5244, 47.1398), (9.5215, 47.1393), (9.5073, 47.1664), (9.5311, 47.1071),
          (9.4993, 47.0627), (9.5228, 47.2104), (9.5269, 47.2427), (9.5433, 47.1179))
PLACE_SHIFT = 107.0


def read_shapes(card, net):
    units = cardcheck.role_units(card, 1)
    shapes = {}
    for cid in net.cells[1]:
        for link in cardcheck.decode_cell(cid, units[(cid, 0)], units[(cid, 1)], units[(cid, 2)]):
            shapes[(cid, link["link"])] = link["points"]
    return shapes


def read_ways(base):
    way_of = {}
    for line in open(base + ".manifest.jsonl"):
        if line.startswith('{"cell":'):
            link = json.loads(line)
            way_of[(link["cell"], link["link"])] = link["way"]
    return way_of


def _choose_roundabout(card):
    """The via-point and roundabout route between named places, as _choose() gives the drive
    card's (plus "roundabouts": the OpenStreetMap ways of the card's roundabouts); None when the
    card has none."""
    import oracle  # networkx: only to choose afresh (an answer kept needs none)

    base = card.rstrip("/")
    net = routenet.RouteNet(card)
    g = oracle.LevelGraph(net, 1, 1)
    way_of = read_ways(base)
    _, ways = osmcheck.read_extract(base + ".moved.osm.pbf")
    roundabouts = {w for w, (_, tags) in ways.items()
                   if tags.get("junction") in ("roundabout", "circular")}
    # Each place on the nearest node where roads meet (inside its cell, not on a border).
    at = []
    for lon, lat in PLACES:
        x, y = round((lon + PLACE_SHIFT) * 3600000.0), round(lat * 3600000.0)
        best = None
        for cid, c in net.cells[1].items():
            for n in range(1, len(c.nodes)):
                node = c.nodes[n]
                if node.border or len(c.node_entries(n)) < 2:
                    continue
                d = math.hypot(node.x - x, node.y - y)
                if best is None or d < best[0]:
                    best = (d, cid, n, node.x, node.y)
        at.append(best[1:])
    legs = {}
    for i, a in enumerate(at):
        for j, b in enumerate(at):
            # Places at most some 4.5 km apart: a leg the planner keeps on the base level.
            if i == j or math.hypot((a[2] - b[2]) / 47.5, (a[3] - b[3]) / 32.4) > 4500:
                continue
            found = g.optimum_path(g.node_seeds(a[0], a[1]), ("node", b[2], b[3]))
            if found is None:
                continue
            items = found[1]
            length = sum(net.cells[1][c].links[net.cells[1][c].entries[e].link].length
                         for c, e in items)
            circle = any(way_of.get((c, net.cells[1][c].entries[e].link)) in roundabouts
                         for c, e in items)
            legs[(i, j)] = (length, circle, items)
    # The route of fewest roads, the shortest of those: the plainest guidance.
    def roads(items):
        return len({way_of.get((c, net.cells[1][c].entries[e].link)) for c, e in items})

    best = None
    for (i, j), (l1, c1, items1) in sorted(legs.items()):
        for (j2, k), (l2, c2, items2) in sorted(legs.items()):
            if j2 != j or k == i or not (c1 or c2):
                continue
            score = (roads(items1) + roads(items2), l1 + l2)
            if best is None or score < best[0]:
                best = (score, i, j, k, items1, items2)
    if best is None:
        return None
    _, i, j, k, leg1, leg2 = best
    cameras = [json.loads(line) for line in open(base + ".manifest.jsonl") if '"camera"' in line]
    return {"start": (at[i][2], at[i][3]), "via": (at[j][2], at[j][3]),
            "dest": (at[k][2], at[k][3]), "leg1": leg1, "leg2": leg2,
            "shapes": read_shapes(card, net), "way_of": way_of, "cameras": cameras, "net": net,
            "roundabouts": roundabouts}


def _choose(card):
    """The drive card's route as the oracle plans it: a dict of the points (start, via, dest),
    the two legs as (cell, entry index) lists (leg1, leg2), the level-1 link shapes by (cell,
    link), the OpenStreetMap way of each (cell, link), the cameras of the manifest and the road
    net; None when the card has no such route."""
    base = card.rstrip("/")
    import oracle  # as in _choose_roundabout

    net = routenet.RouteNet(card)
    shapes = read_shapes(card, net)

    def nearest_link(p):
        best = None
        for key, pts in shapes.items():
            d = min(segment_distance(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1))
            if best is None or d < best[0]:
                best = (d, key)
        return best

    g = oracle.LevelGraph(net, 1, 1)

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
            junctions.append({"cell": j["cell"], "node": n, "entry": j["entryLink"],
                              "exits": j["exitLinks"]})
    # The first junction (the kit lists them by their distance from the default position) whose
    # entry link, started on halfway along its longest piece, leads the recommended route
    # through the junction onto another road by one of the picture's exits.
    way_of = read_ways(base)
    best = None
    for j in junctions:
        c = net.cells[1][j["cell"]]
        pts = shapes.get((j["cell"], j["entry"]))
        if pts is None or len(pts) < 2:
            continue
        k = max(range(len(pts) - 1), key=lambda i: math.hypot(pts[i + 1][0] - pts[i][0],
                                                             pts[i + 1][1] - pts[i][1]))
        begin = ((pts[k][0] + pts[k + 1][0]) // 2, (pts[k][1] + pts[k + 1][1]) // 2)
        start_seeds = g.start_seeds(j["cell"], j["entry"], begin)
        if not isinstance(start_seeds, list):
            continue
        for x in j["exits"]:
            if way_of.get((j["cell"], x)) == way_of.get((j["cell"], j["entry"])):
                continue
            for e in c.entries[1:]:
                if e is None or e.link != x or e.near != j["node"]:
                    continue
                goal = node_goal(j["cell"], e.far)
                found = g.optimum_path(start_seeds, goal)
                if found is None or len(found[1]) != 2 or found[1][-1] != (j["cell"], e.index):
                    continue
                b = c.entries[found[1][0][1]]
                if b.link != j["entry"] or b.far != j["node"]:
                    continue
                if best is None:
                    leg1 = [(j["cell"], found[1][0][1]), (j["cell"], e.index)]
                    # The via point on the exit's own last shape point, where the planner's foot
                    # falls (the graph's node may lie a unit beside it).
                    far = c.nodes[e.far]
                    ends = shapes[(j["cell"], x)]
                    end = min((ends[0], ends[-1]),
                              key=lambda q: abs(q[0] - far.x) + abs(q[1] - far.y))
                    best = (begin, j["cell"], e.far, ("node", end[0], end[1]))
        if best is not None:
            break
    if best is None:
        return None
    start, vcell, vnode, vgoal = best
    via = (vgoal[1], vgoal[2])
    cameras = [json.loads(line) for line in open(base + ".manifest.jsonl") if '"camera"' in line]
    vc = net.cells[1][vcell]
    from_via = [(vcell, e.index) for e in vc.node_entries(vnode)]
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
            found = g.optimum_path(from_via, goal)
            if found is None or found[1][-1] != (ccell, e.index):
                continue
            if choice is None or found[0] < choice[0]:
                choice = (found[0], goal, found[1])
    if choice is None:
        return None
    return {"start": start, "via": via, "dest": (choice[1][1], choice[1][2]), "leg1": leg1,
            "leg2": choice[2], "shapes": shapes, "way_of": way_of, "cameras": cameras,
            "net": net}


def _cached(card, name, compute):
    """compute()'s answer for the card, kept beside it (CARD.oracle/) for the next ask: every
    drive test of a run asks the same of the same card, and choosing takes seconds. The key holds
    the path, time and size of every file of the card, of the files beside it (CARD.*) and of the
    oracle's scripts, so a changed card or oracle chooses afresh; the card's build empties it."""
    base = card.rstrip("/")
    here = os.path.dirname(os.path.abspath(__file__))
    paths = [os.path.join(base, f) for f in os.listdir(base)] + glob.glob(base + ".*") + \
        glob.glob(os.path.join(here, "*.py")) + \
        glob.glob(os.path.join(here, "..", "cardcheck", "*.py"))
    key = hashlib.sha256(name.encode())
    for path in sorted(paths):
        if os.path.isfile(path):
            st = os.stat(path)
            key.update(("%s %d %d\n" % (os.path.abspath(path), st.st_mtime_ns,
                                        st.st_size)).encode())
    folder = base + ".oracle"
    kept = os.path.join(folder, "%s-%s.pickle" % (name, key.hexdigest()[:24]))
    try:
        with open(kept, "rb") as f:
            return pickle.load(f)
    except (OSError, EOFError, pickle.UnpicklingError):
        pass
    answer = compute()
    try:
        os.makedirs(folder, exist_ok=True)
        # Whole or not at all: tests running at once may ask together.
        fd, temp = tempfile.mkstemp(dir=folder, suffix=".part")
        with os.fdopen(fd, "wb") as f:
            pickle.dump(answer, f, protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(temp, kept)
    except OSError:
        pass
    return answer


def choose(card):
    """_choose's route, kept for the card (_cached)."""
    return _cached(card, "choose", lambda: _choose(card))


def choose_roundabout(card):
    """_choose_roundabout's route, kept for the card (_cached)."""
    return _cached(card, "roundabout", lambda: _choose_roundabout(card))


def answer(card, roundabout, mode):
    """What main() prints ("SX SY VX VY DX DY") and, with --road or --whole-road (mode), the
    road's lines; None when the card has no such route."""
    route = (choose_roundabout if roundabout else choose)(card)
    if route is None:
        return None
    start, via, dest = route["start"], route["via"], route["dest"]
    points = " ".join(str(v) for v in (start[0], start[1], via[0], via[1], dest[0], dest[1]))
    if mode is None:
        return points, None
    net, shapes, leg1 = route["net"], route["shapes"], route["leg1"]
    road = [start]
    left = 300.0 if mode == "--road" else math.inf
    for k, (cid, index) in enumerate(leg1 + route["leg2"]):
        e = net.cells[1][cid].entries[index]
        pts = shapes[(cid, e.link)]
        pts = pts if e.dir == 0 else pts[::-1]
        if k == 0:  # from the start's own segment on
            pts = pts[1 + min(range(len(pts) - 1), key=lambda i: segment_distance(
                start, pts[i], pts[i + 1])):]
        for q in pts:
            if k >= len(leg1):
                left -= math.hypot((q[0] - road[-1][0]) / 47.5, (q[1] - road[-1][1]) / 32.4)
            if q != road[-1]:
                road.append(q)
        if left <= 0:
            break
    return points, "".join("%.8f %.8f\n" % (x / 3600000.0, y / 3600000.0) for x, y in road)


def main():
    args = [a for a in sys.argv[1:] if a != "--roundabout"]
    roundabout = "--roundabout" in sys.argv
    mode = args[1] if len(args) > 2 and args[1] in ("--road", "--whole-road") else None
    # The answer itself is kept too: a kept route holds the whole road net, whose reading took
    # most of a drive test's ask.
    name = "%s%s" % ("roundabout" if roundabout else "choose", mode or "")
    kept = _cached(args[0], name + "-answer", lambda: answer(args[0], roundabout, mode))
    if kept is None:
        return 1
    points, road = kept
    print(points)
    if road is not None:
        with open(args[2], "w") as out:
            out.write(road)
    return 0


if __name__ == "__main__":
    sys.exit(main())
