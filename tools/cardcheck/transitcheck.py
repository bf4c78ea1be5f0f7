#!/usr/bin/python3
"""The sample card's public-transport search against an outside oracle.

transitcheck.py CARD TRANSITQUERY

The oracle reads the network as drawn (CARD.transit.json) and decides with networkx and brute
force; transitquery, started once for every question (--batch), answers with the card's ptdata.pxd
through the system's search:
- every pair of stations: the direct rides are those a brute force over the lines' stop lists
  gives (the planner's stop counting: the latest boarding station before the first alighting
  one, or once around a loop line);
- 500 seeded pairs: the first route has the fewest rides of the station-line graph when that is
  at most 3, and there is no route when it is more;
- stations near 60 seeded points equal a brute force with the search's metre formula (within
  2 % of GeographicLib's distances), and every line's course equals the kit's polylines;
- with and without walking, every route is valid (rides meet at a station or within the
  walking square, each ride's stops equal its line's stop-list distance, no line twice) and the
  routes follow the final ranking as the oracle recomputes it;
- the review command: 5路 finds 五路, a station's lines are those of its stops, a named pair is
  planned.
Prints the failures and a last line "N checks; F failures".
"""
import json
import math
import random
import subprocess
import sys
from collections import deque

import networkx as nx
from geographiclib.geodesic import Geodesic

WALK_METRES = 300
UNITS = 3600000.0


def stops_between(items, a, b):
    """The planner's stop counting from station a to station b along a line; -1 when b does not
    follow a."""
    if a == b:
        return 0
    last_a, first_b = -1, -1
    for k, it in enumerate(items):
        if it["station"] == a:
            last_a = k
        if it["station"] == b:
            if last_a >= 0:
                return k - last_a
            if first_b < 0:
                first_b = k
    n = len(items)
    if n > 1 and items[0]["station"] == items[-1]["station"] and last_a >= 0 and first_b >= 0:
        return first_b - last_a + n - 1
    return -1


def ask(query, card, commands):
    """The answers of one start of transitquery (--batch) to the commands, by their arguments as
    text; a command that failed stops the check, as a failed start of its own did."""
    text = "".join(" ".join(str(a) for a in c) + "\n" for c in commands)
    out = subprocess.run([query, card, "--batch"], input=text, check=True, capture_output=True,
                         text=True).stdout
    answers, lines = [], []
    for line in out.splitlines(True):
        if line.startswith("end "):
            if line.split()[1] != "0":
                raise RuntimeError("transitquery failed on %s" % (commands[len(answers)],))
            answers.append("".join(lines))
            lines = []
        else:
            lines.append(line)
    if len(answers) != len(commands):
        raise RuntimeError("transitquery answered %d of %d commands" % (len(answers), len(commands)))
    return {tuple(str(a) for a in c): a for c, a in zip(commands, answers)}


def main():
    card, query = sys.argv[1], sys.argv[2]
    net = json.load(open(card.rstrip("/") + ".transit.json", encoding="utf-8"))
    city = net["cities"][0]
    lines, stations, stops = city["lines"], city["stations"], city["stops"]
    served = [set() for _ in stations]  # lines serving a station through its stops
    for s in stops:
        for l in s["lines"]:
            served[s["station"]].add(l)
    checks, failures = 0, []

    def check(ok, what):
        nonlocal checks
        checks += 1
        if not ok:
            failures.append(what)

    # Every question transitquery answers, asked of one start of it (--batch) before any check:
    # the three route tables, the stations near seeded points, every line's course, the review
    # commands.
    rng = random.Random(72)
    xs = [st["at"][0] for st in stations]
    ys = [st["at"][1] for st in stations]
    points = []
    for _ in range(60):
        x, y = rng.randint(min(xs), max(xs)), rng.randint(min(ys), max(ys))
        points.append((x, y, rng.choice([300, 800, 2000])))
    n = len(stations)
    busiest = max(range(n), key=lambda s: len(served[s]))
    commands = [("plan-all", 0), ("plan-all", 0, 500, 70), ("plan-all", WALK_METRES, 500, 71)]
    commands += [("near",) + p for p in points]
    for li, line in enumerate(lines):
        if line["items"][0]["station"] != line["items"][-1]["station"]:
            commands.append(("shape", li, line["items"][0]["stop"], line["items"][-1]["stop"]))
    commands += [("search-lines", "5路"), ("station-lines", busiest)]
    answers = ask(query, card, commands)

    def run(*args):
        return answers[tuple(str(a) for a in args)]

    def routes_of(text):
        plans = {}
        for line in text.splitlines():
            f = line.split()
            if f[0] == "pair":
                plans[(int(f[1]), int(f[2]))] = []
            elif f[0] == "route":
                rides = []
                for r in f[4:]:
                    v = [int(x) for x in r.split(":")]
                    rides.append({"line": v[0], "board": v[1], "alight": v[2], "stops": v[3],
                                  "bx": v[5], "by": v[6], "ax": v[7], "ay": v[8]})
                plans[(int(f[1]), int(f[2]))].append(rides)
        return plans

    # Direct rides of every pair.
    plans0 = routes_of(run("plan-all", 0))
    for a in range(n):
        for b in range(n):
            brute = set()
            for li, line in enumerate(lines):
                if li in served[a] and li in served[b]:
                    k = stops_between(line["items"], a, b)
                    if k > 0:
                        brute.add((li, k))
            got = {(r[0]["line"], r[0]["stops"]) for r in plans0.get((a, b), []) if len(r) == 1}
            if len(brute) <= 32:
                check(got == brute, "direct %d->%d: %s, oracle %s" % (a, b, sorted(got), sorted(brute)))

    # Fewest rides in the station-line graph (riding a line from a to any later station).
    g = nx.DiGraph()
    for li, line in enumerate(lines):
        st = [it["station"] for it in line["items"]]
        for i, x in enumerate(st):
            for y in set(st):
                if y != x and li in served[x] and li in served[y] and stops_between(line["items"], x, y) > 0:
                    g.add_edge(x, y)
    seeded = routes_of(run("plan-all", 0, 500, 70))
    for (a, b), routes in seeded.items():
        if a == b:
            continue
        try:
            fewest = nx.shortest_path_length(g, a, b)
        except (nx.NetworkXNoPath, nx.NodeNotFound):
            fewest = None
        if fewest is not None and fewest <= 3:
            check(routes and len(routes[0]) == fewest,
                  "fewest %d->%d: first route %s rides, oracle %d" %
                  (a, b, len(routes[0]) if routes else "no", fewest))
        else:
            check(not routes, "fewest %d->%d: routes where the oracle has none within 3" % (a, b))

    # Validity and order, without and with walking.
    lat = math.radians(stations[0]["at"][1] / UNITS)
    walk_units = (UNITS / (111320 * math.cos(lat)) + UNITS / 110540) * WALK_METRES / 2
    kinds = [line["kind"] for line in lines]

    def walks(route):
        count, dist = 0, 0.0
        for p, q in zip(route, route[1:]):
            if q["board"] != p["alight"]:
                count += 1
                dist += math.hypot(q["bx"] - p["ax"], q["by"] - p["ay"])
        return count, dist

    def compare(p, q):
        """The final ranking: <0 when p ranks before q; None when too close to call."""
        if len(p) != len(q):
            return len(p) - len(q)
        kp, kq = sum(kinds[r["line"]] == 2 for r in p), sum(kinds[r["line"]] == 2 for r in q)
        if kp != kq:
            return kq - kp
        (wp, dp), (wq, dq) = walks(p), walks(q)
        if wp != wq:
            return wp - wq
        if abs(abs(dp - dq) - 1000) < 20:
            return None
        if abs(dp - dq) > 1000:
            return dp - dq
        sp, sq = 1 / (1 + sum(r["stops"] for r in p)), 1 / (1 + sum(r["stops"] for r in q))
        if abs(sp - sq) >= 0.001:
            return sq - sp
        return 0

    def near(p, q, limit):
        return abs(p[0] - q[0]) <= limit and abs(p[1] - q[1]) <= limit

    for walk, plans in ((0, plans0), (WALK_METRES, routes_of(run("plan-all", WALK_METRES, 500, 71)))):
        limit = walk_units * 1.1 + 1 if walk else 0
        for (a, b), routes in plans.items():
            for i, route in enumerate(routes):
                used = [r["line"] for r in route]
                check(len(set(used)) == len(used), "line twice %d->%d #%d" % (a, b, i))
                for r in route:
                    k = stops_between(lines[r["line"]]["items"], r["board"], r["alight"])
                    check(k == r["stops"], "stops %d->%d #%d line %d: %d, oracle %d" %
                          (a, b, i, r["line"], r["stops"], k))
                for p, q in zip(route, route[1:]):
                    if p["alight"] == q["board"]:
                        continue
                    spots_p = [(p["ax"], p["ay"]), tuple(stations[p["alight"]]["at"])]
                    spots_q = [(q["bx"], q["by"]), tuple(stations[q["board"]]["at"])]
                    check(walk > 0 and any(near(x, y, limit) for x in spots_p for y in spots_q),
                          "walk %d->%d #%d beyond %d m" % (a, b, i, walk))
                check(route[0]["board"] == a and route[-1]["alight"] == b,
                      "ends %d->%d #%d" % (a, b, i))
            for i in range(1, len(routes)):
                c = compare(routes[i], routes[i - 1])
                check(c is None or c >= 0, "order %d->%d: #%d before #%d" % (a, b, i - 1, i))

    # Stations near seeded points: a brute force with the search's metre formula, nearest 32 in
    # the search's kept order. The formula divides by whole map units per metre (47 and 32 here,
    # for 47.5 and 32.6): its metres run up to 2 % long against GeographicLib's.
    hidden = {i for i, st in enumerate(stations) if st["kind"] in (-1, -2)}
    for x, y, radius in points:
        out = run("near", x, y, radius).splitlines()
        ux, uy = (int(v) for v in out[0].split()[1:3])
        got = [int(l.split("\t")[0]) for l in out[1:]]
        d = max(ux * radius, uy * radius)
        kept = []
        for i, st in enumerate(stations):
            sx, sy = st["at"]
            if i in hidden or not (x - d < sx < x + d and y - d < sy < y + d):
                continue
            mx, my = int((sx - x) / ux), int((sy - y) / uy)
            d2 = mx * mx + my * my
            if d2 > radius * radius:
                continue
            if len(kept) < 32:
                kept.append((d2, i))
                kept.sort(key=lambda e: e[0])
            else:
                for k, (dk, _) in enumerate(kept):
                    if dk > d2:
                        kept[k] = (d2, i)
                        break
            geo = Geodesic.WGS84.Inverse(y / UNITS, x / UNITS, sy / UNITS, sx / UNITS)["s12"]
            if geo > 100:
                check(abs(math.sqrt(d2) - geo) <= 0.02 * geo + 2,
                      "metres to station %d: %.1f, GeographicLib %.1f" % (i, math.sqrt(d2), geo))
        check(got == [i for _, i in kept], "near %d %d %d: %s, oracle %s" % (x, y, radius, got, kept))

    # A line's course from its first stop to its last is the kit's polylines in travel order.
    links = city["links"]
    for li, line in enumerate(lines):
        if line["items"][0]["station"] == line["items"][-1]["station"]:
            continue  # the loop's ends are one node
        expected = []
        for link, direction in line["links"]:
            pts = [tuple(p) for p in links[link]["shape"]]
            if direction == 0:
                pts.reverse()
            expected += pts if not expected else pts[1:]
        first, last = line["items"][0]["stop"], line["items"][-1]["stop"]
        got = [tuple(int(v) for v in l.split()) for l in run("shape", li, first, last).splitlines()]
        check(got == expected, "shape of line %d: %d points, oracle %d" % (li, len(got), len(expected)))

    # The review command as a user would use it.
    found = run("search-lines", "5路")
    check("五路" in found, "5路 does not find 五路: " + found)
    listed = {int(l.split("\t")[0]) for l in run("station-lines", busiest).splitlines()}
    check(listed == served[busiest], "station %d lines %s, oracle %s" % (busiest, listed, served[busiest]))

    print("\n".join(failures[:50]))
    print("%d checks; %d failures" % (checks, len(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
