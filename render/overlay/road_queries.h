// The screens' questions about the map near a point: which road line lies under a tap or near a
// route point (the road lines of render layer 2, searched cell by cell with a shrinking box), and
// which named place lies nearest (the named points of layer 1). The view-based queries use the
// last drawn frame; before one they find nothing. Every buffer comes from the map pool and goes
// back on every exit; a unit that does not load counts as empty.
#pragma once

#include <cstddef>
#include <cstdint>

struct CellUnitView;

// One road line found (60 bytes; callers compare and copy it whole).
struct RoadHit {
    uint32_t cellId;
    uint32_t itemOffset; // of the road line item from the start of its unit's data
    uint16_t lineId;
    uint16_t kind;       // 2: road line
    uint16_t attrBits67; // bits 6..7 of the item's attribute bits (FindRoadsNearPoint only)
    uint16_t attrBits8to11;
    char16_t name[19]; // up to 19 characters of the name; zero without one
    uint16_t terminator;
    int32_t distance; // map units
};
static_assert(sizeof(RoadHit) == 60);
static_assert(offsetof(RoadHit, lineId) == 8 && offsetof(RoadHit, name) == 16 &&
              offsetof(RoadHit, terminator) == 54 && offsetof(RoadHit, distance) == 56);

// 1 and the nearest road line of the last frame's view within the tolerance, 0 when none (or
// before any frame); a failing cell listing's code as it came. classCount > 0 searches only
// records whose feature code is among classes.
int32_t FindNearestRoadInView(int32_t x, int32_t y, int32_t tolerancePixels, int32_t classCount,
                              const uint32_t* classes, RoadHit* hit);
// Up to max road lines within radiusMetres of the point, nearest first; their number.
int32_t FindRoadsNearPoint(int32_t x, int32_t y, int32_t radiusMetres, RoadHit* hits, int32_t max);
// 0 and the nearest road line within the tolerance (default 10 pixels) of the last frame's
// view; -1 (0, 0, 0x7FFFFFFF) when there is none.
int32_t FindNearestRoadLine(int32_t x, int32_t y, int32_t tolerancePixels, int32_t* cellId,
                            int32_t* lineId, int32_t* distance);
int32_t IsCodeInList(uint32_t code, int32_t count, const uint32_t* codes);
// Where a hit at distance keeps hits[0..count) sorted by distance.
int32_t HitInsertPosition(const RoadHit* hits, int32_t count, int32_t distance);

// Kept for the screens; nothing here calls them.
int32_t FindRoadNameNearPoint(int32_t x, int32_t y, int32_t tolerancePixels, char16_t* name40,
                              int32_t* distance);
int32_t FindRoadNameNear10Px(int32_t x, int32_t y, char16_t* name40, int32_t* distance);
int32_t FindRoadLineAtScale(int32_t x, int32_t y, int32_t scale, int32_t toleranceMetres,
                            int32_t* cellId, int32_t* lineId, int32_t* distance);
// 8-byte entries {u32 cell id; u16 line id; u16 0}.
struct RoadLineRef {
    uint32_t cellId;
    uint16_t lineId;
    uint16_t unused;
};
int32_t FindRoadLinesInRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t scale,
                            int32_t crossing, int32_t max, RoadLineRef* out);

// The nearest named point within radiusMetres (0..29,000; else 210): level-1 cells first, then
// level 2. 0 with the name (nameChars characters with the terminator) and the distance in map
// units; 1 none, 208 no memory; distance stays 0x7F7F7F7F without a find.
int32_t FindNearestPointName(int32_t x, int32_t y, int32_t radiusMetres, int32_t nameChars,
                             char16_t* name, int32_t* distance);
// The search at one cell level: 0 found, 1 none, 208 no memory.
int32_t FindNearestNamedPoint(int32_t level, int32_t x, int32_t y, int32_t radiusMetres,
                              char16_t* name, int32_t nameBytes, int32_t* px, int32_t* py);
// Decodes the road line of that id (at most *count points); the number decoded, also in *count.
int32_t RoadLinePointsById(int32_t cellId, int32_t lineId, int32_t* count, int32_t* points);
// The name of the road line of that id (at most chars - 1 characters, terminated): its length,
// 0 without a name or such a line.
int32_t RoadLineNameById(int32_t cellId, int32_t lineId, char16_t* name, int32_t chars);
