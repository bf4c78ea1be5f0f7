#!/usr/bin/env bash
# The drive card's replayed drive through its pictured junction, in an SDL window under Xvfb and
# headless, both in real time, and what each showed:
#   tools/framekit/picture_drive_window.sh BUILD OUT
# BUILD is a built tree (its kit, launcher and stand-ins); OUT gets the card (OUT/card), the
# frames the launcher presented (OUT/sdl, OUT/headless), ImageMagick's captures of the X screen
# every second (OUT/captures) and the comparison (compare_picture_runs.py) on standard output.
# Needs xvfb, imagemagick and python3-pil.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: picture_drive_window.sh BUILD OUT}" && pwd)
out=${2:?usage: picture_drive_window.sh BUILD OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)
card=$out/card
rm -rf "$card" "$card".* "$out"/sdl "$out"/headless "$out"/captures
bash "$build/tools/make_sample_card" "$card" --drive > "$out/kit.log"
for so in "$build"/host/standins/*/lib*.so; do
  [ -e "$so" ] || continue
  name=$(cat "${so%.so}.name" 2>/dev/null || true)
  if [ -n "$name" ]; then ln -sfn "$so" "$card/$name"; fi
done
/usr/bin/python3 "$here/../routecheck/drivecard.py" "$card" --road "$out/road.txt" > /dev/null
"$build/tools/gpskit/make_gps_drive" "$card" --road "$out/road.txt"
# The tap answers the question whether to resume the navigation (Yes: the drive card has no
# start-up notice); the junction lies some 25 s into the drive.
options=(--card "$card" --tap 290,322@4000 --quit-after 40000)
"$build/host/navi_launcher" "${options[@]}" --backend headless --dump "$out/headless" \
  --log "$out/headless-log" > "$out/headless.out" 2>&1
mkdir -p "$out/captures"
export out build
xvfb-run -a -s "-screen 0 800x480x24" bash -c '
  "$build/host/navi_launcher" "$@" --backend sdl --dump "$out/sdl" --log "$out/sdl-log" \
    > "$out/sdl.out" 2>&1 &
  pid=$!
  i=0
  while kill -0 $pid 2> /dev/null; do
    sleep 1
    import -window root "$out/captures/$(printf %03d $i).png" 2> /dev/null || true
    i=$((i + 1))
  done
  wait $pid' window "${options[@]}"
/usr/bin/python3 "$here/compare_picture_runs.py" "$card" "$out"
