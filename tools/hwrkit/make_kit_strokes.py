#!/usr/bin/env python3
"""Writes the kit's stroke table of the non-Chinese template groups (kit_strokes.txt).

    make_kit_strokes.py [HERSHEY_DIR] > tools/hwrkit/kit_strokes.txt

The usual forms of the digits, letters and a few marks are drawn here as people write them, in
their order and direction (a 5 with its bar last, a one-stroke a, a serifed I, + bar first);
letters, digits and the ASCII symbols are also traced from the simplex Roman font of Debian's
hershey-fonts-data (rowmans.jhf; the Hershey Fonts were originally created by Dr. A. V. Hershey
while working at the U. S. National Bureau of Standards; the format of the font data was
originally created by James Hurt, Cognition, Inc.); the other symbols and the gestures are drawn
here, and so are the kana (after the shapes of the set's Japanese font, japanese.jhf, whose
strokes are doubled outlines: the lines between them, in writing order; voiced and semi-voiced
kana are the base form and its marks). Each line: "variant group code strokes medians", where variant is the private-use code
(U+E000 on) that names the writing, code the character it gives, and medians one polyline per
stroke in writing order in the medians' form (1024 box, y up). A glyph's strokes that meet end
to start are one stroke; a glyph of several strokes also gets a variant written in one stroke
(the pen path joined where the pen moves on a short way, never into or out of a dot), the way
people run strokes together, then one with the pen lifted at its sharpest corner (not inside a
dot or a comma), until each group is full.
"""
import json
import math
import sys

GROUP_SIZE = {6: 69, 7: 19, 8: 117, 9: 111, 10: 75, 11: 5}
STROKE_CAP = {6: 4, 7: 2, 8: 4, 9: 6, 10: 6, 11: 2}


def hershey(path):
    glyphs = {}
    text = open(path).read().replace("\n", "")
    i, code = 0, 32
    while i < len(text):
        count = int(text[i + 5:i + 8])
        body = text[i + 8:i + 8 + 2 * count]
        i += 8 + 2 * count
        strokes, cur = [], []
        for k in range(1, count):
            pair = body[2 * k:2 * k + 2]
            if pair == " R":
                if cur:
                    strokes.append(cur)
                cur = []
                continue
            cur.append((ord(pair[0]) - ord("R"), ord(pair[1]) - ord("R")))
        if cur:
            strokes.append(cur)
        glyphs[code] = strokes
        code += 1
    return glyphs


def to_medians(strokes, scale=32, x0=0, y0=0):
    """Hershey units (y down, about -16..16) to the medians' box (y up)."""
    return [[[int(512 + (x - x0) * scale), int(900 - (y - y0 + 16) * scale)] for x, y in s]
            for s in strokes]


def join_touching(strokes):
    out = []
    for s in strokes:
        if out and out[-1][-1] == s[0]:
            out[-1] = out[-1] + s[1:]
        else:
            out.append(list(s))
    return out


def extent(stroke):
    xs, ys = [p[0] for p in stroke], [p[1] for p in stroke]
    return max(max(xs) - min(xs), max(ys) - min(ys))


def is_dot(stroke):
    return extent(stroke) <= 100


def one_stroke(strokes, longest_move=300):
    """The strokes run together where the pen moves on from one to the next as people do: None
    when a move is longer than `longest_move` or a stroke is a dot, which the pen is lifted for
    (a dot run into a line makes a line: "!" and "i" became 1 and l)."""
    if any(is_dot(s) for s in strokes):
        return None
    joined = []
    for s in strokes:
        if joined and math.hypot(s[0][0] - joined[-1][0], s[0][1] - joined[-1][1]) > longest_move:
            return None
        joined += s if not joined or joined[-1] != s[0] else s[1:]
    return [joined]


def split_at_corner(strokes):
    """The stroke with the sharpest turn lifted there: two strokes, or None without a corner (a
    short mark, a dot or a comma, is written in one move)."""
    best = None
    for si, st in enumerate(strokes):
        if extent(st) < 256:
            continue
        for k in range(1, len(st) - 1):
            ax, ay = st[k][0] - st[k - 1][0], st[k][1] - st[k - 1][1]
            bx, by = st[k + 1][0] - st[k][0], st[k + 1][1] - st[k][1]
            na, nb = math.hypot(ax, ay), math.hypot(bx, by)
            if na == 0 or nb == 0:
                continue
            turn = math.degrees(math.acos(max(-1.0, min(1.0, (ax * bx + ay * by) / (na * nb)))))
            if turn >= 60 and (best is None or turn > best[0]):
                best = (turn, si, k)
    if best is None:
        return None
    _, si, k = best
    st = strokes[si]
    return strokes[:si] + [st[:k + 1], st[k:]] + strokes[si + 1:]


def circle(cx, cy, r, start=90, turns=1.0, n=16):
    pts = []
    for i in range(n + 1):
        a = math.radians(start + 360 * turns * i / n)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return pts


def unit(strokes):
    """A drawing in a 0..100 box (y down) to Hershey-like units."""
    return [[((x - 50) * 0.3, (y - 50) * 0.3) for x, y in s] for s in strokes]


# Drawn here: symbols the font lacks and the gestures (shapes no character has).
DRAWN = {
    6: [
        (0x3001, [[(40, 62), (55, 78)]]),
        (0x3002, [circle(50, 70, 10, 120, 1.0, 12)]),
        (0x300C, [[(65, 15), (40, 15), (40, 85)]]),
        (0x300D, [[(35, 15), (60, 15), (60, 85)]]),
        (0x3005, [[(45, 15), (25, 45)], [(35, 30), (72, 30), (40, 88)]]),
        (0x00B1, [[(20, 40), (80, 40)], [(50, 15), (50, 65)], [(20, 82), (80, 82)]]),
        (0x00F7, [[(20, 50), (80, 50)], [(50, 24), (51, 25)], [(50, 75), (51, 76)]]),
        (0x2192, [[(10, 50), (90, 50)], [(70, 30), (90, 50), (70, 70)]]),
        (0x221E, [[(50, 50)] + [(50 + 22 * math.sin(t / 8 * math.pi),
                                 50 - 15 * math.sin(t / 4 * math.pi)) for t in range(1, 17)]]),
        (0x221A, [[(10, 60), (25, 52), (40, 90), (70, 10), (95, 10)]]),
        (0x2103, [circle(18, 20, 8, 90, 1.0, 10), [(85, 30)] + circle(60, 55, 28, 45, 0.75, 14)[1:]]),
        (0xFFE5, [[(20, 10), (50, 45), (80, 10)], [(50, 45), (50, 90)], [(25, 52), (75, 52)],
                  [(25, 70), (75, 70)]]),
        (0x3012, [[(20, 15), (80, 15)], [(20, 40), (80, 40)], [(50, 40), (50, 90)]]),
        (0x00D7, [[(25, 25), (75, 75)], [(75, 25), (25, 75)]]),
        (0x25CB, [circle(50, 50, 40, 100, 1.0, 24)]),
        (0x2191, [[(50, 90), (50, 10)], [(30, 30), (50, 10), (70, 30)]]),
        (0x2193, [[(50, 10), (50, 90)], [(30, 70), (50, 90), (70, 70)]]),
        (0x2190, [[(90, 50), (10, 50)], [(30, 30), (10, 50), (30, 70)]]),
    ],
    11: [
        (8, [[(95, 50), (20, 50)] + circle(12, 50, 8, 0, 1.0, 10)[1:]]),
        (32, [[(5, 40), (5, 62), (95, 62), (95, 40)]]),
        (16, [[(10, 15), (90, 22), (10, 38), (90, 46), (10, 62), (90, 70), (10, 86)]]),
        (13, [[(90, 10), (90, 70), (10, 70), (30, 50)]]),
        (13, [[(90, 10), (90, 70), (10, 70)], [(28, 55), (10, 70), (28, 85)]]),
    ],
}


def ellipse(cx, cy, rx, ry, start=90, turns=1.0, n=20):
    """Counter-clockwise on the screen from `start` degrees (90: the top), as a pen goes round."""
    return [(cx + rx * math.cos(math.radians(start + 360 * turns * i / n)),
             cy - ry * math.sin(math.radians(start + 360 * turns * i / n))) for i in range(n + 1)]


def dot(x, y):
    return [(x, y), (x + 1, y + 1)]


# The usual forms, as people write them (order and direction), in a 0..100 box, y down: capitals
# and digits from 10 to 80, small letters from 33 (ascenders 10) to 80 (descenders 104). They come
# first in their groups; the font's forms, some of them in a plotter's order (a T's stem before
# its bar, a 7's slant before its top), follow as further ways of writing.
O_RING = ellipse(50, 45, 22, 35)
SMALL_BOWL = [(66, 42), (56, 34), (42, 34), (32, 44), (30, 60), (34, 73), (46, 80), (58, 77),
              (66, 66)]
USUAL = {
    7: [
        (0x30, [O_RING]),
        (0x31, [[(50, 10), (50, 80)]]),
        (0x32, [[(28, 25), (38, 12), (52, 10), (66, 14), (72, 26), (68, 40), (55, 52), (28, 80),
                 (74, 80)]]),
        (0x33, [[(30, 16), (45, 10), (62, 12), (70, 22), (66, 34), (50, 42), (64, 46), (72, 58),
                 (70, 72), (56, 80), (40, 80), (28, 72)]]),
        # 4 as Chinese schools teach it: the slant and the bar, then the stem.
        (0x34, [[(55, 10), (25, 58), (76, 58)], [(60, 30), (60, 80)]]),
        # 5 with its bar last.
        (0x35, [[(34, 10), (30, 42), (44, 37), (60, 38), (70, 48), (71, 64), (62, 77), (46, 80),
                 (30, 74)], [(34, 10), (70, 10)]]),
        (0x36, [[(68, 14), (54, 10), (40, 15), (31, 30), (28, 50), (30, 68), (40, 79), (54, 80),
                 (66, 73), (70, 61), (64, 50), (50, 46), (36, 51), (29, 60)]]),
        (0x37, [[(28, 10), (72, 10), (58, 40), (44, 80)]]),
        (0x38, [[(66, 18), (52, 10), (38, 14), (33, 24), (40, 36), (52, 43), (66, 52), (71, 64),
                 (64, 77), (50, 80), (36, 76), (30, 64), (36, 52), (50, 43), (62, 34), (67, 24),
                 (60, 13), (52, 10)]]),
        (0x39, [[(70, 22), (62, 12), (48, 10), (34, 16), (29, 28), (34, 40), (48, 44), (62, 40),
                 (70, 28), (70, 48), (64, 80)]]),
        (0x37, [[(28, 10), (72, 10), (44, 80)], [(36, 45), (64, 45)]]),  # a 7 crossed
    ],
    8: [
        (0x41, [[(28, 80), (50, 10), (72, 80)], [(37, 55), (63, 55)]]),
        (0x42, [[(30, 10), (30, 80)], [(30, 10), (55, 10), (66, 18), (64, 32), (52, 44), (30, 44),
                                       (58, 44), (70, 54), (70, 70), (58, 80), (30, 80)]]),
        (0x43, [[(70, 20), (58, 10), (42, 11), (30, 22), (26, 45), (30, 68), (42, 79), (58, 80),
                 (70, 70)]]),
        (0x44, [[(30, 10), (30, 80)], [(30, 10), (52, 12), (66, 25), (70, 45), (66, 65), (52, 78),
                                       (30, 80)]]),
        (0x45, [[(70, 10), (30, 10), (30, 80), (70, 80)], [(30, 44), (62, 44)]]),
        (0x46, [[(70, 10), (30, 10), (30, 80)], [(30, 44), (60, 44)]]),
        (0x47, [[(70, 22), (58, 10), (42, 11), (30, 22), (26, 45), (30, 68), (42, 79), (58, 80),
                 (70, 68), (70, 48), (52, 48)]]),
        (0x48, [[(30, 10), (30, 80)], [(70, 10), (70, 80)], [(30, 45), (70, 45)]]),
        (0x49, [[(50, 10), (50, 80)]]),
        (0x4A, [[(62, 10), (62, 64), (56, 77), (46, 80), (36, 76), (32, 66)]]),
        (0x4B, [[(30, 10), (30, 80)], [(70, 10), (32, 50), (70, 80)]]),
        (0x4C, [[(32, 10), (32, 80), (70, 80)]]),
        (0x4D, [[(24, 80), (24, 10), (50, 60), (76, 10), (76, 80)]]),
        (0x4E, [[(30, 80), (30, 10), (70, 80), (70, 10)]]),
        (0x4F, [ellipse(50, 45, 26, 35)]),
        (0x50, [[(30, 10), (30, 80)], [(30, 10), (56, 10), (68, 20), (68, 34), (56, 44), (30, 44)]]),
        (0x51, [ellipse(50, 45, 26, 35), [(56, 64), (74, 84)]]),
        (0x52, [[(30, 10), (30, 80)], [(30, 10), (56, 10), (68, 20), (68, 34), (56, 44), (30, 44),
                                       (70, 80)]]),
        (0x53, [[(68, 20), (56, 10), (42, 10), (32, 18), (32, 32), (44, 42), (58, 48), (68, 58),
                 (68, 72), (56, 80), (42, 80), (30, 70)]]),
        (0x54, [[(26, 10), (74, 10)], [(50, 10), (50, 80)]]),
        (0x55, [[(30, 10), (30, 60), (36, 75), (50, 80), (64, 75), (70, 60), (70, 10)]]),
        (0x56, [[(28, 10), (50, 80), (72, 10)]]),
        (0x57, [[(20, 10), (34, 80), (50, 30), (66, 80), (80, 10)]]),
        (0x58, [[(30, 10), (70, 80)], [(70, 10), (30, 80)]]),
        (0x59, [[(28, 10), (50, 44)], [(72, 10), (50, 44), (50, 80)]]),
        (0x5A, [[(30, 10), (70, 10), (30, 80), (70, 80)]]),
        (0x61, [SMALL_BOWL + [(66, 34), (66, 80)]]),  # a in one stroke: the bowl, then the stem
        (0x62, [[(32, 10), (32, 80), (32, 56), (42, 38), (56, 34), (66, 44), (68, 60), (62, 75),
                 (48, 80), (34, 74)]]),
        (0x63, [SMALL_BOWL[:-1] + [(58, 78), (66, 71)]]),
        (0x64, [SMALL_BOWL + [(66, 10), (66, 80)]]),
        (0x65, [[(32, 58), (66, 58), (64, 44), (54, 34), (42, 34), (32, 44), (30, 60), (34, 74),
                 (46, 80), (58, 78), (66, 71)]]),
        (0x66, [[(62, 14), (54, 10), (46, 14), (44, 26), (44, 80)], [(32, 36), (60, 36)]]),
        (0x67, [[(64, 42), (54, 34), (42, 34), (32, 44), (30, 56), (36, 66), (48, 68), (60, 62),
                 (66, 50), (66, 34), (66, 92), (60, 102), (46, 104), (34, 98)]]),
        (0x68, [[(32, 10), (32, 80), (32, 52), (42, 38), (56, 34), (66, 42), (68, 56), (68, 80)]]),
        (0x69, [[(50, 34), (50, 80)], dot(50, 20)]),
        (0x6A, [[(54, 34), (54, 92), (50, 102), (42, 106), (34, 103), (28, 92)], dot(54, 20)]),
        (0x6B, [[(34, 10), (34, 80)], [(64, 36), (36, 60), (66, 80)]]),
        (0x6C, [[(50, 10), (50, 80)]]),
        (0x6D, [[(24, 34), (24, 80), (24, 50), (32, 38), (42, 34), (48, 42), (50, 54), (50, 80),
                 (50, 50), (58, 38), (68, 34), (74, 42), (76, 54), (76, 80)]]),
        (0x6E, [[(32, 34), (32, 80), (32, 52), (42, 38), (56, 34), (66, 42), (68, 56), (68, 80)]]),
        (0x6F, [ellipse(50, 57, 18, 23)]),
        (0x70, [[(32, 34), (32, 104), (32, 48), (42, 36), (56, 34), (66, 44), (68, 60), (62, 75),
                 (48, 80), (32, 74)]]),
        (0x71, [SMALL_BOWL + [(66, 34), (66, 104)]]),
        (0x72, [[(36, 34), (36, 80), (36, 54), (46, 40), (58, 34), (68, 36)]]),
        (0x73, [[(64, 38), (54, 34), (40, 34), (34, 42), (40, 52), (56, 58), (64, 66), (60, 77),
                 (46, 80), (34, 75)]]),
        (0x74, [[(46, 14), (46, 72), (52, 80), (62, 78)], [(32, 34), (62, 34)]]),
        (0x75, [[(32, 34), (32, 66), (38, 77), (50, 80), (62, 74), (68, 62), (68, 34), (68, 80)]]),
        (0x76, [[(32, 34), (50, 80), (68, 34)]]),
        (0x77, [[(24, 34), (36, 80), (50, 46), (64, 80), (76, 34)]]),
        (0x78, [[(32, 34), (68, 80)], [(68, 34), (32, 80)]]),
        (0x79, [[(32, 34), (50, 80)], [(68, 34), (50, 80), (38, 104)]]),
        (0x7A, [[(32, 34), (68, 34), (32, 80), (68, 80)]]),
        # Further usual ways: a serifed I, an A of three strokes, a t and a y in one.
        (0x49, [[(36, 10), (64, 10)], [(50, 10), (50, 80)], [(36, 80), (64, 80)]]),
        (0x41, [[(50, 10), (28, 80)], [(50, 10), (72, 80)], [(37, 55), (63, 55)]]),
        (0x79, [[(32, 34), (34, 66), (44, 78), (56, 76), (66, 64), (68, 34), (66, 92), (56, 104),
                 (40, 102)]]),
    ],
    6: [
        (0x2C, [[(52, 72), (53, 80), (46, 92)]]),
        (0x2B, [[(26, 45), (74, 45)], [(50, 20), (50, 70)]]),  # + as 十 is written: bar first
        (0x5B, [[(60, 5), (42, 5), (42, 90), (60, 90)]]),
        (0x5D, [[(40, 5), (58, 5), (58, 90), (40, 90)]]),
        (0x7B, [[(60, 5), (50, 10), (48, 40), (38, 47), (48, 54), (50, 85), (60, 90)]]),
        (0x7D, [[(40, 5), (50, 10), (52, 40), (62, 47), (52, 54), (50, 85), (40, 90)]]),
        (0x21, [[(50, 10), (50, 62)], dot(50, 78)]),
        (0x3F, [[(32, 24), (40, 13), (52, 10), (64, 14), (68, 26), (62, 38), (50, 46), (50, 60)],
                dot(50, 76)]),
        # Round brackets as one bow from the top; a colon and a semicolon of a dot and a dot or
        # a short comma on the line below it.
        (0x28, [[(60, 5), (47, 20), (41, 45), (43, 70), (58, 92)]]),
        (0x29, [[(40, 5), (53, 20), (59, 45), (57, 70), (42, 92)]]),
        (0x3A, [dot(50, 45), dot(50, 78)]),
        (0x3B, [dot(51, 40), [(52, 68), (54, 74), (52, 81), (44, 90)]]),
    ],
}


def bow(x, top, height, depth, n=8):
    """A round bracket from its top, an arc of a circle bowed left (a positive depth) or right."""
    r = (height * height / 4 + depth * depth) / (2 * abs(depth))
    half = math.asin(height / 2 / r)
    side = math.copysign(r, depth)
    cx = x - depth + side
    return [(cx - side * math.cos(-half + 2 * half * i / n),
             top + height / 2 + r * math.sin(-half + 2 * half * i / n)) for i in range(n + 1)]


# Round brackets as people write them with the pen, a rounder bow than the font's and the usual
# forms', after the drawn symbols so that every earlier writing keeps its code. They take the
# places of the last variants (arrows and 々 in one stroke, symbols the panel never offers).
ROUND_BRACKETS = [
    (0x28, [bow(62, 8, 84, 24)]),
    (0x29, [bow(38, 8, 84, -24)]),
    (0x28, [bow(60, 20, 60, 21)]),
    (0x29, [bow(40, 20, 60, -21)]),
]


# Kana, drawn here as centre lines in a 0..100 box (y down), in the order and direction they are
# written, after the shapes of the Hershey Japanese set (japanese.jhf draws each stroke as a
# doubled outline; these are the lines between). Strokes are separated by "/".
HIRAGANA = {
    "あ": "20,28 75,25 / 45,10 47,50 55,85 / 62,40 35,80 22,82 18,70 30,58 55,52 75,56 85,68 "
          "78,82 60,90",
    "い": "22,25 20,55 25,75 32,78 38,68 / 68,32 78,48 82,62",
    "う": "38,10 60,18 / 28,38 45,32 65,32 75,45 70,65 50,85 35,92",
    "え": "40,10 60,18 / 25,38 70,34 22,85 45,62 55,65 58,85 85,85",
    "お": "15,32 55,30 / 38,10 38,85 28,84 20,76 25,66 45,58 68,58 80,68 78,82 60,90 / "
          "70,25 82,38",
    "か": "15,40 60,35 58,60 50,82 42,78 / 38,15 32,50 20,88 / 72,30 85,55",
    "き": "22,25 72,22 / 25,45 78,40 / 40,8 68,65 / 40,62 30,72 45,86 72,88",
    "く": "60,12 30,50 62,88",
    "け": "20,15 18,55 22,85 / 38,38 85,35 / 65,12 68,50 60,78 45,92",
    "こ": "28,25 65,25 58,35 / 25,72 35,82 75,80",
    "さ": "20,35 75,30 / 40,10 68,62 / 45,62 32,72 45,86 72,88",
    "し": "30,10 30,70 40,85 60,82 78,65",
    "す": "15,30 85,28 / 55,10 55,55 45,62 38,52 48,45 56,55 55,70 45,90",
    "せ": "12,40 88,36 / 65,15 65,58 56,55 / 35,15 33,70 42,84 75,85",
    "そ": "30,15 65,12 25,45 80,40 45,60 40,78 55,90 70,88",
    "た": "15,30 50,27 / 35,10 20,85 / 55,48 80,45 / 52,68 55,82 82,84",
    "ち": "18,28 70,24 / 42,8 30,58 50,48 70,50 78,64 68,80 45,90",
    "つ": "15,35 50,25 78,30 85,45 72,62 45,72",
    "て": "12,25 85,18 55,35 42,55 48,78 70,88",
    "と": "32,12 40,45 / 70,30 35,55 28,70 40,85 75,85",
    "な": "15,30 48,25 / 35,10 15,60 / 68,30 82,45 / 60,40 62,80 55,88 42,85 45,72 62,74 85,90",
    "に": "20,15 18,55 22,85 / 45,30 75,28 68,35 / 45,68 52,80 82,80",
    "ぬ": "25,25 42,75 / 55,15 30,60 22,78 15,70 25,50 50,35 72,40 82,60 78,80 60,88 52,78 "
          "65,70 88,85",
    "ね": "32,10 32,90 / 15,30 42,28 15,75 45,45 65,38 80,50 80,75 65,88 55,80 68,70 90,85",
    "の": "52,25 40,60 25,82 15,65 25,40 50,25 75,30 88,55 78,80 55,90",
    "は": "18,15 16,55 20,85 / 38,35 82,33 / 62,12 62,75 52,85 40,80 45,68 62,70 85,85",
    "ひ": "15,28 40,25 25,55 30,80 50,85 68,70 72,30 88,55",
    "ふ": "42,15 55,28 / 50,38 62,62 50,82 38,78 / 15,75 28,60 / 75,55 88,75",
    "へ": "10,60 35,35 90,75",
    "ほ": "18,15 16,55 20,85 / 38,22 82,20 / 40,45 80,43 / 62,20 62,75 52,85 40,80 45,68 "
          "62,70 85,85",
    "ま": "18,25 80,22 / 20,48 78,45 / 50,8 52,72 42,85 30,80 35,68 52,70 80,88",
    "み": "20,18 48,15 28,60 18,78 25,86 40,75 62,55 85,60 / 68,35 72,60 60,90",
    "む": "15,30 55,28 / 38,10 36,60 25,65 24,55 36,58 36,80 50,88 72,84 74,62 / 72,28 85,40",
    "め": "25,25 42,75 / 58,15 30,60 20,80 12,70 25,50 50,35 72,40 85,62 75,85 55,92",
    "も": "40,8 30,65 40,85 60,88 72,70 75,55 / 18,32 62,30 / 15,52 58,50",
    "や": "20,45 60,30 80,35 80,50 62,58 / 45,18 52,28 / 30,12 62,90",
    "ゆ": "22,25 18,70 25,60 45,40 68,42 75,58 65,72 48,68 / 50,12 55,60 50,90",
    "よ": "48,12 48,75 38,85 25,80 30,68 50,70 80,88 / 50,40 78,38",
    "ら": "38,10 55,18 / 28,30 22,65 45,50 70,55 72,75 50,90",
    "り": "28,15 25,55 32,60 / 65,12 68,55 60,78 45,92",
    "る": "25,18 70,15 20,65 45,50 70,52 78,70 62,88 45,85 42,75 58,76 60,88",
    "れ": "32,10 32,90 / 15,30 42,28 15,75 45,45 62,42 62,80 85,75",
    "ろ": "25,18 70,15 20,65 45,50 70,52 78,70 62,88 45,90",
    "わ": "32,10 32,90 / 15,30 42,28 15,75 45,45 65,38 82,50 82,72 55,88",
    "ゐ": "35,15 20,55 30,70 45,50 50,35 62,55 55,82 30,85 45,70 70,72 85,55 75,25",
    "ゑ": "25,15 70,12 30,45 60,42 62,55 45,60 40,52 / 15,88 30,70 40,82 55,70 62,84 85,82",
    "を": "15,25 60,22 / 38,8 20,55 45,40 58,52 50,62 / 78,42 45,62 38,78 50,90 80,90",
    "ん": "52,10 15,88 35,58 48,52 55,75 65,85 85,70",
}
KATAKANA = {
    "ア": "15,18 82,15 62,40 52,48 / 50,32 48,65 30,88",
    "イ": "68,10 40,45 12,60 / 50,35 50,90",
    "ウ": "50,5 50,20 / 20,22 20,42 / 20,25 80,25 75,55 45,88",
    "エ": "22,22 78,22 / 50,22 50,80 / 12,82 88,82",
    "オ": "12,35 88,32 / 62,10 62,88 52,82 / 58,40 35,65 15,78",
    "カ": "18,35 78,32 72,70 60,85 52,80 / 45,10 38,60 18,88",
    "キ": "18,35 80,30 / 12,60 88,55 / 42,10 55,90",
    "ク": "40,10 15,45 / 35,25 78,25 65,60 30,90",
    "ケ": "35,10 12,50 / 30,32 85,30 / 60,32 55,62 32,90",
    "コ": "20,22 78,22 78,78 / 20,78 80,78",
    "サ": "10,35 90,35 / 32,12 32,62 / 68,10 68,55 60,72 38,90",
    "シ": "18,18 35,28 / 12,42 30,52 / 20,85 55,68 85,25",
    "ス": "20,20 75,18 60,50 40,72 15,88 / 50,55 85,85",
    "セ": "10,45 85,35 65,55 / 32,12 32,75 42,85 80,85",
    "ソ": "18,20 32,45 / 80,15 65,55 30,90",
    "タ": "40,10 15,45 / 35,25 78,25 65,60 30,90 / 28,48 70,65",
    "チ": "70,10 25,22 / 10,48 90,45 / 50,20 50,65 32,90",
    "ツ": "15,25 25,42 / 38,20 48,38 / 85,20 68,60 35,90",
    "テ": "25,15 75,15 / 12,40 88,40 / 52,40 50,65 35,88",
    "ト": "35,10 35,90 / 38,42 75,60",
    "ナ": "10,38 90,36 / 55,10 55,55 42,78 25,90",
    "ニ": "25,28 75,28 / 12,78 88,78",
    "ヌ": "20,22 75,20 60,55 40,75 15,90 / 30,42 80,85",
    "ネ": "45,5 55,18 / 20,30 78,28 45,58 12,78 / 50,52 50,92 / 65,60 85,75",
    "ノ": "75,10 60,50 20,90",
    "ハ": "35,25 25,55 10,80 / 62,25 78,55 90,80",
    "ヒ": "72,30 28,48 / 25,10 25,80 35,88 82,88",
    "フ": "15,20 80,20 70,55 30,90",
    "ヘ": "10,62 35,30 90,75",
    "ホ": "12,35 88,32 / 50,8 50,88 40,82 / 30,52 12,75 / 68,52 88,75",
    "マ": "12,22 85,20 65,50 45,65 / 38,48 70,82",
    "ミ": "25,15 72,25 / 30,42 68,52 / 20,70 78,85",
    "ム": "42,10 15,80 70,72 / 62,50 85,88",
    "メ": "72,10 50,50 15,88 / 28,32 82,78",
    "モ": "20,18 78,18 / 10,45 90,45 / 42,18 42,78 52,88 85,86",
    "ヤ": "10,35 85,28 75,42 60,52 / 30,10 50,90",
    "ユ": "20,35 70,35 68,80 / 10,80 90,80",
    "ヨ": "20,15 78,15 78,85 / 25,50 76,50 / 20,85 78,85",
    "ラ": "25,15 75,15 / 18,38 80,38 70,65 35,90",
    "リ": "28,15 28,58 / 72,10 72,55 60,78 38,92",
    "ル": "35,15 32,55 12,88 / 58,10 58,85 90,60",
    "レ": "25,10 25,85 85,55",
    "ロ": "20,18 20,85 / 20,18 80,18 80,85 / 20,82 80,82",
    "ワ": "18,18 18,45 / 18,20 82,20 72,55 35,90",
    "ヰ": "20,30 78,30 78,62 / 10,62 90,62 / 50,10 50,92",
    "ヱ": "15,18 82,18 60,45 / 50,35 50,80 / 10,82 90,82",
    "ヲ": "15,18 80,18 70,55 30,90 / 20,45 75,45",
    "ン": "18,20 35,35 / 20,85 55,68 85,25",
}
VOICED = dict(zip("がぎぐげござじずぜぞだぢづでどばびぶべぼゔガギグゲゴザジズゼゾダヂヅデドバビブベボヴ",
                  "かきくけこさしすせそたちつてとはひふへほうカキクケコサシスセソタチツテトハヒフヘホウ"))
SEMI_VOICED = dict(zip("ぱぴぷぺぽパピプペポ", "はひふへほハヒフヘホ"))
# The marks, written last at the upper right: two short ticks, or a small ring.
VOICED_MARK = [[(80, 6), (85, 20)], [(90, 3), (95, 17)]]
SEMI_VOICED_MARK = [circle(88, 13, 7, 150, 1.0, 10)]


def kana_strokes(text):
    return [[tuple(float(v) for v in p.split(",")) for p in s.split()] for s in text.split("/")]


def kana_group(base):
    """Every kana of one script: the base forms, then the voiced and semi-voiced ones."""
    out = [(ord(ch), kana_strokes(t)) for ch, t in base.items()]
    for marked, table, mark in ((VOICED, base, VOICED_MARK), (SEMI_VOICED, base, SEMI_VOICED_MARK)):
        for ch, plain in marked.items():
            if plain in table:
                out.append((ord(ch), kana_strokes(table[plain]) + mark))
    return out


def join_nearest(strokes):
    """The two strokes that one writes on from the other with the shortest pen move, joined."""
    best = None
    for i in range(len(strokes) - 1):
        (ax, ay), (bx, by) = strokes[i][-1], strokes[i + 1][0]
        gap = math.hypot(bx - ax, by - ay)
        if best is None or gap < best[0]:
            best = (gap, i)
    if best is None:
        return None
    i = best[1]
    return strokes[:i] + [strokes[i] + strokes[i + 1]] + strokes[i + 2:]


def main():
    fonts = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hershey-fonts"
    roman = hershey(fonts + "/rowmans.jhf")
    groups = {6: [], 7: [], 8: [], 9: [], 10: [], 11: []}
    for g, items in USUAL.items():
        for code, strokes in items:
            groups[g].append((code, to_medians(unit(strokes))))
    for code in range(33, 127):
        ch = chr(code)
        g = 7 if ch.isdigit() else 8 if ch.isalpha() else 6
        groups[g].append((code, to_medians(join_touching(roman[code]))))
    for g, items in DRAWN.items():
        for code, strokes in items:
            groups[g].append((code, to_medians(unit(strokes))))
    groups[6] += [(code, to_medians(unit(strokes))) for code, strokes in ROUND_BRACKETS]
    for g, base in ((9, HIRAGANA), (10, KATAKANA)):
        groups[g] = [(code, to_medians(unit(st))) for code, st in kana_group(base)]
    # Kana written on from one stroke into the next where the pen moves least, as far as each
    # group has room (a marked kana keeps its marks apart).
    for g in (9, 10):
        for code, med in list(groups[g]):
            if len(groups[g]) >= GROUP_SIZE[g]:
                break
            marks = 0 if chr(code) in HIRAGANA or chr(code) in KATAKANA else (
                2 if chr(code) in VOICED else 1)
            joined = join_nearest(med[:len(med) - marks]) if len(med) - marks > 1 else None
            if joined is not None:
                groups[g].append((code, joined + med[len(med) - marks:]))
    # Variants in one stroke, as far as each group has room.
    for g in (7, 8, 6):
        for code, med in list(groups[g]):
            if len(groups[g]) >= GROUP_SIZE[g]:
                break
            joined = one_stroke(med) if len(med) > 1 else None
            if joined is not None:
                groups[g].append((code, joined))
    # Then with the pen lifted at the sharpest corner.
    for g in (7, 8, 6):
        for code, med in list(groups[g]):
            if len(groups[g]) >= GROUP_SIZE[g]:
                break
            split = split_at_corner(med)
            if split is not None and len(split) <= STROKE_CAP[g] + 1:
                groups[g].append((code, split))
    variant = 0xE000
    print("# variant group code strokes medians (kit_strokes.txt, written by make_kit_strokes.py)")
    for g in (6, 7, 8, 11, 9, 10):  # the kana last: earlier writings keep their codes
        items = groups[g][:GROUP_SIZE[g]]
        for code, med in items:
            strokes = min(len(med), STROKE_CAP[g])
            print(f"{variant:04X} {g} {code:04X} {strokes} {json.dumps(med, separators=(',', ':'))}")
            variant += 1
        print(f"# group {g}: {len(items)} of {GROUP_SIZE[g]} classes", file=sys.stderr)


if __name__ == "__main__":
    main()
