#!/usr/bin/env python3
"""Build-time generator of the stroke input's table: the 6,763 Chinese characters of GB2312 under
the code of their first strokes.

Sources (Debian packages, installed by scripts/setup.sh):
- rime-data-stroke (LGPL-3), /usr/share/rime-data/stroke.dict.yaml: the full stroke sequence of
  every character in h, s, p, n, z. Where a character has two entries the second is taken: the
  first follows the Taiwanese standard (CNS 11643), the second the mainland order.
- python3-jieba (Expat), dict.txt: word frequencies. A character's frequency is the sum of the
  frequencies of the words that contain it; within a code the most frequent comes first.
- unicode-data, Unihan_IRGSources.txt.bz2: kTotalStrokes, against which every sequence's length
  is checked.

The letters become h, i, j, k, l (横, 竖, 撇, 点, 折). A character of at most five strokes stands
under all of them; a longer one under its first four and its last. The generator fails (and so
the build) when any of its checks does not hold.

Usage: gen_stroke_table.py OUTPUT.cpp [stroke.dict.yaml] [jieba dict.txt] [Unihan_IRGSources]
"""
import bz2
import collections
import sys

STROKES = "/usr/share/rime-data/stroke.dict.yaml"
WORDS = "/usr/lib/python3/dist-packages/jieba/dict.txt"
UNIHAN = "/usr/share/unicode/Unihan_IRGSources.txt.bz2"
LETTERS = str.maketrans("hspnz", "hijkl")
# Characters whose mainland sequence differs from Unihan's stroke count: 纛 counts its 糸 as
# six strokes in the stroke dictionary and as seven in Unihan.
LENGTH_EXCEPTIONS = {"纛"}


def gb2312_hanzi():
    """The characters of GB2312's levels 1 and 2 in code order."""
    out = []
    for hi in range(0xB0, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                out.append(bytes([hi, lo]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return out


def read_sequences(path):
    entries = collections.defaultdict(list)
    body = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("..."):
                body = True
                continue
            fields = line.rstrip("\n").split("\t")
            if body and len(fields) >= 2 and len(fields[0]) == 1:
                entries[fields[0]].append(fields[1])
    return {ch: (seqs[1] if len(seqs) > 1 else seqs[0]).translate(LETTERS)
            for ch, seqs in entries.items()}


def read_frequencies(path):
    freq = collections.Counter()
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                for ch in set(fields[0]):
                    freq[ch] += int(fields[1])
    return freq


def read_total_strokes(path):
    totals = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if "\tkTotalStrokes\t" in line:
                cp, _, value = line.rstrip("\n").split("\t")
                totals[chr(int(cp[2:], 16))] = {int(v) for v in value.split()}
    return totals


def code_of(sequence):
    return sequence if len(sequence) <= 5 else sequence[:4] + sequence[-1]


def build(chars, sequences, freq):
    order = {ch: i for i, ch in enumerate(chars)}
    groups = collections.defaultdict(list)
    for ch in chars:
        groups[code_of(sequences[ch])].append(ch)
    records = []
    for code in sorted(groups):
        groups[code].sort(key=lambda ch: (-freq[ch], order[ch]))
        records.append((code, groups[code]))
    return records


def check(records, chars, sequences, totals):
    """Every failure as a line; empty when the table is sound."""
    errors = []
    missing = [ch for ch in chars if ch not in sequences]
    if missing:
        errors.append("no stroke sequence for " + "".join(missing))
    if len(chars) != 6763 or len(set(chars)) != 6763:
        errors.append(f"GB2312 gave {len(chars)} characters, {len(set(chars))} distinct")
    placed = [ch for _, group in records for ch in group]
    if sorted(placed) != sorted(chars):
        errors.append("the table does not hold every character exactly once")
    codes = [code for code, _ in records]
    if codes != sorted(codes, key=lambda c: c.encode()) or len(set(codes)) != len(codes):
        errors.append("codes not sorted in byte order or repeated")
    if any(not (1 <= len(c) <= 5) or set(c) - set("hijkl") for c in codes):
        errors.append("a code is empty, longer than five or has a letter outside h..l")
    lengths = collections.Counter(len(c) for c in codes)
    if [lengths[n] for n in range(1, 6)] != [5, 17, 52, 105, 1053]:
        errors.append(f"codes by length {[lengths[n] for n in range(1, 6)]}")
    table = dict(records)
    rows = {"h": "一", "hh": "二", "hhh": "三", "hhhi": "丰", "hi": "十丁", "jk": "人入八",
            "ilhi": "中"}
    for code, want in rows.items():
        if "".join(table.get(code, [])) != want:
            errors.append(f"{code} holds {''.join(table.get(code, []))}, not {want}")
    if set(table.get("kl", [])) != set("冖讠"):
        errors.append("kl does not hold 冖 and 讠")
    if table.get("ilhih", [""])[0] != "同":
        errors.append("ilhih does not start with 同")
    for code, count in (("ilhik", 116), ("ilhhk", 111)):
        if len(table.get(code, [])) != count:
            errors.append(f"{code} holds {len(table.get(code, []))}, not {count}")
    if max(len(g) for g in table.values()) != 116:
        errors.append("ilhik is not the largest group")
    if codes[-1] != "llllh" or len(records[-1][1]) != 2:
        errors.append(f"last record {codes[-1]} with {len(records[-1][1])}")
    for ch in chars:
        n = len(sequences.get(ch, ""))
        if ch not in LENGTH_EXCEPTIONS and n not in totals.get(ch, set()):
            errors.append(f"{ch}: {n} strokes, Unihan {sorted(totals.get(ch, set()))}")
    return errors


def write(path, records):
    lines = [
        "// Generated by hmi/gen/gen_stroke_table.py from rime-data-stroke (LGPL-3) and jieba's",
        "// dict.txt (Expat); do not edit.",
        '#include "hmi/stroke_table.h"',
        "",
        "namespace {",
        "const StrokeRecord kRecords[] = {",
    ]
    first = 0
    for code, group in records:
        lines.append(f'    {{"{code}", {first}, {len(group)}}},')
        first += len(group)
    lines += ["};", "const char16_t kChars[] ="]
    text = "".join(ch for _, group in records for ch in group)
    for i in range(0, len(text), 40):
        lines.append('    u"' + text[i:i + 40] + '"')
    lines += [
        "    ;",
        "} // namespace",
        "",
        f"static_assert(sizeof kChars / sizeof kChars[0] == {len(text)} + 1);",
        f"const StrokeTableData StrokeTable = {{{len(records)}, {len(text)}, kRecords, kChars}};",
        "",
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    strokes = argv[2] if len(argv) > 2 else STROKES
    words = argv[3] if len(argv) > 3 else WORDS
    unihan = argv[4] if len(argv) > 4 else UNIHAN
    chars = gb2312_hanzi()
    sequences = read_sequences(strokes)
    missing = [ch for ch in chars if ch not in sequences]
    if missing:
        print("gen_stroke_table: no stroke sequence for " + "".join(missing[:20]), file=sys.stderr)
        return 1
    records = build(chars, sequences, read_frequencies(words))
    errors = check(records, chars, sequences, read_total_strokes(unihan))
    if errors:
        for e in errors[:20]:
            print("gen_stroke_table: " + e, file=sys.stderr)
        return 1
    write(argv[1], records)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
