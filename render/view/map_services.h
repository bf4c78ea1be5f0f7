// Small services of the map view that other subsystems call directly: an overlay polyline of
// the map screens drawn with the scanline pen, and two item helpers of the drawing passes.
#pragma once

#include <cstdint>

struct CellUnitView;

// A polyline of surface pixels (x, y pairs) in the colours (0x00BBGGRR; outline -1: none) and
// widths given, clipped to the surface. Always 0.
int32_t DrawOverlayPolyline(uint32_t colour, uint32_t outlineColour, int32_t width,
                            int32_t outlineWidth, const int32_t* points, int32_t count,
                            int16_t surface);
// The two packed corners of an item's box in map coordinates: {x0, y0, x1, y1}.
void DecodeItemBox(const CellUnitView* view, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1,
                   int32_t out[4]);
// Characters before the terminating 0: bytes when map text is narrow, 16-bit units otherwise.
int16_t MapTextLength(const void* text);
