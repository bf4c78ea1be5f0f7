#!/usr/bin/env bash
# Builds the large card of the benchmarks: 10 x 10 tiled copies of the sample card's extract
# (make_sample_card --tiles 10x10), kept outside the repository (default
# ~/.cache/navi-large/card-10x10, or NAVI_LARGE_CACHE), never in CI. A card made by the same kit
# from the same extract is used as it is. Prints the card's path; beside it CARD.build.txt holds
# the build's own figures (seconds, peak resident memory of the map compiler, the map files'
# bytes).
#   scripts/large_card.sh [BUILD_DIR] [COLSxROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tiles=${2:-10x10}
kit="$build/tools/make_sample_card"
if [ ! -x "$build/tools/osmkit/make_osm_map" ] || [ ! -f "$kit" ]; then
  echo "large_card: build the card kit first (scripts/navi.sh build)" >&2
  exit 1
fi
bash "$root/scripts/fetch_osm_extract.sh" --cached > /dev/null
cache=${NAVI_LARGE_CACHE:-${HOME:-/root}/.cache/navi-large}
card="$cache/card-$tiles"
mkdir -p "$cache"
made="kit $(stat -c %Y "$build/tools/osmkit/make_osm_map" "$kit" | tr '\n' ' ')$tiles"
if [ -d "$card" ] && [ "$(cat "$card.made" 2>/dev/null)" = "$made" ]; then
  echo "$card"
  exit 0
fi
# The fonts, skin and voice come from a sample card of the same kit (no option changes them).
sample="$build/test-cards/sample"
if [ ! -s "$sample/ZEBFNT20.PRF" ]; then
  sample="$cache/sample"
  rm -rf "$sample" "$sample".*
  bash "$kit" "$sample" > /dev/null
fi
rm -rf "$card" "$card".*
start=$(date +%s.%N)
/usr/bin/time -f '%M' -o "$card.rss" bash "$kit" "$card" --tiles "$tiles" --from "$sample" >&2
end=$(date +%s.%N)
map=0
for f in NAVIMAP.PXD NAVIROAD.PXD NAVIBG.PXD NAVIPOI.PXD NAVIDIST.PXD NAVIPIC.PXD; do
  [ -f "$card/$f" ] && map=$((map + $(stat -c %s "$card/$f")))
done
{
  echo "seconds $(echo "$end - $start" | bc)"
  echo "peak_kib $(tail -1 "$card.rss")"
  echo "map_bytes $map"
  echo "card_bytes $(du -sb "$card" | cut -f1)"
  echo "moved_osm_bytes $(stat -c %s "$card.moved.osm.pbf")"
} > "$card.build.txt"
rm -f "$card.rss"
echo "$made" > "$card.made"
echo "$card"
