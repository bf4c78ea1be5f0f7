#!/usr/bin/python3
"""promptcheck: what a guided drive along one of the acceptance routes must say, worked out from
the route alone, and the drive's prompt log checked against it. The routes are the drive card's
and, with --roundabout, the one between named places over a via point and through a roundabout
(drivecard.choose_roundabout).

The route is the oracle's (drivecard.choose: the card's road graph, the kit's manifest and
junctions), its length geodesic (GeographicLib, WGS-84) over the link shapes. A manoeuvre is
wherever the route leaves one OpenStreetMap way for another at a junction where the car has a
choice (two roads at least it may drive on, one-ways against it left out), or bends there by
more than 35 degrees on the same way: a turn when the road bends by more than 35 degrees (its
side from the bearings), else a change of road. Turns closer than 60 m may be one manoeuvre to
the junction analysis (a junction drawn as short links); a corner on the main road whose side
roads are all of lesser classes is a turn the program may leave unsaid. The via point ends the
first leg, the destination the second, and the manifest's cameras on the route lie along it. A
drive through a roundabout (its OpenStreetMap ways tagged junction=roundabout) is one manoeuvre
where the route enters it: its exit is the number of roads leaving the ring that the route passes,
plus one, among all the ring's exits; its side from the bearings into and out of the ring.

usage: promptcheck.py CARD LOGDIR [--print] [--all-stages] [--roundabout]
  LOGDIR holds the drive's debug_output.log (the prompt lines) and track.txt (the car as the
  drive went: "tick x y" a line, in map units). The words are the kit's prompt table
  (tools/voicekit/voice_words.cpp). Prints each finding; exit status 1 when any.
Checks, each prompt of the route's guidance (up to the first arrival) in turn:
  - a distance word of W metres is said while the route distance left to the manoeuvre it
    announces lies between W and the trigger of its stage (W + 50 for the stage distances 100,
    300, 500, 1000 and 2000, else the next hundred) plus the margin and look-ahead (12 + 1 m at
    40 km/h), with 15 m to spare either way;
  - a turn is announced on its side, and the manoeuvres in route order;
  - a roundabout is announced as one (prompts 32 and 105 to 110), on its side (105 straight on,
    107 and 109 right, 106 and 108 left, 110 back), and, when the ring has more than four exits,
    with its exit (84 + the exit's number less one);
  - with --all-stages (the configuration's layer profile leaves the far, middle and near stages
    on), a turn with no other manoeuvre within 1 km before it hears those of the 1 km, 500 m
    and 300 m stages its approach leaves room for (a hundred at least 200 m above the
    stage's); a final stage is said within 45 m (75 m for a via point or the destination)
    + 13 + 15 m;
  - a change of road is a manoeuvre only when said as straight on;
  - the cameras are warned of (aloud, or by the camera tone while another prompt plays)
    before they are reached;
  - the via point's and the destination's sentences are said, the arrival ends the drive;
  - no stage of a manoeuvre is said twice;
  - when LOGDIR holds itinerary.txt (the route's itinerary: "type subtype x y metres" a row),
    every turn (one of each group; a corner on the main road may be left out), the roundabout
    (type 4 subtype 4), the via point and the destination (type 7, subtype 1 and 0) have a row
    of their type within 35 m of where the route has them."""
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import costs  # noqa: E402
import drivecard  # noqa: E402
from geographiclib.geodesic import Geodesic  # noqa: E402

UNITS = 3600000.0
SPARE = 15
MARGIN = 12 + 1  # the road class margin and the look-ahead at 40 km/h (11 m/s gives 1 m)
STAGES = (100, 300, 500, 1000, 2000)
GROUP = 60  # metres: turns closer than this may be one manoeuvre to the junction analysis


def kit_words():
    words = {}
    src = os.path.join(HERE, "..", "voicekit", "voice_words.cpp")
    for m in re.finditer(r'\{(\d+), u"([^"]*)"\}', open(src, encoding="utf-8").read()):
        words[int(m.group(1))] = m.group(2)
    return words


def metres(a, b):
    return Geodesic.WGS84.Inverse(a[1] / UNITS, a[0] / UNITS, b[1] / UNITS, b[0] / UNITS)["s12"]


def bearing(a, b):
    return Geodesic.WGS84.Inverse(a[1] / UNITS, a[0] / UNITS, b[1] / UNITS, b[0] / UNITS)["azi1"]


class Route:
    """The route's polyline in travel order with its geodesic distance at each point, and where
    each link begins along it."""

    def __init__(self, r):
        net, shapes, way_of = r["net"], r["shapes"], r["way_of"]
        self.points, self.at, self.links = [], [], []
        legs = [(0, e) for e in r["leg1"]] + [(1, e) for e in r["leg2"]]
        for k, (leg, (cid, index)) in enumerate(legs):
            e = net.cells[1][cid].entries[index]
            pts = shapes[(cid, e.link)]
            pts = pts if e.dir == 0 else pts[::-1]
            if k == 0:
                start = r["start"]
                cut = min(range(len(pts) - 1),
                          key=lambda i: drivecard.segment_distance(start, pts[i], pts[i + 1]))
                pts = [start] + pts[cut + 1:]
            if self.points and pts[0] != self.points[-1]:
                self.add(pts[0])
            self.links.append({"at": len(self.points) - 1 if self.points else 0, "leg": leg,
                               "way": way_of.get((cid, e.link)), "cell": cid, "link": e.link,
                               "entry": index})
            for q in pts:
                if not self.points or q != self.points[-1]:
                    self.add(q)
        self.via_at = self.at[self.links[len(r["leg1"])]["at"]]
        self.length = self.at[-1]

    def add(self, q):
        self.at.append(self.at[-1] + metres(self.points[-1], q) if self.points else 0.0)
        self.points.append(q)

    def point_at(self, s, back):
        """The point of the polyline s metres along, bearing from `back` metres before it."""
        i = max(0, min(len(self.at) - 1, next((k for k, a in enumerate(self.at) if a >= s),
                                               len(self.at) - 1)))
        return self.points[i]

    def project(self, p, near=None):
        """Distance along the route of the foot of p (near: the previous answer, the car only
        goes forward)."""
        best = None
        for i in range(len(self.points) - 1):
            a, b = self.points[i], self.points[i + 1]
            d = drivecard.segment_distance(p, a, b)
            if near is not None and self.at[i + 1] < near - 60:
                continue
            if best is None or d < best[0] - 1e-9:
                best = (d, i)
        d, i = best
        a, b = self.points[i], self.points[i + 1]
        seg = math.hypot(b[0] - a[0], b[1] - a[1])
        t = 0.0 if seg == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * (b[0] - a[0]) +
                                                   (p[1] - a[1]) * (b[1] - a[1])) / seg ** 2))
        return self.at[i] + t * (self.at[i + 1] - self.at[i])


def ring_exits(r, route, first, last):
    """The exits of the roundabout the route drives on links first..last: (the exit the route
    takes, counted from the entry, and the ring's exits in all). An exit is a link leaving a
    ring node that is not itself on the ring and may be driven away from it."""
    net, ring = r["net"], r["roundabouts"]
    cells = net.cells[1]

    def on_ring(cid, e):
        return r["way_of"].get((cid, e.link)) in ring

    def leaving(cid, n):
        c = cells[cid]
        return [e for e in c.node_entries(n) if not on_ring(cid, e) and
                costs.direction_open(True, e, c.links[e.link])]

    def entry_of(link):
        return link["cell"], cells[link["cell"]].entries[link["entry"]]

    cid, e = entry_of(route.links[first])
    start = (cid, e.near)
    taken, total, seen = 0, 0, set()
    k = first
    # Around the ring from the entry: along the route to the exit, then on by the ring's links.
    while (cid, e.far) != start and (cid, e.far) not in seen and len(seen) < 200:
        seen.add((cid, e.far))
        exits = leaving(cid, e.far)
        total += len(exits)
        if k is not None and k < last:
            taken += len(exits)
            k += 1
            cid, e = entry_of(route.links[k])
            continue
        k = None
        c = cells[cid]
        nxt = [f for f in c.node_entries(e.far) if on_ring(cid, f) and f.link != e.link and
               costs.direction_open(True, f, c.links[f.link])]
        if not nxt:
            break
        e = nxt[0]
    return taken + 1, total


def bend(route, at):
    """The turn at point `at` of the route: the bearings 20 m either side of it."""
    s = route.at[at]
    before = next((route.points[i] for i in range(at, -1, -1) if route.at[i] <= s - 20),
                  route.points[0])
    after = next((route.points[i] for i in range(at, len(route.points))
                  if route.at[i] >= s + 20), route.points[-1])
    return (bearing(route.points[at], after) - bearing(before, route.points[at]) + 540) % 360 - 180


def choices(r, link, came):
    """The links the car may take at the node where the route's link begins (the link it came
    by left out; a link it may not drive away on, a one-way against it, too): (cell, entry)."""
    cells = r["net"].cells[1]
    c = cells[link["cell"]]
    n = c.entries[link["entry"]].near
    ways = [(link["cell"], e) for e in c.node_entries(n)]
    if c.nodes[n].border:
        ocell, onode = c.continuation.get(n, (0, 0))
        o = cells.get(ocell)
        if o is not None and 1 <= onode < len(o.nodes):
            ways += [(ocell, e) for e in o.node_entries(onode)]
    return [(cid, e) for cid, e in ways
            if (cid, e.link) != (came["cell"], came["link"]) and
            costs.direction_open(True, e, cells[cid].links[e.link])]


def junction_roads(r, link, came):
    return len(choices(r, link, came))


def main_road(r, link, came):
    """Whether the route's link is the one road of the highest class the car may take there
    (the others all of lower classes: it follows the main road round the corner)."""
    cells = r["net"].cells[1]
    mine = cells[link["cell"]].links[link["link"]].road_class
    others = [cells[cid].links[e.link].road_class for cid, e in choices(r, link, came)
              if (cid, e.link) != (link["cell"], link["link"])]
    return bool(others) and all(mine < c for c in others)


def maneuvers(route, r=None):
    """The route's manoeuvres in order: dicts of kind (turn, road, ring, via, dest), side, s and
    for a roundabout its exit and exits."""
    out = []
    ring = r.get("roundabouts", set()) if r is not None else set()
    k = 1
    while k < len(route.links):
        a, b = route.links[k - 1], route.links[k]
        if a["leg"] != b["leg"] or (a["way"] == b["way"] and (
                r is None or junction_roads(r, b, a) < 2 or abs(bend(route, b["at"])) <= 35)):
            k += 1
            continue
        at = b["at"]
        s = route.at[at]
        last = k
        if r is not None and b["way"] not in ring and junction_roads(r, b, a) < 2:
            k += 1  # a way that goes on under another way's number: no junction, no choice
            continue
        if b["way"] in ring:
            while last + 1 < len(route.links) and route.links[last + 1]["way"] in ring:
                last += 1
        out_at = route.links[last + 1]["at"] if last + 1 < len(route.links) else at
        # The bearings 20 m either side of the node (of the ring's way in and out), so short
        # shape pieces do not decide.
        before = next((route.points[i] for i in range(at, -1, -1) if route.at[i] <= s - 20),
                      route.points[0])
        after = next((route.points[i] for i in range(out_at, len(route.points))
                      if route.at[i] >= route.at[out_at] + 20), route.points[-1])
        turn = (bearing(route.points[out_at], after) - bearing(before, route.points[at]) + 540) \
            % 360 - 180
        m = {"kind": "turn" if abs(turn) > 35 else "road", "side": "right" if turn > 0 else
             "left", "s": s, "angle": turn}
        # Round a corner on the main road, the side roads all lesser: whether that is a
        # manoeuvre is the junction analysis's to say (when said, it is checked as a turn).
        m["optional"] = r is not None and m["kind"] == "turn" and main_road(r, b, a)
        if b["way"] in ring:
            m["kind"] = "ring"
            m["exit"], m["exits"] = ring_exits(r, route, k, last)
            k = last + 2
        else:
            k += 1
        out.append(m)
    out.append({"kind": "via", "s": route.via_at, "side": None, "angle": 0})
    out.append({"kind": "dest", "s": route.length, "side": None, "angle": 0})
    out.sort(key=lambda m: m["s"])
    # A turn within 60 m of the turn before it joins its group (the index of the group's first).
    for i, m in enumerate(out):
        m["group"] = i
        if i and m["kind"] == "turn" and out[i - 1]["kind"] == "turn" and \
                m["s"] - out[i - 1]["s"] < GROUP:
            m["group"] = out[i - 1]["group"]
    return out


def user_cameras(card):
    """The card's user cameras (NaviParamsFile/CustomCamera.pxd: their count at byte 68, the
    100-byte entries from byte 96, x and y at 4 and 8, the alert distance in metres at 96)."""
    path = os.path.join(card, "NaviParamsFile", "CustomCamera.pxd")
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 68)[0] if len(data) >= 72 else 0
    out = []
    for k in range(count):
        at = 96 + 100 * k
        if at + 100 > len(data):
            break
        x, y = struct.unpack_from("<ii", data, at + 4)
        out.append((x, y, struct.unpack_from("<I", data, at + 96)[0]))
    return out


def read_prompts(logdir):
    out = []
    for line in open(os.path.join(logdir, "debug_output.log"), encoding="utf-8",
                     errors="replace"):
        m = re.search(r"prompt tick=(\d+) class=(-?\d+) slot=(-?\d+) distance=(-?\d+) items=(.*)$",
                      line.rstrip("\n"))
        if m:
            out.append({"tick": int(m.group(1)), "slot": int(m.group(3)),
                        "distance": int(m.group(4)), "items": m.group(5)})
    return out


def says(items, words, pid):
    return "#%d" % pid in items.split() or "[%s]" % words[pid] in items


def says_side(items, words, side):
    """The turn's side in the kit's words: 96 turn right, 95 turn left, alone or leading an
    item (13, 14: turn right into, turn left into)."""
    pid, into = (96, 13) if side == "right" else (95, 14)
    return says(items, words, pid) or says(items, words, into) or \
        ("[" + words[pid]) in items


def distance_word(items, words):
    for k in range(20, 0, -1):
        if says(items, words, 131 + k):
            return 100 * k
    return None


def check(card, logdir, show, all_stages, roundabout=False):
    r = drivecard.choose_roundabout(card) if roundabout else drivecard.choose(card)
    if r is None:
        print("promptcheck: the card has no such route")
        return 2
    words = kit_words()
    route = Route(r)
    plan = maneuvers(route, r)
    cameras = []
    for cam in r["cameras"]:
        p = (cam["x"], cam["y"])
        s = route.project(p)
        foot = min(range(len(route.points) - 1), key=lambda i: drivecard.segment_distance(
            p, route.points[i], route.points[i + 1]))
        if drivecard.segment_distance(p, route.points[foot], route.points[foot + 1]) < 300:
            cameras.append(s)
    track = [tuple(int(v) for v in line.split()) for line in open(os.path.join(logdir,
                                                                               "track.txt"))]
    along, last = [], None
    for tick, x, y in track:
        last = route.project((x, y), last)
        along.append((tick, last, (x, y)))
    near_user_camera = []  # the ticks at which a user camera is within its alert distance
    users = user_cameras(card)
    for tick, _, p in along:
        if any(metres(p, (x, y)) <= alert for x, y, alert in users):
            near_user_camera.append(tick)
    # The guidance's prompts, and the camera tone (slot -2 here) that stands for a camera
    # warning while another prompt plays.
    prompts = []
    for p in read_prompts(logdir):
        if p["slot"] < 0 and p["items"].startswith("wave:") and \
                p["items"].upper().endswith("FEDOG.WAV"):
            p["slot"] = -2
        if p["slot"] >= 0 or p["slot"] == -2:
            prompts.append(p)
    end = next((i for i, p in enumerate(prompts) if says(p["items"], words, 174)), None)
    findings = []
    if show:
        print("route %.0f m, via at %.0f m" % (route.length, route.via_at))
        for m in plan:
            print("  %-4s %-5s at %7.1f m (%+.0f deg)%s" % (
                m["kind"], m["side"] or "", m["s"], m["angle"],
                ", exit %d of %d" % (m["exit"], m["exits"]) if m["kind"] == "ring" else ""))
        for s in cameras:
            print("  camera at %7.1f m" % s)
    if end is None:
        findings.append("no arrival (prompt 174) in the log")
        end = len(prompts) - 1
    prompts = prompts[:end + 1]

    def car_at(tick):
        s = along[0][1]
        for t, a, _ in along:
            if t > tick:
                break
            s = a
        return s

    said = {}  # (manoeuvre index, word) -> count
    last_target = -1
    for p in prompts:
        s = car_at(p["tick"])
        items = p["items"]
        word = distance_word(items, words)
        if p["slot"] == 4 or p["slot"] == -2:
            ahead = [c for c in cameras if c > s - 5]
            # The tone alone is also a user camera's warning behind another prompt.
            user = p["slot"] == -2 and any(abs(t - p["tick"]) <= 1000 for t in near_user_camera)
            if not ahead and not user:
                findings.append("a camera warning at %.0f m with no camera ahead: %s" % (s, items))
            if show:
                print("  %6.0f m  cam   %s" % (s, items))
            continue
        if p["slot"] in (5, 6):  # the long-range reminder and the road-name change
            if show:
                print("  %6.0f m  slot%d %s" % (s, p["slot"], items))
            continue
        # A change of road is announced only as a manoeuvre straight on (at a junction whose
        # other branches make it one); turns, the via point and the destination always.
        straight = any(says(items, words, pid) for pid in (12, 43, 51, 99))
        # A slight turn (100 left, 101 right) may be a change of road bending less than 35
        # degrees.
        slight = any(says(items, words, pid) for pid in (100, 101))
        ring_words = [pid for pid in (32, 105, 106, 107, 108, 109, 110) if says(items, words, pid)]
        # What the prompt announces first: the words before a chained second manoeuvre (152).
        link = items.find("[%s]" % words[152])
        head = items if link < 0 else items[:link]
        arrival = any(says(head, words, pid) for pid in (165, 166, 174, 176)) or \
            words[20] in head or words[10] in head
        sided = says_side(head, words, "left") or says_side(head, words, "right")
        kinds = ("ring",) if ring_words else ("turn", "road") if straight or slight else \
            ("via", "dest") if arrival and not sided else ("turn",) if sided else \
            ("turn", "via", "dest")
        ahead = [i for i, m in enumerate(plan) if m["s"] > s - 5 and m["kind"] in kinds]
        if not ahead:
            findings.append("a prompt past the last manoeuvre at %.0f m: %s" % (s, items))
            continue

        def fits(i):
            left = plan[i]["s"] - s
            if word is not None:
                trig = word + 50 if word in STAGES else word + 100
                return word - SPARE <= left <= trig + MARGIN + SPARE
            return left <= 45 + MARGIN + SPARE

        def sided(i):
            n = plan[i]
            return n["kind"] != "turn" or says_side(items, words, n["side"]) or not says_side(
                items, words, "left" if n["side"] == "right" else "right")

        target = ahead[0]
        if straight or slight:
            # Which change of road is a junction to go straight through (or bear off at) is the
            # junction analysis's to say: the first one ahead whose window the words fit.
            target = next((i for i in ahead if fits(i)), target)
        elif plan[target]["kind"] == "turn":
            # Turns a few metres apart the junction analysis may take as one (a junction drawn
            # as short links): any of them whose window and side the words fit.
            group = [i for i in ahead if plan[i]["group"] == plan[target]["group"]]
            target = next((i for i in group if fits(i) and sided(i)), target)
        m = plan[target]
        left = m["s"] - s
        if show:
            print("  %6.0f m  %-4s %6.0f m left  %s" % (s, m["kind"], left, items))
        if m["group"] < last_target:
            findings.append("manoeuvres out of order at %.0f m: %s" % (s, items))
        last_target = max(last_target, m["group"])
        if m["kind"] == "ring":
            exit_word = next((k for k in range(10) if says(items, words, 84 + k)), None)
            if m["exits"] > 4 and (32 not in ring_words or exit_word != m["exit"] - 1):
                findings.append("the roundabout at %.0f m (exit %d of %d) announced as %s" % (
                    m["s"], m["exit"], m["exits"], items))
            family = {105: "straight", 106: "left", 108: "left", 107: "right", 109: "right",
                      110: "back"}
            heard = {family[w] for w in ring_words if w in family}
            if abs(m["angle"]) > 35 and abs(m["angle"]) < 150 and heard and m["side"] not in heard:
                findings.append("the roundabout at %.0f m (%+.0f deg) announced as %s" % (
                    m["s"], m["angle"], items))
            if abs(m["angle"]) <= 10 and heard and heard != {"straight"}:
                findings.append("the roundabout at %.0f m, straight on, announced as %s" % (
                    m["s"], items))
        if m["kind"] == "turn":
            side_word = says_side(items, words, m["side"])
            other = says_side(items, words, "left" if m["side"] == "right" else "right")
            if other and not side_word:
                findings.append("the %s turn at %.0f m announced as %s: %s" % (
                    m["side"], m["s"], "the other side", items))
        if word is not None:
            trigger = word + 50 if word in STAGES else word + 100
            if not (word - SPARE <= left <= trigger + MARGIN + SPARE):
                findings.append("%d m said %.0f m before the %s at %.0f m: %s" % (
                    word, left, m["kind"], m["s"], items))
            key = (m["group"], word)
        else:
            final = 75 if m["kind"] in ("via", "dest") else 45  # guidance setting 2 for points
            if left > final + MARGIN + SPARE:
                findings.append("a final prompt %.0f m before the %s at %.0f m: %s" % (
                    left, m["kind"], m["s"], items))
            key = (m["group"], 0)
        said[key] = said.get(key, 0) + 1
        if said[key] == 2:
            findings.append("said twice for the %s at %.0f m: %s" % (m["kind"], m["s"], items))
    # Every stage for a manoeuvre alone on its road (with the configuration's far, middle and
    # near stages on).
    for m in plan:
        if m["kind"] not in ("turn", "ring") or not all_stages or m["group"] != plan.index(m) or \
                m.get("optional"):
            continue
        before = [n for n in plan if n is not m and n["kind"] != "road" and n["s"] < m["s"]]
        if any(m["s"] - n["s"] < 1000 for n in before):
            continue
        # A stage has room when the approach (from the manoeuvre before, less the 25 m margin)
        # falls in a hundred starting at least 200 m above the stage's own.
        approach = m["s"] - (before[-1]["s"] if before else 0.0)
        for w in (1000, 500, 300, 0):
            if w and (approach - 25) // 100 * 100 < w + 200:
                continue
            if (m["group"], w) not in said:
                findings.append("the %s turn at %.0f m, alone on its road, without its %s" % (
                    m["side"], m["s"], "%d m stage" % w if w else "final stage"))
    # The via point reached (20, in a sentence of the speech voice) or its clip (166).
    if not any(says(p["items"], words, 20) or words[20] in p["items"] or
               says(p["items"], words, 166) for p in prompts):
        findings.append("the via point's sentence is missing")
    if cameras and not any(p["slot"] in (4, -2) for p in prompts):
        findings.append("no camera warning")
    itinerary = os.path.join(logdir, "itinerary.txt")
    if os.path.exists(itinerary):
        rows = [tuple(int(v) for v in line.split()) for line in open(itinerary) if line.strip()]
        for m in plan:
            kinds = {"turn": (0, None), "ring": (4, 4), "via": (7, 1), "dest": (7, 0)}
            if m["kind"] not in kinds or m.get("optional") or m["group"] != plan.index(m):
                continue
            want_type, want_sub = kinds[m["kind"]]
            at = [n["s"] for n in plan if n["group"] == m["group"]]
            if not any(t == want_type and (want_sub is None or sub == want_sub) and
                       any(abs(d - s) <= 35 for s in at) for t, sub, _, _, d in rows):
                findings.append("no itinerary row for the %s at %.0f m" % (m["kind"], m["s"]))
    for f in findings:
        print("promptcheck: " + f)
    return 1 if findings else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1], sys.argv[2], "--print" in sys.argv, "--all-stages" in sys.argv,
                   "--roundabout" in sys.argv))
