// Card kit: renderer units (see render_units.h).
#include "tools/mapkit/render_units.h"

#include "tools/mapkit/kit_bytes.h"

#include "mapdb/cell_grid.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// The map database's scale of a level: cell size over 65,535 doubled until it passes 9,000.
void LevelScale(int32_t level, int32_t* scaleX, int32_t* scaleY, int32_t* shift) {
    int32_t w = 0, h = 0;
    CellSizeAtLevel(level, &w, &h);
    double s = double(std::max(w, h)) / 65535.0;
    *shift = 0;
    // The larger side decides the shift and both axes share it. A cell 655,350 units wide starts
    // at s = 10 and stops at 10,240 after ten doublings, so shift is 10 and the scale 10,240. The
    // cell size must not be zero, or the loop would not end.
    while (s < 9000.0) {
        s *= 2;
        ++*shift;
    }
    *scaleX = int32_t((int64_t(w) << *shift) / 65535);
    *scaleY = int32_t((int64_t(h) << *shift) / 65535);
}

uint16_t Pack(int32_t v, int32_t origin, int32_t far, int32_t scale, int32_t shift) {
    // The far edge has a code of its own, which KitUnpack turns back into the exact edge, so no
    // rounding opens a gap between neighbouring cells.
    if (v >= far) return 0xFFFF;
    int64_t r = (int64_t(v - origin) << shift) / scale;
    auto decode = [&](int64_t q) { return origin + ((int64_t(scale) * q) >> shift); };
    if (r < 0) r = 0;
    // 65,535 is reserved for the far edge, so points inside the cell stop one below it. Points
    // before the origin were clamped to 0.
    if (r > 65534) r = 65534;
    // The division cuts off, so the next step up may be nearer. With scale 10,240 and shift 10 a
    // step is 10 units: 27 units from the origin gives r = 2, which decodes to 20, and the step to
    // 3 decodes to 30 and wins. A tie keeps the lower value.
    if (r < 65534 && std::llabs(decode(r + 1) - v) < std::llabs(decode(r) - v)) ++r;
    return uint16_t(r);
}

} // namespace

// The result has meaning only together with this cell: unpacking it with another cell's origin and
// scale gives a different place.
uint16_t KitPackX(int32_t cell, int32_t x) {
    int32_t x0, y0, x1, y1, sx, sy, shift;
    CellRect(cell, &x0, &y0, &x1, &y1);
    LevelScale(CellLevel(cell), &sx, &sy, &shift);
    return Pack(x, x0, x1, sx, shift);
}

uint16_t KitPackY(int32_t cell, int32_t y) {
    int32_t x0, y0, x1, y1, sx, sy, shift;
    CellRect(cell, &x0, &y0, &x1, &y1);
    LevelScale(CellLevel(cell), &sx, &sy, &shift);
    return Pack(y, y0, y1, sy, shift);
}

// Undoes KitPackX and KitPackY up to their rounding. The value 0xFFFF is not scaled but stands for
// the far edge itself.
KitPoint KitUnpack(int32_t cell, uint16_t ux, uint16_t uy) {
    int32_t x0, y0, x1, y1, sx, sy, shift;
    CellRect(cell, &x0, &y0, &x1, &y1);
    LevelScale(CellLevel(cell), &sx, &sy, &shift);
    return {ux == 0xFFFF ? x1 : int32_t(x0 + ((int64_t(sx) * ux) >> shift)),
            uy == 0xFFFF ? y1 : int32_t(y0 + ((int64_t(sy) * uy) >> shift))};
}

Bytes KitShapeItem(int32_t cell, const std::vector<KitPoint>& points, int32_t featureCode) {
    const bool coded = featureCode >= 0;
    // A coded item has 8 bytes more, the spare word and the code. Three points make 12 + 12 + 8 =
    // 32 bytes, with the code at 28.
    Bytes b(12 + 4 * points.size() + (coded ? 8 : 0), 0);
    // Starts inside out so that the first point sets all four bounds. With no points it would stay
    // that way, which is why the box is then left at zero.
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    for (const KitPoint& p : points) {
        bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
    }
    // The count has 16 bits and bit 16 marks the code, so three coded points give 0x10003.
    KitPut32(b, 0, uint32_t(points.size() & 0xFFFF) | (coded ? 1u << 16 : 0u));
    if (!points.empty()) {
        KitPut16(b, 4, KitPackX(cell, bx0));
        KitPut16(b, 6, KitPackY(cell, by0));
        KitPut16(b, 8, KitPackX(cell, bx1));
        KitPut16(b, 10, KitPackY(cell, by1));
    }
    for (size_t i = 0; i < points.size(); ++i) {
        KitPut16(b, 12 + 4 * i, KitPackX(cell, points[i].x));
        KitPut16(b, 14 + 4 * i, KitPackY(cell, points[i].y));
    }
    if (coded) KitPut32(b, 16 + 4 * points.size(), uint32_t(featureCode));
    return b;
}

Bytes KitNamedPointItem(int32_t cell, uint32_t classCode, KitPoint point,
                        const std::u16string& name, uint8_t flag) {
    // Counts the terminator, whose bytes come from the zero fill.
    const size_t textBytes = 2 * (name.size() + 1);
    Bytes b(12 + textBytes + 4, 0);
    KitPut32(b, 0, classCode);
    KitPut16(b, 4, KitPackX(cell, point.x));
    KitPut16(b, 6, KitPackY(cell, point.y));
    // Covers the text and the class code behind it. A four-character name takes 10 bytes, so this
    // field is 14 and the closing code sits at 22.
    KitPut16(b, 8, uint16_t(textBytes + 4));
    b[10] = flag;
    for (size_t i = 0; i < name.size(); ++i)
        KitPut16(b, 12 + 2 * i, uint16_t(name[i]));
    KitPut32(b, 12 + textBytes, classCode);
    return b;
}

// Puts the points into the unit and returns just the record, so the record belongs in that same
// unit, and the unit's cell must be set before the call.
Bytes KitRoadItem(KitRenderUnit* unit, const std::vector<KitPoint>& points, uint32_t flags,
                  uint16_t nameOffset, uint16_t attributeOffset, uint16_t lineId) {
    Bytes b(24, 0);
    KitPut16(b, 0, lineId);
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    for (const KitPoint& p : points) {
        bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
    }
    const int32_t cell = unit->cell;
    KitPut16(b, 2, uint16_t(points.size()));
    if (!points.empty()) {
        KitPut16(b, 4, KitPackX(cell, bx0));
        KitPut16(b, 6, KitPackY(cell, by0));
        KitPut16(b, 8, KitPackX(cell, bx1));
        KitPut16(b, 10, KitPackY(cell, by1));
    }
    KitPut32(b, 12, flags);
    // The start is counted in 16-bit values, not bytes, and has to be taken before the loop
    // appends: behind one road of three points (12 bytes) it is 6.
    KitPut32(b, 16, uint32_t(unit->pointArea.size() / 2));
    KitPut16(b, 20, nameOffset);
    KitPut16(b, 22, attributeOffset);
    for (const KitPoint& p : points) {
        const size_t at = unit->pointArea.size();
        unit->pointArea.resize(at + 4);
        KitPut16(unit->pointArea, at, KitPackX(cell, p.x));
        KitPut16(unit->pointArea, at + 2, KitPackY(cell, p.y));
    }
    return b;
}

// The point stays in full world coordinates, so no cell is needed. Fields not set here remain
// zero, and KitPoiCells fills in some of them afterwards.
Bytes KitPoiItem(uint32_t symbolCode, KitPoint point, uint32_t nameOffset, int16_t nameAdjust) {
    Bytes b(40, 0);
    KitPut32(b, 0, symbolCode);
    KitPut32(b, 4, uint32_t(point.x));
    KitPut32(b, 8, uint32_t(point.y));
    KitPut32(b, 16, nameOffset);
    KitPut16(b, 24, uint16_t(nameAdjust));
    return b;
}

Bytes KitObjectItem(uint32_t code, KitPoint point) {
    Bytes b(24, 0);
    KitPut32(b, 0, code);
    KitPut32(b, 4, uint32_t(point.x));
    KitPut32(b, 8, uint32_t(point.y));
    return b;
}

// Returns a byte offset within the text area. Equal texts are stored again, and an empty one still
// takes its two terminator bytes.
uint32_t KitAddText(KitRenderUnit* unit, const std::u16string& text) {
    const uint32_t at = uint32_t(unit->textArea.size());
    for (char16_t c : text) {
        unit->textArea.push_back(uint8_t(c));
        unit->textArea.push_back(uint8_t(c >> 8));
    }
    unit->textArea.push_back(0);
    unit->textArea.push_back(0);
    return at;
}

// Works in two passes: the item sizes are summed first to place every area, then the bytes are
// copied to those places. The unit is only read, so all roads and texts must have been added
// before.
Bytes BuildRenderUnit(const KitRenderUnit& unit) {
    const uint32_t records = 128;
    uint32_t items = records + 20 * uint32_t(unit.subUnits.size());
    uint32_t itemBytes = 0, itemCount = 0;
    for (const KitSubUnit& s : unit.subUnits)
        for (const Bytes& i : s.items) {
            itemBytes += uint32_t(i.size());
            ++itemCount;
        }
    // Items may have any length, so the point area is rounded up to a multiple of 4. Two sub-units
    // with 50 item bytes put the items at 168 and the points at 220 instead of 218.
    const uint32_t pointArea = (items + itemBytes + 3) & ~3u;
    const uint32_t textArea = pointArea + uint32_t(unit.pointArea.size());
    Bytes u(textArea + unit.textArea.size() + 40, 0);
    int32_t x0, y0, x1, y1;
    CellRect(unit.cell, &x0, &y0, &x1, &y1);
    KitPut32(u, 0,
             uint32_t(unit.unitKind) | uint32_t(CellLevel(unit.cell)) << 8 | uint32_t('U') << 24);
    KitPut32(u, 4, uint32_t(x0));
    KitPut32(u, 8, uint32_t(y0));
    KitPut32(u, 12, uint32_t(x1));
    KitPut32(u, 16, uint32_t(y1));
    KitPut32(u, 28, items);
    // An offset of 0 says that the area is absent.
    KitPut32(u, 32, unit.pointArea.empty() ? 0 : pointArea);
    KitPut32(u, 36, unit.textArea.empty() ? 0 : textArea);
    KitPut16(u, 40, uint16_t(unit.subUnits.size()));
    // The total stops at 32,767, while the sub-unit records below carry their counts in 32 bits.
    KitPut16(u, 42, uint16_t(std::min<uint32_t>(itemCount, 0x7FFF)));
    KitPut16(u, 46, uint16_t(records));
    uint32_t at = items;
    for (size_t s = 0; s < unit.subUnits.size(); ++s) {
        const KitSubUnit& sub = unit.subUnits[s];
        const uint32_t r = records + 20 * uint32_t(s);
        KitPut32(u, r, sub.featureId);
        KitPut16(u, r + 4, uint16_t(sub.kind));
        KitPut16(u, r + 6, sub.mask);
        KitPut32(u, r + 8,
                 sub.itemCount >= 0 ? uint32_t(sub.itemCount) : uint32_t(sub.items.size()));
        // An empty sub-unit gets the offset at which the next one's items begin.
        KitPut32(u, r + 16, at);
        for (const Bytes& i : sub.items) {
            std::copy(i.begin(), i.end(), u.begin() + at);
            at += uint32_t(i.size());
        }
    }
    std::copy(unit.pointArea.begin(), unit.pointArea.end(), u.begin() + pointArea);
    std::copy(unit.textArea.begin(), unit.textArea.end(), u.begin() + textArea);
    return u;
}

std::vector<KitCell> KitPoiCells(const std::vector<KitPoi>& pois, int32_t level) {
    // The ordered maps give the ascending cells and codes. They hold pointers into pois, which
    // must stay unchanged until the units are built.
    std::map<int32_t, std::map<uint32_t, std::vector<const KitPoi*>>> byCell;
    for (const KitPoi& p : pois) {
        const int32_t cell = CellIdAtPoint(level, p.point.x, p.point.y);
        // A point for which the lookup gives no positive cell id is left out without a message.
        if (cell > 0) byCell[cell][p.code].push_back(&p);
    }
    std::vector<KitCell> cells;
    for (const auto& [cell, byCode] : byCell) {
        KitRenderUnit unit;
        unit.unitKind = 6;
        unit.cell = cell;
        // No record's texts start at offset 0, which reads as none.
        unit.textArea.assign(4, 0);
        for (const auto& [code, list] : byCode) {
            KitSubUnit sub{code, 11, 0xFFFF, {}};
            for (const KitPoi* p : list) {
                // The key follows its name without padding, so its start is the name offset plus
                // nameBytes. A three-character name with a two-letter key takes 8 + 3 bytes: the
                // first POI's texts start at 4 and the next one's at 15.
                const uint32_t at = KitAddText(&unit, p->name);
                const uint32_t nameBytes = uint32_t(unit.textArea.size()) - at;
                unit.textArea.insert(unit.textArea.end(), p->letterKey.begin(), p->letterKey.end());
                unit.textArea.push_back(0);
                const uint32_t keyBytes = uint32_t(p->letterKey.size()) + 1;
                Bytes item = KitPoiItem(code, p->point, at, 0);
                KitPut32(item, 12, p->district);
                KitPut32(item, 20, nameBytes + keyBytes);
                // One byte, so it stops at 255. For longer names the length still follows from the
                // sum at 20 less the key length at 34.
                item[32] = uint8_t(std::min<uint32_t>(nameBytes, 255));
                KitPut16(item, 34, uint16_t(keyBytes));
                sub.items.push_back(std::move(item));
            }
            unit.subUnits.push_back(std::move(sub));
        }
        cells.push_back(KitCell{cell, {BuildRenderUnit(unit)}});
    }
    return cells;
}
