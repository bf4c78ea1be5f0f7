#!/usr/bin/env python3
"""Writes the class layout of the handwriting model (read by make_hwr_model).

    hwr_layout.py DATA LAYOUT

DATA is hanzi-writer-data's folder (one JSON file per character; a character's stroke count is
the number of its medians). Sets come from iconv: GB 2312 levels 1 and 2, Big5 levels 1
(A440-C67E) and 2 (C940-F9D5). Frequencies: a character's is the sum of the frequencies of the
words of jieba's dictionary (Debian python3-jieba) that hold it, a traditional character
counting its simplified form's. Simplified/traditional pairs: the system's own tables
(platform/chinese_variants.cpp).

Groups, each ordered by stroke count (capped at the group's limit - 1), then frequency:
  0  the 3,755 level-1 characters, then the traditional forms of the most frequent of them that
     the data has, up to 4,108 classes (main table: the simplified code; traditional table: the
     form written);
  1  likewise the level-2 characters, up to 3,089 (the traditional table drops radical forms);
  2  the data's Big5 level-1 characters outside GB 2312 (simplified table from the pairs);
  3  its Big5 level-2 characters outside GB 2312;
  4  its other characters outside GB 2312 and Big5;
  5, 9, 10 empty;
  6, 7, 8, 11 the writings of the kit's stroke table (kit_strokes.txt: symbols, digits, letters
     and gestures), each named by its private-use variant code.
A group's classes without data are inert (code 0 everywhere) and come last. The speech and water
lists pair the classes of the characters below; a pair with a missing class is left out.
"""
import json
import os
import re
import subprocess
import sys
import unicodedata

GROUP_START = [0, 4108, 7197, 9974, 16275, 17983, 20988, 21057, 21076, 21193, 21304, 21379, 21384]
STROKE_LIMIT = [25, 25, 25, 25, 25, 25, 5, 3, 5, 7, 7, 3]
SPEECH = ("計訂訌訐訕訊設論詒訶詛詔詁譯謳話詳詵詰詿諢誨誚誥誕誕誦請談諄誰誶諭謂謨謁謚諶謾謫譚讕"
          "訖詢誅語諸諑讀諜謗譫訣諒譖訓訪許訛訥講詆訴診評詎詞詘詭詼詬誒說誆誤調諾諗課諂諼諦諫諳諧"
          "謙謬譜譙譎讖")
WATER = ("汁汀江汗汕汛沒淪治河沮沼沽澤漚活洋洗洁洼渾海消浩涎涎涌清淡淳淮淬渝渭漠渴溢湛漫滴潭瀾"
         "汔洵洙浯渚涿瀆渫滂澹決涼潛汌汸汻沎汭汫泜泝沴泙洰泀泏洈洃洉涘涗洭洖淍渃淰淉淊湲渧湅湆"
         "湝溓漻潽潐潏瀸")
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
JIEBA = "/usr/lib/python3/dist-packages/jieba/dict.txt"


def iconv_set(encoding, leads, trails):
    """Characters of the byte pairs lead x trail in that encoding, in code order."""
    pairs = [bytes([a, b]) for a in leads for b in trails]
    data = b"\n".join(pairs) + b"\n"
    out = subprocess.run(["iconv", "-c", "-f", encoding, "-t", "UTF-8"], input=data,
                         capture_output=True, check=False).stdout.decode("utf-8")
    lines = out.split("\n")
    return [(p, c) for p, c in zip(pairs, lines) if len(c) == 1]


def gb2312_levels():
    trail = range(0xA1, 0xFF)
    level1 = [c for p, c in iconv_set("GB2312", range(0xB0, 0xD8), trail)]
    level2 = [c for p, c in iconv_set("GB2312", range(0xD8, 0xF8), trail)]
    return level1, level2


def big5_levels():
    trail = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    all_ = iconv_set("BIG5", range(0xA1, 0xFA), trail)
    level1 = [c for p, c in all_ if 0xA440 <= (p[0] << 8 | p[1]) <= 0xC67E]
    level2 = [c for p, c in all_ if 0xC940 <= (p[0] << 8 | p[1]) <= 0xF9D5]
    return level1, level2


def pairs():
    text = open(os.path.join(ROOT, "platform", "chinese_variants.cpp"), encoding="utf-8").read()
    parts = re.split(r"const CharPair (\w+)\[\] = \{", text)
    tables = {}
    for name, body in zip(parts[1::2], parts[2::2]):
        body = body.split("};")[0]
        tables[name] = [(chr(int(a, 16)), chr(int(b, 16)))
                        for a, b in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", body)]
    return dict(tables["SimplifiedTraditionalPairs"]), dict(tables["TraditionalSimplifiedPairs"])


def frequencies(t2s):
    freq = {}
    with open(JIEBA, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            for ch in set(parts[0]):
                freq[ch] = freq.get(ch, 0) + int(parts[1])
    return lambda ch: freq.get(ch, freq.get(t2s.get(ch, ch), 0))


def radical_forms():
    forms = set()
    for cp in list(range(0x2E80, 0x2EF4)) + list(range(0x2F00, 0x2FD6)):
        n = unicodedata.normalize("NFKC", chr(cp))
        if len(n) == 1 and n != chr(cp):
            forms.add(n)
    return forms


def main():
    data_dir, out_path = sys.argv[1], sys.argv[2]
    strokes = {}
    for name in os.listdir(data_dir):
        if name.endswith(".json") and name != "package.json" and len(name) == 6:
            ch = name[0]
            if ord(ch) > 0xFFFF:
                continue
            with open(os.path.join(data_dir, name), encoding="utf-8") as f:
                strokes[ch] = len(json.load(f)["medians"])
    level1, level2 = gb2312_levels()
    big1, big2 = big5_levels()
    s2t, t2s = pairs()
    freq = frequencies(t2s)
    radicals = radical_forms()
    gb = set(level1) | set(level2)
    big = set(big1) | set(big2)

    # classes[g] = list of (written, main, trad, simp)
    classes = [[] for _ in range(12)]

    def fill_gb(group, chars):
        size = GROUP_START[group + 1] - GROUP_START[group]
        for c in chars:
            trad = "" if (group == 1 and c in radicals) else c
            classes[group].append((c if c in strokes else "", c, trad, c))
        for c in sorted(chars, key=lambda ch: (-freq(ch), ch)):
            if len(classes[group]) >= size:
                break
            t = s2t.get(c)
            if t and t != c and t in strokes:
                classes[group].append((t, c, t, c))

    fill_gb(0, level1)
    fill_gb(1, level2)
    others = [
        (2, [c for c in big1 if c not in gb and c in strokes]),
        (3, [c for c in big2 if c not in gb and c in strokes]),
        (4, sorted(c for c in strokes if c not in gb and c not in big)),
    ]
    for group, chars in others:
        size = GROUP_START[group + 1] - GROUP_START[group]
        chars = sorted(chars, key=lambda ch: (-freq(ch), ch))
        if len(chars) > size:
            print(f"hwr_layout: group {group} keeps {size} of {len(chars)} characters")
        for c in chars[:size]:
            classes[group].append((c, c, c, t2s.get(c, c)))

    with open(os.path.join(HERE, "kit_strokes.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            variant, group, code, count = line.split()[:4]
            w = chr(int(variant, 16))
            strokes[w] = int(count)
            classes[int(group)].append((w, chr(int(code, 16)), "", chr(int(code, 16))))

    lines = ["# class group strokes written main traditional simplified"]
    written_class = {}
    for g in range(12):
        size = GROUP_START[g + 1] - GROUP_START[g]
        top = STROKE_LIMIT[g] - 1
        live = [k for k in classes[g] if k[0]]
        inert = size - len(live)
        live.sort(key=lambda k: (min(strokes[k[0]], top), -freq(k[0]), k[0]))
        index = GROUP_START[g]
        for w, m, t, s in live:
            lines.append(f"{index} {g} {min(strokes[w], top)} {ord(w)} {ord(m)} "
                         f"{ord(t) if t else 0} {ord(s)}")
            written_class.setdefault(w, index)
            index += 1
        for _ in range(inert):
            lines.append(f"{index} {g} {top} 0 0 0 0")
            index += 1
        print(f"hwr_layout: group {g}: {len(live)} classes with data, {inert} inert")
    speech, water, seen = [], [], set()
    for s, w in zip(SPEECH, WATER):
        if (s, w) in seen or s not in written_class or w not in written_class:
            continue
        seen.add((s, w))
        speech.append(written_class[s])
        water.append(written_class[w])
    lines.append("speech " + " ".join(map(str, speech)))
    lines.append("water " + " ".join(map(str, water)))
    print(f"hwr_layout: {len(speech)} speech/water pairs")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
