#!/usr/bin/python3
"""make_test_jpegs: the JPEG files of the decoder's tests.

usage: make_test_jpegs.py OUTDIR

PPM sources (a kit junction drawing, a photograph, pictures with sharp colour edges in odd
sizes) are coded with cjpeg (libjpeg-turbo-progs) in the layouts, qualities, restart intervals and
modes the decoder meets; a patcher writes what cjpeg cannot (two tables in one quantisation
segment, a thumbnail, other versions, precisions and sampling, table ids above 3, bad lengths and
counts, cut files). OUTDIR gets:
  decode/NAME.jpg   files the decoder takes (its pixels are compared with a reference decoder)
  refuse/NAME.jpg   files it refuses (the tests hold the reason of each)
  damaged/NAME.jpg  files cut or mangled inside the scan: decoded without a read or write outside
                    the buffers, whatever the pixels
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "osmkit"))
import draw_junctions  # noqa: E402

PHOTO = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"


# ---- Sources ---------------------------------------------------------------------------------

def junction_drawing(mode):
    """A junction as the card's pictures draw it: an entry from the bottom, two exits."""
    j = {
        "name": "Kit junction 测试",
        "entry": [[0, 0], [0, -120], [10, -260]],
        "exits": [{"line": [[0, 0], [120, 70], [260, 90]]}, {"line": [[0, 0], [-90, 140]]}],
        "roads": [[[-200, -60], [220, -40]], [[-120, 200], [60, 180], [200, 230]]],
    }
    return draw_junctions.draw_base(j, mode, draw_junctions.transform(j["entry"]))


def colour_edges(width, height):
    """Saturated bars, a checkerboard and diagonals: the hardest case for chroma replication."""
    img = Image.new("RGB", (width, height), (255, 255, 255))
    d = ImageDraw.Draw(img)
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
               (255, 0, 255), (0, 0, 0), (255, 255, 255)]
    bar = max(1, width // 16)
    for i in range(0, width, bar):
        d.rectangle([i, 0, i + bar - 1, height // 3], fill=colours[(i // bar) % len(colours)])
    for y in range(height // 3, 2 * height // 3):
        for x in range(width):
            if ((x // 3) + (y // 3)) % 2:
                img.putpixel((x, y), colours[(x // 7 + y // 5) % len(colours)])
    for k in range(-height, width, 9):
        d.line([k, height, k + height // 3, 2 * height // 3], fill=colours[(k // 9) % 6], width=2)
    return img


def photograph(width=None, height=None):
    img = Image.open(PHOTO).convert("RGB")
    if width:
        img = img.crop((0, 0, width, height))
    return img


# ---- cjpeg -----------------------------------------------------------------------------------

def cjpeg(img, args, quiet=False):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.ppm")
        img.save(src)
        return subprocess.run(["cjpeg"] + args + [src], check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL if quiet else None).stdout


# ---- Patcher ---------------------------------------------------------------------------------

def segments(data):
    """[(marker, payload)] up to and with SOS, and the bytes after the SOS segment."""
    assert data[:2] == b"\xff\xd8"
    out, pos = [], 2
    while True:
        assert data[pos] == 0xFF, "segment expected at %d" % pos
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        out.append((marker, bytearray(data[pos + 4:pos + 2 + length])))
        pos += 2 + length
        if marker == 0xDA:
            return out, bytearray(data[pos:])


def join(segs, scan):
    out = bytearray(b"\xff\xd8")
    for marker, payload in segs:
        out += bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload
    return bytes(out + scan)


def find(segs, marker, nth=0):
    hits = [p for m, p in segs if m == marker]
    return hits[nth]


def patched(data, change):
    """data with change(segs) applied to its segments; change may return a new list."""
    segs, scan = segments(data)
    new = change(segs)
    return join(new if new is not None else segs, scan)


def merge_dqt(segs):
    tables = [p for m, p in segs if m == 0xDB]
    first = next(i for i, (m, _) in enumerate(segs) if m == 0xDB)
    rest = [s for s in segs if s[0] != 0xDB]
    rest.insert(first, (0xDB, bytearray(b"".join(tables))))
    return rest


def thumbnail(segs):
    app0 = find(segs, 0xE0)
    app0[12], app0[13] = 16, 16
    app0 += bytes(16 * 16 * 3)


def set_byte(marker, index, value, nth=0):
    def change(segs):
        find(segs, marker, nth)[index] = value
    return change


def sof_component(n, field, value):
    """SOF0 component entry n (0..2), field 0 id, 1 sampling, 2 quantisation table."""
    return set_byte(0xC0, 6 + 3 * n + field, value)


def sos_component(n, field, value):
    return set_byte(0xDA, 1 + 2 * n + field, value)


def frame_type(code):
    def change(segs):
        return [(code if m == 0xC0 else m, p) for m, p in segs]
    return change


def raw_length(data, marker, value):
    """The first `marker` segment's length field set to value (the bytes stay)."""
    pos = 2
    while data[pos + 1] != marker:
        pos += 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
    return data[:pos + 2] + struct.pack(">H", value) + data[pos + 4:]


def without_sos(data):
    pos = 2
    while data[pos + 1] != 0xDA:
        pos += 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
    return data[:pos] + b"\xff\xd9"


def dht_counts(counts, nth=0):
    def change(segs):
        find(segs, 0xC4, nth)[1:17] = bytes(counts)
    return change


def dht_symbols(marker, change, nth):
    """The symbols of the nth Huffman segment (one table each, as cjpeg writes them) changed."""
    def apply(segs):
        p = find(segs, marker, nth)
        for i in range(17, len(p)):
            p[i] = change(p[i])
    return apply


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    for sub in ("decode", "refuse", "damaged"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    def put(sub, name, data):
        with open(os.path.join(out, sub, name + ".jpg"), "wb") as f:
            f.write(data)

    day, night = junction_drawing("day"), junction_drawing("night")
    photo = photograph()
    edges801 = colour_edges(801, 75)   # width 801: rounded to 816 in 2x2
    edges17 = colour_edges(17, 23)     # narrower than one MCU row of two blocks, odd height
    photo_odd = photograph(331, 201)

    decode = {
        "junction_day_2x2_q88": cjpeg(day, ["-sample", "2x2", "-quality", "88", "-optimize"]),
        "junction_night_2x2_q75": cjpeg(night, ["-sample", "2x2", "-quality", "75"]),
        "junction_day_2x2_q75": cjpeg(day, ["-sample", "2x2", "-quality", "75"]),
        "junction_day_1x1_q92": cjpeg(day, ["-sample", "1x1", "-quality", "92"]),
        "junction_day_1x1_q75": cjpeg(day, ["-sample", "1x1", "-quality", "75"]),
        "junction_night_1x1_q50": cjpeg(night, ["-sample", "1x1", "-quality", "50", "-optimize"]),
        "photo_2x2_q85": cjpeg(photo, ["-sample", "2x2", "-quality", "85"]),
        "photo_2x1_q75": cjpeg(photo, ["-sample", "2x1", "-quality", "75", "-optimize"]),
        "photo_1x2_q95": cjpeg(photo, ["-sample", "1x2", "-quality", "95"]),
        "photo_1x1_q30": cjpeg(photo, ["-sample", "1x1", "-quality", "30"]),
        "photo_odd_2x2_restart_rows": cjpeg(photo_odd, ["-sample", "2x2", "-restart", "1"]),
        "photo_odd_1x2_restart_7blocks": cjpeg(photo_odd, ["-sample", "1x2", "-restart", "7B"]),
        "edges801_2x2": cjpeg(edges801, ["-sample", "2x2", "-quality", "90"]),
        "edges801_2x2_restart_4blocks": cjpeg(edges801, ["-sample", "2x2", "-restart", "4B"]),
        "edges801_2x1_q60": cjpeg(edges801, ["-sample", "2x1", "-quality", "60", "-optimize"]),
        "edges17_2x1": cjpeg(edges17, ["-sample", "2x1", "-quality", "95"]),
        "edges17_1x2_restart_1block": cjpeg(edges17, ["-sample", "1x2", "-restart", "1B"]),
        "edges17_2x2_q100": cjpeg(edges17, ["-sample", "2x2", "-quality", "100"]),
        "edges17_1x1": cjpeg(edges17, ["-sample", "1x1", "-quality", "80"]),
        # Larger than the pixel buffer's 768,000 bytes: the rows past it are dropped.
        "edges_large_2x2": cjpeg(colour_edges(1000, 500), ["-sample", "2x2"]),
        "photo_2x2_q1_baseline": cjpeg(photo, ["-sample", "2x2", "-quality", "1", "-baseline"]),
    }
    base = decode["edges801_2x2"]
    decode["edges801_2x2_one_dqt"] = patched(base, merge_dqt)
    # A JFIF 1.02 header with density fields the decoder does not read.
    decode["edges17_jfif_density"] = patched(decode["edges17_2x1"], set_byte(0xE0, 7, 1))
    # Fill bytes and an unknown segment before the frame are passed over.
    segs, scan = segments(decode["edges17_1x1"])
    segs.insert(1, (0xE5, bytearray(b"kit comment")))
    decode["edges17_app5"] = join(segs, scan)
    for name, data in decode.items():
        put("decode", name, data)

    p2x1 = decode["photo_2x1_q75"]
    refuse = {
        "progressive": cjpeg(edges17, ["-progressive"]),
        "arithmetic": cjpeg(edges17, ["-arithmetic"]),
        "grayscale": cjpeg(edges17, ["-grayscale"]),
        "quality1_16bit": cjpeg(edges17, ["-quality", "1"], quiet=True),
        "not_jpeg": b"P6\n17 23\n255\n" + bytes(64),
        "not_jfif": b"\xff\xd8\xff\xe1\x00\x10Exif\x00\x00" + bytes(64),
        "jfif_version2": patched(base, set_byte(0xE0, 5, 2)),
        "thumbnail": patched(base, thumbnail),
        "precision12": patched(base, set_byte(0xC0, 0, 12)),
        "sof1_12bit": patched(patched(base, set_byte(0xC0, 0, 12)), frame_type(0xC1)),
        "cr_2x1": patched(p2x1, sof_component(2, 1, 0x21)),
        "cb_1x2_under_2x1": patched(p2x1, sof_component(1, 1, 0x12)),
        "cb_wider_than_y": patched(decode["photo_1x2_q95"], sof_component(1, 1, 0x21)),
        "y_3x1": patched(p2x1, sof_component(0, 1, 0x31)),
        "y_0x1": patched(decode["edges17_1x1"], sof_component(0, 1, 0x01)),
        "cb_0x1": patched(decode["edges17_1x1"], sof_component(1, 1, 0x01)),
        "component_id_4": patched(base, sof_component(2, 0, 4)),
        "component_twice": patched(base, sof_component(2, 0, 2)),
        "sof_quant_id_4": patched(base, sof_component(0, 2, 4)),
        "sof_quant_undefined": patched(base, sof_component(0, 2, 3)),
        "zero_width": patched(base, lambda s: find(s, 0xC0).__setitem__(slice(3, 5), b"\0\0")),
        "sos_two_components": patched(base, set_byte(0xDA, 0, 2)),
        "sos_component_id_5": patched(base, sos_component(1, 0, 5)),
        "sos_component_twice": patched(base, sos_component(2, 0, 1)),
        "sos_table_id_4": patched(base, sos_component(0, 1, 0x40)),
        "sos_table_undefined": patched(base, sos_component(0, 1, 0x22)),
        "dqt_id_4": patched(base, set_byte(0xDB, 0, 4)),
        "dht_id_4": patched(base, set_byte(0xC4, 0, 0x14)),
        "dht_257_symbols": patched(base, dht_counts([0] * 8 + [255, 2] + [0] * 6)),
        "dht_overfull": patched(base, dht_counts([3] + [0] * 15)),
        "dht_symbols_past_segment": patched(base, dht_counts([0] * 15 + [200])),
        "dqt_past_segment": raw_length(base, 0xDB, 2 + 40),
        "segment_past_end": raw_length(base, 0xC4, 0xFFF0),
        "segment_length_1": raw_length(base, 0xC4, 1),
        "sof_short": raw_length(base, 0xC0, 2 + 6),
        "no_sos": without_sos(base),
        "no_dht": patched(base, lambda s: [x for x in s if x[0] != 0xC4]),
        "cut_in_headers": base[:300],
        "cut_in_jfif": base[:15],
    }
    for name, data in refuse.items():
        put("refuse", name, data)

    cut = decode["junction_day_2x2_q88"]
    damaged = {
        "cut_in_scan": cut[:len(cut) // 3],
        "cut_after_sos": segments_end(cut) + cut[len(segments_end(cut)):][:14],
        "marker_in_scan": cut[:4000] + b"\xff\xd3" + cut[4000:],
        "scan_all_ones": segments_end(cut) + b"\xff\x00" * 2000,
        # Symbols no baseline coder writes: DC sizes of 255, AC sizes of 15.
        "dc_size_255": patched(cut, dht_symbols(0xC4, lambda v: 0xFF, nth=0)),
        "ac_size_15": patched(cut, dht_symbols(0xC4, lambda v: v | 0x0F, nth=1)),
        # Runs of 14 zeros before every value: the block's last index is soon passed.
        "ac_long_runs": patched(cut, dht_symbols(0xC4, lambda v: 0xE1, nth=1)),
        # The largest frame: offsets of rows far past the pixel buffer.
        "frame_65535": patched(cut, lambda s: find(s, 0xC0).__setitem__(slice(1, 5),
                                                                         b"\xff\xff\xff\xff")),
    }
    data = bytearray(decode["edges801_2x2_restart_4blocks"])
    for i in range(len(data) - 1):
        if data[i] == 0xFF and 0xD0 <= data[i + 1] <= 0xD7:
            data[i + 1] = 0x00  # restart markers become stuffed bytes
    damaged["restart_markers_lost"] = bytes(data)
    for name, data in damaged.items():
        put("damaged", name, data)
    print("make_test_jpegs: %d to decode, %d to refuse, %d damaged in %s"
          % (len(decode), len(refuse), len(damaged), out), file=sys.stderr)


def segments_end(data):
    """The file up to the first byte of its scan."""
    segs, scan = segments(data)
    return data[:len(data) - len(scan)]


if __name__ == "__main__":
    main()
