#!/usr/bin/python3
"""The nearest point of a polyline, with shapely as the reference.

usage: projection_check.py CASES
CASES: a line per case, "px py x0 y0 x1 y1 ...". Prints per case "distance fx fy unique": the
distance to the line, its nearest point, and 1 unless another segment, within one unit of that
distance, has its nearest point elsewhere (such a tie may pick either point).
"""
import sys

from shapely.geometry import LineString, Point

for row in open(sys.argv[1]):
    v = [int(t) for t in row.split()]
    p = Point(v[0], v[1])
    xy = list(zip(v[2::2], v[3::2]))
    line = LineString(xy)
    foot = line.interpolate(line.project(p))
    d = line.distance(p)
    unique = 1
    for i in range(len(xy) - 1):
        segment = LineString(xy[i:i + 2])
        if segment.distance(p) - d <= 1.0 and segment.interpolate(segment.project(p)).distance(foot) > 1.0:
            unique = 0
    print(f"{d:.6f} {foot.x:.6f} {foot.y:.6f} {unique}")
