#!/usr/bin/env python3
"""Writes the kit's stroke table of the non-Chinese template groups (kit_strokes.txt).

    make_kit_strokes.py [HERSHEY_DIR] > tools/hwrkit/kit_strokes.txt

Letters, digits and the ASCII symbols are traced from the simplex Roman font of Debian's
hershey-fonts-data (rowmans.jhf; the Hershey Fonts were originally created by Dr. A. V. Hershey
while working at the U. S. National Bureau of Standards; the format of the font data was
originally created by James Hurt, Cognition, Inc.); the other symbols and the gestures are drawn
here. Each line: "variant group code strokes medians", where variant is the private-use code
(U+E000 on) that names the writing, code the character it gives, and medians one polyline per
stroke in writing order in the medians' form (1024 box, y up). A glyph's strokes that meet end
to start are one stroke; a glyph of several strokes also gets a variant written in one stroke
(the pen path joined), the way people run strokes together, until each group is full.
"""
import json
import math
import sys

GROUP_SIZE = {6: 69, 7: 19, 8: 117, 11: 5}
STROKE_CAP = {6: 4, 7: 2, 8: 4, 11: 2}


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


def one_stroke(strokes):
    joined = []
    for s in strokes:
        joined += s if not joined or joined[-1] != s[0] else s[1:]
    return [joined]


def split_at_corner(strokes):
    """The stroke with the sharpest turn lifted there: two strokes, or None without a corner."""
    best = None
    for si, st in enumerate(strokes):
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


def main():
    fonts = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hershey-fonts"
    roman = hershey(fonts + "/rowmans.jhf")
    groups = {6: [], 7: [], 8: [], 11: []}
    for code in range(33, 127):
        ch = chr(code)
        g = 7 if ch.isdigit() else 8 if ch.isalpha() else 6
        groups[g].append((code, to_medians(join_touching(roman[code]))))
    for g, items in DRAWN.items():
        for code, strokes in items:
            groups[g].append((code, to_medians(unit(strokes))))
    # Variants in one stroke, as far as each group has room.
    for g in (7, 8, 6):
        for code, med in list(groups[g]):
            if len(groups[g]) >= GROUP_SIZE[g]:
                break
            if len(med) > 1:
                groups[g].append((code, one_stroke(med)))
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
    for g in (6, 7, 8, 11):
        items = groups[g][:GROUP_SIZE[g]]
        for code, med in items:
            strokes = min(len(med), STROKE_CAP[g])
            print(f"{variant:04X} {g} {code:04X} {strokes} {json.dumps(med, separators=(',', ':'))}")
            variant += 1
        print(f"# group {g}: {len(items)} of {GROUP_SIZE[g]} classes", file=sys.stderr)


if __name__ == "__main__":
    main()
