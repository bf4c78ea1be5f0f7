#!/usr/bin/env bash
# Fetches the stroke data the handwriting model is trained and tested on: the npm package
# hanzi-writer-data 2.0.1 (Arphic Public License), one JSON file per character with the centre
# line of every stroke. Only `npm pack` runs (no code of the package); the tarball is checked
# against its pinned SHA-512 and unpacked outside the repository (default
# ~/.cache/navi-hanzi, or NAVI_HANZI_CACHE). Prints the folder holding the JSON files.
#   --cached   only look in the cache: print the folder when it is complete, else fail
set -euo pipefail
version=2.0.1
integrity=sha512-nbQwM+MaryGoq7pBMIZLCd3lFq03nXuJuwku1+6UbjL58uU+9OULVcMkoNvNuJSoIV7f1bbPRfD4D/LQa5S7qg==
cache=${NAVI_HANZI_CACHE:-${HOME:-/root}/.cache/navi-hanzi}
out="$cache/hanzi-writer-data-$version"
# The folder is renamed into place whole, so a folder that exists is complete.
if [ -f "$out/.complete" ]; then echo "$out"; exit 0; fi
if [ "${1:-}" = --cached ]; then
  echo "fetch_hanzi_writer_data: $out is missing" >&2
  exit 1
fi
if ! command -v npm > /dev/null; then
  echo "fetch_hanzi_writer_data: npm (the machine's Node.js) is needed to fetch the package" >&2
  exit 1
fi
mkdir -p "$cache"
scratch=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "fetch_hanzi_writer_data: downloading hanzi-writer-data $version" >&2
# One quick retry: offline, npm's own retries took 70 s a fetch, and set-up fetches at every build.
if ! (cd "$scratch" && npm pack --loglevel=error --fetch-retries=1 --fetch-retry-mintimeout=2000 \
        --fetch-retry-maxtimeout=4000 "hanzi-writer-data@$version" > /dev/null); then
  echo "fetch_hanzi_writer_data: could not download hanzi-writer-data@$version from the npm registry (no network?)" >&2
  exit 1
fi
tgz="$scratch/hanzi-writer-data-$version.tgz"
got="sha512-$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)"
if [ "$got" != "$integrity" ]; then
  echo "fetch_hanzi_writer_data: the tarball's SHA-512 is not the pinned one" >&2
  exit 1
fi
mkdir "$scratch/unpacked"
tar xzf "$tgz" -C "$scratch/unpacked"
data="$scratch/unpacked/package"
n=$(find "$data" -maxdepth 1 -name '*.json' ! -name 'package.json' | wc -l)
if [ "$n" -lt 9000 ]; then echo "fetch_hanzi_writer_data: only $n characters" >&2; exit 1; fi
touch "$data/.complete"
rm -rf "$out.old"; [ -d "$out" ] && mv "$out" "$out.old"
mv "$data" "$out"
rm -rf "$out.old"
echo "$out"
