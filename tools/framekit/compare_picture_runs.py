#!/usr/bin/python3
"""compare_picture_runs: what the drive card's replayed drive showed in an SDL window and
headless (tools/framekit/picture_drive_window.sh leaves them in OUT).

usage: compare_picture_runs.py CARD OUT

OUT/sdl and OUT/headless hold the frames each run presented (frame_NNNNN.bmp), OUT/captures the
captures of the X screen. The junction picture's model (picture_frame_model.py) is that of the
kit's junction and exit that the most frames pass. Prints the figures; exit status 1 unless the
window showed the picture as the model has it, every picture frame of the window is one of the
headless run's and back, and every capture but those after the window closed is a frame the
window presented.
"""
import glob
import json
import os
import sys

import picture_frame_model as pm


def frames(pattern):
    return [(os.path.basename(p), pm.frame565(p)) for p in sorted(glob.glob(pattern))]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    card, out = sys.argv[1], sys.argv[2]
    runs = {name: frames(os.path.join(out, name, "*.bmp")) for name in ("sdl", "headless")}
    captures = frames(os.path.join(out, "captures", "*.png"))
    screen = pm.Screen()
    with open(card.rstrip("/") + ".junctions.json", encoding="utf-8") as f:
        junctions = json.load(f)
    # Another junction's model, or another exit's, fits no frame: the drive's is the one that
    # fits most (looked at in every 53rd of the picture's own pixels).
    key = lambda f: bytes(c for p in f for c in p)
    distinct = {key(f): f for _, f in runs["sdl"]}
    sample = screen.open[::53]
    best = None
    for j in junctions:
        for exit_id in j["exitIds"]:
            model, arrow = pm.junction_model(card, j["cell"], j["item"], exit_id)
            fitting = sum(1 for f in distinct.values()
                          if all(pm.near(f[i], model[i]) for i in sample))
            if best is None or fitting > best[0]:
                best = (fitting, j, exit_id, model, arrow)
    _, j, exit_id, model, arrow = best
    print("junction %s (cell %d, item %d), exit %d" % (j["name"], j["cell"], j["item"], exit_id))
    pictures = {}
    for name, run in list(runs.items()) + [("captures", captures)]:
        shown = [(n, f) for n, f in run if pm.check(f, model, arrow, screen)[1]]
        pictures[name] = {key(f) for _, f in shown}
        print("%s: %d frames, %d show the picture (%s..%s), %d distinct"
              % (name, len(run), len(shown), shown[0][0] if shown else "-",
                 shown[-1][0] if shown else "-", len(pictures[name])))
    presented = {key(f) for _, f in runs["sdl"]}
    matched = [key(f) in presented for _, f in captures]
    # Captures after the window closed show no frame of it.
    last = max((i for i, m in enumerate(matched) if m), default=-1)
    print("captures equal to a frame the window presented: %d of %d (%d after it closed)"
          % (sum(matched), len(captures), len(captures) - 1 - last))
    same = pictures["sdl"] == pictures["headless"]
    print("the window's picture frames are the headless run's: %s" % same)
    ok = (pictures["sdl"] and same and pictures["captures"] and
          pictures["captures"] <= pictures["sdl"] and all(matched[:last + 1]))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
