#!/usr/bin/env bash
# Installs the Debian packages that the build, the card kit and the tests need.
# Safe to run again: it installs only what is missing.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config git
  zlib1g-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format
  libsdl2-dev
  libfreetype-dev fonts-wqy-zenhei
  unicode-data python3
  libproj-dev
  libcairo2-dev libpixman-1-dev libsqlite3-dev libgeos-dev
  libosmium2-dev libprotozero-dev libgeographiclib-dev libexpat1-dev libbz2-dev
  python3-geographiclib osmium-tool python3-networkx python3-shapely python3-jieba python3-pil
  python3-pyproj
  clang libclang-rt-14-dev gpsd python3-nmea2
  libmapnik-dev mapnik-utils
  libespeak-ng-dev espeak-ng-data espeak-ng sox
  libeigen3-dev python3-numpy
  routino libroutino-dev
  libjpeg-turbo-progs imagemagick python-matplotlib-data libjpeg62-turbo-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages and what they need: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: updating the package lists"
  $SUDO apt-get update -qq
  # A fresh machine installs for many minutes: a line per package downloaded and set up.
  $SUDO apt-get install -y "${missing[@]}" |
    awk '/^(Get:|Setting up )/ { print "setup: " $0; fflush() }'
  echo "setup: done"
fi
