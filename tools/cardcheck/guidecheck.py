#!/usr/bin/python3
"""guidecheck: the manoeuvres guidance finds on the sample card against the OpenStreetMap ways
the card was compiled from.

usage: guidecheck.py CARD GUIDE_PROBE [ROUNDABOUTS]
  CARD is the card folder, with CARD.manifest.jsonl, CARD.moved.osm.pbf, CARD.names.tsv and
  CARD.junctions.json beside it; GUIDE_PROBE the program that plans a route and lists its
  manoeuvres (tools/guideprobe). Routes: the longest (between the road nodes farthest apart that
  plan) and, for each roundabout (at most ROUNDABOUTS, default all), one from each arm to the
  next arm one may leave by and one to the arm after that. For each route, from the extract
  alone (bearings by GeographicLib 20 m from the junction along the route's ways):
  Each pictured junction (CARD.junctions.json) is a junction-picture manoeuvre with the kit's
  keys, a step and the count of its exits on a route in by its entry and out by the exit it
  turns most sharply into. Along all those routes:
  - every type 0 and 8/0 manoeuvre where the route turns by more than 20 degrees turns to that
    side (turns within 3 degrees of a class boundary are counted apart);
  - every roundabout entry names the exit counted along the ring from the entry among the roads
    one may drive out on (one-way pairs of one name at neighbouring nodes counting once), and
    their count with the entry road;
  - each manoeuvre's road name is the card's name of the way it leads onto (its first link of
    kind 1, 2 or 6), "-" when that way has no name;
  - where the route goes straight on (within 20 degrees) along a way of the same name and
    highway value at a junction of three roads or more, with no motorway or other link road
    there, no junction picture and no route point, no manoeuvre is listed.
Prints a summary line per route and the failures; exit status 1 when any check fails.
"""
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import osmcheck  # noqa: E402

from geographiclib.geodesic import Geodesic  # noqa: E402

GEO = Geodesic.WGS84
BOUNDS = (10, 45, 155)  # class boundaries of a turn's size (degrees)
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL " + msg)


def lonlat(node):
    lon, lat, _ = node
    return lon * 1e-7, lat * 1e-7


def units(node):
    return osmcheck.units(node[0]), osmcheck.units(node[1])


class Card:
    def __init__(self, card):
        base = card.rstrip("/")
        self.links = {}
        for line in open(base + ".manifest.jsonl"):
            if line.startswith('{"cell":'):
                j = json.loads(line)
                self.links[(j["cell"], j["link"])] = j
        self.nodes, self.ways = osmcheck.read_extract(base + ".moved.osm.pbf")
        self.roads, _, _ = osmcheck.read_names(base + ".names.tsv")
        self.junctions = json.load(open(base + ".junctions.json"))
        self.pictured = set(j["node"] for j in self.junctions)
        self.kept = {w: (refs, tags) for w, (refs, tags) in self.ways.items()
                     if osmcheck.kept(refs, tags)}
        self.at = {}  # node -> [(way, index)]
        for w, (refs, _) in self.kept.items():
            for i, n in enumerate(refs):
                self.at.setdefault(n, []).append((w, i))

    def name_of(self, way):
        name = self.kept[way][1].get("name", "")
        return self.roads.get(name, "-") if name else "-"

    def arms(self, node, skip=()):
        """The roads at a node: (way, step) with step +1 leaving along the way, -1 against it;
        whether one may drive away from the node that way and toward it."""
        out = []
        for w, i in self.at.get(node, []):
            refs, tags = self.kept[w]
            d = osmcheck.direction_of(tags)
            for step in (1, -1):
                j = i + step
                if j < 0 or j >= len(refs) or w in skip:
                    continue
                away = d == 0 or (d == 1 and step == 1) or (d == 2 and step == -1)
                toward = d == 0 or (d == 1 and step == -1) or (d == 2 and step == 1)
                out.append({"way": w, "step": step, "next": refs[j], "away": away,
                            "toward": toward, "name": tags.get("name", ""),
                            "oneway": d != 0})
        return out


def walk_bearing(points, metres):
    """Heading (counter-clockwise from east) from points[0] toward the point `metres` along."""
    left = metres
    for a, b in zip(points, points[1:]):
        g = GEO.Inverse(a[1], a[0], b[1], b[0])
        if g["s12"] >= left or b is points[-1]:
            t = GEO.Direct(a[1], a[0], g["azi1"], min(left, g["s12"]))
            end = (t["lon2"], t["lat2"])
            h = GEO.Inverse(points[0][1], points[0][0], end[1], end[0])["azi1"]
            return (90.0 - h) % 360.0
        left -= g["s12"]
    return None


def turn_of(before, after):
    """The turn at the junction between the way behind (points back from the junction) and the
    way ahead: degrees, positive to the left, in -180..180."""
    hin = walk_bearing(before, 20)
    hout = walk_bearing(after, 20)
    if hin is None or hout is None:
        return None
    arrival = (hin + 180.0) % 360.0
    return (hout - arrival + 180.0) % 360.0 - 180.0


def run_probe(probe, card, requests):
    """One result per request, in order."""
    out = subprocess.run([probe, card], input="".join(q + "\n" for q in requests).encode(),
                         stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    results, result = [], None
    for line in out.splitlines():
        f = line.split()
        if f[0] == "result":
            result = {"rc": int(f[1]), "ring": [], "man": [], "sections": [],
                      "total": int(f[3]) if len(f) > 3 else 0}
        elif f[0] == "section":
            result["sections"].append(tuple(int(v) for v in f[2:6]))
        elif f[0] == "ring":
            result["ring"].append({"cell": int(f[2]), "link": int(f[3]), "dir": int(f[4]),
                                   "kind": int(f[5]), "length": int(f[6]), "section": int(f[7]),
                                   "end": int(f[8])})
        elif f[0] == "man":
            result["man"].append({"type": int(f[1]), "sub": int(f[2]), "cls": int(f[3]),
                                  "x": int(f[4]), "y": int(f[5]), "entry": int(f[6]),
                                  "exit": int(f[7]), "point": int(f[8]), "exitNo": int(f[9]),
                                  "exitCount": int(f[10]), "steps": int(f[11]),
                                  "picture": tuple(int(v) for v in f[13:17]),
                                  "name": " ".join(f[17:])})
        elif f[0] == "end":
            results.append(result)
    return results


def entry_nodes(c, e):
    """The extract's nodes of a ring entry in its travel direction (cut points left out)."""
    link = c.links[(e["cell"], e["link"])]
    nodes = [n for n in link["nodes"] if n in c.nodes]
    return nodes[::-1] if e["dir"] else nodes


def route_nodes(c, ring, upto=None):
    path = []
    for e in ring[:upto]:
        for n in entry_nodes(c, e):
            if not path or path[-1] != n:
                path.append(n)
    return path


def way_of(c, e):
    return c.links[(e["cell"], e["link"])]["way"]


def check_turns(c, r, label):
    ring, checked, apart = r["ring"], 0, 0
    for m in r["man"]:
        if not (m["type"] == 0 or (m["type"] == 8 and m["sub"] == 0)):
            continue
        if m["entry"] < 0 or m["exit"] >= len(ring):
            continue
        before = route_nodes(c, ring, m["entry"] + 1)[::-1]
        after = []
        for e in ring[m["exit"]:]:
            for n in entry_nodes(c, e):
                if not after or after[-1] != n:
                    after.append(n)
        # The way behind ends where the junction is; the way ahead begins there (links inside
        # a junction between them are left out of both).
        turn = turn_of([lonlat(c.nodes[n]) for n in before], [lonlat(c.nodes[n]) for n in after])
        if turn is None or abs(turn) <= 20:
            continue
        if any(abs(abs(turn) - b) < 3 for b in BOUNDS):
            apart += 1
            continue
        checked += 1
        left = m["cls"] in (4, 5, 6) if abs(turn) < 155 else m["cls"] in (3, 4, 5, 6)
        right = m["cls"] in (1, 2, 3) if abs(turn) < 155 else m["cls"] in (1, 2, 3, 4)
        if (turn > 0 and not left) or (turn < 0 and not right):
            fail("%s: manoeuvre %d/%d class %d at (%d, %d) for a turn of %.0f degrees"
                 % (label, m["type"], m["sub"], m["cls"], m["x"], m["y"], turn))
    return checked, apart


def roundabout_exits(c, ring, m):
    """The exit number and count a roundabout entry should carry, from the extract."""
    entry = ring[m["entry"]]
    entry_way = way_of(c, entry)
    x = entry_nodes(c, entry)[-1]
    k = m["entry"] + 1
    while k < len(ring) and ring[k]["kind"] == 10:
        k += 1
    if k >= len(ring):
        return None
    exit_way = way_of(c, ring[k])
    exit_node = entry_nodes(c, ring[k])[0]
    circle = set(w for w, _ in c.at.get(x, []) if c.kept[w][1].get("junction") in
                 ("roundabout", "circular"))
    # Walk round in the driving direction from X, listing the roads met.
    arms, node, seen = [], x, set()
    for _ in range(64):
        for a in c.arms(node, skip=circle):
            arms.append(dict(a, node=node))
        seen.add(node)
        ahead = [a for a in c.arms(node) if a["way"] in circle and a["away"]]
        if not ahead:
            return None
        node = ahead[0]["next"]
        for w, _ in c.at.get(node, []):
            if c.kept[w][1].get("junction") in ("roundabout", "circular"):
                circle.add(w)
        if node == x:
            break
    else:
        return None
    # One-way pairs of one name at neighbouring places count as one road.
    merged = []
    for a in arms:
        p = merged[-1] if merged else None
        if (p is not None and a["oneway"] and p["oneway"] and a["name"] == p["name"]
                and a["away"] != p["away"] and a["node"] != p["node"]):
            p["ways"].add(a["way"])
            p["away"] = p["away"] or a["away"]
            continue
        merged.append(dict(a, ways={a["way"]}))
    if len(merged) > 1:
        f, l = merged[0], merged[-1]
        if (f["oneway"] and l["oneway"] and f["name"] == l["name"] and f["away"] != l["away"]
                and f["node"] != l["node"]):
            f["ways"] |= l["ways"]
            f["away"] = f["away"] or l["away"]
            merged.pop()
    start = next((i for i, a in enumerate(merged) if entry_way in a["ways"] and a["node"] == x),
                 None)
    if start is None:
        return None
    order = merged[start:] + merged[:start]
    outs = [a for a in order[1:] if a["away"]]
    count = 1 + len(outs)
    for i, a in enumerate(outs):
        if exit_way in a["ways"] and a["node"] == exit_node:
            return i, count
    if exit_way in order[0]["ways"]:
        return count - 1, count
    return None


def check_roundabouts(c, r, label):
    n = 0
    for m in r["man"]:
        if m["type"] != 4 or m["sub"] != 4:
            continue
        want = roundabout_exits(c, r["ring"], m)
        if want is None:
            fail("%s: no way round the roundabout at (%d, %d) in the extract"
                 % (label, m["x"], m["y"]))
            continue
        n += 1
        if (m["exitNo"], m["exitCount"]) != want:
            fail("%s: roundabout at (%d, %d) exit %d/%d, the extract's %d/%d"
                 % (label, m["x"], m["y"], m["exitNo"], m["exitCount"], want[0], want[1]))
    return n


def check_names(c, r, label):
    n = 0
    for m in r["man"]:
        if m["type"] == 7 or m["exit"] < 0:
            continue
        onto = next((e for e in r["ring"][m["exit"]:] if e["kind"] in (1, 2, 6)), None)
        if onto is None:
            continue
        n += 1
        want = c.name_of(way_of(c, onto))
        if m["name"] != want:
            fail("%s: manoeuvre %d/%d at (%d, %d) names %s, the way it leads onto %s"
                 % (label, m["type"], m["sub"], m["x"], m["y"], m["name"], want))
    return n


def path_from(c, entries):
    path = []
    for e in entries:
        for n in entry_nodes(c, e):
            if not path or path[-1] != n:
                path.append(n)
    return path


def straight_junction(c, ring, k):
    """The node between ring entries k and k + 1 when the route goes straight on there along one
    road (same name and highway value, within 20 degrees) at a junction of three roads or more
    with no link road, no junction picture and no route point; else None."""
    a, b = ring[k], ring[k + 1]
    if a["end"] or a["section"] != b["section"]:
        return None
    na, nb = entry_nodes(c, a), entry_nodes(c, b)
    node = na[-1]
    if node != nb[0] or node in c.pictured:
        return None
    ta, tb = c.kept[way_of(c, a)][1], c.kept[way_of(c, b)][1]
    if not ta.get("name") or ta.get("name") != tb.get("name"):
        return None
    if ta.get("highway") != tb.get("highway") or "roundabout" in (ta.get("junction"),
                                                                   tb.get("junction")):
        return None
    ways = set(x["way"] for x in c.arms(node))
    if len(c.arms(node)) < 3 or any(c.kept[w][1].get("highway", "").endswith("_link")
                                     for w in ways):
        return None
    behind = path_from(c, ring[:k + 1])[::-1]
    ahead = path_from(c, ring[k + 1:])
    turn = turn_of([lonlat(c.nodes[x]) for x in behind], [lonlat(c.nodes[x]) for x in ahead])
    if turn is None or abs(turn) > 20:
        return None
    return node


def check_silence(c, r, label):
    ring = r["ring"]
    straight = {}
    for k in range(len(ring) - 1):
        node = straight_junction(c, ring, k)
        if node is not None:
            straight[k] = node
    for m in r["man"]:
        if m["type"] == 7 or m["entry"] not in straight or not 0 <= m["exit"] < len(ring):
            continue
        # Nodes a few metres apart are one junction: a road that changes its name there is
        # another road.
        name = c.kept[way_of(c, ring[m["entry"]])][1].get("name")
        if c.kept[way_of(c, ring[m["exit"]])][1].get("name") == name:
            fail("%s: manoeuvre %d/%d at node %d where the route goes straight on along one road"
                 % (label, m["type"], m["sub"], straight[m["entry"]]))
    return len(straight)


def picture_routes(c):
    """Per pictured junction: the route in by its entry link and out by the exit it turns most
    sharply into, with the picture words the manoeuvre must carry. The kit's choice: the entry
    is the lowest-numbered link of the junction's cell one may drive into the node by, the exits
    the others one may leave by, in link order, with the ids of exitIds (their stretches' traffic
    codes)."""
    out = []
    for j in c.junctions:
        node, cell = j["node"], j["cell"]
        ends = []
        for (lc, ln), link in c.links.items():
            if lc != cell or node not in (link["nodes"][0], link["nodes"][-1]):
                continue
            tags = c.kept[link["way"]][1]
            d = osmcheck.direction_of(tags)
            starts = link["nodes"][0] == node
            into = d == 0 or (d == 1) != starts
            away = d == 0 or (d == 1) == starts
            ends.append((ln, link, starts, into, away))
        ends.sort(key=lambda e: e[0])
        entry = next((e for e in ends if e[3]), None)
        if entry is None:
            continue
        exits = [e for e in ends if e is not entry and e[4]]

        def points(e, from_node):
            nodes = [n for n in e[1]["nodes"] if n in c.nodes]
            if nodes[0] != from_node:
                nodes = nodes[::-1]
            return [lonlat(c.nodes[n]) for n in nodes]

        def along(pts, fraction):
            """Map units of the point `fraction` of the way along the polyline."""
            steps = [GEO.Inverse(a[1], a[0], b[1], b[0]) for a, b in zip(pts, pts[1:])]
            left = fraction * sum(g["s12"] for g in steps)
            for a, g in zip(pts, steps):
                if left <= g["s12"]:
                    t = GEO.Direct(a[1], a[0], g["azi1"], left)
                    return (osmcheck.units(round(t["lon2"] * 1e7)),
                            osmcheck.units(round(t["lat2"] * 1e7)))
                left -= g["s12"]
            return (osmcheck.units(round(pts[-1][0] * 1e7)),
                    osmcheck.units(round(pts[-1][1] * 1e7)))
        behind = points(entry, node)
        best = None
        for i, e in enumerate(exits):
            t = turn_of(behind, points(e, node))
            if t is not None and (best is None or abs(t) > best[0]):
                best = (abs(t), i, e)
        if best is None:
            continue
        want = (cell, j["item"], j["exitIds"][best[1]], len(exits))
        # From a point on the entry link to the middle of the exit link: the
        # route can only go through the junction.
        start = along(behind[::-1], 0.4)
        end = along(points(best[2], node), 0.5)
        out.append((j["junction"], start, end, want))
    return out


def longest_route(c, probe, card):
    ends = set()
    for link in c.links.values():
        for n in (link["nodes"][0], link["nodes"][-1]):
            if n in c.nodes:
                ends.add(n)
    pts = [units(c.nodes[n]) for n in ends]
    keys = [lambda p: p[0], lambda p: -p[0], lambda p: p[1], lambda p: -p[1],
            lambda p: p[0] + p[1], lambda p: -p[0] - p[1], lambda p: p[0] - p[1],
            lambda p: p[1] - p[0]]
    extreme = [max(pts, key=k) for k in keys]
    pairs = sorted(((math.hypot(a[0] - b[0], a[1] - b[1]), a, b) for a in extreme
                    for b in extreme), reverse=True)
    pairs = [p for p in pairs if p[0] > 0]
    results = run_probe(probe, card, ["guide 1 %d %d 1 %d %d" % (a[0], a[1], b[0], b[1])
                                      for _, a, b in pairs])
    for (d, a, b), r in zip(pairs, results):
        if r["rc"] == 0:
            return "longest %d %d to %d %d (%.0f km)" % (a[0], a[1], b[0], b[1], d / 1e5), r
    return None, None


def roundabout_routes(c, limit):
    """Per roundabout (its ways joined by nodes), routes from each arm's far end to the far end
    of the next arm and the one after that one may leave by."""
    circles, done = [], set()
    for w, (refs, tags) in c.kept.items():
        if w in done or tags.get("junction") not in ("roundabout", "circular"):
            continue
        group, todo = set(), [w]
        while todo:
            x = todo.pop()
            if x in group:
                continue
            group.add(x)
            for n in c.kept[x][0]:
                for y, _ in c.at.get(n, []):
                    if c.kept[y][1].get("junction") in ("roundabout", "circular"):
                        todo.append(y)
        done |= group
        circles.append(group)
    routes = []
    for group in circles[:limit]:
        nodes = []
        for w in sorted(group):
            for n in c.kept[w][0]:
                if n not in nodes:
                    nodes.append(n)
        arms = []
        for n in nodes:
            for a in c.arms(n, skip=group):
                far = a["next"]
                # On to the arm's end node 100 m or so out, where a route point stands clear.
                refs = c.kept[a["way"]][0]
                i = refs.index(far)
                while 0 < i < len(refs) - 1 and osmcheck.geodesic(
                        lonlat(c.nodes[n]), lonlat(c.nodes[refs[i]]))["s12"] < 80:
                    i += a["step"]
                arms.append(dict(a, node=n, far=refs[i]))
        ins = [a for a in arms if a["toward"]]
        outs = [a for a in arms if a["away"]]
        for a in ins:
            later = [b for b in outs if b["way"] != a["way"] or b["node"] != a["node"]]
            for b in later[:2]:
                if a["far"] in c.nodes and b["far"] in c.nodes:
                    routes.append((a["far"], b["far"]))
    return routes


def main():
    card, probe = sys.argv[1], sys.argv[2]
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    c = Card(card)
    routes = []
    label, r = longest_route(c, probe, card)
    if r is None:
        fail("no long route plans on the card")
    else:
        routes.append((label, r))
    pairs = roundabout_routes(c, limit)
    requests = []
    for a, b in pairs:
        pa, pb = units(c.nodes[a]), units(c.nodes[b])
        requests.append("guide 1 %d %d 1 %d %d" % (pa[0], pa[1], pb[0], pb[1]))
    for (a, b), r in zip(pairs, run_probe(probe, card, requests) if requests else []):
        if r["rc"] == 0:
            routes.append(("roundabout route %d to %d" % (a, b), r))
    pictures = picture_routes(c)
    requests = []
    for _, pa, pb, _ in pictures:
        requests.append("guide 1 %d %d 1 %d %d" % (pa[0], pa[1], pb[0], pb[1]))
    pictured = 0
    for (n, a, b, want), r in zip(pictures, run_probe(probe, card, requests) if requests else []):
        got = [m for m in r["man"] if m["type"] == 8 and m["sub"] == 1]
        if r["rc"] != 0 or len(got) != 1:
            fail("pictured junction %d: %d junction pictures on its route (result %d)"
                 % (n, len(got), r["rc"]))
            continue
        m = got[0]
        if m["picture"] != want or m["steps"] < 1:
            fail("pictured junction %d: picture %s with %d steps, the kit's %s"
                 % (n, m["picture"], m["steps"], want))
            continue
        pictured += 1
        routes.append(("pictured junction %d" % n, r))
    print("pictured junctions %d of %d" % (pictured, len(c.junctions)))
    totals = [0, 0, 0, 0, 0]
    for label, r in routes:
        t = check_turns(c, r, label)
        n = check_roundabouts(c, r, label)
        names = check_names(c, r, label)
        s = check_silence(c, r, label)
        print("%s: %d manoeuvres, %d turns checked (%d near a class boundary), %d roundabout "
              "entries, %d names, %d straight junctions" % (label, len(r["man"]), t[0], t[1], n,
                                                             names, s))
        for i, v in enumerate((t[0], t[1], n, names, s)):
            totals[i] += v
    print("routes %d turns %d apart %d roundabouts %d names %d straight %d failures %d"
          % (len(routes), totals[0], totals[1], totals[2], totals[3], totals[4], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
