#!/usr/bin/env python3
"""Writes platform/chinese_variants.cpp, the simplified <-> traditional pair tables.

Sources, all Debian packages:
  - the character conversions of opencc's data (libopencc-data, Apache License 2.0,
    /usr/share/doc/libopencc-data/copyright): STCharacters.ocd2 (simplified -> traditional
    candidates), TSCharacters.ocd2 (traditional -> simplified) and TWVariants.ocd2 (the Taiwan
    standard form of a traditional character), dumped to text with the package's opencc_dict;
  - how often each candidate is used: the words of jieba's dictionary (python3-jieba,
    /usr/lib/python3/dist-packages/jieba/dict.txt, MIT), each converted as a whole by opencc's
    phrase conversion (s2t), counted with the word's frequency per simplified character and
    the traditional form it became.

Rules, simplified -> traditional:
  - a character with several candidates takes the one used most (钟 -> 鐘: 钟楼, 时钟 outweigh
    the surname 鍾; 签 -> 簽), a character with one takes it;
  - 里, 托 and 布 stay as they are: the words count their other senses (这里 -> 這裏, 委托 ->
    委託, 发布 -> 發佈) under the other form, while as themselves (公里, 里程, 邻里; 托盘,
    托儿所; 布料, 瀑布) they are the usual traditional form, and a unit that shows distances
    must not write 公裏;
  - the form then becomes its Taiwan standard one (爲 -> 為, 衆 -> 眾, 僞 -> 偽, 啓 -> 啟,
    牀 -> 床, 羣 -> 群, 峯 -> 峰), and 溼 the 濕 that print uses in Taiwan (opencc's Taiwan
    variants keep 溼; its Hong Kong ones have 濕);
  - a character that is its own form is not a key (出, 岩, 只, 台 ... 台 takes 臺, the form
    opencc's words use and the Taiwan standard, so it is a key);
  - key and form must both be BMP characters that GBK encodes (python's gbk codec); a key
    whose form GBK lacks is left out rather than given a rarer form.
Traditional -> simplified: each key's first candidate, under the same GBK rule.

Run (needs the opencc, libopencc-data and python3-jieba packages):
    python3 tools/gen/gen_chinese_variants.py > platform/chinese_variants.cpp && \\
    clang-format -i platform/chinese_variants.cpp
"""
import collections
import os
import subprocess
import sys
import tempfile

DATA = "/usr/share/opencc"
JIEBA = "/usr/lib/python3/dist-packages/jieba/dict.txt"
KEEP_OWN_FORM = "里托布"
PRINTED_FORM = {"溼": "濕"}


def in_gbk(ch):
    if len(ch) != 1 or ord(ch) > 0xFFFF:
        return False
    try:
        ch.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def read_dictionary(name):
    """The dictionary's lines as (key, [candidates]), through opencc_dict's text output."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, name + ".txt")
        subprocess.run(["opencc_dict", "-i", os.path.join(DATA, name + ".ocd2"), "-o", out,
                        "-f", "ocd2", "-t", "text"], check=True)
        entries = []
        with open(out, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 2 and parts[1]:
                    entries.append((parts[0], parts[1].split(" ")))
        return entries


def usage_counts():
    """{simplified character: Counter(traditional form: frequency-weighted uses)}."""
    words, weights = [], []
    with open(JIEBA, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                words.append(fields[0])
                weights.append(int(fields[1]))
    converted = subprocess.run(["opencc", "-c", "s2t"], input="\n".join(words) + "\n",
                               capture_output=True, text=True, check=True).stdout.split("\n")
    counts = collections.defaultdict(collections.Counter)
    for word, trad, weight in zip(words, converted, weights):
        if len(word) == len(trad):
            for s, t in zip(word, trad):
                counts[s][t] += weight
    return counts


def pairs_of(entries, choose):
    """{key: choose(key, candidates)} as sorted code pairs, keys and forms in GBK, a character
    that is its own form left out; and how many keys were left out for a form outside GBK."""
    pairs = {}
    skipped = 0
    for key, candidates in entries:
        if not in_gbk(key):
            continue
        form = choose(key, candidates)
        if form == key:
            continue
        if not in_gbk(form):
            skipped += 1
            continue
        pairs[ord(key)] = ord(form)
    return sorted(pairs.items()), skipped


def traditional_form(taiwan, counts):
    def choose(key, candidates):
        if key in KEEP_OWN_FORM and key in candidates:
            form = key
        else:
            used = counts.get(key, collections.Counter())
            # The most used; unused candidates keep opencc's order.
            form = max(candidates, key=lambda c: (used[c], -candidates.index(c)))
        return taiwan[form] if in_gbk(taiwan.get(form, "")) else form
    return choose


def emit(name, pairs, out):
    out.write(f"const CharPair {name}[] = {{\n")
    for i in range(0, len(pairs), 6):
        row = ", ".join(f"{{0x{a:04X}, 0x{b:04X}}}" for a, b in pairs[i:i + 6])
        out.write(f"    {row},\n")
    out.write("};\n")
    out.write(f"const int32_t {name[:-5]}PairCount = int32_t(sizeof {name} / sizeof {name}[0]);\n\n")


def main():
    taiwan = {k: v[0] for k, v in read_dictionary("TWVariants")}
    taiwan.update(PRINTED_FORM)
    s2t, s2t_skipped = pairs_of(read_dictionary("STCharacters"),
                                traditional_form(taiwan, usage_counts()))
    t2s, t2s_skipped = pairs_of(read_dictionary("TSCharacters"), lambda key, forms: forms[0])
    out = sys.stdout
    out.write("// Generated by tools/gen/gen_chinese_variants.py from the character conversions\n"
              "// of Debian's opencc data (libopencc-data, Apache License 2.0): STCharacters with\n"
              "// each key's most used form (jieba's words through opencc's phrases), 里, 托 and\n"
              "// 布 as they are, in its Taiwan standard form (TWVariants); TSCharacters with each\n"
              "// key's first form; keys and forms that GBK encodes, a character that is its own\n"
              "// form left out. Do not edit.\n"
              f"// {len(s2t)} simplified keys, {len(t2s)} traditional keys; left out for a form\n"
              f"// outside GBK: {s2t_skipped} and {t2s_skipped}.\n"
              "#include \"platform/chinese_variants.h\"\n\n")
    emit("SimplifiedTraditionalPairs", s2t, out)
    emit("TraditionalSimplifiedPairs", t2s, out)


if __name__ == "__main__":
    main()
