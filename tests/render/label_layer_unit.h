// A label-layer unit written by the card kit for tests and fuzz seeds (header, bands, point
// labels, line labels, shields, fraction points, text pool), and the view of it as the map
// database fills one for layer 22.
#pragma once

#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "tools/mapkit/display_files.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using Band = KitLabelBand;

// The card kit's writer of label-layer units.
struct LayerUnit : KitLabelUnit {
    static std::vector<uint8_t> Record(uint32_t cls, uint32_t tag, uint32_t bits, uint32_t text,
                                       uint16_t a, uint16_t b) {
        return KitLabelRecord(cls, tag, bits, text, a, b);
    }
    std::vector<uint8_t> Bytes() const { return Build(); }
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
