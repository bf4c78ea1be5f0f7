#!/usr/bin/env bash
# The pages' pictures, taken from headless runs of the launcher on the kit's cards, so that they
# show what the program shows:
#   tools/framekit/screenshots.sh BUILD OUT
#   main-map.png   the drive card's simulated drive: the map with names, the route and the panel
#   junction.png   the same drive at its pictured junction
#   guidance.png   the same drive nearing a turn: the inset view counting down
#   night.png      the run card (traffic on) on the main map after F11, night colours
#   portrait.png   the drive card built for a portrait unit, 480x800
# Each picture is a frame the run presented at a set time after its first frame (the runs go in
# real time: a loaded machine shifts them a little), written as a palette PNG. BUILD is a built
# tree (its kit and launcher); the cards and every frame stay in BUILD/screenshots.
set -euo pipefail
build=$(cd "${1:?usage: screenshots.sh BUILD OUT}" && pwd)
out=${2:?usage: screenshots.sh BUILD OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$build/screenshots
launcher=$build/host/navi_launcher
kit=$build/tools/make_sample_card
rm -rf "$work"
mkdir -p "$work"

card() { # card NAME [kit options]: a card of the kit, its log kept beside it
  local name=$1; shift
  echo "screenshots: building the card $name"
  bash "$kit" "$work/$name" "$@" > "$work/$name.kit.log" 2>&1 ||
    { cat "$work/$name.kit.log"; echo "screenshots: the card $name could not be built" >&2; exit 1; }
}

run() { # run NAME CARD SECONDS [launcher options]: a headless run, every frame kept
  local name=$1 card=$2 seconds=$3; shift 3
  echo "screenshots: running $name for $seconds s"
  "$launcher" --card "$work/$card" --backend headless --dump "$work/$name" --log "$work/$name.log" \
    --quit-after $((seconds * 1000)) "$@" > "$work/$name.out" 2>&1 ||
    { cat "$work/$name.out"; echo "screenshots: the run $name failed" >&2; exit 1; }
}

card drive --drive
NAVI_CARD_ORIENTATION=portrait card portrait --drive
card traffic --traffic
# The drive card asks whether to resume its navigation: Yes, then the simulated car drives on.
run drive drive 30 --simulate --tap 290,322@3000
# Unanswered, the question keeps the route after 10 s.
run portrait portrait 30 --simulate --size 480x800
run night traffic 9 --tap 400,240@500 --key F11@5000

/usr/bin/python3 - "$work" "$out" << 'PY'
import os, sys
from PIL import Image
work, out = sys.argv[1:]

def frame_at(run, seconds):
    # The last frame presented by SECONDS after the run's first frame.
    folder = os.path.join(work, run)
    names = sorted(n for n in os.listdir(folder) if n.endswith(".bmp"))
    if not names:
        sys.exit("screenshots: the run %s presented no frame" % run)
    t0 = os.stat(os.path.join(folder, names[0])).st_mtime
    chosen = names[0]
    for n in names:
        if os.stat(os.path.join(folder, n)).st_mtime - t0 <= seconds:
            chosen = n
    return os.path.join(folder, chosen)

pictures = [("main-map", "drive", 17), ("junction", "drive", 8.6), ("guidance", "drive", 24),
            ("night", "night", 8), ("portrait", "portrait", 26)]
for name, run, seconds in pictures:
    source = frame_at(run, seconds)
    # The frames are RGB565 with a few hundred colours: 256 in a palette keep them to the eye.
    picture = Image.open(source).convert("RGB").quantize(colors=256, method=0, dither=0)
    target = os.path.join(out, name + ".png")
    picture.save(target, optimize=True)
    print("screenshots: %s.png from %s (%d bytes)" % (name, os.path.relpath(source, work),
                                                      os.path.getsize(target)))
PY
