#!/usr/bin/python3
"""An independent model of the screen transitions, checked against the frames a run presented.

    transition_model.py effects CFG OLD.png NEW.png KIND FRAME.bmp...
        The 2D effect KIND (1..5) between the two frames, with the step values of the
        configuration file CFG (read here on its own, clamped as the rules say): every presented
        frame must equal the model's bit for bit, one per step, then the new frame.
    transition_model.py cube CFG SETUP NEW.png FRAME.bmp...
        The cube of set-up SETUP (1..4): the box's corners projected through a pinhole camera in
        double precision (the transition's perspective and look-at, the key frame's translation
        and rotations) must outline what each frame shows within 2 pixels; the last key frame
        shows the new screen upright and unmirrored.

    transition_model.py batch JOBS
        Each line of the file JOBS is one of the above, its words separated by tabs: one start
        checks them all (the imports are most of a short check's time), in order.

Prints one line per frame and "result: ok" or "result: fail" (per job in a batch); exits 1 on a
failure.
"""
import math
import struct
import sys

import numpy as np
from PIL import Image

W, H = 800, 480


def read_config(path):
    data = open(path, "rb").read()
    assert struct.unpack_from("<I", data, 0)[0] == 0xEF9037C3, "not a 3D configuration"
    h = data[20:124]
    counts = {2: h[19], 1: h[20], 3: h[21], 4: h[22], 5: h[23]}
    frames = {2: h[24], 1: h[25], 3: h[26], 4: h[27]}
    at = 124
    steps = {}
    for kind in (1, 2, 3, 4, 5):
        steps[kind] = list(struct.unpack_from("<%dH" % counts[kind], data, at))
        at += 2 * counts[kind]
    at += 2 * h[33]
    numbers = [float(v) for v in data[at:].decode("ascii").split()]
    keys = {}
    for setup in (2, 1, 3, 4):
        keys[setup] = [numbers[i:i + 6] for i in range(0, 6 * frames[setup], 6)]
        numbers = numbers[6 * frames[setup]:]
    return steps, keys, h[28]


def read565(path):
    """A frame as RGB565 words (the dumps expand each field; its top bits are the field)."""
    rgb = np.asarray(Image.open(path).convert("RGB")).astype(np.uint16)
    return (rgb[:, :, 0] >> 3) << 11 | (rgb[:, :, 1] >> 2) << 5 | (rgb[:, :, 2] >> 3)


def fields(f):
    return [(f >> 11).astype(np.int32), ((f >> 5) & 63).astype(np.int32), (f & 31).astype(np.int32)]


def effect_frames(kind, old, new, steps):
    limit = {1: W, 2: W, 3: 32, 4: H, 5: H}[kind]
    out = []
    buf = old.copy() if kind in (1, 4) else new.copy()
    for v in steps:
        v = min(v, limit)
        if kind == 1:
            buf[:, :v] = new[:, W - v:]
        elif kind == 2:
            buf[:, :v] = old[:, W - v:]
            buf[:, v:] = new[:, v:]
        elif kind == 3:
            o, n = fields(old), fields(new)
            r, g, b = (o[i] + (n[i] - o[i]) * v // 32 for i in range(3))
            buf = (r << 11 | g << 5 | b).astype(np.uint16)
        elif kind == 4:
            buf[:v] = new[H - v:]
        else:
            buf[:v] = old[H - v:]
            buf[v:] = new[v:]
        out.append(buf.copy())
    out.append(new.copy())
    return out


def effects(argv):
    steps, _, _ = read_config(argv[0])
    old, new = read565(argv[1]), read565(argv[2])
    kind = int(argv[3])
    want = effect_frames(kind, old, new, steps[kind])
    got = argv[4:]
    ok = len(got) == len(want)
    print("kind %d: %d frames presented, %d modelled" % (kind, len(got), len(want)))
    for i, (path, w) in enumerate(zip(got, want)):
        mask = read565(path) != w
        differ = int(np.count_nonzero(mask))
        where = ""
        if differ:
            ys, xs = np.nonzero(mask)
            where = " in x %d..%d, y %d..%d" % (xs.min(), xs.max(), ys.min(), ys.max())
        print("frame %d: %d pixels differ%s" % (i, differ, where))
        ok = ok and differ == 0
    return ok


def rot(axis, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    m = np.eye(4)
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


def camera():
    """gluPerspective(90, 1, 20, 5000) with y scaled by W / H, and gluLookAt from (0, 0, W/2)."""
    f, near, far = 1.0 / math.tan(math.radians(45)), 20.0, 5000.0
    p = np.zeros((4, 4))
    p[0, 0], p[1, 1] = f, f * W / H
    p[2, 2], p[2, 3] = (far + near) / (near - far), 2 * far * near / (near - far)
    p[3, 2] = -1.0
    v = np.eye(4)
    v[2, 3] = -W / 2.0
    return p, v


def project(setup, key):
    depth = 480.0 if setup <= 2 else 800.0
    tx, ty, tz, rx, ry, rz = key
    t = np.eye(4)
    t[:3, 3] = (tx, ty, tz)
    p, v = camera()
    m = p @ v @ t @ rot("z", rz) @ rot("y", ry) @ rot("x", rx)
    corners = []
    for x in (-W / 2, W / 2):
        for y in (-H / 2, H / 2):
            for z in (-depth / 2, depth / 2):
                c = m @ np.array([x, y, z, 1.0])
                corners.append(((c[0] / c[3] + 1) * W / 2, (1 - c[1] / c[3]) * H / 2))
    return corners


def hull(points):
    pts = sorted(set(points))
    def half(seq):
        out = []
        for p in seq:
            while len(out) >= 2 and ((out[-1][0] - out[-2][0]) * (p[1] - out[-2][1]) -
                                     (out[-1][1] - out[-2][1]) * (p[0] - out[-2][0])) <= 0:
                out.pop()
            out.append(p)
        return out
    lower, upper = half(pts), half(reversed(pts))
    return lower[:-1] + upper[:-1]


# Pixel centres: a column of y and a row of x, which broadcast to the whole frame.
YS = np.arange(H, dtype=np.float64).reshape(H, 1) + 0.5
XS = np.arange(W, dtype=np.float64).reshape(1, W) + 0.5


def outline_check(frame, corners):
    """Pixels shown more than 2 pixels outside the box's outline, and black ones more than 2
    inside it (the screens' own black pixels aside: at most 2 %)."""
    poly = hull(corners)
    cx, cy = sum(p[0] for p in poly) / len(poly), sum(p[1] for p in poly) / len(poly)
    outward = np.full((H, W), -1e9)
    distance = np.empty((H, W))
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        # Signed so that the hull's middle lies on the negative side.
        sign = -1.0 if ((x1 - x0) * (cy - y0) - (y1 - y0) * (cx - x0)) / length > 0 else 1.0
        # The signed distance of every pixel from the edge's line, as one frame-sized array:
        # each term is computed along its own axis and the two broadcast together.
        np.subtract((x1 - x0) * (YS - y0), (y1 - y0) * (XS - x0), out=distance)
        distance /= length
        distance *= sign
        np.maximum(outward, distance, out=outward)
    shown = frame != 0
    outside = int(np.count_nonzero(shown & (outward > 2)))
    inside = outward < -2
    dark = int(np.count_nonzero(~shown & inside))
    return outside, dark, int(np.count_nonzero(inside))


def cube(argv):
    _, keys, _ = read_config(argv[0])
    setup = int(argv[1])
    new = read565(argv[2])
    got = argv[3:]
    frames = keys[setup]
    ok = len(got) == len(frames) + 1
    print("set-up %d: %d frames presented, %d key frames and the new screen" %
          (setup, len(got), len(frames)))
    for i, (path, key) in enumerate(zip(got, frames)):
        f = read565(path)
        outside, dark, inside = outline_check(f, project(setup, key))
        good = outside == 0 and dark <= inside // 50
        print("frame %d: %d pixels outside the outline, %d of %d inside it black" %
              (i, outside, dark, inside))
        ok = ok and good
    if len(got) == len(frames) + 1 and frames:
        last = read565(got[len(frames) - 1]).astype(np.int32)
        # The 400 x 240 texture magnified twice: the new screen halved, away from the border.
        def halved(img):
            r, g, b = fields(img)
            return [c.reshape(H // 2, 2, W // 2, 2).mean(axis=(1, 3)) for c in (r, g, b)]
        shown = halved(last.astype(np.uint16))
        errors = {}
        for name, view in (("upright", new), ("upside down", new[::-1]), ("mirrored", new[:, ::-1])):
            model = halved(np.ascontiguousarray(view))
            errors[name] = sum(float(np.abs(s - m)[2:-2, 2:-2].mean()) for s, m in zip(shown, model))
        print("last frame against the new screen: " +
              ", ".join("%s %.2f" % kv for kv in errors.items()))
        ok = ok and errors["upright"] < 1.5 and all(
            errors["upright"] * 3 < v for k, v in errors.items() if k != "upright")
    return ok


def check(mode, argv):
    ok = effects(argv) if mode == "effects" else cube(argv)
    print("result: " + ("ok" if ok else "fail"))
    return ok


def main():
    mode, argv = sys.argv[1], sys.argv[2:]
    if mode != "batch":
        return 0 if check(mode, argv) else 1
    with open(argv[0]) as f:
        jobs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    # Every job runs and prints its result, a failed one too.
    results = [check(job[0], job[1:]) for job in jobs]
    return 0 if jobs and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
