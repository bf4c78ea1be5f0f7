// The map screens' frame: the map area beside a junction panel and the screen point of the
// view centre by view mode, the car mark or map cursor over the map, and the line from the car
// to the target with its distance label. The frame lives in g_MapViewport (map_geometry.h) and
// is computed again on every refresh. Main thread.
#pragma once

#include <cstdint>

struct MapViewport;

constexpr int32_t MAP_TOP_MARGIN = 40; // the band kept free above the bird's-eye view
constexpr int32_t CAR_ICON_COUNT = 72;

// Fills the frame for the current screen, view mode and panel; 0.
int32_t ComputeMapViewFrame(MapViewport* frame, int32_t panelShown, int32_t highway);
void ComputeMapFrameRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                         int32_t panelShown, uint32_t birdsEye);
// The area left of (landscape) or above (portrait) the map: {left, top, right, bottom}.
void InsetRectFromFrame(const MapViewport* frame, int32_t* rect);
int32_t GetMapTopMargin();
// Tells the map view whether the skin is portrait; at start-up and when the simulation opens.
void ApplyMapViewOption();

// The car mark on the car screens, else the cursor (none on the rotating map 580).
void DrawPositionMark(int32_t unused1, int32_t unused2);
// The box (pixels, inclusive) the car or cursor mark covers where DrawPositionMark draws it in
// the current frame; -1 when it draws none.
int32_t PositionMarkBox(int32_t box[4]);
void DrawCarMark();
void DrawCursorMark();
// The car icon of a heading (mathematical degrees, any value) in north-up view: 0..71.
int32_t CarIconIndex(int32_t heading);
// The screen point of the car in the current frame: 0, or -1 when it does not project (the
// caller then draws no car).
int32_t ProjectCarMark(int32_t* sx, int32_t* sy);

void DrawTargetLine(int32_t unused1, int32_t unused2);
// Which ends of a projected segment are real screen points.
constexpr int32_t SEGMENT_END_1 = 1, SEGMENT_END_2 = 2;
// A world segment clipped and projected through frame f centred on (cx, cy) at scale: the
// SEGMENT_END_ bits of the ends that were written (0: nothing of it is visible).
int32_t ProjectClippedSegment(const MapViewport* f, int32_t scale, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t cx, int32_t cy, int32_t* sx1,
                              int32_t* sy1, int32_t* sx2, int32_t* sy2);
// The label point 30 pixels along a screen segment from (x1, y1): -1 too short (the start),
// 0 vertical, 1 horizontal, 2 slanted.
int32_t PointAlongSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* x, int32_t* y);
// The target line's distance label text: "%dm" below 1000, else "%d.%dkm".
void FormatTargetDistance(int32_t metres, char16_t* out);
