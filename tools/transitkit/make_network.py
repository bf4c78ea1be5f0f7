#!/usr/bin/python3
"""The sample card's public-transport network, synthetic over the card's own data.

make_network.py CARD_POIS_TSV CARD_MOVED_PBF OUT_TSV OUT_JSON

Stations stand at the card's bus stops (POIs of kind 1919, CARD.pois.tsv), named like them:
stops of one name within 150 m form a station (at most 8 stops). Each bus line is the shortest
path over the extract's roads (in the card's frame, CARD.moved.osm.pbf) between two terminal
stations and stops at the stations whose stops lie within 30 m of it; each line is paired with
its reverse, which rides the same links backwards. A loop line, a rail line (kind 2) along the
railway between its stations, two hidden stations (kinds -1 and -2), places named after the
card's POIs, a few aux records and a second, tiny city complete it. OUT_TSV is what the kit's
make_transit_files writes the files from; OUT_JSON the same network for the oracle
(tools/cardcheck/transitcheck.py).
"""
import json
import math
import random
import subprocess
import sys

import networkx as nx

UNITS = 3600000.0
BUS_STOP = 1919
DRIVABLE = {"motorway", "trunk", "primary", "secondary", "tertiary", "unclassified",
            "residential", "motorway_link", "trunk_link", "primary_link", "secondary_link",
            "tertiary_link", "living_street", "service"}
BUS_NAMES = ["1路", "五路", "十五路", "25路(夜班)", "3路", "十二路", "7路", "二十路", "9路", "11路"]


def metres(a, b):
    lat = math.radians(a[1] / UNITS)
    dx = (a[0] - b[0]) / UNITS * 111320.0 * math.cos(lat)
    dy = (a[1] - b[1]) / UNITS * 110540.0
    return math.hypot(dx, dy)


def features(pbf, kind):
    out = subprocess.run(["osmium", "export", "-f", "geojsonseq", "-x", "print_record_separator=false",
                          "--geometry-types=" + kind, pbf], check=True, capture_output=True, text=True)
    for line in out.stdout.splitlines():
        line = line.strip().lstrip("\x1e")
        if line:
            yield json.loads(line)


def unit_point(c):
    return (round(c[0] * UNITS), round(c[1] * UNITS))


def graph_of(lines):
    g = nx.Graph()
    for pts in lines:
        for a, b in zip(pts, pts[1:]):
            if a != b:
                g.add_edge(a, b, weight=metres(a, b))
    return g


class Grid:
    """Graph nodes bucketed by about 200 m for nearest-node look-ups."""

    def __init__(self, nodes, cell=9000):
        self.cell = cell
        self.buckets = {}
        for n in nodes:
            self.buckets.setdefault((n[0] // cell, n[1] // cell), []).append(n)

    def nearest(self, p):
        cx, cy = p[0] // self.cell, p[1] // self.cell
        best = None
        for r in range(0, 6):
            for i in range(cx - r, cx + r + 1):
                for j in range(cy - r, cy + r + 1):
                    for n in self.buckets.get((i, j), ()):
                        d = metres(p, n)
                        if best is None or d < best[0]:
                            best = (d, n)
            if best is not None and r >= 1:
                return best[1]
        return best[1] if best else None


def project(p, a, b):
    """Foot of p on segment ab and its fraction along it (in a local metric frame)."""
    k = math.cos(math.radians(p[1] / UNITS))
    ax, ay, bx, by, px, py = a[0] * k, a[1], b[0] * k, b[1], p[0] * k, p[1]
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
    return (round(a[0] + (b[0] - a[0]) * t), round(a[1] + (b[1] - a[1]) * t)), t


def stops_along(path, stops, limit):
    """(position along the path, segment, foot, stop) of every stop within limit metres."""
    found = []
    for s, sp in enumerate(stops):
        best = None
        # A segment is tried when either end lies within 2 km: each point's distance once, not
        # once for each of its two segments.
        near = [metres(sp["at"], p) <= 2000 for p in path]
        for i, (a, b) in enumerate(zip(path, path[1:])):
            if not near[i] and not near[i + 1]:
                continue
            foot, t = project(sp["at"], a, b)
            d = metres(sp["at"], foot)
            if d <= limit and (best is None or d < best[0]):
                best = (d, i + t, i, foot)
        if best:
            found.append((best[1], best[2], best[3], s))
    return sorted(found)


def main():
    pois_tsv, pbf, out_tsv, out_json = sys.argv[1:5]
    pois = []
    with open(pois_tsv, encoding="utf-8") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) >= 5:
                pois.append({"code": int(p[0]), "at": (int(p[1]), int(p[2])), "name": p[4]})
    bus = [p for p in pois if p["code"] == BUS_STOP and p["name"]]
    bus.sort(key=lambda p: (p["name"], p["at"]))

    # Stations: stops of one name within 150 m, at most 8.
    stations, stops = [], []
    for p in bus:
        home = None
        for st in stations:
            if st["name"] == p["name"] and len(st["stops"]) < 8 and \
                    all(metres(stops[s]["at"], p["at"]) <= 150 for s in st["stops"]):
                home = st
                break
        if home is None:
            home = {"kind": 1, "name": p["name"], "stops": []}
            stations.append(home)
        home["stops"].append(len(stops))
        stops.append({"station": stations.index(home), "at": p["at"], "name": p["name"], "lines": []})
    for st in stations:
        xs = [stops[s]["at"] for s in st["stops"]]
        st["at"] = (round(sum(x for x, _ in xs) / len(xs)), round(sum(y for _, y in xs) / len(xs)))

    roads = [[unit_point(c) for c in f["geometry"]["coordinates"]]
             for f in features(pbf, "linestring")
             if f["properties"].get("highway") in DRIVABLE]
    g = graph_of(roads)
    big = max(nx.connected_components(g), key=len)
    g = g.subgraph(big).copy()
    grid = Grid(list(g.nodes))
    for s in stops:
        s["node"] = grid.nearest(s["at"])

    rng = random.Random(70)
    links, lines = [], []

    def add_line(name, kind, path, stop_pool, loop_station=None):
        along = stops_along(path, [stops[i] for i in stop_pool], 30)
        seq = []
        for pos, seg, foot, k in along:
            s = stop_pool[k]
            if seq and stops[seq[-1][3]]["station"] == stops[s]["station"]:
                continue
            seq.append((pos, seg, foot, s))
        if loop_station is not None and seq:
            first = seq[0]
            end = len(path) - 1
            seq.append((float(end), end - 1, path[-1], first[3]))
        if len(seq) < 4:
            return None
        use = []
        for (p0, s0, f0, a), (p1, s1, f1, b) in zip(seq, seq[1:]):
            shape = [f0] + path[s0 + 1:s1 + 1] + [f1]
            shape = [pt for i, pt in enumerate(shape) if i == 0 or pt != shape[i - 1]]
            if len(shape) < 2:
                shape = [f0, f1]
            links.append({"node0": a, "node1": b, "shape": shape})
            use.append([len(links) - 1, 1])
        items = [{"station": stops[s]["station"], "stop": s, "at": stops[s]["at"]} for _, _, _, s in seq]
        forward = {"name": name, "kind": kind, "links": use, "items": items}
        backward = {"name": name, "kind": kind, "links": [[l, 0] for l, _ in reversed(use)],
                    "items": list(reversed(items))}
        index = len(lines)
        forward["pair"] = backward["pair"] = index // 2
        lines.extend([forward, backward])
        for line_index in (index, index + 1):
            for it in lines[line_index]["items"]:
                if line_index not in stops[it["stop"]]["lines"]:
                    stops[it["stop"]]["lines"].append(line_index)
        return forward

    all_stops = list(range(len(stops)))
    names = iter(BUS_NAMES)
    tries = 0
    while len(lines) < 2 * len(BUS_NAMES) and tries < 400:
        tries += 1
        a, b = rng.sample(range(len(stations)), 2)
        sa, sb = stations[a]["stops"][0], stations[b]["stops"][0]
        d = metres(stations[a]["at"], stations[b]["at"])
        if not 2500 <= d <= 9000:
            continue
        try:
            path = nx.shortest_path(g, stops[sa]["node"], stops[sb]["node"], weight="weight")
        except nx.NetworkXNoPath:
            continue
        line = add_line("", 1, path, all_stops)
        if line is None:
            continue
        name = next(names)
        lines[-2]["name"] = lines[-1]["name"] = name

    # A loop: out from a station over two others and back to it.
    for _ in range(200):
        a, b, c = rng.sample(range(len(stations)), 3)
        pts = [stops[stations[i]["stops"][0]]["node"] for i in (a, b, c, a)]
        if min(metres(stations[a]["at"], stations[b]["at"]), metres(stations[b]["at"], stations[c]["at"])) < 1500:
            continue
        try:
            path = []
            for p, q in zip(pts, pts[1:]):
                leg = nx.shortest_path(g, p, q, weight="weight")
                path += leg if not path else leg[1:]
        except nx.NetworkXNoPath:
            continue
        pool = [s for s in all_stops if s != stations[a]["stops"][0]]
        if add_line("环线", 1, path, pool + [stations[a]["stops"][0]], loop_station=a):
            break

    # The rail line: between the railway's stations along the tracks (kind 2 stations).
    rails = [[unit_point(c) for c in f["geometry"]["coordinates"]]
             for f in features(pbf, "linestring") if f["properties"].get("railway") == "rail"]
    halts = [(unit_point(f["geometry"]["coordinates"]), f["properties"].get("name", ""))
             for f in features(pbf, "point") if f["properties"].get("railway") in ("station", "halt")]
    rg = graph_of(rails)
    if rg.number_of_nodes() and halts:
        rgrid = Grid(list(rg.nodes))
        rail_pool = []
        for k, (at, _) in enumerate(sorted(halts)):
            node = rgrid.nearest(at)
            st = {"kind": 2, "name": "火车站%d" % (k + 1), "stops": [len(stops)], "at": node}
            stations.append(st)
            stops.append({"station": len(stations) - 1, "at": node, "name": st["name"], "lines": [], "node": node})
            rail_pool.append(len(stops) - 1)
        ends = sorted(rail_pool, key=lambda s: stops[s]["at"][1])
        try:
            path = nx.shortest_path(rg, stops[ends[0]]["node"], stops[ends[-1]]["node"], weight="weight")
            add_line("城铁1号线", 2, path, rail_pool)
        except nx.NetworkXNoPath:
            pass

    # Two hidden stations: the first two stations that no line serves get kinds -1 and -2.
    served = {it["station"] for line in lines for it in line["items"]}
    hidden = [i for i, st in enumerate(stations) if i not in served][:2]
    for k, i in zip((-1, -2), hidden):
        stations[i]["kind"] = k

    places = [{"a": i, "name": p["name"]} for i, p in enumerate(
        sorted({p["name"]: p for p in pois if p["code"] != BUS_STOP and p["name"]}.values(),
               key=lambda p: p["name"])[:40])]
    aux = [{"word": 1, "text": "票价2元"}, {"word": 2, "text": "首班6:00"}, {"word": 3, "text": "末班22:00"}]

    # The second city: three stations in a row far east, one line and its reverse.
    base = (stations[0]["at"][0] + 900000, stations[0]["at"][1])
    small = {"code": 990200, "name": "小城", "file": "ptcity2.pxd", "stations": [], "stops": [],
             "lines": [], "links": [], "places": [], "aux": []}
    for i in range(3):
        at = (base[0] + 4700 * i, base[1])
        small["stations"].append({"kind": 1, "name": "小城站%d" % (i + 1), "stops": [i], "at": at})
        small["stops"].append({"station": i, "at": at, "name": "小城站%d" % (i + 1), "lines": [0]})
    small["links"] = [{"node0": 0, "node1": 1, "shape": [small["stops"][0]["at"], small["stops"][1]["at"]]},
                      {"node0": 1, "node1": 2, "shape": [small["stops"][1]["at"], small["stops"][2]["at"]]}]
    small["lines"] = [{"name": "1路", "kind": 1, "pair": -1, "links": [[0, 1], [1, 1]],
                       "items": [{"station": i, "stop": i, "at": small["stops"][i]["at"]} for i in range(3)]}]

    city = {"code": 990100, "name": "样城", "file": "ptcity1.pxd", "stations": stations, "stops": stops,
            "lines": lines, "links": links, "places": places, "aux": aux,
            "pairs": [[2 * k, 2 * k + 1] for k in range(len(lines) // 2)]}
    small["pairs"] = []
    cities = [city, small]
    for c in cities:
        for s in c["stops"]:
            s.pop("node", None)
    with open(out_json, "w", encoding="utf-8") as f:
        json.dump({"synthetic": True, "version": 2011010100, "cities": cities}, f, ensure_ascii=False)
    with open(out_tsv, "w", encoding="utf-8") as f:
        for c in cities:
            f.write("city\t%d\t%s\t%s\n" % (c["code"], c["file"], c["name"]))
            for st in c["stations"]:
                f.write("station\t%d\t%d\t%d\t%s\t%s\n" % (st["kind"], st["at"][0], st["at"][1],
                                                           ",".join(map(str, st["stops"])), st["name"]))
            for s in c["stops"]:
                f.write("stop\t%d\t%d\t%d\t%s\t%s\n" % (s["station"], s["at"][0], s["at"][1],
                                                        ",".join(map(str, s["lines"])), s["name"]))
            for l in c["links"]:
                f.write("link\t%d\t%d\t%s\n" % (l["node0"], l["node1"],
                                                ";".join("%d,%d" % tuple(p) for p in l["shape"])))
            for l in c["lines"]:
                f.write("line\t%d\t%d\t%s\t%s\t%s\n" % (
                    l["kind"], l["pair"], l["name"], ";".join("%d,%d" % tuple(u) for u in l["links"]),
                    ";".join("%d,%d,%d,%d" % (it["station"], it["stop"], it["at"][0], it["at"][1])
                             for it in l["items"])))
            for p in c["places"]:
                f.write("place\t%d\t%s\n" % (p["a"], p["name"]))
            for a in c["aux"]:
                f.write("aux\t%d\t%s\n" % (a["word"], a["text"]))
            for a, b in c.get("pairs", []):
                f.write("pair\t%d\t%d\n" % (a, b))
    print("transit network: %d stations, %d stops, %d lines, %d links" %
          (len(stations), len(stops), len(lines), len(links)))


if __name__ == "__main__":
    main()
