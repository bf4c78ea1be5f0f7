"""The one-key service's side of the protocol, written apart from the program: the request
token (an MD5 over the identifier, the time stamp and the shared fixed text and fill byte), the
location codes of map points, and the guide replies (CRC-32, 40-byte head, 128-byte records)."""

import hashlib
import struct
import zlib

BLOCK = 128
TEXT_AT = 64


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def request_otp(identifier, timestamp, fixed_text, fill):
    """The six-character token of identifier and timestamp (bytes or str)."""
    if isinstance(identifier, str):
        identifier = identifier.encode()
    if isinstance(timestamp, str):
        timestamp = timestamp.encode()
    if isinstance(fixed_text, str):
        fixed_text = fixed_text.encode()
    block = bytearray([fill & 0xFF] * BLOCK)
    block[TEXT_AT:TEXT_AT + 14] = bytes(14)
    text = fixed_text[:13]
    block[TEXT_AT:TEXT_AT + len(text)] = text
    ident = identifier if len(identifier) in (24, 32) else md5_hex(identifier).encode()
    block[:len(ident)] = ident
    stamp = timestamp[:TEXT_AT - len(ident)]
    block[len(ident):len(ident) + len(stamp)] = stamp
    end = len(ident) + len(stamp)
    if end < TEXT_AT:
        block[end] = 0
    return md5_hex(bytes(block))[:6]


# Location codes: 1/36,000 degree units after a fixed shift, four quadrants, base 34.
SYMBOLS34 = "0123456789ABCDEFGHIJKMNPQRSTUVWXYZ"
OUTSIDE = "100000000"


def _trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def coord_to_qcode(x, y):
    X = _trunc_div(x - 333700, 100)
    Y = _trunc_div(y - 237300, 100)
    if X < 2520000 or X > 5040000 or Y < 180000 or Y > 2700000:
        return OUTSIDE
    a, b = X - 2520000, Y - 180000
    if a <= 1260000:
        region = 2 if b > 1260000 else 3
    else:
        a -= 1260000
        region = 1 if b > 1260000 else 4
    if b > 1260000:
        b -= 1260000

    def digits(v):
        out = ""
        for _ in range(4):
            out += SYMBOLS34[v % 34]
            v //= 34
        return out

    return (str(4 + region) + digits(a) + digits(b)).lower()


def qcode_to_coord(code):
    """The map point of a current-form code (the code unit's corner)."""
    offsets = {"5": (3780000, 1440000), "6": (2520000, 1440000), "7": (2520000, 180000),
               "8": (3780000, 180000)}
    ox, oy = offsets[code[0]]
    code = code.upper()

    def value(part):
        v, scale = 0, 1
        for c in part:
            v += (SYMBOLS34.index(c) if c in SYMBOLS34 else 0) * scale
            scale *= 34
        return v

    X, Y = value(code[1:5]) + ox, value(code[5:9]) + oy
    return (X + 3337) * 100, (Y + 2373) * 100


def guide_record(kind, option, code, name):
    rec = bytearray(128)
    c = code.encode()[:9]
    rec[0:len(c)] = c
    rec[10] = kind & 0xFF
    rec[11] = option & 0xFF
    n = name.encode("utf-8")[:38]
    rec[12:12 + len(n)] = n
    return bytes(rec)


def guide_reply(records, count=None):
    """records: (kind, option, code, name); count: the head's count (the records' by default)."""
    body = bytearray(36)
    struct.pack_into("<H", body, 6, len(records) if count is None else count)
    payload = bytes(body) + b"".join(guide_record(*r) for r in records)
    return struct.pack("<I", zlib.crc32(payload) & 0xFFFFFFFF) + payload


# The location-code examples every implementation must meet.
QCODE_VECTORS = [
    ((410848720, 81360220), "88998j12g"),
    ((252333700, 18237300), "700000000"),
    ((378333700, 144237300), "7uy1yuy1y"),
    ((378333800, 144237400), "510001000"),
    ((504333799, 270237399), "5uy1yuy1y"),
    ((504333800, 270237399), OUTSIDE),
    ((504333799, 270237400), OUTSIDE),
]


def check_vectors():
    for (x, y), code in QCODE_VECTORS:
        got = coord_to_qcode(x, y)
        if got != code:
            raise AssertionError(f"location code of {x},{y}: {got}, expected {code}")
    if qcode_to_coord("88998j12g") != (410848700, 81360200):
        raise AssertionError("location code 88998j12g decodes wrongly")
