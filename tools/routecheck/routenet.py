"""routenet: the route network of a card's road levels 1, 2, 4 and 5, decoded from the layer
file by cardcheck's reader (no code shared with the C++ map database or planner).

A topology unit (unit kind 3, sub-block 1 of a road cell) holds, after its 52-byte header, the
extended header: +0 link table, +4 node table, +8 node-link table, +12 turn-ban table, +20
border index table, +24 border entry table (offsets from the unit start), +28 links, +30 nodes,
+32 node-link entries, +34 bans (i16 each), +48 the neighbour cells of sides 0..3 (north, east,
south, west), +64 per side a byte: its continuations are in the border entry table, +68 per side
the base index into that table. Records (1-based):
  link (12 bytes): w0 (class 0..2, kind 3..5, attribute 6..9, toll 14, upper link 17..31),
    w1 (fixed class 4, length 5..23, speed 24..31), u16 one-way code (bits 0..1), headings at
    the start and end node in 2-degree units (+10, +11);
  node (16 bytes): x, y, attributes (side 0..1, type 2..5, entries 6..10, bans 11..15,
    border 16, number 17..31), word 3 (first entry 0..15, first ban 16..29);
  node-link entry (8 bytes): mark slot, far node, direction bit 0 and near node 1..15, link;
  ban (8 bytes): from node, to node.
"""
import struct

import cardcheck

LEVEL_FIRST = {1: 5898205, 2: 368605, 3: 23005, 4: 1405, 5: 55, 6: 1}
LEVEL0_FIRST = 94371805


def cell_level(cid):
    if cid == 1:
        return 7
    bounds = [LEVEL0_FIRST, LEVEL_FIRST[1], LEVEL_FIRST[2], LEVEL_FIRST[3], LEVEL_FIRST[4],
              LEVEL_FIRST[5], LEVEL_FIRST[6]]
    for level in range(1, 7):
        if bounds[level] <= cid < bounds[level - 1]:
            return level
    return 0


def cell_rect(cid):
    return cardcheck.cell_rect(cid, cell_level(cid))


def cell_at(level, x, y):
    return cardcheck.cell_id(level, x, y)


class Link:
    __slots__ = ("w0", "w1", "code", "h_start", "h_end")

    def __init__(self, w0, w1, code, h_start, h_end):
        self.w0, self.w1, self.code, self.h_start, self.h_end = w0, w1, code, h_start, h_end

    @property
    def road_class(self):
        return self.w0 & 7

    @property
    def kind(self):
        return (self.w0 >> 3) & 7

    @property
    def attr_low(self):
        return (self.w0 >> 6) & 15

    @property
    def toll(self):
        return (self.w0 >> 14) & 1

    @property
    def upper(self):
        return self.w0 >> 17

    @property
    def length(self):
        return (self.w1 >> 5) & 0x7FFFF

    @property
    def speed(self):
        return self.w1 >> 24


class Node:
    __slots__ = ("x", "y", "attr", "word3")

    def __init__(self, x, y, attr, word3):
        self.x, self.y, self.attr, self.word3 = x, y, attr, word3

    @property
    def side(self):
        return self.attr & 3

    @property
    def type(self):
        return (self.attr >> 2) & 15

    @property
    def entry_count(self):
        return (self.attr >> 6) & 31

    @property
    def ban_count(self):
        return (self.attr >> 11) & 31

    @property
    def border(self):
        return (self.attr >> 16) & 1

    @property
    def number(self):
        return self.attr >> 17

    @property
    def first_entry(self):
        return self.word3 & 0xFFFF

    @property
    def first_ban(self):
        return (self.word3 >> 16) & 0x3FFF


class Entry:
    __slots__ = ("index", "mark", "far", "near", "dir", "link")

    def __init__(self, index, mark, far, near, direction, link):
        self.index, self.mark, self.far, self.near, self.dir, self.link = \
            index, mark, far, near, direction, link


class Cell:
    """One cell's route network."""

    def __init__(self, cid, u3):
        self.id = cid
        self.level = cell_level(cid)
        ext = 52
        topo, nodes, entries, bans = struct.unpack_from("<IIII", u3, ext)
        border_index, border_entries = struct.unpack_from("<II", u3, ext + 20)
        L, N, E, B = struct.unpack_from("<hhhh", u3, ext + 28)
        self.neighbour = struct.unpack_from("<IIII", u3, ext + 48)
        self.side_listed = struct.unpack_from("<BBBB", u3, ext + 64)
        self.side_base = struct.unpack_from("<hhhh", u3, ext + 68)
        self.links = [None] * (L + 1)
        for k in range(1, L + 1):
            w0, w1, code = struct.unpack_from("<IIH", u3, topo + 12 * k)
            self.links[k] = Link(w0, w1, code & 3, u3[topo + 12 * k + 10], u3[topo + 12 * k + 11])
        self.nodes = [None] * (N + 1)
        self.at_point = {}
        for n in range(1, N + 1):
            self.nodes[n] = Node(*struct.unpack_from("<iiII", u3, nodes + 16 * n))
            self.at_point.setdefault((self.nodes[n].x, self.nodes[n].y), n)
        self.entries = [None] * (E + 1)
        for i in range(1, E + 1):
            mark, far, bits, link = struct.unpack_from("<HHHH", u3, entries + 8 * i)
            self.entries[i] = Entry(i, mark, far, bits >> 1, bits & 1, link)
        self.bans = {}
        for n in range(1, N + 1):
            node = self.nodes[n]
            for b in range(node.first_ban, node.first_ban + node.ban_count):
                self.bans.setdefault(n, []).append(struct.unpack_from("<HH", u3, bans + 8 * b))
        self.continuation = {}
        for n in range(1, N + 1):
            node = self.nodes[n]
            if not node.border:
                continue
            s = node.side
            if self.side_listed[s]:
                at = border_entries + 8 * (self.side_base[s] + n)
                other, = struct.unpack_from("<h", u3, at)
                ocell, = struct.unpack_from("<I", u3, at + 4)
            else:
                ocell = self.neighbour[s]
                other, = struct.unpack_from("<H", u3, border_index + 2 * n)
            self.continuation[n] = (ocell, other)

    def node_entries(self, n):
        node = self.nodes[n]
        return [self.entries[i] for i in range(node.first_entry, node.first_entry + node.entry_count)]

    def link_entries(self, link):
        """The link's entries at its start node (direction bit 0) and end node (bit 1)."""
        a = b = None
        for e in self.entries[1:]:
            if e.link == link:
                if e.dir == 0 and a is None:
                    a = e
                if e.dir == 1 and b is None:
                    b = e
        return a, b


def decode_children(u4):
    """The level-link unit (kind 4) of a level-4 or level-5 cell: {link: [(cell, link,
    reversed), ...]}, its finer links in order."""
    table, = struct.unpack_from("<I", u4, 28)
    count, = struct.unpack_from("<h", u4, 42)
    out = {}
    for k in range(1, count + 1):
        n, first = struct.unpack_from("<Ii", u4, table + 8 * k)
        kids = []
        for j in range(n if first > 0 else 0):
            at = table + 8 * (first + count + 1 + j)
            link, = struct.unpack_from("<H", u4, at)
            cell, = struct.unpack_from("<I", u4, at + 4)
            kids.append((cell, link, u4[at + 3]))
        out[k] = kids
    return out


class RouteNet:
    """The topology cells of a card by level: {level: {cell id: Cell}}, and the children of the
    links of levels 4 and 5: {cell: {link: [(cell, link, reversed)]}}."""

    def __init__(self, card):
        self.card = card
        units = cardcheck.role_units(card, 1) or {}
        self.cells = {1: {}, 2: {}, 4: {}, 5: {}}
        self.children = {}
        for (cid, sub), data in units.items():
            level = cell_level(cid)
            if level in self.cells and sub == 1 and len(data) > 52 and data[45]:
                self.cells[level][cid] = Cell(cid, data)
            if level in (4, 5) and sub == 2:
                self.children[cid] = decode_children(data)

    def cell(self, cid):
        return self.cells.get(cell_level(cid), {}).get(cid)
