// The map's main line drawer: a wide polyline drawn segment by segment as quads between round
// brushes, so that consecutive segments join without gaps. In the flat views each quad is a
// rectangle filled straight by scan conversion; in the bird's-eye view each end takes the width
// of its row and the quad, a trapezoid, goes through the span fill with anti-aliased edges. A
// 1-pixel pen without outline draws thin anti-aliased lines. Drawing normalises the pen for
// later drawing too: line colour even, outline colour odd (the mark bit).
#pragma once

#include "render/raster/flat_segment.h"
#include "render/raster/quad_fill.h"

#include <cstdint>

struct MapDrawContext;

// points: count (x, y) pairs in raster pixels. 0 (also for count < 2), or -1 when the surface
// has no pixels or no span table is given. arrowMode 1/2: direction arrows along (against) the
// points.
int32_t DrawWidePolyline(MapDrawContext* ctx, const int32_t* points, int32_t count, int16_t surface,
                         int32_t arrowMode, RowSpanTable* spans);
// Direction, end widths and corners of a segment whose ends are set; previous may be null.
void BuildSegmentEnds(MapDrawContext* ctx, SegmentRecord* segment, const SegmentRecord* previous);
void SetSegmentEndWidths(MapDrawContext* ctx, QuadPoint* endA, QuadPoint* endB);
// The two corners half the end's width to either side, on the rim of the end's round brush.
void OffsetSegmentEnd(MapDrawContext* ctx, int32_t angle, int32_t sine, int32_t cosine,
                      int32_t width, int32_t turnClass, const QuadPoint* end, QuadPoint* cornerLeft,
                      QuadPoint* cornerRight);
// The vertices a1, b1, b2, a2 with the side (1 left, 0 right bound) of the edge each starts.
// Returns 4.
int32_t BuildSegmentQuad(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                         const SegmentRecord* segment, QuadPoint* quad);
