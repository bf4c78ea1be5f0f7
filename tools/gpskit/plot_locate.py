#!/usr/bin/python3
"""Draws the positions the system published (its zeb_locate.log: "fix-time-ms x y heading
speed" per line, map units) over the drive's truth (make_gps_drive's CARD.truth.txt) into a
PNG, and prints the distance of each published position from the truth at its fix time.

    plot_locate.py CARD/zeb_locate.log CARD.truth.txt OUT.png
"""
import math
import sys

from PIL import Image, ImageDraw

UNITS = 3600000.0  # map units a degree


def read_truth(path):
    truth = {}
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        hhmmss, lon, lat, heading, kmh = line.split()
        truth[int(hhmmss)] = (float(lon) * UNITS, float(lat) * UNITS)
    return truth


def read_published(path):
    published = []
    for line in open(path):
        parts = line.split()
        if len(parts) >= 5:
            published.append((int(parts[0]) // 1000, int(parts[1]), int(parts[2])))
    return published


def main():
    log, truth_path, out = sys.argv[1:4]
    truth = read_truth(truth_path)
    published = read_published(log)
    if not truth or not published:
        sys.exit("plot_locate: nothing to draw")
    lat = next(iter(truth.values()))[1] / UNITS
    # Metres a unit on each axis, for a true-to-scale picture.
    mx = 111320.0 * math.cos(math.radians(lat)) / UNITS
    my = 111320.0 / UNITS
    points = list(truth.values()) + [(x, y) for _, x, y in published]
    x0 = min(p[0] for p in points) * mx
    y0 = min(p[1] for p in points) * my
    width_m = max(p[0] for p in points) * mx - x0
    height_m = max(p[1] for p in points) * my - y0
    scale = 1400.0 / max(width_m, height_m, 1.0)
    size = (int(width_m * scale) + 60, int(height_m * scale) + 60)

    def pixel(p):
        return (30 + (p[0] * mx - x0) * scale, size[1] - 30 - (p[1] * my - y0) * scale)

    image = Image.new("RGB", size, "white")
    draw = ImageDraw.Draw(image)
    line = [pixel(truth[t]) for t in sorted(truth)]
    draw.line(line, fill=(150, 150, 150), width=5)
    distances = []
    for t, x, y in published:
        px, py = pixel((x, y))
        draw.ellipse((px - 3, py - 3, px + 3, py + 3), fill=(210, 30, 30))
        if t in truth:
            tx, ty = truth[t]
            distances.append(math.hypot((x - tx) * mx, (y - ty) * my))
    draw.text((10, 10), "grey: truth   red: published (%d)" % len(published), fill="black")
    image.save(out)
    if distances:
        distances.sort()
        print("published %d, from the truth: median %.1f m, 90th %.1f m, largest %.1f m"
              % (len(distances), distances[len(distances) // 2],
                 distances[int(len(distances) * 0.9)], distances[-1]))


if __name__ == "__main__":
    main()
