#!/usr/bin/env bash
# Fetches the OpenStreetMap extract the sample card's map is compiled from: Liechtenstein of
# 2013-08-03, as Debian ships it in the osm2pgsql source package. The file is kept outside the
# repository (default ~/.cache/navi-osm, or NAVI_OSM_CACHE) and checked against its SHA-256;
# a cached file that checks is used as it is. Prints the file's path.
#   --cached   only look in the cache: print the path when the file there checks, else fail
# apt-get source needs a deb-src line: a private apt configuration in a scratch folder is used,
# the system's own is never touched. Fetches running at the same time each write a file of their
# own and rename it into place, so no reader ever sees half a file. NAVI_DEBIAN_MIRROR names
# another Debian mirror than apt's own.
set -euo pipefail
name=liechtenstein-2013-08-03.osm.pbf
sha=edb2b075be057662691fc343abed4ed58f139dd7c501c243197640fcb3ea82d4
cache=${NAVI_OSM_CACHE:-${HOME:-/root}/.cache/navi-osm}
mkdir -p "$cache"
out="$cache/$name"
check() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$sha" ]; }
if check "$out"; then echo "$out"; exit 0; fi
if [ "${1:-}" = --cached ]; then
  echo "fetch_osm_extract: $out is missing or has the wrong SHA-256" >&2
  exit 1
fi

scratch=$(mktemp -d)
part=
trap 'rm -rf "$scratch" ${part:+"$part"}' EXIT
cd "$scratch"
C=$(. /etc/os-release; echo "$VERSION_CODENAME")
# apt's own mirror, or NAVI_DEBIAN_MIRROR's.
M=${NAVI_DEBIAN_MIRROR:-$(apt-cache policy | awk -v s="$C/main" '$3==s {print $2; exit}')}
if [ -z "$M" ]; then echo "fetch_osm_extract: no Debian mirror known to apt" >&2; exit 1; fi
mkdir -p apt/lists/partial apt/cache/archives/partial apt/parts
echo "deb-src $M $C main" > apt/src.list
A=(-o Dir::Etc::SourceList="$PWD/apt/src.list" -o Dir::Etc::SourceParts="$PWD/apt/parts"
   -o Dir::State::Lists="$PWD/apt/lists" -o Dir::Cache="$PWD/apt/cache" -o APT::Sandbox::User=root
   -o Acquire::Retries=0)
# Offline, apt's last word is about sources.list while the cause (a failed name look-up, a
# refused connection) stands above it: its errors are shown, then what went wrong in our words.
offline() {
  grep -E '^(E|W|Err):' apt.log | grep -v -e 'deb-src' -e 'Some index files' >&2 || true
  echo "fetch_osm_extract: could not download the extract (no network?)" >&2
  exit 1
}
echo "fetch_osm_extract: downloading the osm2pgsql source package" >&2
apt-get "${A[@]}" -qq update > apt.log 2>&1 || offline
ls apt/lists/*Sources* > /dev/null 2>&1 || offline
apt-get "${A[@]}" -qq source --download-only osm2pgsql >> apt.log 2>&1 || offline
tar xJf osm2pgsql_*.orig.tar.xz --wildcards "*/tests/data/$name"
found=$(find . -name "$name" -print -quit)
if ! check "$found"; then echo "fetch_osm_extract: $name has the wrong SHA-256" >&2; exit 1; fi
part=$(mktemp "$out.XXXXXX")
cp "$found" "$part" && chmod 644 "$part" && mv -f "$part" "$out"
echo "$out"
