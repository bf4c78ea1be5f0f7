#!/usr/bin/python3
"""Taps on a drawn map against cardcheck's own decoder (shapely): the road at each tap.

usage: tapcheck.py CARD TAPS
TAPS, written by the end-to-end test: a first line "UPX UPY TOLERANCE" (map units per pixel of
the frame and the query's tolerance in pixels), then one line per tapped pixel, "X Y ROAD CELL
LINE DISTANCE": the pixel's world point, 1 when the frame shows it as road, and what the running
program's road query (FindNearestRoadLine) answered there (cell 0 for none).
A road tap is compared when the decoder's nearest road line (the level-1 road lines) lies within
NEAR pixels of it and every other road line at least APART pixels away: the query must then give
that line, with its distance within one unit of shapely's unless both lie under the query's
early-return limit (4 pixels). A tap with no road line within NEAR pixels is a road pixel the card
does not explain and fails. A tap off the roads whose nearest road line lies more than the tolerance
and a pixel away must have no answer.
Prints "taps: N on roads and O off them of M compared, K failures"; exit 0 when none failed.
"""
import os
import sys

import numpy as np
from shapely.geometry import LineString, Point

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road_raster  # noqa: E402

NEAR = 8
APART = 10


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    card, taps_path = sys.argv[1], sys.argv[2]
    with open(taps_path) as f:
        upx, upy, tolerance = (int(v) for v in f.readline().split())
        taps = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    lines = [l for l in road_raster.road_links(card) if len(l["points"]) >= 2]
    if not lines or not taps:
        sys.exit("tapcheck: no road lines or no taps")
    xs0 = [min(p[0] for p in l["points"]) for l in lines]
    xs1 = [max(p[0] for p in l["points"]) for l in lines]
    ys0 = [min(p[1] for p in l["points"]) for l in lines]
    ys1 = [max(p[1] for p in l["points"]) for l in lines]
    shapes = [LineString(l["points"]) for l in lines]
    reach = (APART + 2) * max(upx, upy)
    # Each line's box grown by the reach, as arrays: the lines near a tap are picked out for all
    # lines at once (a loop over every line for every tap was most of the check's time).
    bx0, bx1 = np.array(xs0, np.int64) - reach, np.array(xs1, np.int64) + reach
    by0, by1 = np.array(ys0, np.int64) - reach, np.array(ys1, np.int64) + reach
    limit = 4 * upx
    compared, off, failures = 0, 0, []

    def fail(text):
        if len(failures) < 20:
            print("FAIL", text)
        failures.append(text)

    for x, y, road, cell, line, distance in taps:
        p = Point(x, y)
        boxed = np.nonzero((bx0 <= x) & (x <= bx1) & (by0 <= y) & (y <= by1))[0]
        near = sorted((shapes[i].distance(p), lines[i]["cell"], lines[i]["link"]) for i in boxed)
        where = "tap at (%d, %d)" % (x, y)
        if not road:
            if not near or near[0][0] > (tolerance + 1) * upx:
                off += 1
                if cell != 0:
                    fail("%s: no road within %d pixels, the query gives %d:%d" %
                         (where, tolerance, cell, line))
            continue
        if not near or near[0][0] > NEAR * upx:
            fail("%s: a road pixel with no road line within %d pixels" % (where, NEAR))
            continue
        if len(near) > 1 and near[1][0] < APART * upx:
            continue
        compared += 1
        d, want_cell, want_line = near[0]
        if (cell, line) != (want_cell, want_line):
            fail("%s: the query gives %d:%d, the decoder's road there is %d:%d at %.1f" %
                 (where, cell, line, want_cell, want_line, d))
        elif not (d < limit and distance < limit + 1) and abs(distance - d) > 1:
            fail("%s: road %d:%d at %.1f, given %d" % (where, cell, line, d, distance))
    print("taps: %d on roads and %d off them of %d compared, %d failures" %
          (compared, off, len(taps), len(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
