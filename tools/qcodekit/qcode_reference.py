#!/usr/bin/env python3
"""A second, independent location-code conversion, written from the conversion's description
rather than from the system's code, for the tests to hold the system against.

Input lines: "E x y" (a map coordinate to encode) or "D text" (a code to decode).
Output, one line each: the code; or "rc x y" (rc 0 with the point, else the error and 0 0).
"""
import sys

MIN_X, MAX_X, MIN_Y, MAX_Y = 2520000, 5040000, 180000, 2700000
SIDE = 1260000
OFFSETS = {1: (3780000, 1440000), 2: (2520000, 1440000), 3: (2520000, 180000),
           4: (3780000, 180000)}
CURRENT = "0123456789ABCDEFGHIJKMNPQRSTUVWXYZ"   # base 34: no L, no O
FIRST = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ"    # base 35: no O
OUTSIDE = "100000000"


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def encode_units(X, Y, symbols=CURRENT, first_digit=4, lower=True):
    if X < MIN_X or X > MAX_X or Y < MIN_Y or Y > MAX_Y:
        return OUTSIDE
    a, b = X - MIN_X, Y - MIN_Y
    if a <= SIDE:
        if b > SIDE:
            b -= SIDE
            region = 2
        else:
            region = 3
    else:
        a -= SIDE
        if b > SIDE:
            b -= SIDE
            region = 1
        else:
            region = 4
    base = len(symbols)

    def digits(v):
        out = ""
        while v > 0:
            out += symbols[v % base]
            v //= base
        return (out + "0000")[:4]

    text = str(first_digit + region) + digits(a) + digits(b)
    return text.lower() if lower else text


def value(symbols, c):
    i = symbols.find(c)
    return i if i >= 0 else 0


def decode(text):
    if len(text) != 9:
        return -1, 0, 0
    if text[0] not in "1234":
        if text[0] not in "5678":
            return -2, 0, 0
        up = text.upper()
        if not all(c.isascii() and c.isalnum() for c in up):
            return -3, 0, 0
        symbols, region = CURRENT, int(text[0]) - 4
    else:
        up = text.upper()
        if not all(c.isascii() and c.isalnum() for c in up):
            return -2, 0, 0
        up = up.replace("O", "0")
        symbols, region = FIRST, int(text[0])
    base = len(symbols)
    X = sum(value(symbols, up[1 + i]) * base ** i for i in range(4))
    Y = sum(value(symbols, up[5 + i]) * base ** i for i in range(4))
    ox, oy = OFFSETS[region]
    X, Y = X + ox, Y + oy
    return 0, (X + 3337) * 100, (Y + 2373) * 100


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "E":
            x, y = int(parts[1]), int(parts[2])
            print(encode_units(trunc_div(x - 333700, 100), trunc_div(y - 237300, 100)))
        elif parts[0] == "D":
            rc, x, y = decode(parts[1] if len(parts) > 1 else "")
            print(rc, x, y)


if __name__ == "__main__":
    main()
