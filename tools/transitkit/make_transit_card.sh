#!/usr/bin/env bash
# make_transit_card.sh KIT CARD: the card's synthetic public-transport network, drawn by
# make_network.py over what the map compiler left beside the card (CARD.pois.tsv,
# CARD.moved.osm.pbf) into CARD.transit.json and CARD.transit.tsv, then written into the card by
# KIT/transitkit/make_transit_files (ptdata.pxd and its city files).
set -euo pipefail
kit=${1:?usage: make_transit_card.sh KIT CARD}
card=${2:?usage: make_transit_card.sh KIT CARD}
beside=${card%/}
/usr/bin/python3 "$(dirname "$0")/make_network.py" "$beside.pois.tsv" "$beside.moved.osm.pbf" \
  "$beside.transit.tsv" "$beside.transit.json" > /dev/null
"$kit/transitkit/make_transit_files" "$card" "$beside.transit.tsv"
