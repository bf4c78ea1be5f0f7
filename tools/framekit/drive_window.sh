#!/usr/bin/env bash
# The drive card's replayed drive in the SDL window under Xvfb against the same drive headless,
# both in real time from a fresh copy of the card: the README's run on the drive card, without a
# tap (the drive card has no start-up notice; the question whether to resume runs out).
#   tools/framekit/drive_window.sh BUILD OUT [SECONDS]
# BUILD is a built tree (its kit, launcher and stand-ins); OUT gets the card, the frames each run
# presented (OUT/headless, OUT/sdl) and ImageMagick's captures of the X screen every 3 s
# (OUT/captures). Every capture must equal, pixel for pixel, a frame the headless run presented,
# and both runs must present the same frames in the same order (a frame shown for longer in one
# run counting once). SECONDS (default 90) of the drive. Exit status 77 (skipped) without
# xvfb-run, ImageMagick's import or Pillow.
set -euo pipefail
build=$(cd "${1:?usage: drive_window.sh BUILD OUT [SECONDS]}" && pwd)
out=${2:?usage: drive_window.sh BUILD OUT [SECONDS]}
seconds=${3:-90}
launcher=$build/host/navi_launcher
if ! command -v xvfb-run > /dev/null || ! command -v import > /dev/null ||
   ! /usr/bin/python3 -c 'import PIL' 2> /dev/null; then
  echo "drive_window: skipped (xvfb-run, ImageMagick's import or Pillow missing)"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/headless" "$out/sdl" "$out/captures"
out=$(cd "$out" && pwd)
card=$out/card
bash "$build/tools/make_sample_card" "$card" --drive > "$out/kit.log"
cp -a "$card" "$out/card-headless"
cp -a "$card" "$out/card-sdl"
ms=$((seconds * 1000))
"$launcher" --card "$out/card-headless" --backend headless --dump "$out/headless" \
  --quit-after "$ms" > "$out/headless.log" 2>&1
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 800x480x24" bash -c '
  "$1" --card "$2/card-sdl" --backend sdl --dump "$2/sdl" --quit-after "$3" > "$2/sdl.log" 2>&1 &
  pid=$!
  i=0
  while kill -0 "$pid" 2> /dev/null; do
    sleep 3
    kill -0 "$pid" 2> /dev/null || break # the window has gone: the screen is black
    import -window root "$2/captures/$(printf %03d "$i").png" 2> /dev/null || true
    i=$((i + 1))
  done
  wait "$pid"' drive_window "$launcher" "$out" "$ms"
/usr/bin/python3 - "$out" << 'PY'
import hashlib, os, sys
from PIL import Image
out = sys.argv[1]

def key(path):
    # The frames are RGB565: the window's and the dump's 24-bit colours differ only in the bits
    # each fills in below the 5, 6 and 5 they carry.
    rgb = Image.open(path).convert("RGB").tobytes()
    return hashlib.sha1(bytes(v & m for v, m in zip(rgb, b"\xf8\xfc\xf8" * (len(rgb) // 3)))).hexdigest()

def frames(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".bmp"))
    keys = [key(os.path.join(folder, n)) for n in names]
    return names, [k for i, k in enumerate(keys) if i == 0 or k != keys[i - 1]]

names, headless = frames(os.path.join(out, "headless"))
_, sdl = frames(os.path.join(out, "sdl"))
shown = set(headless)
captures = sorted(os.listdir(os.path.join(out, "captures")))
matched = [c for c in captures if key(os.path.join(out, "captures", c)) in shown]
print("drive_window: %d headless frames (%d distinct in a row), %d SDL (%d), %d of %d captures "
      "equal to a headless frame" % (len(names), len(headless), len(os.listdir(os.path.join(
          out, "sdl"))), len(sdl), len(matched), len(captures)))
bad = 0
# The runs end when their real time is up: the shorter one's frames begin the longer one's.
same = next((i for i, (a, b) in enumerate(zip(headless, sdl)) if a != b), None)
if same is not None:
    print("drive_window: the SDL run's frames differ from the headless run's from distinct frame %d" % same)
    bad = 1
for c in captures:
    if c not in matched:
        print("drive_window: capture %s equals no headless frame" % c)
        bad = 1
if len(captures) < 2:
    print("drive_window: too few captures")
    bad = 1
sys.exit(bad)
PY
