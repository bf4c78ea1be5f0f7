// Round brushes: anti-aliased discs of radius 1..40 (Wu's circle) stamped at the ends of wide
// segments for round caps and joins. The coverage grids are built once into the pen state;
// stamping blends the outline colour into the rim and paints the inside with the line colour,
// and marks the centre so that the next segment sharing the point does not stamp it again.
#pragma once

#include <cstdint>

struct MapDrawContext;

// 0, or -1 when the grids would not fit (the table is left empty).
int32_t BuildRoundBrushTable(MapDrawContext* ctx);
// The grid of a radius ((2R + 3) squared cells, rows first, centre in the middle); null when
// there is none.
const uint8_t* RoundBrushGrid(const MapDrawContext* ctx, int32_t radius);
// 0, or -1 when radius < 1 or radius + outlineWidth > 40 (nothing drawn).
int32_t StampRoundBrush(MapDrawContext* ctx, uint16_t* pixels, uint16_t outlineColour,
                        uint16_t lineColour, int32_t cx, int32_t cy, int32_t radius);
