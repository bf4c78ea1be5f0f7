#!/usr/bin/env bash
# The sample card the end-to-end tests start from, built once per test run (CTest fixture
# "sample_card"); every test lays its own copy of it (tests/harness/startable_card.h).
#   sample_card.sh build CARD MAKE_SAMPLE_CARD STANDINS_DIR
#       builds the card with the kit's make_sample_card; the card's stand-in libraries are those
#       of STANDINS_DIR (the build under test, whichever build's kit made the card). Without the
#       cached extract the map is empty on purpose and the tests that need it skip.
#       Beside it: CARD.skins/{landscape,portrait} (the skin and help alone), CARD.map (the map alone,
#       make_sample_card) and CARD.fonts, and
#       CARD.shared, the files the copies share as hard links, with their SHA-256, and CARD.kit,
#       the folder of the kit that made it.
#   sample_card.sh build STRIP MAKE_SAMPLE_CARD STANDINS_DIR --strip SAMPLE
#       the strip card of the large-map tests (CTest fixture "strip_card", after the sample
#       card's): 2 x 6 tiled copies of the extract (make_sample_card --tiles 2x6), its fonts,
#       skin and voice taken from SAMPLE (--from). Without the extract no strip is made and the
#       tests that need it skip.
#   sample_card.sh check CARD
#       fails when a shared file changed: a test wrote through its hard link into every copy.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:?usage: sample_card.sh build CARD MAKE_SAMPLE_CARD STANDINS_DIR [--strip SAMPLE] | check CARD}
card=${2:?card folder}
card=${card%/}
case "$cmd" in
  build)
    kit=${3:?make_sample_card}
    standins=$(cd "${4:?stand-in libraries folder}" && pwd) # the links must hold from anywhere
    strip=""
    if [ "${5:-}" = --strip ]; then strip=${6:?the sample card}; fi
    mkdir -p "$(dirname "$card")"
    rm -rf "$card" "$card".*
    # Beside the card the national-route map (CARD.national/, a road with a G route number) and
    # the drive card's (CARD.expressway/, with an expressway stretch).
    options=(--national-route --expressway-map)
    if ! bash "$here/../../scripts/fetch_osm_extract.sh" --cached > /dev/null; then
      if [ -n "$strip" ]; then
        echo "strip_card: no cached OpenStreetMap extract: no strip card, the tests that need it skip"
        exit 0
      fi
      echo "sample_card: no cached OpenStreetMap extract (scripts/fetch_osm_extract.sh): the" \
           "card's map is empty and the tests that need it skip"
      options=(--empty-map)
    fi
    [ -n "$strip" ] && options=(--tiles 2x6 --from "$strip")
    # The skin alone in either orientation, painted with the card's, for the tests that draw
    # screens without the whole card.
    [ -z "$strip" ] && options+=(--skins "$card.skins")
    start=$(date +%s)
    # What the kit's card depends on: the kit as built, its sources and the extract. The card of
    # the kit's own build tree (the Release tests') is taken as it is when it was made from the
    # same; the sanitizer builds use that kit, and making the card again took 20 s each. Neither
    # the card's own folder (its skins beside it) nor the byte code Python writes beside the
    # kit's scripts as they run counts: either made every other tree's card again.
    made="kit $kit ${options[*]//"$card"/CARD} ${NAVI_CARD_ORIENTATION:-} $(find "$(dirname "$kit")" \
      "$here/../../tools" "${NAVI_OSM_CACHE:-${HOME:-/root}/.cache/navi-osm}" -type f \
      ! -path '*/__pycache__/*' -printf '%T@\n' 2>/dev/null | sort -n | tail -1)"
    from=$(cd "$(dirname "$kit")/.." && pwd)/test-cards/$(basename "$card")
    if [ "$from" != "$(cd "$(dirname "$card")" && pwd)/$(basename "$card")" ] &&
       [ -d "$from" ] && [ "$(cat "$from.made" 2>/dev/null)" = "$made" ]; then
      cp -a "$from" "$card"
      for f in "$from".*; do
        case "$f" in "$from".fonts | "$from".shared | "$from".made) ;; *) cp -a "$f" "$card${f#"$from"}" ;; esac
      done
      echo "sample_card: $card copied from $from, made by the same kit"
    else
      bash "$kit" "$card" "${options[@]}"
    fi
    # The system loads these by their card names: this build's, sanitized like the tests.
    for so in "$standins"/*/lib*.so; do
      [ -e "$so" ] || continue
      name=$(cat "${so%.so}.name" 2>/dev/null || true)
      if [ -n "$name" ]; then ln -sfn "$so" "$card/$name"; fi
    done
    # The fonts alone, like the skin (above), for the tests that draw screens without the whole
    # card.
    mkdir -p "$card.fonts"
    ln "$card"/ZEBF* "$card.fonts/"
    # Shared by hard links: the fonts, the skin, the voice, the speech resource and the input
    # tables, all but some 4 MB of the card's 74, which the system only reads and no test writes.
    # Every other file is copied for each test.
    (cd "$card" && find . -type f \( -name 'ZEBF*' -o -path ./NaviResFile/StartUpRes.dll \
       -o -path ./NaviResFile/PeltrinoNaviMain.dll -o -path ./VOICEWAVE.VPK \
       -o -path ./Resource4_8.irf -o -path ./tatotblx.pak -o -path ./PHRASE2.TBL \) |
       sed 's|^\./||' | sort | xargs -r sha256sum) > "$card.shared.tmp"
    mv "$card.shared.tmp" "$card.shared"
    echo "$made" > "$card.made"
    # The kit that made it, whose programs the tests run to make their other inputs (a
    # sanitizer build's tests thus run the Release kit, as its card did).
    (cd "$(dirname "$kit")" && pwd) > "$card.kit"
    echo "sample_card: $card built in $(($(date +%s) - start)) s by $kit," \
         "$(wc -l < "$card.shared") files shared by the tests' copies" ;;
  check)
    if ! (cd "$card" && sha256sum --quiet -c "$card.shared"); then
      echo "sample_card: a test wrote into a file its card shares with every other copy" \
           "(above); such a test must copy the file first (tests/harness/startable_card.h)" >&2
      exit 1
    fi
    echo "sample_card: the shared files of $card are unchanged" ;;
  *)
    echo "usage: sample_card.sh build CARD MAKE_SAMPLE_CARD STANDINS_DIR | check CARD" >&2
    exit 2 ;;
esac
