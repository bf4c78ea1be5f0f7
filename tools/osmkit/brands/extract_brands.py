#!/usr/bin/env python3
"""Writes brands_cn.tsv: the China brands of the name-suggestion-index for the POI kinds of
the card kit (tools/osmkit/poi_layer.h), one line "key=value<TAB>name" per brand, sorted.

A brand counts when its location set includes "cn" and its Chinese name ("name:zh", else
"name") is 2..12 characters of GB 2312 alone. The kit commits the output (and the package's
licence, LICENSE.md); neither CI nor the kit downloads the package.

    npm pack name-suggestion-index@8.0.20260918   # in a cache folder outside the repository
    tar xzf name-suggestion-index-8.0.20260918.tgz
    extract_brands.py package/dist/json/nsi.json > brands_cn.tsv
"""
import json
import sys

# The tags of the kit's kind table that brands exist for.
CATEGORIES = [
    "amenity/restaurant", "amenity/fast_food", "amenity/cafe", "amenity/bar", "amenity/pub",
    "amenity/fuel", "amenity/parking", "amenity/hospital", "amenity/clinic", "amenity/doctors",
    "amenity/pharmacy", "amenity/post_office", "amenity/bank", "amenity/school",
    "amenity/kindergarten", "amenity/library", "amenity/cinema", "amenity/theatre",
    "tourism/hotel", "tourism/guest_house", "tourism/hostel", "tourism/museum",
    "shop/car", "shop/car_repair", "shop/supermarket", "shop/convenience",
]


def gb2312(text):
    try:
        text.encode("gb2312")
    except UnicodeEncodeError:
        return False
    return all(0x4E00 <= ord(c) <= 0x9FA5 for c in text)


def main():
    nsi = json.load(open(sys.argv[1], encoding="utf-8"))["nsi"]
    rows = set()
    for category in CATEGORIES:
        for item in nsi.get("brands/" + category, {}).get("items", []):
            if "cn" not in item.get("locationSet", {}).get("include", []):
                continue
            tags = item.get("tags", {})
            name = tags.get("name:zh") or tags.get("name", "")
            if 2 <= len(name) <= 12 and gb2312(name):
                key, value = category.split("/")
                rows.add("%s=%s\t%s" % (key, value, name))
    for row in sorted(rows):
        print(row)


if __name__ == "__main__":
    main()
