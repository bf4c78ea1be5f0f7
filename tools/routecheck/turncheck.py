#!/usr/bin/python3
"""turncheck: whether a guided drive told the driver every turn, worked out from the route's
shape alone: not from guidance's manoeuvre table, nor from an oracle's route, but from the route
the program planned (its records) laid over the card's road shapes, with geodesic angles.

usage: turncheck.py CARD LOGDIR [--print]
  CARD holds the map the drive ran on (the compiler's files beside it: CARD.manifest.jsonl and
  CARD.moved.osm.pbf, for the roundabouts); LOGDIR the drive's debug_output.log (the prompt
  lines, the cut sounds), track.txt (the car: "tick x y" a line, map units, to the end of the
  drive: prompts after it are not the drive's) and route.txt (the planned route: "record CELL
  LINK DIRECTION LEVEL" a line in driving order, legs one after the other, and "point X Y" for
  the via points and the destination).
Prints each finding; exit status 1 when any, 2 when the inputs do not fit.

The turns a driver must be told: wherever the route passes from one road link to the next at a
node where the car could take another road (one it may drive away on; a one-way against it
does not count), and the route's bearing 20 m before the node and 20 m after it differ by more
than 35 degrees: a turn to that side (back above 150 degrees). Turns closer than 25 m are one
(a junction drawn as short links), their angles summed. A roundabout (OpenStreetMap ways tagged
junction=roundabout) is one manoeuvre where the route enters it. A corner on the main road (the
car comes on it and leaves on it, every other road there of a lesser class), or one along the
road the car is on (the same OpenStreetMap way) bending by 60 degrees at most, is a turn the
driver may be left to take without a word (told or not, it passes).

Each turn must be told before the car reaches it by a guidance prompt heard whole (no sound cut
it): one said after the car passed the turn before (any of its sentences naming the turn's side,
or a roundabout by the roundabout's words), or one said before that, where the turn follows the
one before as the chained second sentence ("然后"). Guidance's other prompts (a camera's warning,
the long-range reminder, a road-name change) are cut only by more urgent ones. The prompts'
sides are the kit's prompt words (tools/voicekit/voice_words.cpp; clip ids in the clip voice).
The via point's arrival is said, and the destination's arrival is said last, after every turn."""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cardcheck"))

import costs  # noqa: E402
import drivecard  # noqa: E402
import osmcheck  # noqa: E402
import promptcheck  # noqa: E402
import routecheck  # noqa: E402
import routenet  # noqa: E402

TURN = 35      # degrees: a bearing change above this at a choice is a turn
BACK = 150     # degrees: a turn back
JOIN = 25      # metres: turns closer than this are one
AROUND = 20    # metres either side of a node for its bearings
FOLLOW = 60    # degrees: a road bending by at most this much is followed without a word

LEFT = (95, 14, 100, 228, 41, 39, 65, 74, 78, 106, 108)
RIGHT = (96, 13, 101, 230, 42, 40, 66, 75, 79, 107, 109)
TURN_BACK = (129, 231, 110)
RING = (32, 105, 106, 107, 108, 109, 110) + tuple(range(84, 94))
ARRIVAL = (174, 176)


def read_route(logdir):
    records, points = [], []
    for line in open(os.path.join(logdir, "route.txt")):
        f = line.split()
        if f and f[0] == "record":
            records.append({"cell": int(f[1]), "link": int(f[2]), "dir": int(f[3]),
                            "level": int(f[4])})
        elif f and f[0] == "point":
            points.append((int(f[1]), int(f[2])))
    return records, points


class Shape:
    """The route's polyline over its level-1 links, the geodesic metres at each point and where
    each link begins."""

    def __init__(self, net, shapes, links):
        self.points, self.at, self.starts = [], [], []
        for k, (cid, link, d) in enumerate(links):
            # A via point on a link ends one leg on it and starts the next: the car drives on.
            if k > 0 and links[k - 1] == (cid, link, d):
                self.starts.append(self.starts[-1])
                continue
            pts = shapes.get((cid, link))
            if pts is None:
                raise ValueError("no shape for link %d of cell %d" % (link, cid))
            pts = pts if d == 0 else pts[::-1]
            if self.points and pts[0] != self.points[-1]:
                self.add(pts[0])
            self.starts.append(len(self.points) - 1 if self.points else 0)
            for q in pts:
                if not self.points or q != self.points[-1]:
                    self.add(q)

    def add(self, q):
        self.at.append(self.at[-1] + promptcheck.metres(self.points[-1], q)
                       if self.points else 0.0)
        self.points.append(q)

    def project(self, p, near=None):
        """Metres along the polyline of the foot of p; near: the answer for the car's sample
        before. The car goes forward by a step at most: where the route comes back along a road
        it passed, the car is on the later pass."""
        best = None
        for i in range(len(self.points) - 1):
            if near is not None and (self.at[i + 1] < near - 5 or self.at[i] > near + 100):
                continue
            a, b = self.points[i], self.points[i + 1]
            seg = math.hypot(b[0] - a[0], b[1] - a[1])
            t = 0.0 if seg == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * (b[0] - a[0]) +
                                                       (p[1] - a[1]) * (b[1] - a[1])) / seg ** 2))
            s = self.at[i] + t * (self.at[i + 1] - self.at[i])
            if near is not None and s < near - 5:
                continue
            d = drivecard.segment_distance(p, a, b)
            if best is None or d < best[0] - 1e-9:
                best = (d, s)
        if best is None:
            return self.project(p) if near is not None else 0.0
        return best[1]

    def point_near(self, at, metres):
        """The polyline point `metres` from point `at` (backwards when negative), or the end."""
        s = self.at[at] + metres
        if metres < 0:
            return next((self.points[i] for i in range(at, -1, -1) if self.at[i] <= s),
                        self.points[0])
        return next((self.points[i] for i in range(at, len(self.points)) if self.at[i] >= s),
                    self.points[-1])

    def angle(self, into, out):
        """The bearing change from the way into point `into` to the way out of point `out`:
        positive to the right."""
        a = promptcheck.bearing(self.point_near(into, -AROUND), self.points[into])
        b = promptcheck.bearing(self.points[out], self.point_near(out, AROUND))
        return (b - a + 540) % 360 - 180


def node_of(c, link, d):
    """The node a level-1 link is driven away from, in its travel direction."""
    a, b = c.link_entries(link)
    return (a.near if a is not None else b.far) if d == 0 else (b.near if b is not None else a.far)


def choices(net, cid, link, d, came):
    """The links the car may drive away on at the node where (cid, link) begins in direction d,
    the link it came by left out: (cell, entry, link record)."""
    cells = net.cells[1]
    c = cells[cid]
    n = node_of(c, link, d)
    ways = [(cid, e) for e in c.node_entries(n)]
    if c.nodes[n].border:
        ocell, onode = c.continuation.get(n, (0, 0))
        o = cells.get(ocell)
        if o is not None and 1 <= onode < len(o.nodes):
            ways += [(ocell, e) for e in o.node_entries(onode)]
    return [(w, e, cells[w].links[e.link]) for w, e in ways
            if (w, e.link) != came and costs.direction_open(True, e, cells[w].links[e.link])]


def maneuvers(net, shape, links, ring_of, way_of):
    """The manoeuvres the route's shape asks for, in order: dicts of kind (turn, back, ring),
    side, metres along the route, angle, optional."""
    out = []
    k = 1
    while k < len(links):
        (pc, pl, _), (cid, link, d) = links[k - 1], links[k]
        if (pc, pl) == (cid, link):  # a leg ends on the link the next one starts on
            k += 1
            continue
        at = shape.starts[k]
        ways = choices(net, cid, link, d, (pc, pl))
        if ring_of(cid, link) and not ring_of(pc, pl):
            last = k
            while last + 1 < len(links) and ring_of(*links[last + 1][:2]):
                last += 1
            out_at = shape.starts[last + 1] if last + 1 < len(links) else len(shape.points) - 1
            angle = shape.angle(at, out_at)
            out.append({"kind": "ring", "side": "right" if angle > 0 else "left",
                        "s": shape.at[at], "angle": angle, "optional": False})
            k = last + 2
            continue
        k += 1
        if len(ways) < 2 or ring_of(pc, pl):
            continue
        angle = shape.angle(at, at)
        if abs(angle) <= TURN:
            continue
        # Round a corner on the main road: the car comes on it and leaves on it, every other
        # road there of a lesser class. Or along its own road (the same OpenStreetMap way) as
        # it bends by 60 degrees at most: a driver follows the road.
        mine = net.cells[1][cid].links[link].road_class
        came = net.cells[1][pc].links[pl].road_class
        others = [r.road_class for w, e, r in ways if (w, e.link) != (cid, link)]
        main = came == mine and bool(others) and all(mine < c for c in others)
        own = way_of(pc, pl) is not None and way_of(pc, pl) == way_of(cid, link) and \
            abs(angle) <= FOLLOW
        out.append({"kind": "turn", "side": "right" if angle > 0 else "left", "s": shape.at[at],
                    "angle": angle, "optional": main or own})
    # Turns closer than JOIN metres are one.
    joined = []
    for m in out:
        if joined and m["kind"] == "turn" and joined[-1]["kind"] in ("turn", "back") and \
                m["s"] - joined[-1]["s"] < JOIN:
            j = joined[-1]
            j["angle"] += m["angle"]
            j["side"] = "right" if j["angle"] > 0 else "left"
            j["optional"] = j["optional"] and m["optional"]
            continue
        joined.append(dict(m))
    for m in joined:
        if m["kind"] == "turn" and abs(m["angle"]) > BACK:
            m["kind"] = "back"
    return joined


def sentences(items, words):
    """A prompt's sentences: its items split at the linking word (然后, clip 152)."""
    link = "[%s]" % words[152]
    out, cur = [], []
    for item in re.findall(r"\[[^\]]*\]|#\d+|\S+", items):
        if item == link or item == "#152":
            out.append(" ".join(cur))
            cur = []
        else:
            cur.append(item)
    out.append(" ".join(cur))
    return out


def names_side(sentence, words, m):
    """Whether a sentence tells manoeuvre m: a roundabout by its words, a turn by its side (a
    turn back by its own word too)."""
    said = lambda ids: any(promptcheck.says(sentence, words, i) or
                           (i in words and len(words[i]) >= 2 and words[i] in sentence)
                           for i in ids)
    if m["kind"] == "ring":
        return said(RING)
    if m["kind"] == "back" and said(TURN_BACK):
        return True
    return said(LEFT if m["side"] == "left" else RIGHT) and not said(RING)


def check(card, logdir, show):
    base = card.rstrip("/")
    net = routenet.RouteNet(card)
    shapes = drivecard.read_shapes(card, net)
    records, points = read_route(logdir)
    if not records or not points:
        print("turncheck: %s/route.txt holds no route" % logdir)
        return 2
    links = routecheck.Judge(net).expand_to_level1(records)
    try:
        shape = Shape(net, shapes, links)
    except ValueError as e:
        print("turncheck: %s" % e)
        return 2
    way_of = drivecard.read_ways(base)
    _, ways = osmcheck.read_extract(base + ".moved.osm.pbf")
    rings = {w for w, (_, tags) in ways.items()
             if tags.get("junction") in ("roundabout", "circular")}

    def ring_of(cid, link):
        return way_of.get((cid, link)) in rings

    plan = maneuvers(net, shape, links, ring_of, lambda c, k: way_of.get((c, k)))
    words = promptcheck.kit_words()
    track = [tuple(int(v) for v in line.split())
             for line in open(os.path.join(logdir, "track.txt")) if line.strip()]
    # The car starts on the route's first link (a route that comes back by its start must not
    # put it at the end).
    along, last = [], None
    for tick, x, y in track:
        if last is None:
            first_end = shape.at[shape.starts[1]] if len(shape.starts) > 1 else shape.at[-1]
            last = shape.project((x, y), 0.0)
            if last > first_end:
                last = shape.project((x, y))
        else:
            last = shape.project((x, y), last)
        along.append((tick, last))
    start = along[0][1] if along else 0.0
    plan = [m for m in plan if m["s"] > start + 5]

    def car_at(tick):
        # The first sample at or after the prompt: the voice step speaks after the car's step.
        return next((a for t, a in along if t >= tick), along[-1][1] if along else start)

    log = open(os.path.join(logdir, "debug_output.log"), encoding="utf-8",
               errors="replace").read()
    every = promptcheck.read_prompts(logdir)
    cut = set()
    for m in re.finditer(r"customer library: sound cut at tick (\d+)", log):
        t = int(m.group(1))
        cutter = max((i for i, p in enumerate(every) if p["tick"] <= t), default=None)
        if cutter is not None and cutter > 0:
            cut.add(cutter - 1)
    # The drive ends with its track (a simulated drive starts again after the arrival).
    end_tick = track[-1][0] if track else 0
    prompts = []
    for i, p in enumerate(every):
        if 0 <= p["slot"] <= 3 and p["tick"] <= end_tick:
            p["s"] = car_at(p["tick"])
            p["whole"] = i not in cut
            p["sentences"] = sentences(p["items"], words)
            prompts.append(p)
    arrival = next((i for i, p in enumerate(prompts)
                    if any(promptcheck.says(p["items"], words, a) for a in ARRIVAL)), None)
    findings = []
    if arrival is None:
        findings.append("no arrival at the destination (%s) in the log" %
                        " or ".join("[%s]" % words[a] for a in ARRIVAL))
    else:
        if arrival != len(prompts) - 1:
            findings.append("said after the arrival: %s" % prompts[arrival + 1]["items"])
        prompts = prompts[:arrival + 1]
    if not any(promptcheck.says(p["items"], words, 166) or words[20] in p["items"]
               for p in prompts[:-1]):
        findings.append("the via point's arrival is not said")
    for p in prompts:
        if not p["whole"]:
            findings.append("cut by the next sound at %.0f m: %s" % (p["s"], p["items"]))
    # Any other prompt of guidance (a camera's warning, the long-range reminder, a road-name
    # change) is cut only by a more urgent one.
    classes = [int(c) for c in re.findall(r"prompt tick=\d+ class=(-?\d+)", log)]
    for victim in sorted(cut):
        p = every[victim]
        if victim + 1 < len(every) and victim + 1 < len(classes) and p["slot"] > 3 and \
                p["tick"] <= end_tick and classes[victim + 1] >= classes[victim]:
            findings.append("cut by a prompt no more urgent: %s by %s" % (
                p["items"], every[victim + 1]["items"]))
    if show:
        print("route %.0f m from %.0f m, %d manoeuvres" % (shape.at[-1], start, len(plan)))
    told = 0
    for k, m in enumerate(plan):
        # The turns before that the driver must be told (a corner on the main road need not).
        required = [n for n in plan[:k] if not n["optional"]]
        before = required[-1] if required else None
        previous = before["s"] if before else start - 1
        earlier = required[-2]["s"] if len(required) > 1 else start - 1
        how = None
        for p in prompts:
            if not p["whole"] or p["s"] >= m["s"]:
                continue
            for j, sentence in enumerate(p["sentences"]):
                if not names_side(sentence, words, m):
                    continue
                # Chained to the turn before: said on the way to that one.
                if p["s"] > previous or (j > 0 and before is not None and p["s"] > earlier and
                                         names_side(p["sentences"][j - 1], words, before)):
                    how = p
                    break
            if how is not None:
                break
        if show:
            print("  %-4s %-5s at %7.1f m (%+4.0f deg)%s: %s" % (
                m["kind"], m["side"], m["s"], m["angle"], " optional" if m["optional"] else "",
                "told at %.0f m: %s" % (how["s"], how["items"]) if how else "not told"))
        if how is not None:
            told += 1
        elif not m["optional"]:
            findings.append("the %s %s at %.0f m (%+.0f deg) is not told before it" % (
                m["kind"], m["side"], m["s"], m["angle"]))
    if arrival is not None and plan and prompts[-1]["s"] < plan[-1]["s"]:
        findings.append("the arrival is said before the last turn")
    print("turncheck: %.0f m, %d manoeuvres (%d optional), %d told; %d guidance prompts, %d cut" %
          (shape.at[-1] - start, len(plan), sum(m["optional"] for m in plan), told, len(prompts),
           sum(not p["whole"] for p in prompts)))
    for f in findings:
        print("turncheck: " + f)
    return 1 if findings else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1], sys.argv[2], "--print" in sys.argv))
