// The route line: a planned route (or an alternative) drawn over a frame. Legs carry only their
// links' end points and cells, and links may belong to any road level, so the line is built cell
// by cell over the visible cells: each leg's partial first and last links from the leg's own
// start and end, and in between the route links of each cell at full shape where the road
// services resolve them to base links, as straight steps between link points where they cannot.
// Every piece goes into one polyline buffer that joins pieces sharing an end point and draws
// whenever the chain breaks or the buffer fills, in the route's pen with direction marks when the
// display flags ask for them.
#pragma once

#include "mapdb/road_records.h"

#include <cstdint>

struct NavContext;
struct ViewTransform;
struct RouteSection;
struct RouteSectionList;
struct RouteLinkExpansion;

constexpr int32_t ROUTE_BUFFER_CAPACITY = 1000; // points of the polyline buffer
constexpr int32_t ROUTE_SHAPE_CAPACITY = 2000;  // points of a shape read
constexpr uint32_t ROUTE_SHAPE_BYTES = 16000;
constexpr uint32_t ROUTE_EXPANSION_BYTES = 2048; // 256 link entries
constexpr uint32_t ROUTE_BASE_WORK_BYTES = 17024;
constexpr uint32_t ROUTE_RESOLVED_BYTES = 1024; // the resolved pairs before the shape buffer

// A route link found in a visible cell: the link, its direction (1 against the link), its level
// and its cell, in the road reference's form.
using RouteLinkRef = LinkRef;

// Where a ref lies in the route.
struct RouteLinkPos {
    uint16_t index;   // of the link in its section
    uint16_t section; // section index
};

// The route line's accumulator. Mode 0 draws each piece when the chain breaks or the room runs
// out; mode 1 collects the pieces as parts of screen points for a caller.
struct RoutePolylineBuffer {
    uint32_t mode;
    int32_t* worldPoints;  // pairs
    int32_t* screenPoints; // same capacity
    int32_t capacity;      // points
    int32_t count;
    int32_t* partCounts; // mode 1
    int32_t partCapacity;
    int32_t partIndex; // parts begun (mode 1; starts at 1)
    int32_t partPoints;
    uint32_t tableUnit[2];
};

// 0; -1 (no section, first or last section without link, no link at all); 3 (no working
// storage); the error of the visible cells (0x80041003 when no cell lies under the view).
int32_t DrawRouteLine(NavContext* nav, RouteSectionList* sections, ViewTransform* view,
                      int16_t surface, int32_t styleId);

// The legs not yet passed into the buffer, cell by cell over the listed cells: refs and
// positions have room for capacity links, expansion for 256 link entries.
void WalkRouteSections(NavContext* nav, const RouteSectionList* sections, ViewTransform* view,
                       int16_t surface, const uint32_t* cells, int32_t cellCount,
                       RouteLinkRef* refs, RouteLinkPos* positions, uint32_t capacity,
                       void* expansion, RoutePolylineBuffer* buffer, int32_t markSize);

// 0, or -1 when the buffer is not set up or a piece does not fit it.
int32_t AppendRoutePoints(int16_t surface, ViewTransform* view, const int32_t* points,
                          int32_t count, RoutePolylineBuffer* buffer, int32_t reverse,
                          int32_t markSize);
// Draws what the buffer holds (mode 0) and empties it.
void FlushRoutePoints(int16_t surface, ViewTransform* view, RoutePolylineBuffer* buffer,
                      int32_t markSize);

int16_t CollectRouteLinksInCell(NavContext* nav, const RouteSectionList* sections,
                                int32_t sectionIndex, uint32_t cell, RouteLinkRef* refs,
                                RouteLinkPos* positions, int32_t capacity, int32_t fromCar,
                                int32_t carIndex);

// phase 0: the section's first link from its start; 1: its last link up to its end.
int32_t DrawSectionEnd(NavContext* nav, const RouteSectionList* sections,
                       const RouteSection* section, ViewTransform* view, int16_t surface,
                       const uint32_t* cells, int32_t cellCount, int32_t phase,
                       int32_t sectionIndex, RoutePolylineBuffer* buffer, void* work,
                       int32_t* carSection, int32_t* carIndex, int32_t markSize);

// mode 0: the first link from the section start; 1: the last link up to the section end; 3: a
// one-link section from start to end. 0, 3 (no shape buffer) or -1 (a failed projection or a
// refused piece).
int32_t DrawPartialLink(NavContext* nav, ViewTransform* view, int16_t surface,
                        const uint32_t* cells, int32_t cellCount, const RouteSectionList* sections,
                        const RouteSection* section, int32_t mode, RoutePolylineBuffer* buffer,
                        int32_t markSize);

// The world points of an end link (mode 0 and 3 the first, 1 the last) into points (room for
// ROUTE_SHAPE_CAPACITY), oriented in driving direction; the point count (0: nothing to draw).
int32_t ReadEndLinkShape(NavContext* nav, const ViewTransform* view, const uint32_t* cells,
                         int32_t cellCount, const RouteSectionList* sections,
                         const RouteSection* section, int32_t mode, int32_t* points);

// The straight substitute of an end link from the section's polyline points; the point count.
int32_t StraightEndSegment(const RouteSectionList* sections, const RouteSection* section,
                           int32_t append, int32_t mode, int32_t* points);

int32_t DrawRouteLinksInBaseCell(NavContext* nav, const RouteSectionList* sections,
                                 ViewTransform* view, int16_t surface, uint32_t cell,
                                 const RouteLinkRef* refs, const RouteLinkPos* positions,
                                 int32_t count, void* work, RoutePolylineBuffer* buffer,
                                 int32_t markSize);
int32_t DrawRouteLinksInUpperCell(NavContext* nav, const RouteSectionList* sections,
                                  ViewTransform* view, int16_t surface, uint32_t cell,
                                  const RouteLinkRef* refs, const RouteLinkPos* positions,
                                  int32_t count, void* work, RoutePolylineBuffer* buffer,
                                  int32_t markSize);

// The straight step to link k of section s from the link point before it (pointOnly 0), or the
// line continued at link k's point when that point lies in the view (1). 0, -1 (s or k out of
// range) or the append result.
int32_t AppendStraightLinkStep(NavContext* nav, const RouteSectionList* sections,
                               ViewTransform* view, int16_t surface, int32_t sectionIndex,
                               int32_t linkIndex, int32_t pointOnly, RoutePolylineBuffer* buffer,
                               int32_t markSize);

// what 2: the sub-links of an expansion record; 4: its group count; 5: 1 for a grouped record.
int32_t ExpansionCount(int32_t what, const RouteLinkExpansion* record);
