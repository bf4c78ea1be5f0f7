#!/usr/bin/env python3
"""Card kit: the demonstration card's map, small road networks at the demonstrations' places.

    make_demo_map.py KIT OUT     KIT the build tree's tools/ folder (make_net_osm, make_osm_map)

Each demonstration route gets a letter-grid network (tools/routekit/net_fixture.h) with its start
S on a road named as the start and its destination D on a road named as the destination, the two
joined at a corner C, and a side street; each rotation place a crossing of two streets at its
centre. The grids are written to OUT/nets/ (readable, and the tests' record of what was drawn),
turned into OpenStreetMap XML by make_net_osm, joined (node and way ids kept apart) and compiled
by make_osm_map into OUT/map/. Coordinates are the map's (1/3,600,000 degree); the grids are laid
before the map's longitude move of +107 degrees, as every kit map is.
"""
import math
import os
import re
import subprocess
import sys

UNITS = 3600000.0
MOVE = 107.0
STEP = 50  # metres between two grid columns or rows
M_LAT = 111319.5

ROUTES_2D = [
    ("bj", "北四环中路", 419247694, 144190896, "北辰桥", 419347718, 144192454),
    ("sh", "延安路高架", 437578127, 112643734, "富民路", 437552556, 112635396),
    ("cq", "龙腾大道", 383732011, 106520248, "袁茄路", 383765369, 106517300),
    ("gz", "广园快速路", 408263895, 83591399, "建新五金厂", 408294555, 83598813),
    ("sz", "深南大道", 410458071, 81382380, "月亮湾大道", 410407405, 81383654),
]
ROUTES_3D = [
    ("bj3d", "东三环北路", 419594578, 143953118, "建国门外大街", 419548561, 143908269),
    ("sh3d", "上海新天哈瓦那大酒店", 437751980, 112707305, "陆家嘴东路", 437737412, 112695425),
    ("gz3d", "体育西路", 408291690, 83520489, "天河北路", 408312370, 83546061),
    ("sz3d", "深南中路", 411102126, 81383993, "和平路", 411149874, 81371405),
]
PLACES = [
    (419364809, 143908314), (419419880, 143818299), (419598124, 143920650),
    (419360913, 144211396), (437732471, 112701319), (437754921, 112684397),
    (437624655, 112667409), (437508997, 112537552), (408302836, 83547809),
    (408297535, 83460955), (408606227, 83525393), (411131880, 81390906),
    (411048953, 81386526), (410948543, 81395077), (410815033, 81369841),
]
CITY_OF_PLACE = ["北京"] * 4 + ["上海"] * 4 + ["广州"] * 3 + ["深圳"] * 4


def steps(lat_deg):
    """Degrees of one grid step: (longitude, latitude)."""
    return STEP / (M_LAT * math.cos(math.radians(lat_deg))), STEP / M_LAT


def grid_text(points, segments, rows, cols):
    """points {letter: (col, row)}; segments [(a, b)] straight along a row or a column."""
    g = [[" "] * cols for _ in range(rows)]
    for a, b in segments:
        (c0, r0), (c1, r1) = points[a], points[b]
        if r0 == r1:
            for c in range(min(c0, c1), max(c0, c1) + 1):
                g[r0][c] = "-"
        else:
            for r in range(min(r0, r1), max(r0, r1) + 1):
                g[r][c0] = "|"
    for letter, (c, r) in points.items():
        g[r][c] = letter
    return "\n".join("".join(row).rstrip() for row in g)


def write_net(path, comment, origin_lat, origin_lon, points, ways):
    cols = max(c for c, _ in points.values()) + 1
    rows = max(r for _, r in points.values()) + 1
    lines = [f"# {comment}", f"origin {origin_lat:.7f} {origin_lon:.7f}", f"step {STEP}", "grid",
             grid_text(points, [(a, b) for a, b, _ in ways], rows, cols), "ways"]
    for a, b, name in ways:
        lines.append(f"{a}{b}   primary  -  -  -  -  {name}  -")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def route_net(path, key, start, sx, sy, dest, dx, dy):
    """S at the start, D at the destination (to the nearest grid point), C the corner: S-C
    along the start's row is the start road, C-D along the destination's column the
    destination road; a side street X-Y crosses the start road halfway."""
    lat = sy / UNITS
    slon, slat = steps(lat)
    dcol = round((dx - sx) / UNITS / slon)
    drow = round(-(dy - sy) / UNITS / slat)
    c0 = max(0, -dcol) + 2
    r0 = max(0, -drow) + 4
    pts = {"S": (c0, r0), "D": (c0 + dcol, r0 + drow)}
    pts["C"] = (c0 + dcol, r0)
    if pts["C"] == pts["D"]:  # on one row: the corner moves back a step
        pts["C"] = (c0 + dcol - (1 if dcol > 0 else -1), r0)
    mid = (pts["S"][0] + pts["C"][0]) // 2
    pts["X"] = (mid, r0 - 3)
    pts["Y"] = (mid, r0 + 3 if r0 + 3 != pts["D"][1] else r0 + 2)
    pts["M"] = (mid, r0)
    origin_lat = lat + r0 * slat
    origin_lon = sx / UNITS - MOVE - c0 * slon
    ways = [("S", "M", start), ("M", "C", start), ("C", "D", dest), ("X", "M", "演示支路"),
            ("M", "Y", "演示支路")]
    write_net(path, f"{key}: {start} to {dest}", origin_lat, origin_lon, pts, ways)


def place_net(path, number, x, y):
    """Two streets crossing at the place's centre P, 400 m each way."""
    lat = y / UNITS
    slon, slat = steps(lat)
    pts = {"P": (8, 8), "N": (8, 0), "S": (8, 16), "W": (0, 8), "E": (16, 8)}
    city = CITY_OF_PLACE[number]
    ways = [("N", "P", f"{city}演示南北路"), ("P", "S", f"{city}演示南北路"),
            ("W", "P", f"{city}演示东西路"), ("P", "E", f"{city}演示东西路")]
    write_net(path, f"rotation place {number}", lat + 8 * slat, x / UNITS - MOVE - 8 * slon, pts,
              ways)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    kit, out = argv[1], argv[2]
    nets = os.path.join(out, "nets")
    os.makedirs(nets, exist_ok=True)
    names = []
    for key, start, sx, sy, dest, dx, dy in ROUTES_2D + ROUTES_3D:
        route_net(os.path.join(nets, key + ".net"), key, start, sx, sy, dest, dx, dy)
        names.append(key)
    for i, (x, y) in enumerate(PLACES):
        place_net(os.path.join(nets, f"place{i:02}.net"), i, x, y)
        names.append(f"place{i:02}")
    nodes, ways = [], []
    for k, name in enumerate(names):
        osm = os.path.join(nets, name + ".osm")
        subprocess.run([os.path.join(kit, "routekit/make_net_osm"), os.path.join(nets, name + ".net"),
                        osm], check=True, stdout=subprocess.DEVNULL)
        base = (k + 1) * 1000
        for line in open(osm, encoding="utf-8"):
            s = line.strip()
            if not (s.startswith("<node") or s.startswith("<way")):
                continue
            s = re.sub(r'(id|ref)="(\d+)"', lambda m: f'{m.group(1)}="{int(m.group(2)) + base}"', s)
            (nodes if s.startswith("<node") else ways).append("  " + s)
    joined = os.path.join(out, "demo.osm")
    with open(joined, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="demokit">\n')
        f.write("\n".join(nodes + ways) + "\n</osm>\n")
    os.makedirs(os.path.join(out, "map"), exist_ok=True)
    subprocess.run([os.path.join(kit, "osmkit/make_osm_map"), joined, os.path.join(out, "map")],
                   check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
