#!/usr/bin/python3
"""picture_frame_model: what a frame showing a junction picture across the screen must hold, made
without the system's code, and each given frame checked against it.

usage: picture_frame_model.py CARD CELL ITEM EXIT FRAME.png [FRAME.png ...]

CARD is the kit's sample card (its junctions beside it in CARD.junctions.json, their pictures in
CARD.pictures/); CELL, ITEM and EXIT name the pictured junction and the exit the route takes, as
guidance gives them. The model:
- decodes the junction's day picture with ImageMagick as the system's decoder works (chroma
  samples replicated, float DCT) and cuts it to RGB565;
- lays the exit's arrow layer over it (its key colour magenta lets the picture through);
- takes from the sample skin's source (tools/skinkit/sample_skin.txt, landscape) where the wide
  overlay's distance box, name box and distance bar stand, and where the road-name bar may stand
  (its three widths, centred, at the skin's bar y lowered by the junction offset).
Every frame pixel outside those boxes must equal the model within one step of each RGB565
channel; the arrow must show; the distance box must hold text in the overlay's distance colour,
the name box text in the overlay text colour, the road-name bar one of its widths with text in
the scheme's first colour. Per frame a line "FRAME ok|bad mismatched=N arrow=N distance=N
name=N fill=N bar=W text=N"; exit status 1 when a frame is bad.
"""
import io
import json
import os
import subprocess
import sys

from PIL import Image

W, H = 800, 480
HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, "..", "skinkit", "sample_skin.txt")


def rgb565(r, g, b):
    return (r >> 3, g >> 2, b >> 3)


def colour_word(word):
    """A scheme colour of the skin's description (0xRRGGBB, as it writes them) as 565 channels."""
    return rgb565((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


def read_skin():
    """The landscape skin's elements {name: {index: (x, y, w, h)}}, points and day colours."""
    elements, points, colours = {}, {}, {}
    orientation, scheme = None, None
    with open(SKIN, encoding="utf-8") as f:
        for line in f:
            t = line.split()
            if not t or t[0].startswith("#"):
                continue
            if t[0] == "skin":
                orientation = t[1]
            elif t[0] == "scheme":
                scheme = t[1]
            elif t[0] == "colour" and scheme == "1":
                colours[t[1]] = int(t[2], 16)
            elif orientation != "landscape":
                continue
            elif t[0] == "element":
                elements.setdefault(t[1], {})[int(t[-2])] = tuple(int(v) for v in t[2:6])
            elif t[0] == "point":
                named = points.setdefault(t[1], {})
                named[int(t[4]) if len(t) > 4 else len(named)] = (int(t[2]), int(t[3]))
    return elements, points, colours


def decode(path):
    ppm = subprocess.run(["/usr/bin/convert", "-define", "jpeg:fancy-upsampling=off", "-define",
                          "jpeg:dct-method=float", path, "ppm:-"], check=True,
                         capture_output=True).stdout
    img = Image.open(io.BytesIO(ppm)).convert("RGB")
    assert img.size == (W, H), img.size
    return [rgb565(*p) for p in img.getdata()]


def arrow_layer(path):
    data = open(path, "rb").read()
    assert len(data) == W * H * 2, path
    out = []
    for i in range(W * H):
        v = data[2 * i] | data[2 * i + 1] << 8
        out.append(None if v == 0xF81F else (v >> 11, (v >> 5) & 0x3F, v & 0x1F))
    return out


def frame565(path):
    img = Image.open(path).convert("RGB")
    assert img.size == (W, H), (path, img.size)
    return [rgb565(*p) for p in img.getdata()]


def inside(x, y, r):
    return r[0] <= x < r[0] + r[2] and r[1] <= y < r[1] + r[3]


def junction_model(card, cell, item, exit_id):
    """The picture with the exit's arrow layer over it (565 channels per pixel, row by row) and
    the arrow layer alone (None where its key lets the picture through)."""
    with open(card.rstrip("/") + ".junctions.json", encoding="utf-8") as f:
        junctions = json.load(f)
    j = next(j for j in junctions if j["cell"] == cell and j["item"] == item)
    arrow_id = j["exits"][j["exitIds"].index(exit_id)]["id"]
    pictures = card.rstrip("/") + ".pictures"
    base = decode(os.path.join(pictures, "%d.jpg" % j["day"]))
    arrow = arrow_layer(os.path.join(pictures, "%d.565" % arrow_id))
    return [a if a is not None else b for a, b in zip(arrow, base)], arrow


class Screen:
    """Where the skin puts the overlay's boxes and the road-name bar, and their colours."""

    def __init__(self):
        elements, points, colours = read_skin()
        overlay = elements["SKIN_JUNCTION_OVERLAY"]
        self.distance_box, self.name_box, self.bar = overlay[1], overlay[2], overlay[3]
        bars = elements["SKIN_ROAD_NAME_BAR"]
        self.widths = sorted(bars[i][2] for i in (0, 1, 2))
        offset = points["SKIN_ROAD_NAME_BAR_POINTS"][0][0]
        offset = offset - 10 if offset >= 10 else 0
        self.bar_y, self.bar_h = bars[0][1] + offset, bars[0][3]
        self.road_bar = ((W - self.widths[-1]) // 2, self.bar_y, self.widths[-1], self.bar_h)
        self.boxes = (self.distance_box, self.name_box, self.bar, self.road_bar)
        self.distance_colour = colour_word(colours["OVERLAY_DISTANCE"])
        self.text_colour = colour_word(colours["OVERLAY_TEXT"])
        self.bar_text_colour = colour_word(colours["TEXT"])
        # The pixels the picture alone must fill.
        self.open = [y * W + x for y in range(H) for x in range(W)
                     if not any(inside(x, y, r) for r in self.boxes)]


def near(a, b):
    return abs(a[0] - b[0]) <= 1 and abs(a[1] - b[1]) <= 1 and abs(a[2] - b[2]) <= 1


def check(f, model, arrow, s):
    """The frame's figures (a dict) and whether it shows the picture as the model has it."""
    mismatched = arrow_shown = 0
    for i in s.open:
        if not near(f[i], model[i]):
            mismatched += 1
        elif arrow[i] is not None:
            arrow_shown += 1

    def count(rect, colour):
        return sum(1 for y in range(rect[1], rect[1] + rect[3])
                   for x in range(rect[0], rect[0] + rect[2]) if f[y * W + x] == colour)
    bar = s.bar
    # The bar's fill: the columns of its middle row that neither the picture nor the empty bar's
    # colour (that of its last column but the cap's) show.
    mid = bar[1] + bar[3] // 2
    empty = f[mid * W + bar[0] + bar[2] - 8]
    fill = sum(1 for x in range(bar[0] + 2, bar[0] + bar[2] - 8)
               if f[mid * W + x] != empty and f[mid * W + x] != model[mid * W + x])
    # The road-name bar: the span of its middle row that differs from the picture.
    row = s.bar_y + s.bar_h // 2
    span = [x for x in range(s.road_bar[0], s.road_bar[0] + s.road_bar[2])
            if not near(f[row * W + x], model[row * W + x])]
    width = span[-1] - span[0] + 1 if span else 0
    centred = bool(span) and abs((span[0] + span[-1] + 1) - W) <= 2
    figures = {"mismatched": mismatched, "arrow": arrow_shown,
               "distance": count(s.distance_box, s.distance_colour),
               "name": count(s.name_box, s.text_colour), "fill": fill, "bar": width,
               "text": count(s.road_bar, s.bar_text_colour)}
    ok = (mismatched == 0 and arrow_shown >= 1000 and figures["distance"] >= 20 and
          figures["name"] >= 20 and centred and any(abs(width - w) <= 8 for w in s.widths) and
          figures["text"] >= 20)
    return figures, ok


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    card, cell, item, exit_id = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    model, arrow = junction_model(card, cell, item, exit_id)
    screen = Screen()
    bad = 0
    for path in sys.argv[5:]:
        figures, ok = check(frame565(path), model, arrow, screen)
        bad += 0 if ok else 1
        print("%s %s %s" % (path, "ok" if ok else "bad",
                            " ".join("%s=%d" % kv for kv in figures.items())))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
