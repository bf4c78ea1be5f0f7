#!/usr/bin/python3
"""Rasterise the card's roads with PIL and compare them with a frame the system drew.

road_raster.py CARD VIEW.json FRAME.png [--out MASK.png]

The roads come from cardcheck's own decoder of the card (not from the system). VIEW.json gives
the north-up view the frame was drawn with (x = anchor + (X - centre) // units per pixel, y
likewise upwards): centre (map units), units per pixel in x and y,
the anchor pixel, the frame size, the drawn width in pixels of each road class (line and
casing), the colours the roads are drawn in and the colours of everything else the map draws
(areas, other lines). A frame pixel is a road pixel when it is a road colour, or an
anti-aliased blend of a road colour with one of the others or the background (the frame's
most common colour) that is more road than not. Prints
"IoU <value> ours <n> theirs <m>".
"""
import argparse
import json
import math
import os
import sys
from collections import Counter

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cardcheck  # noqa: E402

# How much better (in RGB distance) a blend must explain a pixel than a plain colour.
BLEND_MARGIN = 3.0


def road_links(card):
    nm = cardcheck.read_navimap(card)
    (_, _, _, _, road_name), table = nm["roles"][1]
    units = {}
    cardcheck.walk_layer(os.path.join(card, road_name), table, 4, units)
    links = []
    # Level-1 cells only (the frame's scale reads level 1); ids as cardcheck's LEVEL table.
    for c in sorted({c for c, _ in units if 5898205 <= c <= 94371804}):
        if all((c, s) in units for s in range(3)):
            links += cardcheck.decode_cell(c, units[(c, 0)], units[(c, 1)], units[(c, 2)])
    return links


def rgb565(c):
    """A colour as the frame's 16-bit pixels hold it, widened again as the PNG writer does."""
    r, g, b = c[0] >> 3, c[1] >> 2, c[2] >> 3
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def is_road(p, roads, others):
    """The pixel is a plain colour or, at an anti-aliased edge, a blend of a road colour with
    something else; whichever explains it best (a blend must beat a plain colour by a little)
    says whether it is more road than not."""
    def dist(a, b):
        return math.sqrt(sum((x - y) * (x - y) for x, y in zip(a, b)))

    best, road = min((dist(p, c), c in roads) for c in roads | others)
    for r in roads:
        for o in others:
            v = [a - b for a, b in zip(r, o)]
            n = sum(x * x for x in v)
            t = min(1.0, max(0.0, sum((a - b) * x for a, b, x in zip(p, o, v)) / n))
            e = dist(p, [b + t * x for b, x in zip(o, v)]) + BLEND_MARGIN
            if e < best:
                best, road = e, t >= 0.5
    return road


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("card")
    ap.add_argument("view")
    ap.add_argument("frame")
    ap.add_argument("--out")
    args = ap.parse_args()
    view = json.load(open(args.view))
    w, h = view["width"], view["height"]
    cx, cy = view["centreX"], view["centreY"]
    upx, upy = view["unitsPerPixelX"], view["unitsPerPixelY"]
    ax, ay = view["anchorX"], view["anchorY"]
    widths = {int(k): v for k, v in view["widths"].items()}

    # The system's north-up transform: whole pixels, divisions rounded down.
    def screen(p):
        return (ax + (p[0] - cx) // upx, ay - (p[1] - cy) // upy)

    theirs = Image.new("1", (w, h), 0)
    draw = ImageDraw.Draw(theirs)
    for link in road_links(args.card):
        width = widths.get(link["render"], 0)
        if width < 1:
            continue
        pts = [screen(p) for p in link["points"]]
        draw.line(pts, fill=1, width=width, joint="curve")
        r = width / 2.0
        for x, y in (pts[0], pts[-1]):
            draw.ellipse((x - r + 0.5, y - r + 0.5, x + r - 0.5, y + r - 0.5), fill=1)
    frame = Image.open(args.frame).convert("RGB")
    pixels = list(frame.getdata())
    background = Counter(pixels).most_common(1)[0][0]
    roads = {rgb565(c) for c in view["roadColours"]}
    others = {rgb565(c) for c in view.get("otherColours", [])} | {background}
    if roads & others:
        print("road colours also used elsewhere: %s" % sorted(roads & others))
        return 1
    verdict = {p: is_road(p, roads, others) for p in set(pixels)}
    ours = [verdict[p] for p in pixels]
    mask = list(theirs.getdata())
    both = sum(1 for a, b in zip(ours, mask) if a and b)
    either = sum(1 for a, b in zip(ours, mask) if a or b)
    if args.out:
        theirs.save(args.out)
    iou = both / either if either else 0.0
    print("IoU %.4f ours %d theirs %d" % (iou, sum(ours), sum(1 for b in mask if b)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
