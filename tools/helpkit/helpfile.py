"""helpfile: the help resource NaviHelp.dll, written field by field.

A file is a 40-byte header, then the page table (60-byte records), the item table (88-byte
records, the items of a page consecutive), the text table (1,024-byte records of 512 UTF-16
units) and the picture table (92-byte records), then the pictures' packed data, each counted
from the start of the picture table. All integers are little-endian.

Pictures are packed as the system's help pictures are: three bytes a pixel (an alpha code,
0 shows what lies below, 31 covers it, 1..30 blend; then the RGB565 colour, low byte first),
row after row, deflated with zlib.
"""
import struct
import zlib

HEADER_BYTES = 40
PAGE_BYTES = 60
ITEM_BYTES = 88
TEXT_UNITS = 512
TEXT_BYTES = TEXT_UNITS * 2
PICTURE_BYTES = 92

PICTURE_BUTTON, TEXT_BUTTON, DESCRIPTION = 1, 2, 3
NO_PICTURE = 0xFFFFFFFF


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def pack_pixels(width, height, rgba):
    """rgba: bytes of width x height RGBA pixels (Pillow's order). Returns the packed data."""
    try:
        import numpy
    except ImportError:
        numpy = None
    if numpy is not None:
        a = numpy.frombuffer(rgba, dtype=numpy.uint8).reshape(-1, 4).astype(numpy.uint32)
        c = ((a[:, 0] >> 3) << 11) | ((a[:, 1] >> 2) << 5) | (a[:, 2] >> 3)
        out = numpy.empty((a.shape[0], 3), dtype=numpy.uint8)
        out[:, 0] = (a[:, 3] * 31 + 127) // 255
        out[:, 1] = c & 0xFF
        out[:, 2] = c >> 8
        return zlib.compress(out.tobytes(), 9)
    out = bytearray(width * height * 3)
    o = 0
    for i in range(0, width * height * 4, 4):
        r, g, b, a = rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]
        code = (a * 31 + 127) // 255
        c = rgb565(r, g, b)
        out[o] = code
        out[o + 1] = c & 0xFF
        out[o + 2] = c >> 8
        o += 3
    return zlib.compress(bytes(out), 9)


class Item:
    """One item record. rect: inclusive (left, top, right, bottom) on the screen."""

    def __init__(self, kind, rect, item_id=0, action=0, argument=0):
        self.kind = kind
        self.rect = rect
        self.id = item_id
        self.action = action
        self.argument = argument
        # buttons
        self.pictures = [NO_PICTURE] * 4  # normal, pressed, focused, disabled
        self.state = 0  # file state code: 1 focused, 2 disabled, 3 pressed
        self.linked = 255  # picture button: its description's id (200 and above: none)
        self.mark = 0  # picture button: focus mark
        self.text = 0xFFFFFFFF  # text index (text button and panel), -1 none
        self.colour = 0xFFFFFF
        self.source = 0  # text button: 1 version, 4..7 map information, else the index
        self.font = 0
        self.align = 0
        # description panel: its picture, text box offsets and size
        self.picture = NO_PICTURE
        self.box = (0, 0, 0, 0)

    def record(self):
        r = bytearray(ITEM_BYTES)
        l, t, rt, b = self.rect
        struct.pack_into("<hhhh", r, 0, l, t, rt, b)
        struct.pack_into("<BBHi", r, 8, self.id, self.kind, self.action, self.argument)
        if self.kind in (PICTURE_BUTTON, TEXT_BUTTON):
            struct.pack_into("<IIII", r, 48, *[p & 0xFFFFFFFF for p in self.pictures])
        if self.kind == PICTURE_BUTTON:
            struct.pack_into("<bBB", r, 64, self.state, self.linked, self.mark)
        elif self.kind == TEXT_BUTTON:
            struct.pack_into("<II", r, 64, self.text & 0xFFFFFFFF, self.colour)
            struct.pack_into("<bBBB", r, 72, self.state, self.source, self.font, self.align)
        elif self.kind == DESCRIPTION:
            x, y, w, h = self.box
            struct.pack_into("<IIIHH", r, 48, self.picture & 0xFFFFFFFF,
                             self.text & 0xFFFFFFFF, self.colour, x, y)
            struct.pack_into("<HHB", r, 64, w, h, self.font)
        return bytes(r)


class HelpFile:
    def __init__(self):
        self.pages = []  # (id, items, background index)
        self.texts = []  # str, or raw 1,024-byte records
        self.pictures = []  # (width, height, packed)

    def text(self, value):
        self.texts.append(value)
        return len(self.texts) - 1

    def picture(self, width, height, packed):
        self.pictures.append((width, height, packed))
        return len(self.pictures) - 1

    def page(self, page_id, items, background=NO_PICTURE):
        self.pages.append((page_id, items, background))

    def tables(self):
        """The tables' bytes and the page records' fields, before any change a fixture makes."""
        page_records, item_records, first = [], [], 0
        for page_id, items, background in self.pages:
            r = bytearray(PAGE_BYTES)
            struct.pack_into("<HHII", r, 0, page_id, len(items), first, background & 0xFFFFFFFF)
            page_records.append(r)
            item_records.extend(i.record() for i in items)
            first += len(items)
        text_records = []
        for t in self.texts:
            if isinstance(t, (bytes, bytearray)):
                text_records.append(bytes(t).ljust(TEXT_BYTES, b"\0")[:TEXT_BYTES])
            else:
                raw = t.encode("utf-16-le")[:TEXT_BYTES - 2]
                text_records.append(raw.ljust(TEXT_BYTES, b"\0"))
        return page_records, item_records, text_records

    def build(self, tamper=None):
        """The file's bytes. tamper(header_fields, parts) may change the header's fields (a dict)
        or the parts (a dict of bytearrays) before they are joined."""
        page_records, item_records, text_records = self.tables()
        pages = bytearray(b"".join(page_records))
        items = bytearray(b"".join(item_records))
        texts = bytearray(b"".join(text_records))
        picture_table = bytearray(PICTURE_BYTES * len(self.pictures))
        data = bytearray()
        table_bytes = len(picture_table)
        for n, (w, h, packed) in enumerate(self.pictures):
            struct.pack_into("<IIHH", picture_table, n * PICTURE_BYTES, table_bytes + len(data),
                             len(packed), w, h)
            data += packed
        at = HEADER_BYTES
        fields = {"pages_at": at, "pages": len(page_records)}
        at += len(pages)
        fields.update(items_at=at, items=len(item_records))
        at += len(items)
        fields.update(texts_at=at, texts=len(text_records))
        at += len(texts)
        fields.update(pictures_at=at, pictures=len(self.pictures))
        parts = {"pages": pages, "items": items, "texts": texts, "picture_table": picture_table,
                 "picture_data": data, "tail": bytearray()}
        fields["size"] = None
        fields["magic"] = b"NAVI"
        if tamper is not None:
            tamper(fields, parts)
        body = (parts["pages"] + parts["items"] + parts["texts"] + parts["picture_table"] +
                parts["picture_data"] + parts["tail"])
        size = HEADER_BYTES + len(body)
        header = bytearray(HEADER_BYTES)
        struct.pack_into("<I", header, 0, size if fields["size"] is None else fields["size"])
        header[4:8] = fields["magic"]
        struct.pack_into("<8I", header, 8, fields["pages_at"], fields["pages"], fields["items_at"],
                         fields["items"], fields["texts_at"], fields["texts"],
                         fields["pictures_at"], fields["pictures"])
        return bytes(header + body)
