// Card kit: the optional display files (see display_files.h).
#include "tools/mapkit/display_files.h"

#include "tools/mapkit/kit_bytes.h"

#include "mapdb/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

// Little-endian reads without a bounds check, here and in Le32: the caller must know that the
// bytes lie within the unit.
uint16_t Le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A unit shorter than this is treated as empty, which makes the header reads at fixed offsets
// below valid.
constexpr size_t kNarrowHeader = 128;

// One record of a narrow unit and its items (offsets into the unit), read within the unit.
struct NarrowRecord {
    uint32_t id;
    int16_t kind;
    uint16_t mask;
    std::vector<std::pair<size_t, size_t>> items; // offset, size
};

// The item's size in bytes, or 0 for an unknown kind, a negative text length or fewer than 12
// bytes left; 0 ends the caller's walk. Kinds 1 and 2 hold a 12-byte head and 4 bytes per point,
// plus 8 bytes when bits 16 to 21 of the head are not all zero: 5 points take 32 or 40 bytes.
size_t NarrowItemSize(const Bytes& u, size_t at, int16_t kind) {
    if (at + 12 > u.size()) return 0;
    switch (kind) {
    case 1:
    case 2: {
        const uint32_t head = Le32(u, at);
        return (size_t(head & 0xFFFF) + 3) * 4 + (((head >> 16) & 0x3F) != 0 ? 8 : 0);
    }
    case 4: {
        const int16_t length = int16_t(Le16(u, at + 8));
        return length < 0 ? 0 : 12 + size_t(length);
    }
    case 5:
        return 24;
    default:
        return 0;
    }
}

// Walks the 20-byte record table and, from each record's item offset, its items one after another.
// Items have no offsets of their own, so the walk of a record stops at the first bad one and keeps
// those before it. The offsets returned are checked against the unit's end, which lets the callers
// read inside an item unchecked. A negative record count gives no records.
std::vector<NarrowRecord> NarrowRecords(const Bytes& u) {
    std::vector<NarrowRecord> out;
    if (u.size() < kNarrowHeader) return out;
    const int32_t count = int16_t(Le16(u, 40));
    const size_t table = Le16(u, 46);
    for (int32_t r = 0; r < count; ++r) {
        const size_t at = table + 20 * size_t(r);
        if (at + 20 > u.size()) break;
        NarrowRecord rec{Le32(u, at), int16_t(Le16(u, at + 4)), Le16(u, at + 6), {}};
        size_t item = Le32(u, at + 16);
        for (uint32_t i = 0; i < Le32(u, at + 8); ++i) {
            const size_t size = NarrowItemSize(u, item, rec.kind);
            if (size == 0 || item + size > u.size()) break;
            rec.items.push_back({item, size});
            item += size;
        }
        out.push_back(std::move(rec));
    }
    return out;
}

// The standard record mask's visibility at a scale (the bands of the map's plain scales).
bool StandardVisible(uint16_t mask, int32_t scale) {
    static const int32_t kBands[15] = {1195,    2389,    4778,    9555,    19110,
                                       38219,   76438,   152875,  305749,  611497,
                                       1222993, 2445985, 4891970, 9783940, 19567880};
    if (scale < 1) return true;
    for (int32_t i = 0; i < 15; ++i)
        if (scale < kBands[i]) return (mask & (1u << i)) != 0;
    return scale <= 39135758 && (mask & 0x8000u) != 0;
}

// Ranks of the label engine's class-rank table for the classes the kit writes; 4 otherwise.
int32_t ClassRank(uint32_t cls) {
    static const std::map<uint32_t, int32_t> kRanks = {
        {49, 1},   {53, 1},   {55, 4},   {56, 4},   {57, 4},   {58, 3},   {59, 2},
        {60, 2},   {2201, 1}, {2202, 1}, {2203, 1}, {2210, 1}, {2220, 1}, {2230, 1},
        {2240, 1}, {2250, 1}, {2260, 1}, {2270, 1}, {2280, 1}};
    const auto it = kRanks.find(cls);
    return it != kRanks.end() ? it->second : 4;
}

using Line = std::vector<KitPoint>;

// The lines of one cell that share class id, name and route number; they are joined and labelled
// as one road.
struct RoadGroup {
    uint32_t cls;
    std::u16string name, number;
    std::vector<Line> lines;
};

struct Place {
    uint32_t cls;
    std::u16string name;
    KitPoint at;
};

struct CellContent {
    std::vector<RoadGroup> roads;
    std::vector<Place> places;
};

// Reads UTF-16 text up to a zero unit or the end of the data. The offset counts bytes from the
// pool's start; 0xFFFF means no text, and a pool offset of 0 means the unit has no pool.
std::u16string PoolString(const Bytes& u, size_t pool, uint16_t offset) {
    std::u16string s;
    if (offset == 0xFFFF || pool == 0) return s;
    for (size_t at = pool + offset; at + 1 < u.size() && Le16(u, at) != 0; at += 2)
        s += char16_t(Le16(u, at));
    return s;
}

// The text between the brackets, without them: "RouteNo=[G4]" gives "G4", the 9 being the length
// of the searched prefix. Empty when the key or the closing bracket is absent.
std::u16string RouteNumber(const std::u16string& attributes) {
    const size_t at = attributes.find(u"RouteNo=[");
    if (at == std::u16string::npos) return u"";
    const size_t end = attributes.find(u']', at);
    if (end == std::u16string::npos) return u"";
    return attributes.substr(at + 9, end - at - 9);
}

// Collects the kind 5 items that have a name or a route number, grouped by class id, name and
// number. An item gives its point count at +2, its first point at +16, and its name and attribute
// offsets at +20 and +22.
void AddRoads(int32_t cell, const Bytes& u, CellContent* content) {
    if (u.size() < kNarrowHeader) return;
    const size_t points = Le32(u, 32), pool = Le32(u, 36);
    std::map<std::tuple<uint32_t, std::u16string, std::u16string>, size_t> groups;
    for (const NarrowRecord& r : NarrowRecords(u)) {
        if (r.kind != 5) continue;
        for (const auto& [at, size] : r.items) {
            const std::u16string name = PoolString(u, pool, Le16(u, at + 20));
            const std::u16string number = RouteNumber(PoolString(u, pool, Le16(u, at + 22)));
            if (name.empty() && number.empty()) continue;
            Line line;
            // The stored index counts 16-bit values, hence the factor 2, while a point takes two
            // of them: index 6 starts 12 bytes into the point area. The loop stops early when the
            // unit ends before the stated count.
            const size_t first = points + 2 * size_t(Le32(u, at + 16));
            for (uint16_t k = 0; k < Le16(u, at + 2) && first + 4 * size_t(k) + 4 <= u.size(); ++k)
                line.push_back(KitUnpack(cell, Le16(u, first + 4 * k), Le16(u, first + 4 * k + 2)));
            if (line.size() < 2) continue;
            const auto key = std::make_tuple(r.id, name, number);
            // The map keeps an index rather than a pointer, because push_back may move the groups
            // already stored.
            auto [it, added] = groups.try_emplace(key, content->roads.size());
            if (added) content->roads.push_back(RoadGroup{r.id, name, number, {}});
            content->roads[it->second].lines.push_back(std::move(line));
        }
    }
}

// Takes the kind 4 items whose byte at +10 is zero and whose text is not empty. The class is at
// the item's start, the packed position at +4 and +6, and the text runs from +12 to a zero unit or
// the item's end.
std::vector<Place> Places(int32_t cell, const Bytes& u) {
    std::vector<Place> out;
    for (const NarrowRecord& r : NarrowRecords(u)) {
        if (r.kind != 4) continue;
        for (const auto& [at, size] : r.items) {
            if (u[at + 10] != 0) continue;
            std::u16string name;
            for (size_t k = at + 12; k + 1 < at + size && Le16(u, k) != 0; k += 2)
                name += char16_t(Le16(u, k));
            if (name.empty()) continue;
            out.push_back({Le32(u, at), name, KitUnpack(cell, Le16(u, at + 4), Le16(u, at + 6))});
        }
    }
    return out;
}

// Polylines of one road joined where an end of one meets an end of another.
std::vector<Line> JoinRuns(std::vector<Line> lines) {
    std::vector<Line> runs;
    std::vector<bool> used(lines.size(), false);
    auto same = [](const KitPoint& a, const KitPoint& b) { return a.x == b.x && a.y == b.y; };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        Line run = lines[i];
        // Passes repeat because a line skipped earlier may meet an end that a later line has just
        // added.
        for (bool grown = true; grown;) {
            grown = false;
            for (size_t k = 0; k < lines.size(); ++k) {
                if (used[k]) continue;
                const Line& l = lines[k];
                if (same(l.front(), run.back())) {
                    run.insert(run.end(), l.begin() + 1, l.end());
                } else if (same(l.back(), run.back())) {
                    run.insert(run.end(), l.rbegin() + 1, l.rend());
                } else if (same(l.back(), run.front())) {
                    run.insert(run.begin(), l.begin(), l.end() - 1);
                } else if (same(l.front(), run.front())) {
                    run.insert(run.begin(), l.rbegin(), l.rend() - 1);
                } else {
                    continue;
                }
                used[k] = true;
                grown = true;
            }
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

// A run measured in pixels of a scale: the point at a pixel distance along it.
struct PixelRun {
    Line line;
    std::vector<double> at; // pixel distance of each point
    double upx, upy;
    double Length() const { return at.empty() ? 0 : at.back(); }
    // Interpolates within the segment that holds d. With points at 0, 10 and 30 pixels, d = 20
    // lies halfway along the second segment. The clamp turns a distance before the start or past
    // the end into the first or last point, and a zero-length segment gives its start. The line
    // must hold at least one point.
    KitPoint Point(double d) const {
        for (size_t k = 1; k < line.size(); ++k) {
            if (d > at[k] && k + 1 < line.size()) continue;
            const double span = at[k] - at[k - 1];
            const double t = span > 0 ? std::clamp((d - at[k - 1]) / span, 0.0, 1.0) : 0.0;
            return {int32_t(std::lround(line[k - 1].x + t * (line[k].x - line[k - 1].x))),
                    int32_t(std::lround(line[k - 1].y + t * (line[k].y - line[k - 1].y)))};
        }
        return line.front();
    }
};

// The units per pixel are taken once, at the latitude of the first point, and used for the whole
// line, which must not be empty.
PixelRun Measured(const Line& line, int32_t scale) {
    PixelRun run{line, {0.0}, 0, 0};
    KitUnitsPerPixel(scale, line.front().y, &run.upx, &run.upy);
    for (size_t k = 1; k < line.size(); ++k)
        run.at.push_back(run.at.back() + std::hypot((line[k].x - line[k - 1].x) / run.upx,
                                                    (line[k].y - line[k - 1].y) / run.upy));
    return run;
}

// Reading order on a north-up map: left to right, or top to bottom where the run stands steep.
bool ReadsForward(const Line& line, const PixelRun& measured) {
    const double dx = (line.back().x - line.front().x) / measured.upx;
    const double dy = (line.back().y - line.front().y) / measured.upy;
    return std::abs(dx) >= std::abs(dy) ? dx > 0 : dy < 0;
}

Line InReadingOrder(Line line, const PixelRun& measured) {
    if (!ReadsForward(line, measured)) std::reverse(line.begin(), line.end());
    return line;
}

// Encodes each 16-bit unit by its size: 旁 (U+65C1) becomes the bytes E6 97 81.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// Translates the mask from the standard scale bands to the sixteen optional ones. Bit i covers the
// scales from the limit before up to kLimits[i] - 1, and is set when the record shows at either
// end of that range. Bit 3 covers 1001 to 2000, whose ends fall into standard bands 0 and 1, so
// either of those bits sets it.
uint16_t KitOptionalScaleMask(uint16_t standardMask) {
    static const int32_t kLimits[16] = {201,    501,    1001,   2001,  5001,  10001,
                                        20001,  30001,  40001,  50001, 80001, 100001,
                                        150001, 200001, 300001, 500001};
    uint16_t mask = 0;
    int32_t low = 1;
    for (int32_t i = 0; i < 16; ++i) {
        if (StandardVisible(standardMask, low) || StandardVisible(standardMask, kLimits[i] - 1))
            mask = uint16_t(mask | 1u << i);
        low = kLimits[i];
    }
    return mask;
}

// Rewrites a narrow unit with 28-byte records and larger items. Kinds 1, 2 and 5 become 14, 15 and
// 17; other kinds, and records left without items, are dropped. The result is laid out as header,
// records, items, point area, text area and 40 zero bytes. A unit shorter than its header gives an
// empty result.
Bytes KitWideUnit(const Bytes& narrow, int32_t unitKind) {
    if (narrow.size() < kNarrowHeader) return {};
    struct Out {
        uint32_t id;
        int16_t kind;
        uint16_t mask;
        std::vector<Bytes> items;
    };
    std::vector<Out> records;
    for (const NarrowRecord& r : NarrowRecords(narrow)) {
        Out o{r.id, 0, r.mask, {}};
        for (const auto& [at, size] : r.items) {
            if (r.kind == 1 || r.kind == 2) {
                const uint32_t n = Le32(narrow, at) & 0xFFFF;
                // The wide head is 24 bytes: the count, the 8 bytes that followed it in the narrow
                // item, and 12 zero bytes. The points come after it, so 5 points take 44 bytes.
                // The 8 extra bytes some narrow items end with are not carried over.
                Bytes item(24 + 4 * size_t(n), 0);
                KitPut32(item, 0, n);
                std::copy(narrow.begin() + long(at + 4), narrow.begin() + long(at + 12),
                          item.begin() + 4);
                std::copy(narrow.begin() + long(at + 12), narrow.begin() + long(at + 12 + 4 * n),
                          item.begin() + 24);
                o.kind = r.kind == 1 ? 14 : 15;
                o.items.push_back(std::move(item));
            } else if (r.kind == 5) {
                // The 24 bytes are kept and four zero bytes added. The point index and text
                // offsets inside stay valid because they count from the start of their areas,
                // which are copied unchanged.
                Bytes item(28, 0);
                std::copy(narrow.begin() + long(at), narrow.begin() + long(at + 24), item.begin());
                o.kind = 17;
                o.items.push_back(std::move(item));
            }
        }
        if (!o.items.empty()) records.push_back(std::move(o));
    }
    const bool roads = unitKind == 24;
    // The road lines' point and text areas move as they are.
    const size_t points = Le32(narrow, 32), pool = Le32(narrow, 36);
    Bytes pointArea, textArea;
    // The copy needs the text area to follow the point area and both to lie within the unit.
    // Otherwise both stay empty and their header offsets are written as 0.
    if (roads && points != 0 && pool >= points && pool <= narrow.size()) {
        pointArea.assign(narrow.begin() + long(points), narrow.begin() + long(pool));
        textArea.assign(narrow.begin() + long(pool), narrow.end());
    }
    const uint32_t table = 128;
    uint32_t items = table + 28 * uint32_t(records.size()), itemBytes = 0, itemCount = 0;
    for (const Out& o : records)
        for (const Bytes& i : o.items) {
            itemBytes += uint32_t(i.size());
            ++itemCount;
        }
    // Rounded up to a multiple of 4, so that the point area starts aligned whatever the item
    // sizes.
    const uint32_t pointAt = (items + itemBytes + 3) & ~3u;
    const uint32_t textAt = pointAt + uint32_t(pointArea.size());
    Bytes u(textAt + textArea.size() + 40, 0);
    KitPut32(u, 0, uint32_t(unitKind) | (Le32(narrow, 0) & 0xFF00u) | uint32_t('U') << 24);
    std::copy(narrow.begin() + 4, narrow.begin() + 20, u.begin() + 4);
    KitPut32(u, 28, items);
    KitPut32(u, 32, pointArea.empty() ? 0 : pointAt);
    KitPut32(u, 36, textArea.empty() ? 0 : textAt);
    KitPut16(u, 40, uint16_t(records.size()));
    KitPut16(u, 42, uint16_t(std::min<uint32_t>(itemCount, 0x7FFF)));
    u[44] = uint8_t(unitKind);
    KitPut16(u, 46, uint16_t(table));
    uint32_t at = items;
    for (size_t r = 0; r < records.size(); ++r) {
        const Out& o = records[r];
        const size_t rec = table + 28 * r;
        KitPut32(u, rec, o.id);
        KitPut16(u, rec + 4, uint16_t(o.kind));
        KitPut32(u, rec + 8, uint32_t(o.items.size()));
        // The offset of the record's first item, counted from the unit's start. The items are
        // copied below in the same order, so `at` is already the next record's offset when the
        // loop comes round.
        KitPut32(u, rec + 16, at);
        KitPut32(u, rec + 20, 0xFFFFFFFFu);
        // Road records keep their own visibility, translated to the optional bands; those of other
        // units get all sixteen bits.
        KitPut32(u, rec + 24, roads ? KitOptionalScaleMask(o.mask) : 0xFFFFu);
        for (const Bytes& i : o.items) {
            std::copy(i.begin(), i.end(), u.begin() + at);
            at += uint32_t(i.size());
        }
    }
    std::copy(pointArea.begin(), pointArea.end(), u.begin() + pointAt);
    std::copy(textArea.begin(), textArea.end(), u.begin() + textAt);
    return u;
}

// Appends the text and returns its byte offset in the pool: after 3 characters the next text
// starts at 6. No terminator is written, so the record has to carry the length.
uint32_t KitLabelUnit::Text(const std::u16string& text) {
    const uint32_t at = uint32_t(pool.size() * 2);
    pool += text;
    return at;
}

// The 20 bytes shared by all three label kinds. The meaning of the bits word and of the last two
// fields depends on the kind.
Bytes KitLabelRecord(uint32_t cls, uint32_t tag, uint32_t bits, uint32_t text, uint16_t a,
                     uint16_t b) {
    Bytes r(20, 0);
    KitPut32(r, 0, cls);
    KitPut32(r, 4, tag);
    KitPut32(r, 8, bits);
    KitPut32(r, 12, text);
    KitPut16(r, 16, a);
    KitPut16(r, 18, b);
    return r;
}

// Packs the text length into the low 7 bits, the rank from bit 8 and the rule from bit 13: length
// 2, rank 1 and rule 6 give 0xC102. A rank of 32 or more would run into the rule.
void KitLabelUnit::Point(uint32_t cls, int32_t rank, int32_t rule, const std::u16string& text,
                         uint16_t fx, uint16_t fy) {
    points.push_back(KitLabelRecord(
        cls, 0, uint32_t(text.size() & 0x7F) | uint32_t(rank) << 8 | uint32_t(rule) << 13,
        Text(text), fx, fy));
}

void KitLabelUnit::Line(uint32_t cls, int32_t rank, const std::u16string& text,
                        const std::vector<std::pair<uint16_t, uint16_t>>& chars,
                        int32_t countOverride) {
    // Taken before the insertion, so it is the index of this label's first character position. The
    // count goes into bits 19 to 28; a countOverride of 0 or more replaces it there without
    // changing the positions stored.
    const uint16_t first = uint16_t(fractions.size());
    fractions.insert(fractions.end(), chars.begin(), chars.end());
    const uint32_t n = uint32_t(countOverride >= 0 ? countOverride : int32_t(chars.size()));
    lines.push_back(KitLabelRecord(
        cls, 100, uint32_t(text.size() & 0x7F) | uint32_t(rank) << 8 | (n & 0x3FF) << 19,
        Text(text), first, 0));
}

// Unlike points and lines, a shield holds its length and rank in whole bytes, at 8 and 11, so both
// are set after the record is made.
void KitLabelUnit::Shield(uint32_t cls, int32_t rank, const std::u16string& text, uint16_t fx,
                          uint16_t fy) {
    Bytes r = KitLabelRecord(cls, 100, 0, Text(text), fx, fy);
    r[8] = uint8_t(text.size());
    r[11] = uint8_t(rank);
    shields.push_back(r);
}

// Writes a 56-byte header, 20 bytes per band, then the points, lines and shields, the character
// positions, the text pool and 40 zero bytes. The counts stand in another order than the arrays:
// points, shields, lines, both in the header and in each band. KitDamageLabelUnit relies on these
// offsets, so the two must change together.
Bytes KitLabelUnit::Build() const {
    Bytes u(56, 0);
    KitPut32(u, 4, uint32_t(bands.size()));
    KitPut16(u, 8, uint16_t(points.size()));
    KitPut16(u, 12, uint16_t(lines.size()));
    KitPut16(u, 10, uint16_t(shields.size()));
    KitPut32(u, 36, uint32_t(fractions.size() * 4));
    KitPut32(u, 44, uint32_t(pool.size() * 2));
    KitPut32(u, 52, 1);
    for (const KitLabelBand& b : bands) {
        Bytes r(20, 0);
        KitPut32(r, 4, uint32_t(b.limit));
        const int16_t v[6] = {b.points,     b.shields,     b.lines,
                              b.firstPoint, b.firstShield, b.firstLine};
        for (int i = 0; i < 6; ++i)
            KitPut16(r, 8 + 2 * size_t(i), uint16_t(v[i]));
        u.insert(u.end(), r.begin(), r.end());
    }
    for (const auto* list : {&points, &lines, &shields})
        for (const Bytes& r : *list)
            u.insert(u.end(), r.begin(), r.end());
    for (const auto& [fx, fy] : fractions) {
        Bytes f(4, 0);
        KitPut16(f, 0, fx);
        KitPut16(f, 2, fy);
        u.insert(u.end(), f.begin(), f.end());
    }
    for (char16_t c : pool) {
        u.push_back(uint8_t(c & 0xFF));
        u.push_back(uint8_t(c >> 8));
    }
    u.resize(u.size() + 40, 0);
    return u;
}

// Damages a built unit in place in one chosen way. Returns false, with the unit unchanged, when it
// is too short for its own counts or has nothing that the damage could apply to.
bool KitDamageLabelUnit(Bytes* unit, KitLabelDamage damage) {
    Bytes& u = *unit;
    if (u.size() < 56) return false;
    auto u16 = [&](size_t at) { return uint16_t(u[at] | u[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    const uint32_t bands = u32(4);
    const uint16_t points = u16(8), shields = u16(10), lines = u16(12);
    const size_t records = 56 + 20 * size_t(bands);
    const size_t firstLine = records + 20 * size_t(points);
    if (records + 20 * (size_t(points) + lines + shields) > u.size()) return false;
    switch (damage) {
    case KitLabelDamage::Truncated:
        if (points + lines + shields == 0) return false;
        // Cuts the unit 10 bytes into its first record, leaving the counts as they were.
        u.resize(records + 10);
        return true;
    case KitLabelDamage::CountsTooLarge:
        KitPut32(u, 4, 0x7FFFFFFFu);
        for (size_t at : {8, 10, 12})
            KitPut16(u, at, 0x7FFF);
        return true;
    case KitLabelDamage::BandPastArray:
        if (bands == 0) return false;
        for (size_t b = 0; b < bands; ++b) {
            const size_t at = 56 + 20 * b;
            const uint16_t counts[3] = {points, shields, lines};
            // One record more than the array holds from the band's first on.
            for (size_t i = 0; i < 3; ++i) {
                // A first index beyond the array is reset to 0, so that the count below oversteps
                // by exactly one: with 5 points and first 3 the count becomes 3 and the band ends
                // at 6.
                const uint16_t first = u16(at + 14 + 2 * i) <= counts[i] ? u16(at + 14 + 2 * i) : 0;
                KitPut16(u, at + 14 + 2 * i, first);
                KitPut16(u, at + 8 + 2 * i, uint16_t(counts[i] - first + 1));
            }
        }
        return true;
    case KitLabelDamage::FractionPastTable:
        if (lines == 0) return false;
        for (size_t k = 0; k < lines; ++k)
            KitPut16(u, firstLine + 20 * k + 16, 0xFFF0);
        return true;
    case KitLabelDamage::TextPastPool:
        if (points == 0) return false;
        // Only every second point is changed, so the unit still holds points with a valid text
        // offset beside the damaged ones.
        for (size_t k = 0; k < points; k += 2)
            KitPut32(u, records + 20 * k + 12, u32(44) + 100);
        return true;
    case KitLabelDamage::SizesOutOfRange:
        KitPut32(u, 36, 0x7FFFFFF0u);
        KitPut32(u, 44, 0x7FFFFFF0u);
        return true;
    }
    return false;
}

// Gives the position within the cell as 16-bit fractions. 0xFFFF is kept for the upper edge and
// beyond, so points inside reach 65534 at most, and points below the lower edge give 0. In a cell
// from 0 to 1000, 500 becomes 32768.
void KitCellFraction(int32_t cell, int32_t x, int32_t y, uint16_t* fx, uint16_t* fy) {
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    auto fraction = [](int32_t v, int32_t lo, int32_t hi) -> uint16_t {
        if (v >= hi) return 0xFFFF;
        const double f = double(int64_t(v) - lo) * 65535.0 / double(int64_t(hi) - lo);
        return uint16_t(std::clamp<long>(std::lround(f), 0, 65534));
    };
    *fx = fraction(x, x0, x1);
    *fy = fraction(y, y0, y1);
}

// The inverse of KitCellFraction: 0xFFFF gives the upper edge exactly, other values are scaled and
// cut to whole units. In a cell from 0 to 1000, 32768 gives 500.
KitPoint KitFractionPoint(int32_t cell, uint16_t fx, uint16_t fy) {
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    auto at = [](uint16_t f, int32_t lo, int32_t hi) {
        if (f == 0xFFFF) return hi;
        return int32_t(lo + double(int64_t(hi) - lo) * f / 65535.0);
    };
    return {at(fx, x0, x1), at(fy, y0, y1)};
}

// Coordinates are degrees times 3,600,000. At scale 2500 a pixel is about 0.353 m, or 11.4 units
// of y. A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the same
// pixel spans 22.8 units of x. The latitude must stay short of the poles.
void KitUnitsPerPixel(int32_t scale, int32_t y, double* upx, double* upy) {
    const double latitude = y / 3600000.0 * 3.14159265358979 / 180.0;
    const double metres = scale * 0.0254 / 180.0;
    *upy = metres * 3600000.0 / 111319.5;
    *upx = *upy / std::cos(latitude);
}

// The upper scale limit of each label band of a level, in rising order; KitPlaceLabels puts the
// places into the last one. Other levels have no bands.
std::vector<int32_t> KitLabelBands(int32_t level) {
    switch (level) {
    case 1:
        return {2500, 5000, 10000};
    case 2:
        return {20000, 50000};
    case 3:
        return {100000, 200000};
    case 4:
        return {500000, 1000000};
    default:
        return {};
    }
}

// Gathers roads and places per cell, adds the missing level-1 cells, then builds one label unit
// per cell and a text listing of the same labels. The map keeps the cells in id order, so both
// outputs follow it.
KitLabelLayer KitPlaceLabels(const KitLabelSource& source) {
    std::map<int32_t, CellContent> cells;
    for (const auto& [cell, unit] : source.roadUnits) {
        const int32_t level = CellLevel(cell);
        if (level >= 1 && level <= 4) AddRoads(cell, *unit, &cells[cell]);
    }
    for (const auto& [cell, unit] : source.pointUnits) {
        const int32_t level = CellLevel(cell);
        if (level < 1 || level > 4) continue;
        for (const Place& p : Places(cell, *unit)) {
            cells[cell].places.push_back(p);
            // Level-2 places serve the level-1 cells under them.
            if (level == 2) cells[CellIdAtPoint(1, p.at.x, p.at.y)].places.push_back(p);
        }
    }
    // Every level-2 cell with labels is divided: a level-1 view served by its parent's unit would
    // put the fraction points in the wrong cell.
    std::set<int32_t> parents;
    // The parents are collected first because the next loop adds cells to the map.
    for (const auto& [cell, content] : cells) {
        if (CellLevel(cell) == 1) parents.insert(ParentCellOf(cell));
        if (CellLevel(cell) == 2) parents.insert(cell);
    }
    for (int32_t parent : parents) {
        // Indexing creates an empty entry where none exists and leaves a filled one alone. The
        // parent and its 16 children thus all get a unit, even without labels.
        cells[parent];
        int32_t x0, y0, x1, y1;
        CellRect(parent, &x0, &y0, &x1, &y1);
        for (int32_t i = 0; i < 16; ++i)
            cells[CellInParentByIndex(CellIdAtPoint(1, x0, y0), 2, i)];
    }
    KitLabelLayer out;
    out.tsv = "level\tcell\tband\tkind\tclass\trank\ttext\tfx,fy...\tworld x,y...\n";
    const double f = source.roadFontPixels;
    for (auto& entry : cells) {
        // Named, not bound: the lambda below captures the cell.
        const int32_t cell = entry.first;
        CellContent& content = entry.second;
        const int32_t level = CellLevel(cell);
        const std::vector<int32_t> limits = KitLabelBands(level);
        KitLabelUnit unit;
        auto row = [&, cell = cell](int32_t band, const char* kind, uint32_t cls, int32_t rank,
                                    const std::u16string& text,
                                    const std::vector<std::pair<uint16_t, uint16_t>>& fractions) {
            out.tsv += std::to_string(level) + "\t" + std::to_string(cell) + "\t" +
                       std::to_string(band) + "\t" + kind + "\t" + std::to_string(cls) + "\t" +
                       std::to_string(rank) + "\t" + Utf8(text) + "\t";
            std::string world;
            for (size_t k = 0; k < fractions.size(); ++k) {
                // The listing's world column is decoded from the stored fractions, so it shows the
                // rounded position that the unit holds.
                const KitPoint p = KitFractionPoint(cell, fractions[k].first, fractions[k].second);
                out.tsv += (k ? " " : "") + std::to_string(fractions[k].first) + "," +
                           std::to_string(fractions[k].second);
                world += (k ? " " : "") + std::to_string(p.x) + "," + std::to_string(p.y);
            }
            out.tsv += "\t" + world + "\n";
        };
        for (size_t b = 0; b < limits.size(); ++b) {
            // The first indices are read before the band adds its labels, so each band owns one
            // unbroken stretch of each array.
            KitLabelBand band{limits[b],
                              0,
                              0,
                              0,
                              int16_t(unit.points.size()),
                              int16_t(unit.shields.size()),
                              int16_t(unit.lines.size())};
            for (const RoadGroup& g : content.roads) {
                // The longest run of the road in the cell.
                const std::vector<Line> runs = JoinRuns(g.lines);
                PixelRun best{};
                for (const Line& r : runs) {
                    // Measured at the band's limit, where the run is shortest in pixels: a name
                    // that fits there also fits at the finer scales.
                    PixelRun m = Measured(r, limits[b]);
                    if (m.Length() > best.Length()) best = m;
                }
                if (best.line.size() < 2) continue;
                // Measured again because a reversal changes the distances and the first point.
                const PixelRun run = Measured(InReadingOrder(best.line, best), limits[b]);
                // As the engine ranks a road record: by its class, the id modulo 100.
                const int32_t rank = ClassRank(g.cls % 100);
                if (!g.number.empty() && g.number.size() <= 16) {
                    uint16_t fx, fy;
                    // Two thirds along the run, while the name is centred on its middle.
                    const KitPoint p = run.Point(run.Length() * 2.0 / 3.0);
                    KitCellFraction(cell, p.x, p.y, &fx, &fy);
                    unit.Shield(g.cls, rank, g.number, fx, fy);
                    row(limits[b], "shield", g.cls, rank, g.number, {{fx, fy}});
                    ++band.shields;
                }
                const size_t n = g.name.size();
                const double spacing = 1.25 * f;
                // The test for n == 0 must come first, since n - 1 would wrap. With a 20-pixel
                // font four characters stand 25 pixels apart and need 3 x 25 + 20 = 95 pixels; on
                // a run of 200 they stand at 62.5 to 137.5. A name that does not fit is left out,
                // but the road's shield stays.
                if (n == 0 || n > 63 || double(n - 1) * spacing + f > run.Length()) continue;
                std::vector<std::pair<uint16_t, uint16_t>> chars;
                const double start = run.Length() / 2 - double(n - 1) * spacing / 2;
                Line at;
                for (size_t k = 0; k < n; ++k)
                    at.push_back(run.Point(start + double(k) * spacing));
                // A bend of the run may turn the name's own stretch against its reading.
                if (n > 1 && !ReadsForward(at, run)) std::reverse(at.begin(), at.end());
                for (const KitPoint& p : at) {
                    uint16_t fx, fy;
                    KitCellFraction(cell, p.x, p.y, &fx, &fy);
                    chars.push_back({fx, fy});
                }
                unit.Line(g.cls, rank, g.name, chars);
                row(limits[b], "line", g.cls, rank, g.name, chars);
                ++band.lines;
            }
            // Places: in the last band, which every scale of the level reads.
            if (b + 1 == limits.size()) {
                int32_t x0, y0, x1, y1;
                CellRect(cell, &x0, &y0, &x1, &y1);
                bool twin = false;
                for (const Place& p : content.places) {
                    // The edges count as inside, so a place on the border of the cell is kept.
                    if (p.at.x < x0 || p.at.x > x1 || p.at.y < y0 || p.at.y > y1) continue;
                    uint16_t fx, fy;
                    KitCellFraction(cell, p.at.x, p.at.y, &fx, &fy);
                    const int32_t rank = ClassRank(p.cls);
                    unit.Point(p.cls, rank, 6, p.name, fx, fy);
                    row(limits[b], "point", p.cls, rank, p.name, {{fx, fy}});
                    ++band.points;
                    if (!twin) {
                        // Overlaps the place it stands on, read after it: hidden.
                        twin = true;
                        const std::u16string text = p.name + u"旁";
                        unit.Point(p.cls, rank, 6, text, fx, fy);
                        row(limits[b], "point", p.cls, rank, text, {{fx, fy}});
                        ++band.points;
                    }
                }
            }
            // Stored only now, when its three counts are final.
            unit.bands.push_back(band);
        }
        out.cells.push_back(KitCell{cell, {unit.Build()}});
    }
    return out;
}
