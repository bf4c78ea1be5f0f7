// The inset view's route geometry: the state that the map form of the inset keeps from one
// picture to its overlays (the route's screen points, the manoeuvre arrow's ends, the name
// segments and placed characters, in MapDrawContext's insetRouteState), the connection marks
// that decide which road links around the manoeuvre are drawn, the cuts of the route's first
// and last links, the trim to the pen's clip rectangle, and the arrow's points and head.
// Also the sketch form's helpers: its 8-point ring, its scale, the route's end heading.
#pragma once

#include "mapdb/geom_int.h"
#include "render/view/map_view.h"
#include "routeplan/road_services.h"

#include <cstdint>

constexpr int32_t INSET_POINT_CAPACITY = 256;
constexpr int32_t INSET_NAME_SEGMENTS = 10;
constexpr int32_t INSET_NAME_CHARS = 40;
constexpr int32_t INSET_NAME_LENGTH = 32;
constexpr int32_t INSET_ARROW_BEFORE = 80; // pixels (Manhattan) before the manoeuvre point

// Connection marks of a road entry (flags bits 6..7).
constexpr uint32_t INSET_MARK_MASK = 0xC0, INSET_CONNECTED = 128, INSET_VISITED = 64;

// A run of route points that carries one road name.
struct InsetNameSegment {
    int32_t first, last; // point indices
    uint32_t cell;
    uint16_t link;
    uint16_t length; // characters of text
    char16_t text[INSET_NAME_LENGTH];
};

struct InsetPlacedChar {
    int32_t x, y; // centre
    char16_t ch;
};

struct InsetRouteState {
    int32_t count; // route points kept, at most INSET_POINT_CAPACITY
    GeoPoint points[INSET_POINT_CAPACITY];
    int32_t arrowStart, arrowEnd; // point indices, -1 none
    int32_t maneuverIndex;        // -1 none
    int32_t lastInside;           // the last point before the route leaves the view, -1 none
    int32_t segmentCount;
    InsetNameSegment segments[INSET_NAME_SEGMENTS];
    int32_t charCount;
    InsetPlacedChar chars[INSET_NAME_CHARS];
    int32_t fontCode, haloKind;
    uint32_t nameColour;
    int32_t outlineColour;
};
static_assert(sizeof(InsetRouteState) <= INSET_ROUTE_STATE_BYTES);

InsetRouteState* InsetRouteOf(MapDrawContext* ctx);
// Empty: no points, no arrow, no names.
void ClearInsetRoute(InsetRouteState* state);

// Two entries share an end: a non-zero cell of one is a cell of the other and both give the same
// positive node number for it.
bool InsetLinksShareEnd(const SketchLinkRecord& a, const SketchLinkRecord& b);
void MarkRouteConnectedLinks(const SketchLinkRecord* ring, int32_t n, SketchLinkRecord* links,
                             int32_t m);
// 0 when the entry reaches the route over shared ends; else the last answer (-1 none asked).
int32_t IsLinkConnectedToRoute(SketchLinkRecord* links, int32_t m, int32_t i);

// Keeps the part of the polyline up to the point nearest (x, y) (keepTail 0: result k + 2) or
// from it (keepTail 1: result count - k), the foot standing in for the cut point; -1 when no
// foot is found. The reversed form swaps the flag's meaning.
int32_t CutPolylineAtPoint(int32_t x, int32_t y, int32_t keepTail, int32_t count, GeoPoint* points);
int32_t CutPolylineAtPointReversed(int32_t x, int32_t y, int32_t keepTail, int32_t count,
                                   GeoPoint* points);

// Drops the points before the first and after the last inside the pen's clip rectangle, clips
// the two cut segments to it and moves the state's indices and the name segments with the
// points. The new count; 0 when no point is inside.
int32_t TrimInsetRouteToClip(MapDrawContext* ctx, InsetNameSegment* segments, int32_t n,
                             GeoPoint* points, int32_t count);
// Fixes the arrow's start (80 pixels before the manoeuvre point, or the first point) and end
// (from the margin w = insetMargin), inserting at most two points (the buffer has room for
// count + 2), moves the indices behind an insertion, and copies up to INSET_POINT_CAPACITY
// points into the state; no stored index points past the points kept. The points kept.
int32_t InsertInsetArrowPoints(MapDrawContext* ctx, InsetNameSegment* segments, int32_t n,
                               GeoPoint* points, int32_t count);

// A character centred at (cx, cy) touches the arrow: for some segment of the arrow it lies in
// the segment's box widened by 2 pixels and the cross product of the segment with the centre is
// below 2.
bool InsetCharTouchesArrow(const InsetRouteState* state, int32_t cx, int32_t cy);
// Places one name's characters along its segment outside the arrow, each of size pixels, at the
// first place where the visible length holds them: 1 placed, 0 not (the segment lies in the
// arrow, is too short, or a character leaves the view, touches the arrow or another
// character), -1 when the characters would pass the room of 40 (the placement ends).
int32_t PlaceInsetNameChars(MapDrawContext* ctx, const ViewTransform* view, const GeoPoint* points,
                            int32_t count, const InsetNameSegment& segment, int32_t size);
// Every name segment placed with the text style of 20007 (-1 without it), whose font, halo and
// colours are kept for the drawing.
int32_t PlaceInsetNames(MapDrawContext* ctx, const ViewTransform* view, const GeoPoint* points,
                        int32_t count, const InsetNameSegment* segments, int32_t n);
// Each placed character as a one-character outlined text.
void DrawInsetNameChars(MapDrawContext* ctx, int16_t surface);

struct InsetTriangle {
    GeoPoint tip, left, right;
};
// The arrow head at the state's arrow end: the tip `base` ahead, the corners `base` behind and
// `base` to either side. -1 without an arrow end.
int32_t InsetArrowHeadTriangle(MapDrawContext* ctx, int32_t base, InsetTriangle* triangle);

// A ring of the last `capacity` items of `itemSize` bytes.
struct PointRing {
    uint8_t* buffer;
    uint32_t stored; // capped at the capacity
    uint32_t capacity;
    uint32_t next;
    uint32_t itemSize;
};
int32_t PointRingInit(PointRing* ring, void* buffer, uint32_t capacity, uint32_t itemSize);
int32_t PointRingPush(PointRing* ring, const void* items, uint32_t n);
// Item i from the oldest kept; -1 for i outside the items kept.
int32_t PointRingGet(const PointRing* ring, int32_t i, void* out);

// The sketch's centre and scale that show A and B in a panel of width x height pixels.
int32_t FitSketchScale(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t width,
                       int32_t height, int32_t* cx, int32_t* cy);
// The newest ring point and the heading from the point before it, whole degrees from the
// screen's +x towards +y (90 when the two are equal); -1 (heading -1) for fewer than 2 points.
int32_t SketchRouteEndHeading(const PointRing* ring, int32_t* x, int32_t* y, int32_t* heading);
// 1 when the point lies on an edge of the box {left, top, right, bottom}.
int32_t PointOnBoxEdge(const GeoPoint& point, const int32_t box[4]);
