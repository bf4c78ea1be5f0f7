// What the map screens add to the renderer's frame and the drawing decisions the renderer
// leaves to them: the address-book points, the configured place's label, the shown and the
// recording tracks, the route-point markers, patterned areas, direction arrows, the inset's
// background and the view that shows the whole route. The renderer reaches them through its
// slots and the engine context's painters, which the start-up fills. Main thread.
#pragma once

#include <cstdint>

#include "params/userlists.h"

struct ViewTransform;

constexpr int32_t USER_POINT_SCALE_LIMIT = 50000;  // address-book points up to this scale value
constexpr int32_t PLACE_LABEL_SCALE_LIMIT = 10000; // the configured place's label likewise
constexpr double TRACK_GAP_METRES = 220.0;         // farther track points stay unjoined
constexpr uint32_t TRACK_LINE_COLOUR = 0x8C2864;
constexpr int32_t TRACK_LINE_WIDTH = 4;
constexpr int32_t FIT_MARGIN_LIMIT = 3600000; // one degree: wider boxes get no margin

// The history track chosen on the track list; drawn while its flag word is non-zero.
extern HistoryTrack g_ShownTrack;

// Overlay stages the renderer calls with the view, the world and screen rectangles of the drawn
// area and the pixel offset to add to every transformed point.
int32_t DrawUserPointsOverlay(const ViewTransform* view, const int32_t worldRect[4],
                              const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
int32_t DrawOverlayLayers(const ViewTransform* view, const int32_t worldRect[4],
                          const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
int32_t SkipOverlayHookA(const ViewTransform* view, const int32_t worldRect[4],
                         const int32_t screenRect[4]);
int32_t SkipOverlayHookB(const ViewTransform* view, const int32_t worldRect[4],
                         const int32_t screenRect[4]);

// Address-book entry i's marker: centred on x, bottom on y, its number i + 1 inside.
void DrawUserPointMarker(int32_t x, int32_t y, uint32_t kind, const char16_t* name, int32_t i,
                         int16_t surface);
void DrawConfiguredPointLabel(const ViewTransform* view, const int32_t worldRect[4],
                              const int32_t screenRect[4], int32_t x, int32_t y,
                              const char16_t* text, int32_t dx, int32_t dy, int16_t surface);
// One track with the surface's pen: pairs outside the view or farther apart than the gap are
// left out.
void DrawTrackPolyline(const ViewTransform* view, const int32_t worldRect[4], int32_t dx,
                       int32_t dy, const TrackPoint* points, int32_t count, int16_t surface);

// Area patterns (kinds 10..12): 1 drawn with the pattern picture, 0 left to the renderer.
int32_t DrawResourceSymbol(const int32_t* points, int32_t count, uint32_t lineColour,
                           uint32_t fillColour, int32_t width, uint32_t kind, uint32_t pictureId,
                           int16_t surface);
// The symbol filter: 1 for the kind the plug-in POI layer draws.
int32_t IsPluginSymbolKind(const char16_t* name, int32_t kind, int32_t x, int32_t y,
                           int32_t unused);
// Both direction-mark painters: the skin's arrow of the direction (dirX, dirY per 1024, screen
// y down) centred on (x, y); 0 drawn, 1 when there is no arrow (the renderer draws its own).
int32_t DrawDirectionArrow(int32_t x, int32_t y, int32_t size, int32_t size2, int32_t dirX,
                           int32_t dirY, int16_t surface);
// The arrow index (0..179) of a direction.
int32_t DirectionArrowIndex(int32_t dirX, int32_t dirY);
// Route-number shields beside the road names: label mode 1 of the render options.
void SetLabelLayerMode();
// The label engine's hook for labels of kind 3: nothing is drawn (-1).
int32_t DeclineSymbolDraw(int32_t x, int32_t y, int32_t a, int32_t b);
// The inset map's background picture at (x, y); 1, -1 when it is missing.
int32_t DrawInsetSymbol(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pictureId,
                        int16_t surface);
// Route-point marker: 0 start, 2 destination, 3 avoid point, 4 and 5 via points.
void DrawMarkerByType(int16_t x, int16_t y, int32_t type, int16_t surface);
// The centre and scale value that show the whole route with margins: 1, or 0 without one.
int32_t FitRouteInView(int32_t* x, int32_t* y, int32_t* scale, int32_t ignored);
