"""osmcheck: the decoded road links against the OpenStreetMap extract they were compiled from.

The rules here (which ways are kept, their attributes, where the graph has nodes) are this
checker's own copy of the kit's table (tools/osmkit/README.md), applied to the extract as
osmium reads it. The compiler's manifest only says which way and nodes each link claims to
come from; every claim is checked against the decoded units and the extract:
- kept ways per highway value equal `osmium tags-count` of the extract without the dropped ways;
- the manifest's moves are the kit's rule for nodes near a border and nothing else;
- each way's links join into it and carry its nodes in order, their points lie within 2 map
  units of the nodes (after the listed moves; more only where the stored steps leave no closer
  value), and so does the Hausdorff distance of the way to its links;
- the links' lengths sum to the way's geodesic length within 0.5 m per link;
- the decoded graph equals the networkx graph of the extract (nodes, edges, degrees, components);
- direction codes, headings (1 degree), render classes, the links' order in each cell and
  every attribute bit follow the rules below;
- every link's direction sign and every junction node's text are what the way's destination
  tags and the node's ref or name give (places by the words names.tsv lists, one word each).
"""
import collections
import json
import re
import math
import subprocess
import tempfile
import os

# highway: w0 class, planner kind, link kind, class nibble (trunk: 1 with motorroad=yes)
HIGHWAY = {
    "motorway": (0, 0, 1, 0), "trunk": (1, 0, 1, 2), "primary": (2, 0, 1, 3),
    "secondary": (3, 0, 1, 4), "tertiary": (4, 0, 1, 5), "unclassified": (5, 0, 1, 6),
    "road": (5, 0, 1, 6), "residential": (5, 0, 1, 7), "living_street": (6, 4, 1, 8),
    "service": (6, 4, 2, 9), "track": (7, 6, 2, 10), "motorway_link": (0, 1, None, 0),
    "trunk_link": (1, 1, 5, 2), "primary_link": (2, 1, 5, 3), "secondary_link": (3, 1, 5, 4),
    "tertiary_link": (4, 1, 5, 5),
}
# render class (kind-2 record id 100 + class) per highway value; links take their road's
RENDER = {
    "motorway": 60, "trunk": 59, "primary": 58, "secondary": 57, "tertiary": 56,
    "unclassified": 55, "road": 55, "residential": 54, "living_street": 53, "service": 52,
    "track": 51, "motorway_link": 58, "trunk_link": 58, "primary_link": 58,
    "secondary_link": 57, "tertiary_link": 56,
}
# km/h of a link whose way has no numeric maxspeed (roundabouts and side roads as their way)
KMH = {
    "motorway": 100, "trunk": 80, "primary": 60, "secondary": 50, "tertiary": 50,
    "unclassified": 40, "road": 40, "residential": 30, "living_street": 10, "service": 20,
    "track": 10, "motorway_link": 60, "trunk_link": 60, "primary_link": 40,
    "secondary_link": 40, "tertiary_link": 40,
}
# Closed to cars: the most specific of these keys that a way carries has one of CLOSED.
ACCESS_KEYS = ("motorcar", "motor_vehicle", "vehicle", "access")
CLOSED = ("no", "private", "agricultural", "forestry", "delivery")
TOLERANCE_UNITS = 2
HEADING_REACH_M = 5.0


def units(e7):
    """Map units from 1e-7 degrees: x 9/25, rounded half away from zero."""
    n = e7 * 9
    return (n + 12) // 25 if n >= 0 else -((-n + 12) // 25)


def unescape(text):
    out, parts = [], text.split("%")
    out.append(parts[0])
    for i in range(1, len(parts), 2):
        out.append(chr(int(parts[i], 16)))
        if i + 1 < len(parts):
            out.append(parts[i + 1])
    return "".join(out)


def tags_of(field):
    tags = {}
    if field:
        for kv in field.split(","):
            k, _, v = kv.partition("=")
            tags[unescape(k)] = unescape(v)
    return tags


def e7(text):
    whole, _, frac = text.partition(".")
    sign = -1 if whole.startswith("-") else 1
    return sign * (abs(int(whole or "0")) * 10000000 + int((frac + "0000000")[:7]))


def read_extract(path):
    """Nodes {id: (lon e7, lat e7, tags)} and ways {id: (node ids, tags)}, through osmium."""
    opl = subprocess.run(["osmium", "cat", "-f", "opl", "-o", "-", path], check=True,
                         stdout=subprocess.PIPE).stdout.decode("utf-8")
    nodes, ways = {}, {}
    for line in opl.splitlines():
        fields = {f[0]: f[1:] for f in line.split(" ")[1:] if f}
        kind, oid = line[0], int(line.split(" ")[0][1:])
        if kind == "n" and fields.get("x"):
            nodes[oid] = (e7(fields["x"]), e7(fields["y"]), tags_of(fields.get("T")))
        elif kind == "w":
            refs = [int(n[1:]) for n in fields.get("N", "").split(",") if n]
            ways[oid] = (refs, tags_of(fields.get("T")))
    return nodes, ways


def closed_to_cars(tags):
    for key in ACCESS_KEYS:
        if key in tags:
            return tags[key] in CLOSED
    return False


def kept(refs, tags):
    if len(refs) < 2 or tags.get("highway") not in HIGHWAY or closed_to_cars(tags):
        return False
    return tags.get("area") != "yes" and tags.get("oneway") not in ("reversible", "alternating")


def speed_kmh(tags):
    """A link's speed byte: a numeric maxspeed (km/h, or mph x 1.609), else the class's km/h;
    5..250, never 0."""
    m = re.fullmatch(r" *(\d+(?:\.\d+)?) *(mph|km/h|kmh)?", tags.get("maxspeed", ""))
    if not m:
        return KMH[tags["highway"]]
    kmh = float(m.group(1)) * (1.609 if m.group(2) == "mph" else 1.0)
    return min(250, max(5, int(math.floor(min(kmh, 1000.0) + 0.5))))


def osmium_kept_counts(path):
    """Kept ways per highway value, counted by osmium on the extract less the dropped ways. The
    most specific access key decides, which one filter cannot say: the ways are peeled key by
    key, those carrying the key counted when its value keeps them, the others passed on."""
    def run(*args):
        return subprocess.run(["osmium"] + list(args), check=True,
                              stdout=subprocess.PIPE).stdout.decode("utf-8")

    counts = {}
    with tempfile.TemporaryDirectory() as tmp:
        def name(n):
            return os.path.join(tmp, n + ".osm.pbf")
        values = ",".join(sorted(HIGHWAY))
        run("tags-filter", "--no-progress", "-O", "-o", name("hw"), path, "w/highway=" + values)
        run("tags-filter", "--no-progress", "-O", "-i", "-o", name("rest"), name("hw"), "w/area=yes",
            "w/oneway=reversible,alternating")
        for key in ACCESS_KEYS + (None,):
            if key is None:
                counted = name("rest")
            else:
                run("tags-filter", "--no-progress", "-O", "-o", name(key), name("rest"), "w/" + key)
                run("tags-filter", "--no-progress", "-O", "-i", "-o", name(key + "-open"), name(key),
                    "w/%s=%s" % (key, ",".join(CLOSED)))
                run("tags-filter", "--no-progress", "-O", "-i", "-o", name(key + "-rest"), name("rest"),
                    "w/" + key)
                counted = name(key + "-open")
            for line in run("tags-count", "-t", "way", counted, "highway=*").splitlines():
                n, _, v = line.split("\t")
                counts[json.loads(v)] = counts.get(json.loads(v), 0) + int(n)
            if key is not None:
                os.replace(name(key + "-rest"), name("rest"))
    return counts


def direction_of(tags):
    ow, hw = tags.get("oneway", ""), tags.get("highway")
    if ow in ("yes", "true", "1"):
        return 1
    if ow == "-1":
        return 2
    circle = tags.get("junction") in ("roundabout", "circular")
    return 1 if (circle or hw in ("motorway", "motorway_link")) and ow != "no" else 0


SIGN_SEPARATORS = "(),*;"


def split_list(value):
    return [d.strip() for d in (value or "").split(";") if d.strip()]


def read_names(path):
    """names.tsv: road names, route numbers by ref and place words."""
    roads, refs, places = {}, {}, {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            key, _, value = line.rstrip("\n").partition("\t")
            if key.startswith("#route ref:"):
                refs.setdefault(key[len("#route ref:"):], value)
            elif key.startswith("#place "):
                places[key[len("#place "):]] = value
            elif not key.startswith("#"):
                roads[key] = value
    return roads, refs, places


def expected_sign(tags, refs, places):
    """The sign text of a way's links: "F(M..)*L;" one-way, "F0(M..)*F1(M..)" two-way."""
    def names(value, is_ref):
        out = []
        for d in split_list(value):
            if is_ref:
                n = "".join(c for c in refs.get(d, d) if c not in SIGN_SEPARATORS)
            else:
                n = places.get(d, "")
            if n:
                out.append(n)
        return out

    def one(suffix, oneway):
        text = "/".join(names(tags.get("destination:ref" + suffix), True))
        to = names(tags.get("destination" + suffix), False)[:5]
        if to:
            text += "(" + ",".join(to) + ")"
        if oneway:
            street = names(tags.get("destination:street" + suffix), False)
            if street:
                text += "*" + street[0] + ";"
        return text

    d = direction_of(tags)
    if d:
        return one("", True) or one(":forward" if d == 1 else ":backward", True)
    forward, backward = one(":forward", False), one(":backward", False)
    return forward + "*" + backward if backward else forward


def expected_node_text(tags, places):
    t = node_type(tags)
    if t == 0:
        return ""
    if t == 3 and tags.get("ref"):
        return "".join(c for c in tags["ref"] if c not in SIGN_SEPARATORS)
    return places.get(tags.get("name", ""), "")


def connectors(ways, nodes_of_kind):
    """motorway_link ways whose chain of links leads from a motorway to a motorway."""
    motorway = set()
    for refs, tags in ways.values():
        if tags["highway"] == "motorway":
            motorway.update(refs)
    only_links = {n for n, kinds in nodes_of_kind.items() if kinds == {"motorway_link"}}
    fwd, back = collections.defaultdict(list), collections.defaultdict(list)
    for refs, tags in ways.values():
        if tags["highway"] != "motorway_link":
            continue
        d = direction_of(tags)
        for a, b in zip(refs, refs[1:]):
            if d in (0, 1):
                fwd[a].append(b)
                back[b].append(a)
            if d in (0, 2):
                fwd[b].append(a)
                back[a].append(b)

    def reach(edges):
        seen, todo = set(motorway), list(motorway)
        while todo:
            for m in edges.get(todo.pop(), ()):
                if m not in seen and m in only_links:
                    seen.add(m)
                    todo.append(m)
        return seen

    src, dst = reach(fwd), reach(back)
    out = set()
    for wid, (refs, tags) in ways.items():
        if tags["highway"] != "motorway_link":
            continue
        d = direction_of(tags)
        along = refs[0] in src and refs[-1] in dst
        against = refs[-1] in src and refs[0] in dst
        if (d == 1 and along) or (d == 2 and against) or (d == 0 and (along or against)):
            out.add(wid)
    return out


def way_attributes(wid, refs, tags, is_connector, length_m):
    hw = tags["highway"]
    w0c, planner, kind, nibble = HIGHWAY[hw]
    if hw in ("trunk", "trunk_link") and tags.get("motorroad") == "yes":
        nibble = 1
    if hw == "motorway_link":
        kind = 3 if is_connector else 5
    attr_low = 0
    if tags.get("junction") in ("roundabout", "circular"):
        kind = 10
        planner = 2 if planner < 4 else planner
    elif tags.get("frontage_road") == "yes" or tags.get("side_road") == "yes":
        kind, attr_low = 6, 2
    bridge, tunnel = tags.get("bridge", "no"), tags.get("tunnel", "no")
    structure = 1 if bridge != "no" or tunnel != "no" else 2 if hw in ("service", "track") else 0
    try:
        layer = int(tags.get("layer", "0"))
    except ValueError:
        layer = 0
    major = hw.split("_")[0] in ("motorway", "trunk", "primary")
    elevated = bridge == "viaduct" or (bridge != "no" and length_m >= 500 and layer >= 1 and major)
    elevation = 3 if elevated else 1
    if tags.get("kit:link_kind") in ("4", "8"):
        kind = int(tags["kit:link_kind"])
    if tags.get("kit:attr_low") in ("1", "3"):
        attr_low = int(tags["kit:attr_low"])
    if tags.get("kit:elevation") == "3":
        elevation = 3
    if tags.get("kit:planner_kind") == "5":
        planner = 5
    fixed = hw in ("motorway", "motorway_link")
    toll = tags.get("toll") == "yes"
    w0 = w0c | planner << 3 | attr_low << 6 | (1 << 14 if toll else 0)
    speed = 0 if tags.get("kit:speed") == "0" else speed_kmh(tags)
    return {"w0": w0, "kind": kind, "fixed": fixed, "nibble": nibble, "structure": structure,
            "elevation": elevation, "direction": direction_of(tags), "speed": speed}


def node_type(tags):
    if tags.get("barrier") == "toll_booth":
        return 7
    if tags.get("barrier") == "border_control":
        return 4
    return 3 if tags.get("highway") == "motorway_junction" else 0


def geodesic(a, b):
    from geographiclib.geodesic import Geodesic
    return Geodesic.WGS84.Inverse(a[1], a[0], b[1], b[0])


def heading(a, b):
    """Degrees counter-clockwise from east, from a to b (lon, lat in degrees)."""
    return (90.0 - geodesic(a, b)["azi1"]) % 360.0


def angle_apart(a, b):
    d = abs(a - b) % 360.0
    return min(d, 360.0 - d)


def check(links, manifest_path, osm_path, fail, slack):
    """All checks of the module docstring; failures go to fail(text). Returns a summary."""
    import networkx as nx
    from shapely.geometry import LineString, MultiLineString

    nodes, ways = read_extract(osm_path)
    manifest = [json.loads(line) for line in open(manifest_path)]
    moved = {m["moved"]: (m["dx"], m["dy"]) for m in manifest if "moved" in m}
    claims = {(m["cell"], m["link"]): m for m in manifest if "link" in m}
    ways = {w: (r, t) for w, (r, t) in ways.items()
            if kept(r, t) and all(n in nodes for n in r)}

    # Kept ways per highway value: the card's links against osmium.
    by_link = {}
    for l in links:
        claim = claims.get((l["cell"], l["link"]))
        if claim is None or claim["way"] not in ways:
            fail("cell %d link %d: no kept way in the manifest" % (l["cell"], l["link"]))
            continue
        by_link[(l["cell"], l["link"])] = (l, claim)
    on_card = collections.Counter()
    for w in {c["way"] for _, c in by_link.values()}:
        on_card[ways[w][1]["highway"]] += 1
    counted = osmium_kept_counts(osm_path)
    if dict(on_card) != counted:
        fail("kept ways per highway value %s, osmium counts %s" % (dict(on_card), counted))

    def xy(n):
        lon, lat, _ = nodes[n]
        dx, dy = moved.get(n, (0, 0))
        return units(lon) + dx, units(lat) + dy

    def deg(n):
        lon, lat, _ = nodes[n]
        dx, dy = moved.get(n, (0, 0))
        return lon / 1e7 + dx / 3600000.0, lat / 1e7 + dy / 3600000.0

    # Graph nodes of the extract, and the links way by way.
    kinds_at, uses = collections.defaultdict(set), collections.Counter()
    for refs, tags in ways.values():
        for n in refs:
            kinds_at[n].add(tags["highway"])
            uses[n] += 1
    graph_nodes = set()
    for refs, tags in ways.values():
        graph_nodes.update((refs[0], refs[-1]))
        graph_nodes.update(n for n in refs if uses[n] > 1 or node_type(nodes[n][2]))
    check_moves(nodes, graph_nodes, moved, fail)
    links_of = collections.defaultdict(list)
    for l, claim in by_link.values():
        links_of[claim["way"]].append((l, claim))
    conn = connectors(ways, kinds_at)
    ramp_nodes = set()
    worst_hausdorff = 0.0
    allowance = {}
    sort_keys = {}
    for wid, pieces in links_of.items():
        refs, tags = ways[wid]
        for l, c in pieces:
            if len(c["nodes"]) != len(l["points"]):
                fail("way %d: link %d/%d has %d points, manifest %d" %
                     (wid, l["cell"], l["link"], len(l["points"]), len(c["nodes"])))
            for n, p in zip(c["nodes"], l["points"]):
                if n == 0:
                    continue
                if n not in nodes:
                    fail("way %d: node %d not in the extract" % (wid, n))
                    continue
                x, y = xy(n)
                tx, ty = slack(l["cell"], x, y)
                allowance[wid] = max(allowance.get(wid, TOLERANCE_UNITS), tx, ty)
                if abs(p[0] - x) > tx or abs(p[1] - y) > ty:
                    fail("way %d node %d: point %s, extract %s" % (wid, n, p, (x, y)))
            for end, n, exy in (("start", c["nodes"][0], l["start_xy"]), ("end", c["nodes"][-1], l["end_xy"])):
                if n and tuple(exy) != xy(n):
                    fail("way %d: %s node %d at %s, extract %s" % (wid, end, n, exy, xy(n)))
        # Its links join end to start into the way: its nodes in order.
        order = chain_links(pieces, xy(refs[0]), refs)
        if order is None:
            fail("way %d: its %d links do not join into one line" % (wid, len(pieces)))
            order = [(l, c, False) for l, c in pieces]
        else:
            carried = [n for l, c, rev in order for n in (c["nodes"][::-1] if rev else c["nodes"]) if n]
            if collapse(carried) != collapse(refs):
                fail("way %d: its links carry nodes %s, the way has %s" % (wid, carried[:8], refs[:8]))
        # Hausdorff distance of the way (after the listed moves) to its links.
        pts = [xy(n) for n in refs]
        if len(set(pts)) >= 2:
            parts = [LineString(l["points"]) for l, _ in pieces if len(set(map(tuple, l["points"]))) >= 2]
            if parts:
                h = LineString(pts).hausdorff_distance(MultiLineString(parts))
                worst_hausdorff = max(worst_hausdorff, h)
                if h > allowance.get(wid, TOLERANCE_UNITS):
                    fail("way %d: Hausdorff distance %.1f units to its links" % (wid, h))
        # Lengths: the geodesic of the way's own nodes, 0.5 m per link.
        metres = sum(geodesic(deg(a), deg(b))["s12"] for a, b in zip(refs, refs[1:]))
        total = sum(l["length"] for l, _ in pieces)
        if abs(metres - total) > 0.5 * len(pieces) + 0.01 * len(refs):
            fail("way %d: links sum to %d m, the way is %.2f m" % (wid, total, metres))
        # Attributes from the rules; direction and headings per link.
        want = way_attributes(wid, refs, tags, wid in conn, metres)
        for position, (l, c, _) in enumerate(order):
            sort_keys[(l["cell"], l["link"])] = (RENDER[tags["highway"]], wid, position)
            if l["render"] != RENDER[tags["highway"]]:
                fail("way %d link %d/%d: render class %s, rules say %d" %
                     (wid, l["cell"], l["link"], l["render"], RENDER[tags["highway"]]))
        for l, c, reversed_piece in order:
            d = want["direction"]
            if reversed_piece and d:
                d = 3 - d
            w1 = want["kind"] | (16 if want["fixed"] else 0)
            shape = want["kind"] | d << 4 | want["structure"] << 6 | want["elevation"] << 8
            # w0 bits 17..31 name the level-2 counterpart (checked with the upper levels).
            got = (l["w0"] & 0x1FFFF, l["w1"] & 0x1F, l["direction"], l["shape"] & 0xFFFF, l["nibble"],
                   l["w1"] >> 24)
            expect = (want["w0"], w1, d, shape, want["nibble"], want["speed"])
            if got != expect:
                fail("way %d link %d/%d: w0, w1, direction, shape, nibble, speed %s, rules say %s" %
                     (wid, l["cell"], l["link"], got, expect))
            if (l["shape"] >> 16) & 0xFF:  # bits 24..31: the name's length
                fail("way %d link %d/%d: bits set beyond the rules" % (wid, l["cell"], l["link"]))
            if want["kind"] == 3 and c["nodes"][0]:
                ramp_nodes.add(c["nodes"][0])
            # Headings of the exact line: the extract's nodes, border points from the node table.
            exact = [deg(n) if n else None for n in c["nodes"]]
            exact[0] = exact[0] or tuple(v / 3600000.0 for v in l["start_xy"])
            exact[-1] = exact[-1] or tuple(v / 3600000.0 for v in l["end_xy"])
            check_headings(l, exact, fail, wid)
    for l, c in by_link.values():
        for n, flags in ((c["nodes"][0], l["start_flags"]), (c["nodes"][-1], l["end_flags"])):
            if not n:
                continue
            t = node_type(nodes[n][2])
            if t == 3 and n in ramp_nodes:
                t = 5
            if (flags >> 2) & 15 != t:
                fail("node %d: type %d, rules say %d" % (n, (flags >> 2) & 15, t))
    # Signs and node texts, by the extract's tags and the place words the kit lists.
    roads, refs, places = read_names(manifest_path.replace(".manifest.jsonl", ".names.tsv"))
    taken = [w for w in places.values() if any(r.startswith(w) for r in roads.values())]
    if len(places) != len(set(places.values())) or taken:
        fail("place words are not one each: %s (road names have %s)" % (sorted(places.values()), taken))
    # The kit's pictured junctions (CARD.junctions.json): an exit without a sign of the map's own
    # names the road it leads to, for the way out of the junction ("NAME", "*NAME" the other
    # way, a one-way's whichever way it runs).
    exits = {}
    junctions_path = manifest_path.replace(".manifest.jsonl", ".junctions.json")
    if os.path.exists(junctions_path):
        for j in json.load(open(junctions_path)):
            for x in j["exitLinks"]:
                exits.setdefault((j["cell"], x), set()).add(j["node"])
    signs = texts = 0
    for l, c in by_link.values():
        want = expected_sign(ways[c["way"]][1], refs, places)
        name = roads.get(ways[c["way"]][1].get("name", ""), "")
        if not want and name and (l["cell"], l["link"]) in exits:
            at = exits[(l["cell"], l["link"])]
            if l["direction"]:
                want = name
            else:
                out = name if c["nodes"][0] in at else ""
                back = name if c["nodes"][-1] in at else ""
                want = out + "*" + back if back else out
        signs += bool(l["sign"])
        if l["sign"] != want:
            fail("cell %d link %d: sign %r, tags give %r" % (l["cell"], l["link"], l["sign"], want))
        for n, got in ((c["nodes"][0], l["start_text"]), (c["nodes"][-1], l["end_text"])):
            want = expected_node_text(nodes[n][2], places) if n else ""
            texts += bool(got)
            if got != want:
                fail("node %d: text %r, tags give %r" % (n, got, want))

    # Links numbered per cell by render class, way and position along the way.
    numbered = sorted(sort_keys)
    for (cell, link), nxt in zip(numbered, numbered[1:]):
        if nxt[0] == cell and sort_keys[nxt] < sort_keys[(cell, link)]:
            fail("cell %d: link %d %s before link %d %s" % (cell, link, sort_keys[(cell, link)],
                                                           nxt[1], sort_keys[nxt]))

    # The decoded graph against networkx's graph of the extract.
    extract = nx.MultiGraph()
    for wid, (refs, tags) in ways.items():
        start = refs[0]
        for n in refs[1:]:
            if n in graph_nodes:
                extract.add_edge(start, n, way=wid)
                start = n
    card = decoded_graph(links, claims, graph_nodes, fail)
    summary = compare_graphs(extract, card, fail)
    summary["hausdorff"] = worst_hausdorff
    summary["ways"] = len(links_of)
    summary["signs"] = signs
    summary["node_texts"] = texts
    return summary


def check_moves(nodes, graph_nodes, moved, fail):
    """The listed moves are the kit's only ones: a graph node within 4 units of a level-1 border
    goes 5 units into its cell, a shape point on a border line 1 unit off it; nothing else."""
    for n in graph_nodes | set(moved):
        if n not in nodes:
            continue
        dx, dy = moved.get(n, (0, 0))
        for v, d, origin, size in ((units(nodes[n][0]), dx, -648000000, 112500),
                                   (units(nodes[n][1]), dy, -288000000, 75000)):
            r, r2 = (v - origin) % size, (v + d - origin) % size
            if n in graph_nodes:
                near = r < 4 or size - r <= 4
                ok = (r2 == 5 if r < 4 else r2 == size - 5) if near else d == 0
            else:
                ok = d == 0 or (r == 0 and d == 1)
            if not ok:
                fail("node %d: moved by %d at %d units into its cell" % (n, d, r))


def collapse(ids):
    return [n for i, n in enumerate(ids) if i == 0 or n != ids[i - 1]]


def chain_links(pieces, start_xy, refs):
    """The links of a way in order from its first node, each (link, claim, reversed), or None."""
    left = list(pieces)
    at, out = tuple(start_xy), []
    while left:
        step = None
        for i, (l, c) in enumerate(left):
            for rev, here, there in ((False, l["start_xy"], l["end_xy"]), (True, l["end_xy"], l["start_xy"])):
                if tuple(here) == at:
                    ids = [n for n in (c["nodes"][::-1] if rev else c["nodes"]) if n]
                    done = [n for _, cc, r in out for n in (cc["nodes"][::-1] if r else cc["nodes"]) if n]
                    nxt = collapse(refs)[len(collapse(done)) - 1:] if done else collapse(refs)
                    fits = collapse(ids) == nxt[:len(collapse(ids))]
                    if step is None or (fits and not step[3]):
                        step = (i, rev, tuple(there), fits)
        if step is None:
            return None
        l, c = left.pop(step[0])
        out.append((l, c, step[1]))
        at = step[2]
    return out


def check_headings(l, exact, fail, wid):
    """Start and end headings against the exact line, toward its first point at least 5 m along
    it (else its far end): 1 degree, the 2-degree field 2. A link shorter than that between
    points that are only stored in whole units may turn by the rounding too."""
    for at_start, h2, h64 in ((True, l["heading"][0], l["heading64"][0]),
                              (False, l["heading"][1], l["heading64"][1])):
        seq = [p for p in (exact if at_start else exact[::-1]) if p is not None]
        if len(seq) < 2:
            continue
        target, along = seq[-1], 0.0
        for a, b in zip(seq, seq[1:]):
            along += geodesic(a, b)["s12"]
            if along >= HEADING_REACH_M:
                target = b
                break
        if target == seq[0]:
            continue
        h = heading(seq[0], target)
        span = math.hypot((target[0] - seq[0][0]) * 3600000.0, (target[1] - seq[0][1]) * 3600000.0)
        slack = math.degrees(math.atan2(1.0, span)) if along < HEADING_REACH_M else 0.0
        if angle_apart(h64 / 64.0, h) > 1.0 + slack or angle_apart(h2, h) > 2.0 + slack:
            fail("way %d link %d/%d: heading %.1f (%d), way %.1f" %
                 (wid, l["cell"], l["link"], h64 / 64.0, h2, h))


def decoded_graph(links, claims, graph_nodes, fail):
    """The card's graph: link ends named by their extract node; border points joined to their
    twins, and they and the points where a loop or a long line is split smoothed away."""
    import networkx as nx
    parent = {}

    def find(a):
        while parent.get(a, a) != a:
            a = parent[a]
        return a

    ends = {}
    for l in links:
        c = claims.get((l["cell"], l["link"]))
        if c is None:
            continue
        for n, num, twin_key in ((c["nodes"][0], l["start"], l.get("start_twin")),
                                 (c["nodes"][-1], l["end"], l.get("end_twin"))):
            key = ("osm", n) if n in graph_nodes else ("made", l["cell"], num)
            ends[(l["cell"], num)] = key
            if twin_key and not n:
                a, b = find(key), find(("made",) + twin_key)
                if a != b:
                    parent[a] = b
    g = nx.MultiGraph()
    for l in links:
        c = claims.get((l["cell"], l["link"]))
        if c is None:
            continue
        u, v = find(ends[(l["cell"], l["start"])]), find(ends[(l["cell"], l["end"])])
        g.add_edge(u, v, way=c["way"])
    # Smooth made nodes of degree 2 (border and split points) into one edge.
    for n in [n for n in g.nodes if n[0] == "made"]:
        edges = list(g.edges(n, data=True, keys=True))
        if len(edges) == 1 and edges[0][0] == edges[0][1] == n:
            fail("a made node closes a loop on itself")
            continue
        if g.degree(n) != 2:
            fail("made node %s has degree %d" % (n, g.degree(n)))
            continue
        (a, x, _, da), (b, y, _, db) = edges
        ends2 = [x if a == n else a, y if b == n else b]
        if da["way"] != db["way"]:
            fail("made node %s joins ways %d and %d" % (n, da["way"], db["way"]))
        g.remove_node(n)
        g.add_edge(ends2[0], ends2[1], way=da["way"])
    return nx.relabel_nodes(g, {n: n[1] for n in g.nodes})


def compare_graphs(extract, card, fail):
    import networkx as nx

    def edges(g):
        return collections.Counter((min(u, v), max(u, v), d["way"]) for u, v, d in g.edges(data=True))

    if set(extract.nodes) != set(card.nodes):
        missing = set(extract.nodes) - set(card.nodes)
        extra = set(card.nodes) - set(extract.nodes)
        fail("graph nodes: %d missing on the card %s, %d extra %s" %
             (len(missing), sorted(missing)[:5], len(extra), sorted(extra)[:5]))
    if edges(extract) != edges(card):
        diff = (edges(extract) - edges(card)) + (edges(card) - edges(extract))
        fail("graph edges differ: %s" % list(diff)[:5])
    degrees_differ = [n for n in extract.nodes if n in card and extract.degree(n) != card.degree(n)]
    if degrees_differ:
        fail("degrees differ at %s" % degrees_differ[:5])
    comps = (nx.number_connected_components(extract), nx.number_connected_components(card))
    if comps[0] != comps[1]:
        fail("components: extract %d, card %d" % comps)
    junctions = sum(1 for n in extract.nodes if extract.degree(n) > 2)
    return {"nodes": extract.number_of_nodes(), "edges": extract.number_of_edges(),
            "junctions": junctions, "components": comps[0]}
