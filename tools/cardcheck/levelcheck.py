"""levelcheck: the road levels of a card, decoded on their own (no code shared with the C++
reader) and checked against each other.

- Every topology unit of levels 1, 2, 4, 5: each node-link entry holds its own index and its
  near node, each link is listed once at its start node and once at its end node, node flags
  bits 17..31 hold the node's own number, and every turn ban of a node names two of its
  neighbours.
- Levels 2, 4, 5: every upper link is a contiguous chain of its parts (level 2: the level-1
  links that name it in TopologyLink w0 bits 17..31 and LinkAttrRecord +8; levels 4 and 5: the
  children of the kind-4 unit) from its start to its end node, with their summed length and
  their route attributes; every link of the level below that belongs to the level is a part of
  exactly one upper link; the level-1 records name the level-4 and level-5 links (+12, +14).
- The level-2 graph has the connectivity of the level-1 links of planner kind below 4.
"""
import collections
import struct

import cardcheck

FIRST = {1: 5898205, 2: 368605, 3: 23005, 4: 1405, 5: 55, 6: 1}
ZERO_LEVEL_FIRST = 94371805


def cell_level(cid):
    if cid == 1:
        return 7
    bounds = [ZERO_LEVEL_FIRST, FIRST[1], FIRST[2], FIRST[3], FIRST[4], FIRST[5], FIRST[6]]
    for level in range(1, 7):
        if bounds[level] <= cid < bounds[level - 1]:
            return level
    return 0


def decode_topology(u3, cid, fail):
    topo, nodes, entries, bans = struct.unpack_from("<IIII", u3, 52)
    L, N, E, B = struct.unpack_from("<hhhh", u3, 52 + 28)
    out = {"links": {}, "nodes": {}, "bans": {}}
    for k in range(1, L + 1):
        w0, w1, direction = struct.unpack_from("<IIH", u3, topo + 12 * k)
        out["links"][k] = {"w0": w0, "w1": w1, "length": (w1 >> 5) & 0x7FFFF, "direction": direction & 3,
                           "start": None, "end": None}
    seen = collections.Counter()
    total_bans = 0
    for n in range(1, N + 1):
        x, y, flags, word3 = struct.unpack_from("<iiII", u3, nodes + 16 * n)
        count, first = (flags >> 6) & 31, word3 & 0xFFFF
        out["nodes"][n] = (x, y)
        if flags >> 17 != n:
            fail("cell %d node %d: flags bits 17..31 hold %d" % (cid, n, flags >> 17))
        neighbours = set()
        for e in range(first, first + count):
            mark, far, bits, link = struct.unpack_from("<HHHH", u3, entries + 8 * e)
            if mark != e or bits >> 1 != n:
                fail("cell %d entry %d: mark %d, near node %d (node %d)" % (cid, e, mark, bits >> 1, n))
            if link not in out["links"]:
                fail("cell %d entry %d: link %d" % (cid, e, link))
                continue
            out["links"][link]["end" if bits & 1 else "start"] = n
            seen[(link, bits & 1)] += 1
            neighbours.add(far)
        nb, fb = (flags >> 11) & 31, word3 >> 16
        total_bans += nb
        for b in range(fb, fb + nb):
            frm, to = struct.unpack_from("<HH", u3, bans + 8 * b)
            out["bans"].setdefault(n, []).append((frm, to))
            if frm not in neighbours or to not in neighbours:
                fail("cell %d node %d: ban %d -> %d names no neighbour" % (cid, n, frm, to))
    if total_bans != B:
        fail("cell %d: %d bans at the nodes, the header says %d" % (cid, total_bans, B))
    for k in out["links"]:
        if seen[(k, 0)] != 1 or seen[(k, 1)] != 1:
            fail("cell %d link %d: listed %d times at a start, %d at an end" %
                 (cid, k, seen[(k, 0)], seen[(k, 1)]))
    for k, l in out["links"].items():
        l["start_xy"] = out["nodes"].get(l["start"])
        l["end_xy"] = out["nodes"].get(l["end"])
    return out


def decode_children(u4):
    table = struct.unpack_from("<I", u4, 28)[0]
    L = struct.unpack_from("<h", u4, 42)[0]
    out = {}
    for k in range(1, L + 1):
        count, first = struct.unpack_from("<Ii", u4, table + 8 * k)
        kids = []
        for j in range(count if first > 0 else 0):
            at = table + 8 * (first + L + 1 + j)
            link, rev, cell = struct.unpack_from("<H", u4, at)[0], u4[at + 3], struct.unpack_from("<I", u4, at + 4)[0]
            kids.append((cell, link, rev))
        out[k] = kids
    return out


def route_bits(l):
    """The attributes a chain keeps: w0 bits 0..16, w1 kind, fixed bit and speed byte."""
    return (l["w0"] & 0x1FFFF, l["w1"] & 0x1F, l["w1"] >> 24)


def walk_chain(parts, start, end, fail, what):
    """parts: [(ends (a_xy, b_xy), reversed)] in driving order; checks they join start to end."""
    at = start
    for (a, b), rev in parts:
        if rev:
            a, b = b, a
        if a != at:
            fail("%s: a part starts at %s, the chain stands at %s" % (what, a, at))
            return False
        at = b
    if at != end:
        fail("%s: the parts end at %s, the link at %s" % (what, at, end))
        return False
    return True


def check(units, fail):
    """units: (cell, sub-block) -> inflated unit. Returns a summary dict."""
    by_level = collections.defaultdict(dict)
    attrs = {}
    children = {}
    for (cid, sub), data in units.items():
        level = cell_level(cid)
        if level in (1, 2, 4, 5) and sub == 1:
            by_level[level][cid] = decode_topology(data, cid, fail)
        if level == 1 and sub == 2:
            table = struct.unpack_from("<I", data, 52)[0]
            count = struct.unpack_from("<h", data, 52 + 28)[0]
            for k in range(1, count + 1):
                attrs[(cid, k)] = struct.unpack_from("<h", data, table + 24 * k + 8) + \
                    struct.unpack_from("<hh", data, table + 24 * k + 12)
        if level in (4, 5) and sub == 2:
            children[cid] = decode_children(data)
        if level in (2, 3, 4, 5, 6, 7):
            kind = (2, 3, 4)[sub]
            if struct.unpack_from("<I", data, 0)[0] != kind | level << 8 | ord("U") << 24:
                fail("cell %d sub-block %d: unit word of another kind or level" % (cid, sub))
    # Every link of every route level has a speed: the planner reads 0 as the class's default,
    # a default the compiler must have written itself.
    for level in (1, 2, 4, 5):
        for cid, t in sorted(by_level[level].items()):
            for k, l in sorted(t["links"].items()):
                if not 5 <= l["w1"] >> 24 <= 250:
                    fail("level %d link %d/%d: speed %d km/h" % (level, cid, k, l["w1"] >> 24))
    level_of_filter = {2: lambda l: (l["w0"] >> 3) & 7 < 4, 4: lambda l: l["w0"] & 7 <= 3,
                       5: lambda l: l["w0"] & 7 <= 2}
    summary = {}
    parent = {}  # (level, cell, link) -> (cell, link) on the next level
    for level, lower in ((2, 1), (4, 2), (5, 4)):
        claimed = collections.defaultdict(list)
        for c, t in by_level[lower].items():
            x0, y0, _, _ = cardcheck.cell_rect(c, lower)
            up_cell = cardcheck.cell_id(level, x0, y0)
            for k, l in t["links"].items():
                if l["w0"] >> 17:
                    claimed[(up_cell, l["w0"] >> 17)].append((c, k))
                elif level_of_filter[level](l):
                    fail("level %d link %d/%d belongs to level %d but names no link there" % (lower, c, k, level))
        count = 0
        for cid, t in by_level[level].items():
            for k, u in t["links"].items():
                count += 1
                what = "level %d link %d/%d" % (level, cid, k)
                if not level_of_filter[level](u):
                    fail("%s: attributes %x below the level" % (what, u["w0"]))
                if level == 2:
                    parts = order_by_walk(claimed.get((cid, k), []), by_level[1], u["start_xy"],
                                          u["end_xy"])
                    if parts is None:
                        fail("%s: its %d level-1 links do not join from %s to %s" %
                             (what, len(claimed.get((cid, k), [])), u["start_xy"], u["end_xy"]))
                        continue
                else:
                    kids = children.get(cid, {}).get(k, [])
                    parts = kids
                    if sorted((c, l) for c, l, _ in kids) != sorted(claimed.get((cid, k), [])):
                        fail("%s: children %s, links naming it %s" % (what, kids[:4], claimed.get((cid, k), [])[:4]))
                src = by_level[lower]
                if any(c not in src or l not in src[c]["links"] for c, l, _ in parts):
                    fail("%s: a part is missing" % what)
                    continue
                pl = [src[c]["links"][l] for c, l, _ in parts]
                walk_chain([((p["start_xy"], p["end_xy"]), rev) for p, (_, _, rev) in zip(pl, parts)],
                           u["start_xy"], u["end_xy"], fail, what)
                if sum(p["length"] for p in pl) != u["length"]:
                    fail("%s: length %d, parts %d" % (what, u["length"], sum(p["length"] for p in pl)))
                if any(route_bits(p)[0] & 0x1FFFF != u["w0"] & 0x1FFFF or route_bits(p)[1:] != route_bits(u)[1:]
                       for p in pl):
                    fail("%s: parts of other route attributes" % what)
                if u["start_xy"] == u["end_xy"]:
                    fail("%s: a loop" % what)
                for c, l, _ in parts:
                    parent[(lower, c, l)] = (cid, k)
        summary[level] = count
    # The level-1 records name the level-4 and level-5 links of their level-2 link.
    for (cid, k), (l2, l4, l5) in attrs.items():
        w0 = by_level[1].get(cid, {"links": {}})["links"].get(k, {"w0": 0})["w0"]
        if l2 != w0 >> 17:
            fail("level-1 link %d/%d: +8 names %d, w0 %d" % (cid, k, l2, w0 >> 17))
        p2 = parent.get((1, cid, k))
        p4 = parent.get((2,) + p2) if p2 else None
        p5 = parent.get((4,) + p4) if p4 else None
        want = (p2[1] if p2 else 0, p4[1] if p4 else 0, p5[1] if p5 else 0)
        if (l2, l4, l5) != want:
            fail("level-1 link %d/%d: counterparts %s, chains say %s" % (cid, k, (l2, l4, l5), want))
    summary["components"] = compare_components(by_level, fail)
    summary["bans"] = sum(len(v) for t in by_level[1].values() for v in t["bans"].values())
    return summary


def order_by_walk(links, base, start, end):
    """The level-1 links (cell, link) in driving order from start, or None."""
    at_point = collections.defaultdict(list)
    for c, k in links:
        l = base[c]["links"][k]
        at_point[l["start_xy"]].append((c, k, 0))
        at_point[l["end_xy"]].append((c, k, 1))
    out, used, here = [], set(), start
    while len(out) < len(links):
        nxt = [(c, k, e) for c, k, e in at_point[here] if (c, k) not in used]
        if len(nxt) != 1:
            return None
        c, k, e = nxt[0]
        used.add((c, k))
        out.append((c, k, e))
        l = base[c]["links"][k]
        here = l["start_xy"] if e else l["end_xy"]
    return out if here == end else None


def compare_components(by_level, fail):
    def components(edges):
        parent = {}

        def find(a):
            while parent.setdefault(a, a) != a:
                parent[a] = parent[parent[a]]
                a = parent[a]
            return a
        for a, b in edges:
            parent[find(a)] = find(b)
        return {n: find(n) for n in list(parent)}

    base = components((l["start_xy"], l["end_xy"]) for t in by_level[1].values()
                      for l in t["links"].values() if (l["w0"] >> 3) & 7 < 4)
    two = components((l["start_xy"], l["end_xy"]) for t in by_level[2].values() for l in t["links"].values())
    mapping = {}
    for n, root in two.items():
        if n not in base:
            fail("level-2 node %s is no level-1 node" % (n,))
            continue
        if mapping.setdefault(root, base[n]) != base[n]:
            fail("a level-2 component spans two level-1 components (at %s)" % (n,))
    if len(set(mapping.values())) != len(set(mapping)) or len(set(mapping.values())) != len(set(base.values())):
        fail("level 2 has %d components, the level-1 links of planner kind below 4 %d" %
             (len(set(two.values())), len(set(base.values()))))
    return len(set(two.values()))
