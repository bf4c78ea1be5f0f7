#!/usr/bin/python3
"""draw_junctions: the card's junction pictures, drawn with Pillow from the junctions' geometry.

usage: draw_junctions.py JUNCTIONS.json OUTDIR

JUNCTIONS.json (written by make_osm_map) lists per junction its picture ids, its entry road and
exits (metres east and north of the junction, each starting at the junction) and the roads
around it. For each junction: a day and a night picture (800 x 480 baseline JPEG, the entry
coming up from the bottom, the junction's name on a sign), and per exit an arrow layer (raw
RGB565 pixels, little-endian, the key colour magenta wherever the arrow is not). OUTDIR gets
the files and pictures.tsv, the list make_picture_file packs.
"""
import json
import math
import os
import sys

import numpy
from PIL import Image, ImageDraw, ImageFont

W, H = 800, 480
SCALE = 1.9  # pixels per metre
CENTRE = (W / 2, H * 0.42)
KEY = (255, 0, 255)
FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
LIMIT = 512000  # what the map screens hand to the decoder

STYLE = {
    "day": {"ground": (226, 232, 214), "edge": (150, 150, 150), "road": (252, 252, 252),
            "near": (205, 205, 205), "sign": (20, 110, 60), "text": (255, 255, 255)},
    "night": {"ground": (18, 26, 48), "edge": (60, 70, 100), "road": (110, 120, 150),
              "near": (70, 78, 104), "sign": (10, 60, 40), "text": (230, 230, 230)},
}


def transform(entry):
    """Rotation that turns the entry's direction (away from the junction) to point down."""
    far = entry[-1]
    for p in entry[1:]:
        if math.hypot(p[0], p[1]) >= 25:
            far = p
            break
    angle = math.atan2(far[1], far[0])
    turn = -math.pi / 2 - angle

    def to_px(p):
        x = p[0] * math.cos(turn) - p[1] * math.sin(turn)
        y = p[0] * math.sin(turn) + p[1] * math.cos(turn)
        return (CENTRE[0] + x * SCALE, CENTRE[1] - y * SCALE)
    return to_px


def clip_length(line, metres):
    """The part of a polyline within `metres` of its start."""
    out = [line[0]]
    left = metres
    for a, b in zip(line, line[1:]):
        d = math.hypot(b[0] - a[0], b[1] - a[1])
        if d >= left:
            t = left / d if d else 0
            out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
            return out
        out.append(b)
        left -= d
    return out


def draw_base(j, mode, to_px):
    s = STYLE[mode]
    img = Image.new("RGB", (W, H), s["ground"])
    d = ImageDraw.Draw(img)
    roads = [r for r in j["roads"] if len(r) >= 2]
    for road in roads:
        d.line([to_px(p) for p in road], fill=s["edge"], width=18, joint="curve")
    for road in roads:
        d.line([to_px(p) for p in road], fill=s["near"], width=12, joint="curve")
    main = [j["entry"]] + [e["line"] for e in j["exits"]]
    for line in main:
        d.line([to_px(p) for p in line], fill=s["edge"], width=40, joint="curve")
    for line in main:
        d.line([to_px(p) for p in line], fill=s["road"], width=32, joint="curve")
    # Lane marks along the entry.
    entry = [to_px(p) for p in clip_length(j["entry"], 120)]
    d.line(entry, fill=s["edge"], width=2)
    font = ImageFont.truetype(FONT, 30)
    box = d.textbbox((0, 0), j["name"], font=font)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.rectangle([W / 2 - tw / 2 - 16, 12, W / 2 + tw / 2 + 16, 12 + th + 24], fill=s["sign"])
    d.text((W / 2 - tw / 2 - box[0], 24 - box[1]), j["name"], font=font, fill=s["text"])
    return img


def draw_arrow(j, exit_line, to_px):
    img = Image.new("RGB", (W, H), KEY)
    d = ImageDraw.Draw(img)
    inbound = list(reversed(clip_length(j["entry"], 90)))
    outbound = clip_length(exit_line, 90)
    path = [to_px(p) for p in inbound + outbound[1:]]
    d.line(path, fill=(0, 150, 255), width=16, joint="curve")
    (ax, ay), (bx, by) = path[-2], path[-1]
    angle = math.atan2(by - ay, bx - ax)
    tip = (bx + 22 * math.cos(angle), by + 22 * math.sin(angle))
    left = (bx + 20 * math.cos(angle + math.pi / 2), by + 20 * math.sin(angle + math.pi / 2))
    right = (bx + 20 * math.cos(angle - math.pi / 2), by + 20 * math.sin(angle - math.pi / 2))
    d.polygon([tip, left, right], fill=(0, 150, 255))
    return img


def rgb565(img):
    # On arrays: a loop over the 384,000 pixels in Python took most of the script's time.
    px = numpy.asarray(img, dtype=numpy.uint16)
    v = (px[:, :, 0] >> 3) << 11 | (px[:, :, 1] >> 2) << 5 | (px[:, :, 2] >> 3)
    return v.astype("<u2").tobytes()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        junctions = json.load(f)
    outdir = sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    rows = []
    for j in junctions:
        to_px = transform(j["entry"])
        for mode in ("day", "night"):
            pid = j[mode]
            name = "%d.jpg" % pid
            draw_base(j, mode, to_px).save(os.path.join(outdir, name), "JPEG", quality=88,
                                          progressive=False, optimize=True)
            size = os.path.getsize(os.path.join(outdir, name))
            if size >= LIMIT:
                sys.exit("draw_junctions: %s is %d bytes, the decoder takes less than %d"
                         % (name, size, LIMIT))
            rows.append("%d 1 %d %d FF00FF %s" % (pid, W, H, name))
        for e in j["exits"]:
            name = "%d.565" % e["id"]
            with open(os.path.join(outdir, name), "wb") as f:
                f.write(rgb565(draw_arrow(j, e["line"], to_px)))
            rows.append("%d 0 %d %d FF00FF %s" % (e["id"], W, H, name))
    with open(os.path.join(outdir, "pictures.tsv"), "w", encoding="utf-8") as f:
        f.write("# id method width height colour file\n" + "\n".join(rows) + "\n")
    print("draw_junctions: %d junctions, %d pictures in %s" % (len(junctions), len(rows), outdir),
          file=sys.stderr)


if __name__ == "__main__":
    main()
