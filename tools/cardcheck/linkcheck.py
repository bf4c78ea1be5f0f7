#!/usr/bin/python3
"""linkcheck: guidance's reading of every level-1 road link of a card against cardcheck's own
decoder of the card's units.

usage: linkcheck.py CARD GUIDE_PROBE
  For every level-1 cell of the road layer the probe (tools/guideprobe, request "links CELL")
  reads each link as guidance does (the road-link reader, the node entries of its two nodes,
  the road name, the sign text of each travel direction and the node texts); each must equal
  what the decoder reads from the units: end nodes, kind, length, speed, one-way code, attrLow,
  the fixed class, the two end points, the node entries' coordinates and attribute words, the
  name, the node texts, and the sign text (a one-way link's whole text in both directions, a
  two-way link's text split at "*", nothing after it when it has none). Headings within the
  rounding of 1/64 degree to whole degrees.
Prints a summary; exit status 1 when anything differs.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "routecheck"))

import cardcheck  # noqa: E402
import routenet  # noqa: E402

failures = []


def fail(msg):
    failures.append(msg)
    if len(failures) <= 50:
        print("FAIL " + msg)


def degrees(v64):
    return round(v64 / 64.0) % 360


def main():
    card, probe = sys.argv[1], sys.argv[2]
    units = cardcheck.role_units(card, 1)
    cells = sorted(routenet.RouteNet(card).cells[1])
    out = subprocess.run([probe, card], input="".join("links %d\n" % c for c in cells).encode(),
                         stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    read, cell_no, count, signs, texts = {}, 0, 0, 0, 0
    for line in out.splitlines():
        if line.startswith("end"):
            if line != "end":
                fail("cell %d cannot be read" % cells[cell_no])
            cell_no += 1
            continue
        what, rest = line.split(" ", 1)
        cid = cells[cell_no]
        if what == "text":
            head, _, text = rest.partition("\t")
            k, kind = head.split(" ")
            read.setdefault((cid, int(k)), {})[kind] = text
        elif what == "link":
            f = [int(v) for v in rest.split()]
            read.setdefault((cid, f[0]), {})["link"] = f[1:]
        elif what == "node":
            f = [int(v) for v in rest.split()]
            read.setdefault((cid, f[0]), {}).setdefault("nodes", []).append(f[1:])
    for cid in cells:
        for d in cardcheck.decode_cell(cid, units[(cid, 0)], units[(cid, 1)], units[(cid, 2)]):
            got = read.get((cid, d["link"]))
            where = "cell %d link %d" % (cid, d["link"])
            if got is None or "link" not in got:
                fail(where + ": not read")
                continue
            count += 1
            (start, end, h0, h1, kind, length, speed, oneway, low, fixed, _, _, _,
             e0x, e0y, e1x, e1y) = got["link"]
            w0, w1 = d["w0"], d["w1"]
            want = {"start": d["start"], "end": d["end"], "kind": w1 & 0xF,
                    "length": d["length"], "speed": (w1 >> 24) or 60,
                    "one-way": d["direction"], "attrLow": (w0 >> 6) & 0xF,
                    "fixed": (w1 >> 4) & 1}
            have = {"start": start, "end": end, "kind": kind, "length": length, "speed": speed,
                    "one-way": oneway, "attrLow": low, "fixed": fixed}
            for key in want:
                if want[key] != have[key]:
                    fail("%s: %s %s, the decoder's %s" % (where, key, have[key], want[key]))
            for got_h, v64 in ((h0, d["heading64"][0]), (h1, d["heading64"][1])):
                if min(abs(got_h - degrees(v64)), 360 - abs(got_h - degrees(v64))) > 1:
                    fail("%s: heading %d, the decoder's %d/64" % (where, got_h, v64))
            ends = {tuple(d["points"][0]), tuple(d["points"][-1])}
            if {(e0x, e0y), (e1x, e1y)} != ends:
                fail("%s: end points %s, the decoder's %s" % (where, ((e0x, e0y), (e1x, e1y)),
                                                            ends))
            nodes = got.get("nodes", [])
            want_nodes = [[d["start_xy"][0], d["start_xy"][1], d["start_flags"]],
                          [d["end_xy"][0], d["end_xy"][1], d["end_flags"]]]
            if nodes != want_nodes:
                fail("%s: node entries %s, the decoder's %s" % (where, nodes, want_nodes))
            if got.get("name", "") != d["name"]:
                fail("%s: name %r, the decoder's %r" % (where, got.get("name"), d["name"]))
            for key, text in (("start", d["start_text"]), ("end", d["end_text"])):
                if got.get(key, "") != text:
                    fail("%s: %s node text %r, the decoder's %r" % (where, key, got.get(key),
                                                                     text))
            sign = d["sign"]
            signs += sign != ""
            texts += (d["start_text"] != "") + (d["end_text"] != "")
            if d["direction"] != 0:
                parts = (sign, sign)
            else:
                a, star, b = sign.partition("*")
                parts = (a, b if star else "")
            if (got.get("sign0", ""), got.get("sign1", "")) != parts:
                fail("%s: sign texts %r, the decoder's %r" % (where, (got.get("sign0"),
                                                                     got.get("sign1")), parts))
    print("cells %d links %d signs %d node texts %d failures %d" % (len(cells), count, signs,
                                                                    texts, len(failures)))
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
