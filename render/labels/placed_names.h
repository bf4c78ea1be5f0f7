// The immediate name placement of the feature passes: while a pass draws it offers point names,
// road names and route-number shields to the placed-name lists of the map view. A name is taken
// only where its screen box covers no name taken before (a point name may push out one of a
// lower POI category); the lists outlive the frame while scale, angle and mode stay, so names
// keep their world points while the map pans. A fourth list keeps POI symbol points apart.
// Main thread only, like the rest of the map view.
#pragma once

#include <cstdint>

struct MapDrawContext;
struct ViewTransform;
struct PlacedName;
struct SymbolPoint;

enum PlacedNameKind : int32_t {
    PLACED_ROAD_NAME = 0,
    PLACED_POINT_NAME = 1,
    PLACED_SHIELD = 2,
};

// Answers of OverlapsPlacedNames.
enum PlacedOverlap : int32_t {
    OVERLAP_NONE = 0,
    OVERLAP_POINT_NAME = 1,
    OVERLAP_ROAD_NAME = 2,
    OVERLAP_SHIELD = 3,
};

// The slot taken (the caller completes world point, colours, halo kind, tag), or null.
PlacedName* AddPlacedName(const ViewTransform* view, const int32_t screenPoint[2],
                          const int32_t worldPoint[2], const void* text, int32_t font,
                          int32_t withText, uint32_t classCode, int32_t haloKind, int32_t kind);
// A road name turned by (sin, cos) x 1024 (flag -1 mirrors); into the point-name list when
// kind is non-zero, else the road-name list.
PlacedName* AddRotatedName(const ViewTransform* view, const int32_t screenPoint[2],
                           const void* text, int32_t font, int32_t sin, int32_t cos, int32_t flag,
                           int32_t haloKind, int32_t kind);
// Which earlier name the box overlaps (PlacedOverlap), with that slot's index in *slot.
int32_t OverlapsPlacedNames(const int32_t rect[4], int32_t* slot, int32_t kind);
void ClearPlacedNames();
void ClearDrawnMarks();
void CarryPlacedNames(int32_t centreX, int32_t centreY, int16_t surface, const ViewTransform* view,
                      int32_t keepRoadNames);
// The entry taken, or 0 when the point's square overlaps one taken before (or 200 are taken).
int32_t AddSymbolPoint(MapDrawContext* ctx, const ViewTransform* view, const int32_t point[2],
                       uint32_t id, int32_t size);
void ClearSymbolPoints();
// 1 when one of the first `count` slots in drawing order (point names, shields, road names) is
// drawn and holds the same text.
int32_t NameAlreadyDrawn(const char16_t* text, int32_t count);
// A drawn point name of that text, or null (kept for the screens; no caller here).
const PlacedName* FindDrawnPointName(const char16_t* text);

// Text operations. Map texts are UTF-16 unless IsMapTextNarrow says GBK.
int32_t MapTextEmpty(const void* text);
void MapTextExtent(const char16_t* text, int32_t pixels, int32_t* width, int32_t* height);
// Copies (at most bytes - 2 bytes) or converts the map text into destination and measures it at
// the font's pixel size; 0, or -1 (nothing copied, 0 x 0) without text or room.
int32_t PrepareMapText(const void* source, int32_t font, int32_t unused, char16_t* destination,
                       int32_t bytes, int32_t* width, int32_t* height);
int32_t WideCompare(const char16_t* a, const char16_t* b);
int32_t FontForBand(const MapDrawContext* ctx, int32_t font, int32_t band);
void MidPoint(const int32_t p[2], const int32_t q[2], int32_t out[2]);

// Rectangle operations (left, top, right, bottom).
void TranslateRect(int32_t rect[4], int32_t dx, int32_t dy);
void TranslatePoint(int32_t* x, int32_t* y, int32_t dx, int32_t dy);
void TurnedRectBounds(int32_t rect[4], int32_t sin, int32_t cos, int32_t flag);
int32_t RotatedRectsIntersect(const int32_t a[4], int32_t sinA, int32_t cosA, int32_t flagA,
                              const int32_t b[4], int32_t sinB, int32_t cosB, int32_t flagB);
