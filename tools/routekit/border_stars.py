#!/usr/bin/env python3
"""Card kit: roads at the three border points of the route commands, as OpenStreetMap XML.

border_stars.py OUT.osm writes, around each border point, a star of 22 residential roads (80 m
arms, each its own way and name) meeting at the point, and 1.1 km north of the first a road of
two links on its own for a route that passes none of them; it prints the route points as map
units for make_params --route-points: the start and destination at that road's ends, then ten
avoid points halfway along arms of the third star.
"""
import math
import sys

# The border points in map units (1/3,600,000 degree, the map moved 107 degrees east).
BORDER_POINTS = [(409117285, 80202835), (409134949, 80201361), (409139119, 79929566)]
ARMS = 22
ARM_METRES = 80.0
MOVE_DEGREES = 107.0


def degrees(x, y):
    return y / 3.6e6, x / 3.6e6 - MOVE_DEGREES


def units(lat, lon):
    return round((lon + MOVE_DEGREES) * 3.6e6), round(lat * 3.6e6)


def offset(lat, lon, north_m, east_m):
    return (lat + north_m / 111320.0,
            lon + east_m / (111320.0 * math.cos(math.radians(lat))))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: border_stars.py OUT.osm")
    nodes, ways = [], []

    def node(lat, lon):
        nodes.append((len(nodes) + 1, lat, lon))
        return len(nodes)

    avoid = []
    for k, (x, y) in enumerate(BORDER_POINTS):
        lat, lon = degrees(x, y)
        centre = node(lat, lon)
        for a in range(ARMS):
            angle = 2 * math.pi * a / ARMS
            north, east = math.cos(angle), math.sin(angle)
            end = node(*offset(lat, lon, ARM_METRES * north, ARM_METRES * east))
            ways.append(([centre, end], f"Grenzweg {k + 1}-{a + 1}"))
            if k == 2 and a % 2 == 0 and len(avoid) < 10:
                avoid.append(units(*offset(lat, lon, ARM_METRES / 2 * north,
                                           ARM_METRES / 2 * east)))
    lat, lon = degrees(*BORDER_POINTS[0])
    ends = [offset(lat, lon, 1100.0, east) for east in (0.0, 500.0, 1000.0)]
    ways.append(([node(*p) for p in ends], "Zufahrt"))

    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='border_stars'>\n")
        for n, la, lo in nodes:
            out.write(f" <node id='{n}' version='1' lat='{la:.7f}' lon='{lo:.7f}'/>\n")
        for w, (refs, name) in enumerate(ways, 1):
            nds = "".join(f"<nd ref='{r}'/>" for r in refs)
            out.write(f" <way id='{w}' version='1'>{nds}<tag k='highway' v='residential'/>"
                      f"<tag k='name' v='{name}'/></way>\n")
        out.write("</osm>\n")
    start, destination = units(*ends[0]), units(*ends[2])
    print(" ".join(str(v) for p in [start, destination] + avoid for v in p))


if __name__ == "__main__":
    main()
