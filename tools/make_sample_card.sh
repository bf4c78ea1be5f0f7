#!/usr/bin/env bash
# Builds the sample card in CARD from the card kit's programs (configured by CMake into the
# build tree as tools/make_sample_card). A file the system asks for that no step made is left
# empty and listed in CARD/PLACEHOLDERS.txt. Beside the card, CARD.map/: its map files
# alone as the compiler wrote them, with CARD.map.* beside (the large card has none).
#   --with-patch  the card's first map patch besides
#   --empty-map   no roads on purpose: the map stays a bare header (without the option a card
#                 whose map cannot be compiled is an error)
#   --drive       the drive card: an unfinished navigation (RouteTemp.pxd) that the program
#                 plans again when it starts, its drive as the GPS replay, a user camera on it
#                 and no start-up notice (tools/routecheck/drive_card.sh); its map has the
#                 kit's expressway change (tools/osmkit/drive_expressway.osc), a stretch of the
#                 drive made a motorway
#   --expressway-map  beside the card, CARD.expressway/: the drive card's map files alone
#   --national-route  beside the card, CARD.national/: the map files alone, compiled from the
#                 extract with the kit's change that makes a road of Vaduz a trunk road with a
#                 ref (tools/osmkit/national_route.osc), so that it carries a G route number;
#                 the extract has no motorway or trunk road, so the sample card has none
#   --traffic     the traffic service on: the configuration asks the kit's traffic host, which
#                 the service's server (tools/svcserver) answers with the kit's synthetic traffic
#                 from the replies beside the card (CARD.web), and the user's traffic settings
#                 hold the kit's zone, the car's city, with the kit's two providers and traffic
#                 used in routing (made only when the card has none)
#   --vks         the one-key call service on, not enrolled: the configuration asks the kit's
#                 host with the kit's synthetic numbers and a request-token key drawn for this
#                 card (handed to the services' server in CARD.web/vks.key); the network
#                 library's stand-in answers an enrolment from the kit's first SMS number and
#                 plays a call that is connected and then ended by the far side
#   --display-files  the display-files card (tests and benchmarks): the map compiler's optional
#                 display files (CARD.display/: NAVIPOLY.PXD, NAVIRDEX.PXD, NAVILBL.PXD and the
#                 list of labels, labels.tsv) joined to the card; with them the map database
#                 leaves the background and road files closed, so the card plans no routes
#   --tiles COLSxROWS  the large card: its map is COLS x ROWS copies of the extract joined at
#                 their edges and by a grid of synthetic expressways (make_osm_map --tiles,
#                 tools/osmkit/tiled_extract.h); the tiled extract lies beside it
#   --from CARD   start from a copy of CARD, a card of this kit in the same orientation, and
#                 make its fonts, skin, help and voice (which no option changes) no more: what
#                 takes the time besides the map
#   --skins DIR   beside the card, DIR/landscape and DIR/portrait: the card's skin and help alone
#                 for a unit of either orientation, painted with the card's (not with --from)
set -euo pipefail
usage="usage: make_sample_card CARD [--with-patch] [--empty-map] [--drive] [--expressway-map] [--national-route] [--display-files] [--traffic] [--vks] [--tiles COLSxROWS] [--from CARD] [--skins DIR]"
card=${1:?$usage}
shift
with_patch=0 empty_map=0 drive=0 expressway_map=0 display_files=0 national=0 traffic=0 vks=0 tiles="" from="" skins=""
while [ $# -gt 0 ]; do
  option=$1
  shift
  case "$option" in
    --tiles) tiles=${1:?$usage}; shift ;;
    --from) from=${1:?$usage}; shift ;;
    --skins) skins=${1:?$usage}; shift ;;
    --with-patch) with_patch=1 ;;
    --empty-map) empty_map=1 ;;
    --drive) drive=1 ;;
    --expressway-map) expressway_map=1 ;;
    --display-files) display_files=1 ;;
    --national-route) national=1 ;;
    --traffic) traffic=1 ;;
    --vks) vks=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ -n "$tiles" ] && { [ "$empty_map" = 1 ] || [ "$drive" = 1 ] || [ "$with_patch" = 1 ]; }; then
  echo "make_sample_card: --tiles makes the large card's map; it goes with none of --empty-map, --drive, --with-patch" >&2
  exit 2
fi
if [ -n "$skins" ] && [ -n "$from" ]; then
  echo "make_sample_card: --from takes the skin of the card it copies: --skins goes without it" >&2
  exit 2
fi
if [ "$with_patch" = 1 ] && [ "$empty_map" = 1 ]; then
  echo "make_sample_card: a patch needs the map: --with-patch and --empty-map exclude each other" >&2
  exit 2
fi
kit="@CMAKE_CURRENT_BINARY_DIR@"
mkdir -p "$card" "$card/NaviResFile" "$card/NaviParamsFile" "$card/WINDOWS" "$card/POI_DATA" "$card/voice"
if [ -n "$from" ]; then
  if [ ! -s "$from/ZEBFNT20.PRF" ] || [ ! -s "$from/VOICEWAVE.VPK" ] ||
     [ ! -s "$from/NaviResFile/NaviHelp.dll" ]; then
    echo "make_sample_card: --from $from: no card of the kit there (its fonts, help and voice)" >&2
    exit 1
  fi
  cp -a "$from/." "$card/"
fi
: > "$card/PLACEHOLDERS.txt"

run_kit() { # run_kit PROGRAM ARGS... : runs a kit program when it has been built
  local prog="$kit/$1"; shift
  if [ -x "$prog" ]; then "$prog" "$@"; else echo "make_sample_card: $prog not built" >&2; fi
}
# Kit programs that need nothing another writes (the skin, the voice, the changed maps) run
# beside the rest; the card is finished only after each has ended, and any failure ends the build.
beside_pids=() beside_names=()
beside() { # beside WHAT COMMAND... : runs COMMAND in the background
  local what=$1; shift
  "$@" &
  beside_pids+=($!)
  beside_names+=("$what")
}
wait_beside() {
  local i failed=""
  for i in "${!beside_pids[@]}"; do
    wait "${beside_pids[$i]}" || failed+="${failed:+, }${beside_names[$i]}"
  done
  beside_pids=() beside_names=()
  if [ -n "$failed" ]; then
    echo "make_sample_card: $failed could not be made (above)" >&2
    exit 1
  fi
}
# A build that stops early still waits for them: nothing writes into the card after it ended.
trap wait EXIT

orientation=${NAVI_CARD_ORIENTATION:-landscape}
# The skin, painted once for the card and each skin folder beside it, and the voice: 265 prompts
# synthesised with eSpeak NG, the speech resource and the camera tone.
skin_also=()
if [ -n "$skins" ]; then
  for other in landscape portrait; do
    rm -rf "${skins:?}/$other"
    skin_also+=(--also "$skins/$other" "$other")
  done
fi
if [ -z "$from" ]; then
  beside "the skin" run_kit skinkit/make_skin "$card" "$orientation" "${skin_also[@]}"
  beside "the voice" run_kit voicekit/make_voice "$card" > /dev/null
fi
config_options=()
[ "$orientation" = portrait ] && config_options+=(--portrait)
[ "$traffic" = 1 ] && config_options+=(--traffic)
[ "$vks" = 1 ] && config_options+=(--vks)
run_kit cfgkit/make_config "$card" "${config_options[@]}"
# The 3D configuration: OpenGL ES 2.0 through the render library stand-in (NaviGLES.dll below).
run_kit cfgkit/make_3d_config "$card"
[ -n "$from" ] || run_kit fontkit/make_fonts "$card"
run_kit mapkit/make_map_header "$card"
# The map: compiled from the OpenStreetMap extract, fetched once and cached outside the
# repository (NAVI_OSM_EXTRACT names another file). A card without roads only on request.
map_compiled=0
if [ "$empty_map" = 0 ]; then
  if [ ! -x "$kit/osmkit/make_osm_map" ]; then
    echo "make_sample_card: the map compiler $kit/osmkit/make_osm_map is not built (it needs libosmium: scripts/setup.sh); --empty-map makes a card without roads" >&2
    exit 1
  fi
  if [ -n "${NAVI_OSM_EXTRACT:-}" ]; then
    extract=$NAVI_OSM_EXTRACT
  elif ! extract=$(bash "@CMAKE_SOURCE_DIR@/scripts/fetch_osm_extract.sh"); then
    echo "make_sample_card: the OpenStreetMap extract could not be fetched (above); --empty-map makes a card without roads" >&2
    exit 1
  fi
  # The drive card's map has the kit's expressway change (the extract has no motorway): its
  # drive runs on the expressway class over that stretch.
  map_extract=$extract
  if [ "$drive" = 1 ]; then
    map_extract=${card%/}.expressway.osm.pbf
    if ! osmium apply-changes "$extract" "@CMAKE_SOURCE_DIR@/tools/osmkit/drive_expressway.osc" \
         -o "$map_extract" --overwrite; then
      echo "make_sample_card: the drive card's map needs osmium (the expressway change)" >&2
      exit 1
    fi
  fi
  tile_options=()
  [ -n "$tiles" ] && tile_options=(--tiles "$tiles")
  # The display files beside a card only --display-files joins (the large card's are its own).
  [ -n "$tiles" ] && [ "$display_files" = 0 ] && tile_options+=(--no-display-files)
  # The map alone, as the compiler wrote it, stays beside the card (CARD.map/, and what the
  # compiler writes beside a card as CARD.map.*): the tests of the compiled map copy it instead
  # of compiling the extract again. The large card's is written into the card only.
  map_out=$card
  [ -z "$tiles" ] && map_out=${card%/}.map
  [ "$map_out" = "$card" ] || rm -rf "$map_out" "$map_out".*
  if ! "$kit/osmkit/make_osm_map" "${tile_options[@]}" "$map_extract" "$map_out"; then
    echo "make_sample_card: the map compiler failed on $map_extract (above)" >&2
    exit 1
  fi
  if [ "$map_out" != "$card" ]; then
    cp -a "$map_out/." "$card/"
    # A side folder is merged: other steps write into the card's too (make_config --vks the
    # services' server its key, CARD.web/vks.key).
    for side in "$map_out".*; do
      [ -e "$side" ] || continue
      beside=${card%/}${side#"$map_out"}
      if [ -d "$side" ] && [ -d "$beside" ]; then
        cp -a "$side/." "$beside/"
      else
        rm -rf "$beside"
        cp -a "$side" "$beside"
      fi
    done
  fi
  map_compiled=1
fi
# On request the card's first map patch: the kit's change file applied to the extract, compiled
# beside the card ($card.changed) and written as the patch table that turns one into the other.
if [ "$with_patch" = 1 ]; then
  if [ "$map_compiled" = 1 ] && [ -x "$kit/mapkit/make_map_patch" ] && command -v osmium > /dev/null &&
     osmium apply-changes "$extract" "@CMAKE_SOURCE_DIR@/tools/osmkit/vaduz_change.osc" \
       -o "$card.changed.osm.pbf" --overwrite &&
     mkdir -p "$card.changed" && "$kit/osmkit/make_osm_map" "$card.changed.osm.pbf" "$card.changed" &&
     "$kit/mapkit/make_map_patch" "$card" "$card.changed"; then :
  else
    echo "make_sample_card: the map patch could not be made" >&2
    exit 1
  fi
else
  rm -rf "$card/PATCHES" # a card built again without the option is the base card
fi
# changed_map NAME CHANGES WHAT: beside the card, CARD.NAME/, the map files alone, compiled from
# the extract with the kit's hand-written CHANGES (an .osc file of tools/osmkit); no display files,
# which no card of theirs joins.
changed_map() {
  local beside=${card%/}
  rm -rf "$beside.$1"
  if [ "$map_compiled" = 1 ] && command -v osmium > /dev/null &&
     osmium apply-changes "$extract" "@CMAKE_SOURCE_DIR@/tools/osmkit/$2" \
       -o "$beside.$1.osm.pbf" --overwrite &&
     mkdir -p "$beside.$1" &&
     "$kit/osmkit/make_osm_map" --no-display-files "$beside.$1.osm.pbf" "$beside.$1" 2> /dev/null; then :
  else
    echo "make_sample_card: $3 could not be made (osmium, the map)" >&2
    exit 1
  fi
}
if [ "$national" = 1 ]; then
  beside "the national-route map" changed_map national national_route.osc "the national-route map"
fi
if [ "$expressway_map" = 1 ]; then
  beside "the drive card's map" changed_map expressway drive_expressway.osc "the drive card's map"
fi
if [ "$display_files" = 1 ]; then
  if [ "$map_compiled" = 0 ]; then
    echo "make_sample_card: the display files need the map: --display-files and --empty-map exclude each other" >&2
    exit 2
  fi
  cp "${card%/}.display/NAVIPOLY.PXD" "${card%/}.display/NAVIRDEX.PXD" "${card%/}.display/NAVILBL.PXD" "$card/"
else
  rm -f "$card/NAVIPOLY.PXD" "$card/NAVIRDEX.PXD" "$card/NAVILBL.PXD"
fi
# Junction pictures of the compiled map, drawn with Pillow; the drawings stay beside the card.
if [ "$map_compiled" = 1 ] && [ -x "$kit/mapkit/make_picture_file" ]; then
  beside=${card%/}
  if ! { "@CMAKE_SOURCE_DIR@/tools/osmkit/draw_junctions.py" \
           "$beside.junctions.json" "$beside.pictures" &&
         "$kit/mapkit/make_picture_file" "$beside.pictures/pictures.tsv" "$card/RUDIDOV01.PXD"; }; then
    echo "make_sample_card: the junction pictures could not be drawn (python3-pil, python3-numpy)" >&2
  fi
fi
run_kit stylekit/make_styles "$card"
# The help pages (tools/helpkit/sample_help.txt), laid out for the unit's screen and drawn with
# Pillow in the skin's colours.
help_options=()
[ "$orientation" = portrait ] && help_options+=(--portrait)
if [ -z "$from" ] &&
   ! "@CMAKE_SOURCE_DIR@/tools/helpkit/make_help.py" "@CMAKE_SOURCE_DIR@/tools/helpkit/sample_help.txt" \
       "$card/NaviResFile/NaviHelp.dll" "${help_options[@]}"; then
  echo "make_sample_card: the help could not be made (python3-pil)" >&2
  exit 1
fi
# Beside the skin of either orientation, its help pages: a card turned into the other
# orientation's unit takes both.
for other in ${skins:+landscape portrait}; do
  other_options=()
  [ "$other" = portrait ] && other_options+=(--portrait)
  mkdir -p "$skins/$other/NaviResFile"
  if ! "@CMAKE_SOURCE_DIR@/tools/helpkit/make_help.py" "@CMAKE_SOURCE_DIR@/tools/helpkit/sample_help.txt" \
       "$skins/$other/NaviResFile/NaviHelp.dll" "${other_options[@]}"; then
    echo "make_sample_card: the help could not be made (python3-pil)" >&2
    exit 1
  fi
done
run_kit symkit/make_symbols "$card"
run_kit searchkit/make_category_map "$card"
# The map's publication data (approval number, ISBN, publisher), written by Python's own
# hashlib and zlib.
/usr/bin/python3 "@CMAKE_SOURCE_DIR@/tools/mapinfokit/make_map_info.py" card "$card/PXDMAPINF.PXD"
# The association table and the phrase library stand-in's table, with the map's names.
run_kit searchkit/make_assoc_table "$card"
# The plug-in layer's partner network: the map's car dealers (tools/pluginkit).
if [ "$map_compiled" = 1 ]; then run_kit pluginkit/make_plugin_file "$card"; else rm -f "$card/NAVIPLUGIN.PXD"; fi
# The public-transport network: synthetic, over the compiled map's bus stops, roads and railway
# (tools/transitkit/make_network.py); beside the card the network as drawn (CARD.transit.json,
# the oracle's) and as the kit writes it (CARD.transit.tsv). The large card has none.
if [ "$map_compiled" = 1 ] && [ -z "$tiles" ] && [ -x "$kit/transitkit/make_transit_files" ]; then
  if ! bash "@CMAKE_SOURCE_DIR@/tools/transitkit/make_transit_card.sh" "$kit" "$card"; then
    echo "make_sample_card: the public-transport network could not be made (above)" >&2
    exit 1
  fi
fi
run_kit gpskit/make_gps_drive "$card"
wait_beside
# Stand-in libraries of the head unit, under the names the system loads them by
# (before the user's files: their view follows the render library's presence).
for so in "$kit"/../host/standins/*/lib*.so; do
  [ -e "$so" ] || continue
  name=$(cat "${so%.so}.name" 2>/dev/null || true)
  [ -n "$name" ] && ln -sf "$so" "$card/$name"
done

# The user's files: a card run before keeps what its user saved.
if [ ! -e "$card/NaviParamsFile/AddrParams.pxd" ]; then run_kit paramkit/make_params "$card"; fi
# The kit's traffic zone and providers (tools/tmckit/card_traffic.h).
if [ "$traffic" = 1 ]; then
  zone=$(cat "${card%/}.traffic.zone" 2>/dev/null || echo 1)
  run_kit paramkit/make_params "$card" --traffic "$zone" 1 2
fi
# The network library's stand-in reaches loopback addresses only. With a service on, its "hosts"
# line names the configuration's service hosts, which the run command (scripts/navi.sh) maps to
# the port of the services' server it starts beside the launcher.
{
  printf 'net.loopback_only=1\n'
  if [ "$traffic" = 1 ] || [ "$vks" = 1 ]; then printf '# hosts traffic.kit vks.kit\n'; fi
  if [ "$vks" = 1 ]; then
    printf 'net.call_script=1@1000,0@4000,2@20000\n'
    printf 'net.sms_reply=95500201|(REG,8,VKS13900000001)|3000\n'
  fi
} > "$card/NETSTANDIN.TXT"
# The one-key service's guide for the run: a destination about 3 km north-east of the map's
# first view and a via point east of it (the server makes their location codes).
if [ "$vks" = 1 ] && [ -s "${card%/}.views.txt" ]; then
  read -r _ cx cy _ < <(grep -m1 '^north ' "${card%/}.views.txt" || head -1 "${card%/}.views.txt")
  if [ -n "${cx:-}" ] && [ -n "${cy:-}" ]; then
    printf '0,1,%d,%d,Kit destination\n0,1,%d,%d,Kit via\n' \
      $((cx + 60000)) $((cy + 90000)) $((cx + 60000)) "$cy" > "${card%/}.web/vks.guide"
  fi
fi
# The drive card's navigation, its drive, a user camera and no start-up notice; the sample card
# never carries one.
if [ "$drive" = 1 ]; then
  portrait=""
  [ "$orientation" = portrait ] && portrait=--portrait
  bash "@CMAKE_SOURCE_DIR@/tools/routecheck/drive_card.sh" "$card" "$kit" $portrait > /dev/null ||
    exit 1
fi

# Whatever the system asks for that no step above made (none on the sample card).
for f in NaviResFile/PeltrinoNaviMain.dll NAVIMAP.PXD NAVIBG.PXD NAVICODE.PXD NAVIDIST.PXD \
         NAVIPOI.PXD NAVIROAD.PXD ZEBFNT24.PCH ZEBFNT28.PCH ZEBFNT24.PRF ZEBFNT28.PRF \
         VOICEWAVE.VPK Resource4_8.irf voice/FEDOG.wav; do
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
