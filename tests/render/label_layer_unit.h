// A label-layer unit written byte by byte for tests and fuzz seeds (header, bands, point
// labels, line labels, shields, fraction points, text pool), and the view of it as the map
// database fills one for layer 22.
#pragma once

#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct Band {
    int32_t limit;
    int16_t points, shields, lines, firstPoint, firstShield, firstLine;
};

// A label-layer unit: header, bands, point labels, line labels, shields, fraction points, text.
class LayerUnit {
public:
    std::vector<Band> bands;
    std::vector<std::vector<uint8_t>> points, lines, shields;
    std::vector<std::pair<uint16_t, uint16_t>> fractions;
    std::u16string pool;

    uint32_t Text(const std::u16string& t) {
        const uint32_t at = uint32_t(pool.size() * 2);
        pool += t;
        return at;
    }
    static std::vector<uint8_t> Record(uint32_t cls, uint32_t tag, uint32_t bits, uint32_t text,
                                       uint16_t a, uint16_t b) {
        std::vector<uint8_t> r(20, 0);
        PutLe32(r.data(), cls);
        PutLe32(r.data() + 4, tag);
        PutLe32(r.data() + 8, bits);
        PutLe32(r.data() + 12, text);
        PutLe16(r.data() + 16, a);
        PutLe16(r.data() + 18, b);
        return r;
    }
    void Point(uint32_t cls, int32_t rank, int32_t rule, const std::u16string& t, uint16_t fx,
               uint16_t fy) {
        points.push_back(Record(cls, 0,
                                uint32_t(t.size()) | uint32_t(rank) << 8 | uint32_t(rule) << 13,
                                Text(t), fx, fy));
    }
    void Line(uint32_t cls, int32_t rank, const std::u16string& t,
              const std::vector<std::pair<uint16_t, uint16_t>>& chars, int32_t countOverride = -1) {
        const uint16_t first = uint16_t(fractions.size());
        fractions.insert(fractions.end(), chars.begin(), chars.end());
        const uint32_t n = uint32_t(countOverride >= 0 ? countOverride : int32_t(chars.size()));
        lines.push_back(Record(cls, 100, uint32_t(t.size()) | uint32_t(rank) << 8 | n << 19,
                               Text(t), first, 0));
    }
    void Shield(uint32_t cls, int32_t rank, const std::u16string& t, uint16_t fx, uint16_t fy) {
        std::vector<uint8_t> r = Record(cls, 100, 0, Text(t), fx, fy);
        r[8] = uint8_t(t.size());
        r[11] = uint8_t(rank);
        shields.push_back(r);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> u(56, 0);
        PutLe32(u.data() + 4, uint32_t(bands.size()));
        PutLe16(u.data() + 8, uint16_t(points.size()));
        PutLe16(u.data() + 12, uint16_t(lines.size()));
        PutLe16(u.data() + 10, uint16_t(shields.size()));
        PutLe32(u.data() + 36, uint32_t(fractions.size() * 4));
        PutLe32(u.data() + 44, uint32_t(pool.size() * 2));
        PutLe32(u.data() + 52, 1);
        for (const Band& b : bands) {
            std::vector<uint8_t> r(20, 0);
            PutLe32(r.data() + 4, uint32_t(b.limit));
            const int16_t v[6] = {b.points,     b.shields,     b.lines,
                                  b.firstPoint, b.firstShield, b.firstLine};
            for (int i = 0; i < 6; ++i)
                PutLe16(r.data() + 8 + 2 * i, uint16_t(v[i]));
            u.insert(u.end(), r.begin(), r.end());
        }
        for (const auto* list : {&points, &lines, &shields})
            for (const auto& r : *list)
                u.insert(u.end(), r.begin(), r.end());
        for (const auto& [fx, fy] : fractions) {
            uint8_t f[4];
            PutLe16(f, fx);
            PutLe16(f + 2, fy);
            u.insert(u.end(), f, f + 4);
        }
        for (char16_t c : pool) {
            u.push_back(uint8_t(c & 0xFF));
            u.push_back(uint8_t(c >> 8));
        }
        u.resize(u.size() + 40, 0);
        return u;
    }
};

// The view of a loaded unit as the map database fills it for layer 22.
inline CellUnitView ViewOf(const std::vector<uint8_t>& u) {
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    if (u.size() < 56) return v;
    v.layer = 22;
    v.data = u.data();
    v.size = uint32_t(u.size());
    CellUnitLayer22& l = v.layer22;
    l.data = u.data();
    l.size = v.size;
    l.counts[0] = GetLeI32(u.data() + 4);
    l.counts[1] = GetLeI16(u.data() + 8);
    l.counts[2] = GetLeI16(u.data() + 12);
    l.counts[3] = GetLeI16(u.data() + 10);
    // Offsets as the database lays them out; one past the unit's end stands for any further.
    auto at = [&](int64_t offset) {
        return u.data() + (offset < 0 || offset > int64_t(u.size()) ? int64_t(u.size()) : offset);
    };
    int64_t p = 56;
    for (int i = 0; i < 4; ++i) {
        l.arrays[i] = at(p);
        p += 20 * int64_t(l.counts[i]);
    }
    l.blocks[0] = at(p);
    l.blockSizes[0] = GetLe32(u.data() + 36);
    l.blocks[1] = at(p + l.blockSizes[0]);
    l.blockSizes[1] = GetLe32(u.data() + 44);
    return v;
}
