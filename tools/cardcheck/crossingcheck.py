#!/usr/bin/python3
"""crossingcheck: the crossroad search's roads and crossings written again from the extract.

usage: crossingcheck.py CARD [--osm MOVED.osm.pbf]

A first road is one card name in one county: the named ways the map compiler kept (the ways of
CARD.manifest.jsonl) whose middle node lies in the county, by shapely over the boundaries osmium
assembles from the extract in the card's frame (CARD.moved.osm.pbf). Its crossings are the card
names of the other named kept ways that share a node with one of its ways: a networkx graph of
ways and nodes, two steps from the road. Names go through CARD.names.tsv.

Prints one line per first road, "county<TAB>name<TAB>crossing|crossing|..." (names sorted), and
"#aside county<TAB>name" for a road one of whose ways has its middle node within 2 map units of
a county's boundary (its county is not sure).
"""
import argparse
import json
import os
import subprocess
import sys

import networkx as nx
from shapely.geometry import Point
from shapely.prepared import prep

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import districtcheck  # noqa: E402  the boundaries and the map units

SLACK = 2


def unescape(text):
    """An OPL tag text without its %hex% escapes."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "%":
            end = text.index("%", i + 1)
            out.append(chr(int(text[i + 1:end], 16)))
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_osm(path):
    nodes, ways = {}, {}
    opl = subprocess.run(["osmium", "cat", path, "-f", "opl"], check=True,
                         capture_output=True, text=True).stdout
    for line in opl.splitlines():
        fields = line.split(" ")
        if line.startswith("n"):
            x = y = None
            for f in fields:
                if f.startswith("x") and len(f) > 1:
                    x = float(f[1:])
                elif f.startswith("y") and len(f) > 1:
                    y = float(f[1:])
            if x is not None and y is not None:
                nodes[int(fields[0][1:])] = (districtcheck.to_units(x), districtcheck.to_units(y))
        elif line.startswith("w"):
            tags, refs = {}, []
            for f in fields:
                if f.startswith("T") and len(f) > 1:
                    for kv in f[1:].split(","):
                        if "=" in kv:
                            k, v = kv.split("=", 1)
                            tags[unescape(k)] = unescape(v)
                elif f.startswith("N") and len(f) > 1:
                    refs = [int(n[1:]) for n in f[1:].split(",") if n]
            ways[int(fields[0][1:])] = (tags, refs)
    return nodes, ways


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("card")
    ap.add_argument("--osm")
    args = ap.parse_args()
    base = args.card.rstrip("/")
    osm = args.osm or base + ".moved.osm.pbf"
    kept = set()
    with open(base + ".manifest.jsonl", encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            if "link" in row:
                kept.add(row["way"])
    card_names = {}
    with open(base + ".names.tsv", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            if len(cells) == 2:
                card_names[cells[0]] = cells[1]
    areas = districtcheck.boundaries(osm)
    counties = []
    with open(base + ".districts.tsv", encoding="utf-8") as f:
        for line in f:
            code, _parent, level, _name, source = line.rstrip("\n").split("\t")[:5]
            if int(level) == 3 and (source, "8") in areas:
                area = areas[(source, "8")]
                counties.append((int(code), prep(area), area.boundary))
    nodes, ways = read_osm(osm)

    graph = nx.Graph()
    name_of, county_of, unsure = {}, {}, set()
    for wid in sorted(kept):
        if wid not in ways:
            continue
        tags, refs = ways[wid]
        name = card_names.get(tags.get("name", ""))
        if not name or len(refs) < 2:
            continue
        name_of[wid] = name
        for n in refs:
            graph.add_edge(("w", wid), ("n", n))
        middle = nodes.get(refs[len(refs) // 2])
        if middle is None:
            continue
        p = Point(middle)
        for code, ready, edge in counties:
            if edge.distance(p) <= SLACK:
                unsure.add(wid)
            if wid not in county_of and ready.contains(p):
                county_of[wid] = code
    roads = {}
    for wid, county in county_of.items():
        roads.setdefault((county, name_of[wid]), []).append(wid)
    for (county, name), members in sorted(roads.items()):
        if any(w in unsure for w in members):
            print("#aside %d\t%s" % (county, name))
            continue
        crossing = set()
        for w in members:
            for node in graph[("w", w)]:
                for other in graph[node]:
                    if name_of[other[1]] != name:
                        crossing.add(name_of[other[1]])
        print("%d\t%s\t%s" % (county, name, "|".join(sorted(crossing))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
