#!/usr/bin/env python3
"""Counts, from the association table builder's word list (CARD.assoc_words.tsv: word, weight),
how many next characters the table should offer for each prefix of one to three characters:
the distinct second characters of the words of three or more characters that begin with a
one-character prefix, the distinct third characters after a two-character one, the distinct
fourth characters after a three-character one. Independent of the kit's writer and the reader.

Usage: assoccount.py WORDS.tsv PREFIX... ; prints "PREFIX<TAB>COUNT" a line.
"""
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    words = []
    with open(argv[1], encoding="utf-8") as f:
        for line in f:
            word = line.split("\t")[0]
            if len(word) >= 3:
                words.append(word)
    for prefix in argv[2:]:
        n = len(prefix)
        following = {w[n] for w in words if w.startswith(prefix) and len(w) > n}
        print(f"{prefix}\t{len(following)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
