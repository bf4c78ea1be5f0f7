// Blended RGB565 blits on the graphics library's surfaces: a keyed blit with a global opacity
// (the dimmed screen under a box), the darkening of a whole pixel area (the dead-reckoning mark
// of the main map) and three soft-edged variants. Every blit clips to the target surface and
// works in place on its pixels; integer arithmetic on the spread 32-bit form, no allocation.
#pragma once

#include <cstdint>

// A colour key given as 0x00BBGGRR (red in the low byte) in RGB565; -1 stays "no key".
uint16_t KeyToRgb565(int32_t key);
// The blend weight 0..32 of an opacity percentage (below 0 counts as 0, above 100 as 100).
uint32_t OpacityWeight(int32_t opacity);

// Intersection of two inclusive rectangles; an empty one gives r < l or b < t.
void ClipRectToRect(int32_t l0, int32_t t0, int32_t r0, int32_t b0, int32_t l1, int32_t t1,
                    int32_t r1, int32_t b1, int32_t* l, int32_t* t, int32_t* r, int32_t* b);

// The w x h source pixels at (x, y): opacity 0 draws nothing, 100 (or more) is a plain keyed
// copy, anything between blends every non-key pixel toward the source.
void BlitKeyed(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
               int16_t surface, int32_t opacity);
// Moves each of the w x h pixels toward an RGB565 colour by (weight >> 3) / 32.
void BlendRect565(uint16_t colour, int32_t weight, uint16_t* pixels, int32_t w, int32_t h);
// Soft edges: source pixels near the key or the bitmap's edge are blended, not copied.
void BlitSoftEdge(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                  int16_t surface);
void BlitSoftEdgeAlpha(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels,
                       int32_t key, int16_t surface, int32_t opacity);
// The soft shadow of the bitmap's non-key pixels (radius clamped to 0..5), without the bitmap.
void BlitDropShadow(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                    int16_t surface, int32_t opacity, int32_t offset, int32_t radius);
