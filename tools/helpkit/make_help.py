#!/usr/bin/python3
"""make_help: the card kit's help resource NaviHelp.dll.

usage: make_help.py SOURCE OUT.dll [--portrait]
       make_help.py --fixtures OUTDIR

The first form writes the help of a readable source (sample_help.txt describes the statements)
for an 800 x 480 unit, or a 480 x 800 one: the pages' items laid out for the screen, their
pictures drawn with Pillow in the skin's style (the skin kit's button colours), packed as help
pictures. The second writes the reader's test fixtures into OUTDIR, one file each, named in
FIXTURES below, with OUTDIR/fixtures.txt listing them.
"""
import os
import shlex
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import helpfile  # noqa: E402
from helpfile import DESCRIPTION, PICTURE_BUTTON, TEXT_BUTTON, HelpFile, Item  # noqa: E402

FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
# The skin kit's colours (tools/skinkit/skin_builder.cpp).
FACE = (0x4F7196, 0x34506E)
PRESSED = (0x243A52, 0x34506E)
FOCUS = 0xF5A623
DISABLED = (0x8A929B, 0x6C737B)
OUTLINE = 0x1A2836
INK = 0xFFFFFF
PANEL = 0xF4F6F8
PANEL_INK = 0x1A2836
BACKGROUND = (0x0E2A47, 0x24313D)
TITLE_BAR = (0x3D7AB8, 0x24466A)

ACTIONS = {"leave": 1, "page": 2, "map": 3, "demo": 4, "demo3d": 5, "demo2": 6, "rotate": 7,
           "cube": 8, "fade": 9, "slidein": 10, "slideout": 11, "drop": 12, "rise": 13}
TITLE_FONT, BODY_FONT, LABEL_FONT, PANEL_FONT = 12, 10, 12, 8  # styles 1, 5, 1, 6


def rgb(value):
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(rgb(a), rgb(b)))


def font(size):
    return ImageFont.truetype(FONT, size)


def vertical_gradient(w, h, top, bottom):
    image = Image.new("RGBA", (w, h))
    draw = ImageDraw.Draw(image)
    for y in range(h):
        draw.line([(0, y), (w - 1, y)], fill=mix(top, bottom, y / max(1, h - 1)) + (255,))
    return image


def rounded(w, h, radius, fill, outline=None, width=0):
    """A rounded plate drawn at twice the size and scaled down: soft edges in the alpha."""
    big = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
    mask = Image.new("L", (w * 2, h * 2), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * 2 - 1, h * 2 - 1], radius * 2, fill=255)
    big.paste(fill.resize((w * 2, h * 2)), (0, 0), mask)
    if outline is not None:
        ImageDraw.Draw(big).rounded_rectangle([0, 0, w * 2 - 1, h * 2 - 1], radius * 2,
                                              outline=rgb(outline) + (255,), width=width * 2)
    return big.resize((w, h), Image.LANCZOS)


def face(w, h, state, label=None):
    """A button face for state 0 normal, 1 pressed, 2 focused, 3 disabled."""
    top, bottom = {0: FACE, 1: PRESSED, 2: FACE, 3: DISABLED}[state]
    image = rounded(w, h, 8, vertical_gradient(w, h, top, bottom),
                    FOCUS if state == 2 else OUTLINE, 3 if state == 2 else 1)
    if label:
        draw = ImageDraw.Draw(image)
        size = 22 if h >= 44 else 18
        f = font(size)
        box = draw.textbbox((0, 0), label, font=f)
        x = (w - (box[2] - box[0])) / 2 - box[0]
        y = (h - (box[3] - box[1])) / 2 - box[1]
        draw.text((x, y), label, font=f, fill=rgb(INK if state != 3 else 0xD0D4D8) + (255,))
    return image


def add_picture(help_file, image):
    w, h = image.size
    return help_file.picture(w, h, helpfile.pack_pixels(w, h, image.tobytes()))


class Sample:
    """The pages of a readable source, laid out for a w x h screen."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.portrait = h > w
        self.help = HelpFile()
        self.faces = {}  # label -> four picture indexes
        background = vertical_gradient(w, h, *BACKGROUND)
        background.paste(vertical_gradient(w, 60, *TITLE_BAR), (0, 0))
        ImageDraw.Draw(background).line([(0, 60), (w - 1, 60)], fill=rgb(FOCUS) + (255,), width=2)
        self.background = add_picture(self.help, background)

    def faces_of(self, w, h, label):
        key = (w, h, label)
        if key not in self.faces:
            self.faces[key] = [add_picture(self.help, face(w, h, s, label)) for s in range(4)]
        return self.faces[key]

    def picture_button(self, rect, item_id, action, argument, label):
        l, t, r, b = rect
        item = Item(PICTURE_BUTTON, rect, item_id, action, argument)
        item.pictures = self.faces_of(r - l + 1, b - t + 1, label)
        return item

    def text_item(self, rect, item_id, text=None, source=0, font_code=BODY_FONT, align=0,
                  colour=INK, enabled=False, label_face=False):
        item = Item(TEXT_BUTTON, rect, item_id)
        if text is not None:
            item.text = self.help.text(text)
        item.source = source if source else 0
        item.font = font_code
        item.align = align
        item.colour = colour
        item.state = 0 if enabled else 2
        if label_face:
            l, t, r, b = rect
            item.pictures = self.faces_of(r - l + 1, b - t + 1, None)
        return item

    def title_items(self, title, back):
        w = self.w
        action, argument = back
        items = [self.picture_button((8, 8, 107, 51), 0, action, argument, "返回"),
                 self.picture_button((w - 108, 8, w - 9, 51), 1, ACTIONS["map"], 0, "地图"),
                 self.text_item((116, 4, w - 117, 55), 2, title, font_code=TITLE_FONT)]
        return items

    def grid(self, count, right):
        """Button rectangles: as many columns as fit between x 20 and `right`."""
        bw, bh, gap = (200, 56, 12) if self.portrait else (170, 56, 12)
        columns = max(1, (right - 20 + gap) // (bw + gap))
        rows = (count + columns - 1) // columns
        # Lower buttons when the rows would run off the screen.
        bh = max(24, min(bh, (self.h - 21 - 76 - (rows - 1) * gap) // max(1, rows)))
        rects = []
        for n in range(count):
            row, column = divmod(n, columns)
            l, t = 20 + column * (bw + gap), 76 + row * (bh + gap)
            rects.append((l, t, l + bw - 1, t + bh - 1))
        return rects

    def page(self, page_id, title, back, statements):
        items = self.title_items(title, back)
        buttons = [s for s in statements if s[0] == "button"]
        panels = [s for s in statements if s[0] == "describe"]
        if buttons:
            right = self.w - 20 if self.portrait or not panels else 400
            rects = self.grid(len(buttons), right)
            for n, (_, label, action, argument, describe, mark) in enumerate(buttons):
                item = self.picture_button(rects[n], 10 + n, action, argument, label)
                item.linked = describe if describe is not None else 255
                item.mark = mark
                item.state = 1 if n == 0 else 0  # the page opens on its first button
                items.append(item)
            bottom = max(r[3] for r in rects)
            if panels:
                area = ((20, bottom + 16, self.w - 21, self.h - 21) if self.portrait else
                        (412, 76, self.w - 21, self.h - 21))
                l, t, r, b = area
                pw, ph = r - l + 1, b - t + 1
                plate = rounded(pw, ph, 12, Image.new("RGBA", (pw, ph), rgb(PANEL) + (235,)))
                picture = add_picture(self.help, plate)
                for _, panel_id, text in panels:
                    item = Item(DESCRIPTION, area, panel_id)
                    item.picture = picture
                    item.text = self.help.text(text)
                    item.colour = PANEL_INK
                    item.box = (16, 16, pw - 32, ph - 32)
                    item.font = BODY_FONT
                    items.append(item)
        texts = [s for s in statements if s[0] in ("body", "version", "mapinfo")]
        top = 76
        for n, s in enumerate(texts):
            if s[0] == "body":
                items.append(self.text_item((20, 76, self.w - 21, self.h - 21), 30 + n, s[1]))
                continue
            label_w = 140 if self.portrait else 180
            row = (top, top + 47)
            items.append(self.text_item((20, row[0], 20 + label_w - 1, row[1]), 40 + n, s[-1],
                                        font_code=LABEL_FONT, align=1))
            source = 1 if s[0] == "version" else s[1]
            items.append(self.text_item((28 + label_w, row[0], self.w - 21, row[1]), 50 + n,
                                        source=source, font_code=BODY_FONT, align=1,
                                        enabled=s[0] == "version", label_face=s[0] == "version"))
            top += 60
        self.help.page(page_id, items, self.background)


def parse_action(words):
    action = ACTIONS[words[0]]
    argument = int(words[1]) if len(words) > 1 else 0
    return action, argument, words[2:]


def read_source(path, w, h):
    sample = Sample(w, h)
    pages = []  # [id, title, back, statements]
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            what = words[0]
            try:
                if what == "page":
                    pages.append([int(words[1]), " ".join(words[2:]), None, []])
                elif what == "back":
                    action, argument, _ = parse_action(words[1:])
                    pages[-1][2] = (action, argument)
                elif what == "button":
                    action, argument, rest = parse_action(words[2:])
                    describe, mark = None, 0
                    while rest:
                        key, value = rest[0], int(rest[1])
                        rest = rest[2:]
                        if key == "describe":
                            describe = value
                        elif key == "mark":
                            mark = value
                        else:
                            raise ValueError(key)
                    pages[-1][3].append(("button", words[1], action, argument, describe, mark))
                elif what == "describe":
                    pages[-1][3].append(("describe", int(words[1]), " ".join(words[2:])))
                elif what == "body":
                    pages[-1][3].append(("body", line[len("body"):].strip()))
                elif what == "version":
                    pages[-1][3].append(("version", " ".join(words[1:])))
                elif what == "mapinfo":
                    pages[-1][3].append(("mapinfo", int(words[1]), " ".join(words[2:])))
                else:
                    raise ValueError(what)
            except (ValueError, IndexError, KeyError) as error:
                sys.exit(f"make_help: {path}:{number}: cannot read '{line}' ({error})")
    for page_id, title, back, statements in pages:
        if back is None:
            back = (ACTIONS["leave"], 0) if page_id == 0 else (ACTIONS["cube"], 0)
        sample.page(page_id, title, back, statements)
    return sample.help


# ---- fixtures of the reader's tests ----

def small_picture(help_file, w=4, h=3):
    image = Image.new("RGBA", (w, h), (255, 0, 0, 255))
    return add_picture(help_file, image)


def base_file():
    """Two pages (ids 0 and 7), three texts, two pictures: the file every fixture alters."""
    f = HelpFile()
    p0 = small_picture(f)
    p1 = small_picture(f, 2, 2)
    t0 = f.text("第一段")
    f.text("second")
    f.text("third")
    button = Item(PICTURE_BUTTON, (10, 10, 99, 59), 1, 2, 7)
    button.pictures = [p0, p1, p0, 99]  # 99: no such picture
    button.state = 1
    button.linked = 5
    button.mark = 1
    text = Item(TEXT_BUTTON, (10, 70, 199, 99), 2, 1, 0)
    text.text = t0
    text.colour = 0x123456
    text.source = 0
    text.font = 10
    text.align = 2
    text.state = 3
    panel = Item(DESCRIPTION, (300, 10, 599, 199), 5)
    panel.picture = p1
    panel.text = 2
    panel.colour = 0xABCDEF
    panel.box = (8, 9, 200, 100)
    panel.font = 8
    f.page(0, [button, text, panel], p0)
    f.page(7, [Item(PICTURE_BUTTON, (0, 0, 9, 9), 3, 3, 0)], helpfile.NO_PICTURE)
    return f


def header_field(name, value):
    def tamper(fields, parts):
        fields[name] = value
    return tamper


def size_of(f, tamper=None):
    return len(f.build(tamper))


def fixtures():
    """name -> bytes."""
    out = {}
    f = base_file()
    out["good"] = f.build()
    size = len(out["good"])
    # Each header failure.
    out["size_short"] = f.build(header_field("size", size - 1))

    def one_byte_more(fields, parts):
        parts["tail"].extend(b"\0")
        fields["size"] = size
    out["size_long"] = f.build(one_byte_more)
    out["bad_magic"] = f.build(header_field("magic", b"NAVY"))
    out["no_pages"] = f.build(header_field("pages", 0))
    out["pages_at_past_file"] = f.build(header_field("pages_at", size + 1))
    out["items_at_past_file"] = f.build(header_field("items_at", size + 1))
    out["texts_at_past_file"] = f.build(header_field("texts_at", size + 1))
    out["pictures_at_past_file"] = f.build(header_field("pictures_at", size + 1))
    out["one_byte"] = b"\1"
    # Tables running past the file: offsets inside it, counts that are not.
    out["pages_past_file"] = f.build(header_field("pages", 1 + size // helpfile.PAGE_BYTES))
    out["items_past_file"] = f.build(header_field("items", 1 + size // helpfile.ITEM_BYTES))
    out["texts_past_file"] = f.build(header_field("texts", 1 + size // helpfile.TEXT_BYTES))
    out["pictures_past_file"] = f.build(header_field("pictures",
                                                     1 + size // helpfile.PICTURE_BYTES))
    # A page of 150 items; a page naming items past the item table.
    big = HelpFile()
    big.page(0, [Item(PICTURE_BUTTON, (n, 0, n + 1, 1), n, 2, 0) for n in range(150)])
    out["page_150_items"] = big.build()

    def items_past_table(fields, parts):
        # Page 7's single item is the last record: it names 5.
        struct.pack_into("<H", parts["pages"], helpfile.PAGE_BYTES + 2, 5)
    out["items_past_table"] = f.build(items_past_table)
    # A text that fills its 512 units without a terminator.
    unterminated = base_file()
    unterminated.texts[0] = ("字" * helpfile.TEXT_UNITS).encode("utf-16-le")
    out["text_unterminated"] = unterminated.build()

    # Picture 1's data runs one byte past the file.
    def picture_past_file(fields, parts):
        table = parts["picture_table"]
        at, length = struct.unpack_from("<II", table, helpfile.PICTURE_BYTES)
        struct.pack_into("<I", table, helpfile.PICTURE_BYTES + 4,
                         len(table) + len(parts["picture_data"]) - at + 1)
    out["picture_past_file"] = f.build(picture_past_file)
    # State codes 0..3 and 5 of picture buttons (ids 0..4), focus marks 0..5 (ids 10..15).
    states = HelpFile()
    items = []
    for n, code in enumerate((0, 1, 2, 3, 5)):
        item = Item(PICTURE_BUTTON, (0, 0, 9, 9), n, 0, 0)
        item.state = code
        items.append(item)
    for mark in range(6):
        item = Item(PICTURE_BUTTON, (0, 0, 9, 9), 10 + mark, 0, 0)
        item.mark = mark
        items.append(item)
    states.page(0, items, 0xFFFFFFFF)
    out["states_and_marks"] = states.build()
    out["chain"] = chain_file().build()
    out["page_100_items"] = hundred_items_file().build()
    return out


def hundred_items_file():
    """The benchmark's page: an 800 x 480 background and 100 picture buttons of 76 x 44 in ten
    rows, their four faces drawn by the kit."""
    f = HelpFile()
    background = vertical_gradient(800, 480, *BACKGROUND)
    bg = add_picture(f, background)
    faces = [add_picture(f, face(76, 44, state, "帮助")) for state in range(4)]
    items = []
    for n in range(100):
        row, column = divmod(n, 10)
        l, t = 4 + column * 80, 4 + row * 47
        item = Item(PICTURE_BUTTON, (l, t, l + 75, t + 43), n, ACTIONS["page"], 0)
        item.pictures = list(faces)
        item.state = 1 if n == 0 else 0
        items.append(item)
    f.page(0, items, bg)
    return f


def chain_file():
    """Pages 0..100, no backgrounds: item 0 leaves the help, item 1 goes to the next page (the
    last page has none). Page 0 also holds picture buttons linked to id 200 (none), to id 77 (no
    such item) and to id 9, a panel of opaque green at (600, 300)..(699, 359)."""
    f = HelpFile()
    green = f.picture(100, 60, helpfile.pack_pixels(
        100, 60, Image.new("RGBA", (100, 60), (0, 255, 0, 255)).tobytes()))
    for page in range(101):
        items = [Item(PICTURE_BUTTON, (10, 10, 109, 59), 0, ACTIONS["leave"], 0)]
        if page < 100:
            items.append(Item(PICTURE_BUTTON, (200, 10, 299, 59), 1, ACTIONS["page"], page + 1))
        if page == 0:
            for n, linked in enumerate((200, 77, 9)):
                item = Item(PICTURE_BUTTON, (10, 100 + 60 * n, 109, 149 + 60 * n), 2 + n, 0, 0)
                item.linked = linked
                items.append(item)
            panel = Item(DESCRIPTION, (600, 300, 699, 359), 9)
            panel.picture = green
            items.append(panel)
        f.page(page, items)
    return f


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixtures":
        os.makedirs(argv[2], exist_ok=True)
        made = fixtures()
        for name, data in made.items():
            with open(os.path.join(argv[2], name + ".dll"), "wb") as out:
                out.write(data)
        with open(os.path.join(argv[2], "fixtures.txt"), "w") as listing:
            listing.write("\n".join(sorted(made)) + "\n")
        return 0
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--portrait"):
        sys.stderr.write(__doc__)
        return 2
    w, h = (480, 800) if len(argv) == 4 else (800, 480)
    data = read_source(argv[1], w, h).build()
    with open(argv[2], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
