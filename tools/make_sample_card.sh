#!/usr/bin/env bash
# Builds the sample card in CARD from the card kit's programs (configured by CMake into the
# build tree as tools/make_sample_card). A file the kit cannot make yet is left as an empty
# placeholder and listed in CARD/PLACEHOLDERS.txt.
set -euo pipefail
card=${1:?usage: make_sample_card CARD [--with-patch]}
with_patch=0
if [ "${2:-}" = --with-patch ]; then with_patch=1; fi
kit="@CMAKE_CURRENT_BINARY_DIR@"
mkdir -p "$card" "$card/NaviResFile" "$card/NaviParamsFile" "$card/WINDOWS" "$card/POI_DATA" "$card/voice"
: > "$card/PLACEHOLDERS.txt"

run_kit() { # run_kit PROGRAM ARGS... : runs a kit program when it has been built
  local prog="$kit/$1"; shift
  if [ -x "$prog" ]; then "$prog" "$@"; else echo "make_sample_card: $prog not built" >&2; fi
}

orientation=${NAVI_CARD_ORIENTATION:-landscape}
if [ "$orientation" = portrait ]; then
  run_kit cfgkit/make_config "$card" --portrait
else
  run_kit cfgkit/make_config "$card"
fi
run_kit fontkit/make_fonts "$card"
run_kit mapkit/make_map_header "$card"
# The map: compiled from the OpenStreetMap extract, fetched once and cached outside the
# repository (NAVI_OSM_EXTRACT names another file). Without it the map stays a bare header.
map_compiled=0
if [ -x "$kit/osmkit/make_osm_map" ]; then
  extract=${NAVI_OSM_EXTRACT:-$(bash "@CMAKE_SOURCE_DIR@/scripts/fetch_osm_extract.sh" 2>/dev/null || true)}
  if [ -n "$extract" ] && [ -f "$extract" ] && "$kit/osmkit/make_osm_map" "$extract" "$card" 2>/dev/null; then
    map_compiled=1
  else
    echo "make_sample_card: no OpenStreetMap extract (scripts/fetch_osm_extract.sh): the map is empty" >&2
  fi
fi
# On request the card's first map patch: the kit's change file applied to the extract, compiled
# beside the card ($card.changed) and written as the patch table that turns one into the other.
if [ "$with_patch" = 1 ]; then
  if [ "$map_compiled" = 1 ] && [ -x "$kit/mapkit/make_map_patch" ] && command -v osmium > /dev/null &&
     osmium apply-changes "$extract" "@CMAKE_SOURCE_DIR@/tools/osmkit/vaduz_change.osc" \
       -o "$card.changed.osm.pbf" --overwrite &&
     mkdir -p "$card.changed" && "$kit/osmkit/make_osm_map" "$card.changed.osm.pbf" "$card.changed" 2>/dev/null &&
     "$kit/mapkit/make_map_patch" "$card" "$card.changed"; then :
  else
    echo "make_sample_card: the map patch could not be made" >&2
    exit 1
  fi
else
  rm -rf "$card/PATCHES" # a card built again without the option is the base card
fi
# Junction pictures of the compiled map, drawn with Pillow; the drawings stay beside the card.
if [ "$map_compiled" = 1 ] && [ -x "$kit/mapkit/make_picture_file" ]; then
  beside=${card%/}
  if ! { "@CMAKE_SOURCE_DIR@/tools/osmkit/draw_junctions.py" \
           "$beside.junctions.json" "$beside.pictures" &&
         "$kit/mapkit/make_picture_file" "$beside.pictures/pictures.tsv" "$card/RUDIDOV01.PXD"; }; then
    echo "make_sample_card: the junction pictures could not be drawn (python3-pil)" >&2
  fi
fi
run_kit stylekit/make_styles "$card"
run_kit skinkit/make_skin "$card" "$orientation"
run_kit symkit/make_symbols "$card"
run_kit searchkit/make_category_map "$card"
run_kit gpskit/make_gps_drive "$card"
# The voice: 265 prompts synthesised with eSpeak NG, the speech resource and the camera tone.
run_kit voicekit/make_voice "$card" > /dev/null
# The user's files: a card run before keeps what its user saved.
if [ ! -e "$card/NaviParamsFile/AddrParams.pxd" ]; then run_kit paramkit/make_params "$card"; fi

# Stand-in libraries of the head unit, under the names the system loads them by.
for so in "$kit"/../host/standins/*/lib*.so; do
  [ -e "$so" ] || continue
  name=$(cat "${so%.so}.name" 2>/dev/null || true)
  [ -n "$name" ] && ln -sf "$so" "$card/$name"
done

# Whatever the system asks for and the kit cannot make yet.
for f in NaviResFile/PeltrinoNaviMain.dll NAVIMAP.PXD NAVIBG.PXD NAVICODE.PXD NAVIDIST.PXD \
         NAVIPOI.PXD NAVIROAD.PXD ZEBFNT24.PCH ZEBFNT28.PCH ZEBFNT24.PRF ZEBFNT28.PRF \
         Phrase2.dll VOICEWAVE.VPK Resource4_8.irf voice/FEDOG.wav; do
  # Empty: a placeholder of an earlier build of this card.
  if [ ! -s "$card/$f" ]; then
    : > "$card/$f"
    echo "$f" >> "$card/PLACEHOLDERS.txt"
  fi
done
# Without the extract the map header names no layer files.
if [ "$map_compiled" = 0 ] && [ -s "$card/NAVIMAP.PXD" ]; then
  echo "NAVIMAP.PXD (directory header only, no layer files)" >> "$card/PLACEHOLDERS.txt"
fi
echo "sample card in $card ($(wc -l < "$card/PLACEHOLDERS.txt") placeholder files, see PLACEHOLDERS.txt)"
