#!/usr/bin/env bash
# Makes a sample card the drive card: the unfinished navigation that the program plans again
# when it starts (through a pictured junction, turning there, to a via point just past it and on
# past a speed camera, chosen on the card's road graph), the drive along it as the GPS replay
# (standing while the start-up asks whether to resume), a user camera on its way and the
# start-up notice off. The road stays beside the card (CARD.route.txt).
#   drive_card.sh CARD KIT [--portrait] [--map MAPCARD]
# KIT: the built kit (build/tools); MAPCARD: the card whose compiler's files lie beside it
# (CARD.junctions.json, ...), when CARD is a copy of it.
set -euo pipefail
usage="usage: drive_card.sh CARD KIT [--portrait] [--map MAPCARD]"
card=${1:?$usage}
kit=${2:?$usage}
shift 2
portrait="" map=$card
while [ $# -gt 0 ]; do
  case "$1" in
    --portrait) portrait=--portrait ;;
    --map) map=${2:?$usage}; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
road="${card%/}.route.txt"
points=$(/usr/bin/python3 "$here/drivecard.py" "$map" --whole-road "$road") || {
  echo "drive_card: no drive on this card's map" >&2
  exit 1
}
# shellcheck disable=SC2086
"$kit/paramkit/make_params" "$card" --route-temp $points
# The card's own configuration changed, not a new one: what the card was made with (the traffic
# service) stays.
"$kit/cfgkit/make_config" "$card" --edit $portrait --set StartupNoticeOption=0
"$kit/paramkit/make_params" "$card" --drive-card "$road"
"$kit/gpskit/make_gps_drive" "$card" --drive-card "$road"
echo "$points"
