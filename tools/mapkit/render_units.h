// Card kit: units of the map layers the renderer draws, built from world coordinates. A unit:
// the 52-byte header (word 0 = unit kind | level << 8 | 'U' << 24, the cell rectangle at 4,
// the item area at 28, the point area at 32, the text area at 36, sub-unit and item counts at
// 40/42), the 20-byte sub-unit records at 128 {feature id; kind; scale mask; item count; 0;
// first item}, the items one after another, the point area, the text area and 40 zero bytes.
// Packed points are u16 pairs relative to the unit's cell, as the map database decodes them.
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitPoint {
    int32_t x;
    int32_t y;
};

struct KitSubUnit {
    uint32_t featureId = 0;
    int16_t kind = 0;
    uint16_t mask = 0xFFFF;
    std::vector<Bytes> items;
    int32_t itemCount = -1; // -1: the number of items; else stored as given (damage)
};

struct KitRenderUnit {
    int32_t unitKind = 0; // 0 areas and lines, 1 named points, 2 roads, 6 POIs, 8 objects
    int32_t cell = 0;
    std::vector<KitSubUnit> subUnits;
    Bytes pointArea;
    Bytes textArea;
};

Bytes BuildRenderUnit(const KitRenderUnit& unit);

// The packed form of a world point in a unit of `cell` (0xFFFF on the far edges).
uint16_t KitPackX(int32_t cell, int32_t x);
uint16_t KitPackY(int32_t cell, int32_t y);
// The world point of a packed point of a unit of `cell`.
KitPoint KitUnpack(int32_t cell, uint16_t x, uint16_t y);

// Line or polygon item: count, packed bounding box, packed points; with a feature code the
// head's bits 16-21 say so and the code follows the points (after one spare word).
Bytes KitShapeItem(int32_t cell, const std::vector<KitPoint>& points, int32_t featureCode = -1);
// Named point: class code, packed point, the name (UTF-16, zero-terminated) from byte 12;
// flag is byte 10 (non-zero: no name follows); a class code for the accessor ends the item.
Bytes KitNamedPointItem(int32_t cell, uint32_t classCode, KitPoint point,
                        const std::u16string& name, uint8_t flag = 0);
// Road item (24 bytes): line id, its points (appended to the unit's point area), flags, name
// and attribute-text offsets into the text area (0xFFFF none).
Bytes KitRoadItem(KitRenderUnit* unit, const std::vector<KitPoint>& points, uint32_t flags,
                  uint16_t nameOffset = 0xFFFF, uint16_t attributeOffset = 0xFFFF,
                  uint16_t lineId = 0);
// POI item (40 bytes): symbol code, world point, name offset into the text area.
Bytes KitPoiItem(uint32_t symbolCode, KitPoint point, uint32_t nameOffset, int16_t nameAdjust);
// Point object item (24 bytes): object code and world point.
Bytes KitObjectItem(uint32_t code, KitPoint point);
// Appends a UTF-16 text to the unit's text area; its offset there.
uint32_t KitAddText(KitRenderUnit* unit, const std::u16string& text);

// A point of interest: its kind code (the POI pass's sub-unit id and the symbol drawn), world
// point and name (empty: none).
struct KitPoi {
    uint32_t code = 0;
    KitPoint point{};
    std::u16string name;
    std::string letterKey; // the name's pinyin initials (TAB between alternatives)
    uint32_t district = 0;
};
// The POI layer's cells (layer file role 2, one sub-block): a unit of kind 6 per cell of `level`
// that holds POIs, in id order; in it one sub-unit (item kind 11) per kind code, ascending, with
// that code's POIs in the order given. A POI's 40-byte record names its texts in the text area
// (never at offset 0): its name (UTF-16) and behind it its letter key (narrow), whose length
// the record's field 34 gives. The level-2 default serves the map's street scales up to
// 1:50,000 (level-1 cells take their parent's unit).
std::vector<KitCell> KitPoiCells(const std::vector<KitPoi>& pois, int32_t level = 2);
