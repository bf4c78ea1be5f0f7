#!/usr/bin/python3
"""poioracle: the POI index engine's keyword search against its own model of the rules.

usage: poioracle.py CARD POISEARCH [--seed N] [--queries N] [--region R]

Reads CARD.pois.tsv (the POIs in the index's order: code, x, y, OSM id, name, letter key with
"|" between alternatives, page, index, district) and, for seeded queries (Chinese of 1..4
characters and initials of 1..5 letters taken from the card's own names and keys; no district,
the province, one county; 0..3 kinds), asks them all of one start of the program POISEARCH
(tools/poisearch, --batch) and checks its hits against what the rules of the keyword search give:

- the group rule: one district that is a province accepts everything, a city the codes sharing
  all but its last two digits, a county itself, several districts exactly these; the kinds; in
  Hong Kong and Macao (852xxx, 853xxx, 81xxxx, 82xxxx) the region's thousands;
- matching: a Chinese keyword found as one piece in the name (score 256 x position + length),
  letters in the letter key; the fallback modes (1: every keyword character in order, 2: in any
  order; a letter key's alternatives are matched one at a time, never across a TAB);
- the page scan: the first maxResults matches in the index's order;
- the ranked scan (Chinese keyword, fallback mode): hits inserted by score in the index's order,
  the best maxResults kept, stopping once the list is full (and holds as many direct matches as
  it holds hits); equal scores compared as sets;
- the character index (Chinese keyword, no district or kind): the records holding the keyword,
  each once, by page and index; of more than maxResults the first by the keyword's end position.

For keywords with fewer than 200 matches the direct hits also equal SQLite's instr() over the
same names and keys. Exit status 1 on a disagreement.

usage: poioracle.py CARD --table QUERIES

prints the result rows the search screens' door (KeywordSearch, and the name-search worker) must
show for each query line of QUERIES ("keyword[TAB]district,...[TAB]kind,..."): the door's rules
over the model above: a keyword of ASCII letters searched by the page scan without fallback, a
Chinese one by the ranked scan with fallback mode 1 (in a district; the character index
answers the province, which this model leaves out: such a line prints "skip"); a province-level
district searched whole; a first kind 1201 searched as {1201, 1210}; kind 2407 never a row; at
most 200. One output line per query: "page:index:score" of each row, blank-separated.
"""
import argparse
import random
import sqlite3
import subprocess
import sys

NO_MATCH = 2009040817


def read_pois(card):
    pois = []
    with open(card.rstrip("/") + ".pois.tsv", encoding="utf-8") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            pois.append({"kind": int(c[0]), "x": int(c[1]), "y": int(c[2]), "name": c[4],
                         "key": c[5].replace("|", "\t"), "page": int(c[6]), "index": int(c[7]),
                         "district": int(c[8])})
    return pois


def traditional_code(code):
    return code // 1000 in (852, 853) or code // 10000 in (81, 82)


def group_accepted(p, districts, kinds, region, trad):
    code = p["district"]
    n = len(districts)
    if n == 1:
        d = districts[0]
        if d % 10000 == 0:
            ok = True
        elif trad and d % 1000 == 0:
            ok = code // 1000 == d // 1000
        elif d % 100 == 0:
            ok = code // 100 == d // 100
        else:
            ok = code == d
        if not ok:
            return False
    elif n > 1:
        if code not in districts:
            return False
    elif trad and code // 1000 != region // 1000:
        return False
    if kinds and p["kind"] not in kinds:
        return False
    if trad and n == 1 and code // 1000 != districts[0] // 1000:
        return False
    return True


def ordered_wide(name, kw):
    """Every keyword character in order: (match, rank)."""
    rank, start, q = 0, 0, 0
    for k, ch in enumerate(kw):
        at = name.find(ch, start)
        if at < 0:
            return False, 0
        p = at + 1
        rank += p
        if k == 0:
            rank += p
        elif p != q + 1:
            rank += p - q + 100
        q, start = p, at + 1
    return True, rank


def any_order_wide(name, kw):
    if any(ch not in name for ch in kw):
        return False, 0
    return True, 200 * (len(kw) - 1)


def segments_hold(key, kw, ordered):
    """A letter key's alternatives one at a time: one of them holds the keyword's letters."""
    for seg in key.split("\t"):
        if ordered:
            at = 0
            ok = True
            for ch in kw:
                at = seg.find(ch, at)
                if at < 0:
                    ok = False
                    break
                at += 1
            if ok:
                return True
        elif all(ch in seg for ch in kw):
            return True
    return False


def match(p, kw, wide, mode):
    """(matches, score, direct) of a record."""
    if kw == "":
        return True, -1, False
    text = p["name"] if wide else p["key"]
    at = text.find(kw)
    if at >= 0:
        return True, (at * 256 + len(text)) if wide else at, True
    if mode == 0:
        return False, -1, False
    if wide:
        ok, rank = (ordered_wide if mode == 1 else any_order_wide)(text, kw)
        return ok, (len(text) + rank * 256) if ok else -1, False
    return segments_hold(text, kw, mode == 1), -1, False


def expected(pois, q):
    kw, wide, districts, kinds = q["kw"], q["wide"], q["districts"], q["kinds"]
    region, cap, mode = q["region"], q["max"], q["mode"]
    trad = any(traditional_code(d) for d in districts) if districts else traditional_code(region)
    cands = [p for p in pois if group_accepted(p, districts, kinds, region, trad)]
    if q["how"] == "chars":
        holders = []
        for p in pois:
            at = p["name"].find(kw)
            if at >= 0:
                # The first occurrence that ends earliest comes first.
                holders.append((at + len(kw) - 1, p["page"], p["index"], p))
        holders.sort(key=lambda h: h[:3])
        kept = sorted(holders[:cap], key=lambda h: h[1:3])
        return [h[3] for h in kept], None
    if q["how"] == "ranked":
        kept = []  # (score, direct, poi) ascending by score, ties in arrival order
        for p in cands:
            ok, score, direct = match(p, kw, wide, mode)
            if not ok:
                continue
            if len(kept) >= cap and score >= kept[-1][0]:
                continue
            if len(kept) >= cap:
                kept.pop()
            at = len(kept)
            while at > 0 and kept[at - 1][0] > score:
                at -= 1
            kept.insert(at, (score, direct, p))
            directs = sum(1 for k in kept if k[1])
            if len(kept) >= cap and (mode == 0 or directs >= len(kept)):
                break
        return [k[2] for k in kept], [k[0] for k in kept]
    hits = []
    for p in cands:
        if match(p, kw, wide, mode)[0]:
            hits.append(p)
            if len(hits) >= cap:
                break
    return hits, None


def question_line(q):
    """A question as poisearch --batch reads it: the keyword and its options, tab-separated."""
    cells = [q["kw"], "--region", str(q["region"]), "--max", str(q["max"]), "--mode", str(q["mode"])]
    for d in q["districts"]:
        cells += ["--district", str(d)]
    for k in q["kinds"]:
        cells += ["--kind", str(k)]
    if q["how"] == "ranked":
        cells.append("--ranked")
    if q["how"] != "chars":
        cells.append("--scan")
    return "\t".join(cells)


def run_engine(args, card, qs):
    """Every question through one start of poisearch: per question its hits [(page, index)],
    or None where it gave none (or a character-index question was answered by the scan)."""
    text = "".join(question_line(q) + "\n" for q in qs)
    run = subprocess.run([args.poisearch, card, "--batch"], input=text, capture_output=True,
                         text=True, check=False)
    answers, lines = [], []
    for line in run.stdout.splitlines():
        if line == "end":
            answers.append(lines)
            lines = []
        else:
            lines.append(line)
    out = []
    for i, q in enumerate(qs):
        lines = answers[i] if i < len(answers) else []
        off = bool(lines) and lines[0] == "character index off"
        if off:
            lines = lines[1:]
        if not lines or not lines[0].endswith(" hits") or (q["how"] == "chars" and off):
            out.append(None)
            continue
        hits = []
        for line in lines[1:]:
            c = line.split(" ", 6)
            hits.append((int(c[4]), int(c[5])))
        out.append(hits)
    return out


def queries(pois, rng, count, region):
    counties = sorted({p["district"] for p in pois})
    kinds = sorted({p["kind"] for p in pois})
    out = []
    for i in range(count):
        p = rng.choice(pois)
        wide = rng.random() < 0.6
        if wide:
            n = rng.randint(1, min(4, len(p["name"])))
            start = rng.randint(0, len(p["name"]) - n)
            kw = p["name"][start:start + n]
        else:
            seg = rng.choice(p["key"].split("\t"))
            n = rng.randint(1, min(5, len(seg)))
            start = rng.randint(0, len(seg) - n)
            kw = seg[start:start + n]
        how = "scan"
        if wide:
            how = rng.choice(["scan", "ranked", "chars"])
        districts = rng.choice([[], [region], [rng.choice(counties)]])
        ks = rng.sample(kinds, min(len(kinds), rng.choice([0, 0, 1, 2, 3])))
        if how == "chars":
            districts, ks = [], []
        mode = rng.choice([0, 1, 2]) if how != "chars" else 0
        if how == "ranked" and mode == 0:
            mode = 1
        out.append({"kw": kw, "wide": wide, "districts": districts, "kinds": ks, "region": region,
                    "max": rng.choice([200, 200, 10, 3]), "mode": mode, "how": how})
    return out


def door_rows(pois, kw, districts, kinds):
    """The rows the door shows: [(page, index, score)], or None where the model says nothing."""
    wide = any(ord(c) > 127 for c in kw)
    region = districts[0] if districts else -1
    if districts and region % 10000 == 0:
        districts = []  # a province is searched whole
    if kinds and kinds[0] == 1201:
        kinds = [1201, 1210]
    q = {"kw": kw, "wide": wide, "districts": districts, "kinds": kinds, "region": region,
         "max": 200, "mode": 1 if wide else 0, "how": "ranked" if wide else "scan"}
    if wide and not districts and not kinds:
        return None  # the character index
    hits, scores = expected(pois, q)
    if scores is None:
        scores = [match(p, kw, wide, 0)[1] for p in hits]
    return [(p["page"], p["index"], s) for p, s in zip(hits, scores) if p["kind"] != 2407]


def table(card, path):
    pois = read_pois(card)
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if not cells or not cells[0]:
                print("")
                continue
            nums = lambda i: [int(x) for x in cells[i].split(",") if x] if len(cells) > i else []
            rows = door_rows(pois, cells[0], nums(1), nums(2))
            print("skip" if rows is None else " ".join("%d:%d:%d" % r for r in rows))
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[2] == "--table":
        return table(sys.argv[1], sys.argv[3])
    ap = argparse.ArgumentParser()
    ap.add_argument("card")
    ap.add_argument("poisearch")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--queries", type=int, default=120)
    ap.add_argument("--region", type=int, default=990000)
    args = ap.parse_args()
    pois = read_pois(args.card)
    rng = random.Random(args.seed)
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE poi (page INTEGER, idx INTEGER, name TEXT, key TEXT)")
    db.executemany("INSERT INTO poi VALUES (?, ?, ?, ?)",
                   [(p["page"], p["index"], p["name"], p["key"]) for p in pois])
    failures = 0
    counts = {"scan": 0, "ranked": 0, "chars": 0, "sqlite": 0}
    qs = queries(pois, rng, args.queries, args.region)
    for q, got in zip(qs, run_engine(args, args.card, qs)):
        want, scores = expected(pois, q)
        what = "%s %r mode %d districts %s kinds %s max %d" % (
            q["how"], q["kw"], q["mode"], q["districts"], q["kinds"], q["max"])
        if got is None:
            print("FAIL %s: poisearch gave no hits (or not from the character index)" % what)
            failures += 1
            continue
        places = [(p["page"], p["index"]) for p in want]
        if scores is None:
            ok = got == places
        else:
            # Equal scores as sets: the engine's order within a score is free.
            by = {}
            for place, s in zip(places, scores):
                by.setdefault(s, set()).add(place)
            ok = len(got) == len(places)
            at = 0
            for s in sorted(by):
                n = len(by[s])
                ok = ok and set(got[at:at + n]) == by[s]
                at += n
        counts[q["how"]] += 1
        if not ok:
            failures += 1
            print("FAIL %s:\n  engine %s\n  model  %s" % (what, got[:12], places[:12]))
            continue
        # Direct hits against SQLite's instr() over the same texts.
        if q["mode"] == 0 and not q["districts"] and not q["kinds"] and len(want) < q["max"]:
            column = "name" if q["wide"] else "key"
            rows = db.execute("SELECT page, idx FROM poi WHERE instr(%s, ?) > 0" % column,
                              (q["kw"],)).fetchall()
            if len(rows) < 200:
                counts["sqlite"] += 1
                if set(rows) != set(got):
                    failures += 1
                    print("FAIL %s: SQLite instr() finds %d, the engine %d" % (
                        what, len(rows), len(got)))
    print("poioracle: %d queries (scan %d, ranked %d, character index %d; %d also against "
          "SQLite), %d failures" % (args.queries, counts["scan"], counts["ranked"],
                                    counts["chars"], counts["sqlite"], failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
