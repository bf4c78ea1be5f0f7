#!/usr/bin/env bash
# Cards of the kit that tests of several programs read, each made once per test run after the
# sample card (CTest fixtures, tests/harness/CMakeLists.txt) and kept beside it, where the sample
# card's next build removes them. The tests lay copies; they never write into these.
#   kit_cards.sh shifted SAMPLE MAKE_OSM_MAP
#       SAMPLE.shifted: the extract's map moved so that the 116th meridian, a border of levels 1
#       to 5, runs through Vaduz (make_osm_map --lon-shift 106.48), and what the compiler writes
#       beside a card as SAMPLE.shifted.* (names, the moved extract, ...). Without the cached
#       extract nothing is made, and the tests that need it skip.
#   kit_cards.sh large-pois SAMPLE MAKE_POI_CARD
#       SAMPLE.large-pois: 20,000 synthetic POIs in a province of districts with their index and
#       pair index (make_poi_card --synthetic-pois 20000 --seed 3), beside it their lists
#       SAMPLE.large-pois.pois.tsv and .districts.tsv.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: kit_cards.sh shifted SAMPLE MAKE_OSM_MAP | large-pois SAMPLE MAKE_POI_CARD"
what=${1:?$usage}
sample=${2:?$usage}
sample=${sample%/}
kit=${3:?$usage}
start=$(date +%s)
case "$what" in
  shifted)
    card=$sample.shifted
    rm -rf "$card" "$card".*
    if ! extract=$(bash "$here/../../scripts/fetch_osm_extract.sh" --cached); then
      echo "kit_cards: no cached OpenStreetMap extract: no shifted map, the tests that need it skip"
      exit 0
    fi
    "$kit" --lon-shift 106.48 "$extract" "$card" > /dev/null ;;
  large-pois)
    card=$sample.large-pois
    rm -rf "$card" "$card".*
    "$kit" "$card" --synthetic-pois 20000 --seed 3 > /dev/null ;;
  *)
    echo "$usage" >&2
    exit 2 ;;
esac
echo "kit_cards: $card made in $(($(date +%s) - start)) s by $kit"
