// The scanline pen: wide polylines drawn segment by segment with Bresenham's method along the
// major axis, a cross-section run of the pen's width at every step flanked by outline pixels,
// ends cut square in the cap rows and a round join stamped from the ring map at every vertex.
// The overlay drawing of the screens, the inset view and the feature passes (when the layer
// flags ask for it) use it in place of the quad pen. Line style 0 (and above 3) draws solid
// without anti-aliasing; styles 1..3 (soft outline, embossed, tube) blend their run ends.
// Clip rectangle inclusive, cut to the raster.
#pragma once

#include "render/raster/dash_pattern.h"

#include <cstdint>

struct MapDrawContext;

// Surface without pixels (0, the screen, or one the pen's raster does not fit): the graphics
// library's pen polyline. Always 1.
int32_t DrawStyledPolyline(int16_t surface, const int32_t* points, int32_t count,
                           int32_t arrowMode);
// p0, p1: (x, y). continued: 0 for a polyline's first segment. 0 when nothing of the segment
// lies inside the clip, else 1.
int32_t DrawSolidSegment(MapDrawContext* ctx, uint16_t* pixels, const int32_t* p0,
                         const int32_t* p1, int32_t continued, int32_t arrowMode);
int32_t DrawStyledSegment(MapDrawContext* ctx, uint16_t* pixels, const int32_t* p0,
                          const int32_t* p1, int32_t continued, int32_t style, int32_t arrowMode);
// One cross-section of `width` centred on (x, y): along y when vertical is 1, else along x.
void DrawPenSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t vertical,
                 int32_t width);
// A cross-section cut short by `cut` pixels at its start (cutAtStart 1) or end; the cut side has
// no outline.
void DrawCapSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                 int32_t vertical, int32_t width, int32_t weight, int32_t cutAtStart, int32_t cut);
// weight 0..128: the share of the line colour in the near end pixel.
void DrawStyledSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                    int32_t vertical, int32_t width, int32_t weight);
void DrawStyledCapSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                       int32_t vertical, int32_t width, int32_t weight, int32_t cutAtStart,
                       int32_t cut);
// The disc of a join: radius (width, made odd) >> 1 plus the outline. 0 when it is too big for
// the ring map (nothing drawn), else 1; a centre already marked as a join is not stamped again.
int32_t StampRoundJoin(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t width,
                       int32_t across, int32_t style, int32_t* outRadius, uint16_t outlineColour,
                       uint16_t lineColour, uint16_t keepColour);
// Pixel (x, y) becomes the join mark of colour when inside the clip: 1, else 0. The mark is
// colour - 1 (0 stays 0), or colour + 1 for a colour without blue, which - 1 would recolour.
int32_t MarkJoinPixel(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, uint16_t colour);
// dy, dx > 0: the angle to the x axis in whole degrees 0..90 with sine and cosine x 1024.
int32_t SegmentAngle(MapDrawContext* ctx, int32_t dy, int32_t dx, int32_t* outSin, int32_t* outCos);
// The outline band of `count` pixels beside a styled run, going outwards from `at` (before: from
// the pixel one step beyond `at`).
void DrawOutlineBefore(MapDrawContext* ctx, uint16_t* pixels, int64_t at, int32_t count,
                       int32_t position, int32_t weight, int32_t step, int32_t horizontal,
                       uint16_t bodyColour, uint16_t outlineColour);
void DrawOutlineAfter(MapDrawContext* ctx, uint16_t* pixels, int64_t at, int32_t count,
                      int32_t position, int32_t weight, int32_t step, int32_t horizontal,
                      uint16_t bodyColour, uint16_t outlineColour);
// The anti-aliasing weight (0..128) of a run's end pixels from the minor steps taken and the
// exact minor offset in 1/1024.
int32_t EdgeCoverage(int32_t minorSteps, int32_t exactMinor, int32_t unused, int32_t dir);
// One segment of a dashed band from p0 towards p1; returns the length left in the current phase,
// to pass as `remaining` with the same phase to the next segment.
int32_t DrawDashedWideLine(uint16_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t antiAlias, const DashPattern* pattern, int32_t remaining,
                           int32_t* phase);
// Moves to the next phase and returns its length; 0 (phase kept) for an unknown combination.
int32_t NextDashPhase(const DashPattern* pattern, int32_t* phase);
