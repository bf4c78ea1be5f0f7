// What the frame calls of subsystems not built yet, under the names their owners will give
// them: the placed-name and label operations of the label engine and the map screens'
// painters. Each draws nothing and places nothing (a placement answers "not taken"); the change
// that builds one deletes it here.
#pragma once

#include <cstdint>

struct NavContext;
struct MapDrawContext;
struct ViewTransform;
struct ViewRequestRect;
struct CellUnitView;
struct LineStyle;
struct PlacedName;

// Label engine: placed names of the feature passes, road names and shields, drawing.
void ClearPlacedNames();
void ClearSymbolPoints();
void CarryPlacedNames(int32_t centreX, int32_t centreY, int16_t surface, const ViewTransform* view,
                      int32_t keepRoadNames);
PlacedName* AddPlacedName(const ViewTransform* view, const int32_t screenPoint[2],
                          const int32_t worldPoint[2], const void* text, int32_t font,
                          int32_t withText, uint32_t classCode, int32_t haloKind, int32_t kind);
// The entry taken, or 0 when the point is not taken.
int32_t AddSymbolPoint(MapDrawContext* ctx, const ViewTransform* view, const int32_t point[2],
                       uint32_t id, int32_t size);
// Copies and measures a map text; -1 (nothing copied, 0 x 0) until the label engine lands.
int32_t PrepareMapText(const void* source, int32_t font, int32_t unused, char16_t* destination,
                       int32_t bytes, int32_t* width, int32_t* height);
int32_t DrawRoadNames(NavContext* nav, const ViewTransform* view, int16_t surface);
PlacedName* PlaceRoadShield(const ViewTransform* view, const CellUnitView* unit,
                            const char16_t* name, const uint8_t* points, int32_t count,
                            const int32_t box[4], int32_t textColour, int32_t haloColour,
                            int32_t font, int32_t haloKind, uint32_t featureId);
const char16_t* RoadLineName(const CellUnitView* unitView);
int32_t DrawPlacedNames(int16_t surface, int32_t centreX, int32_t centreY,
                        const ViewTransform* view, const ViewRequestRect* request,
                        int32_t birdsEyeFlag);

// Painters of the map screens.
int32_t DrawOverlayLayers(const ViewTransform* view, const int32_t visibleRect[4],
                          const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
int32_t DrawManeuverArrowsOnMap(const ViewTransform* view, const int32_t visibleRect[4],
                                const int32_t screenRect[4], int32_t dx, int32_t dy, int32_t unused,
                                int16_t surface);
int32_t DrawUserPointsOverlay(const ViewTransform* view, const int32_t visibleRect[4],
                              const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
int32_t SkipOverlayHookA(const ViewTransform* view, const int32_t visibleRect[4],
                         const int32_t screenRect[4]);
int32_t SkipOverlayHookB(const ViewTransform* view, const int32_t visibleRect[4],
                         const int32_t screenRect[4]);
int32_t DrawRouteArrowHook(int16_t surface, int32_t x, int32_t y, int32_t kind, int32_t unused);
void SkipRoadPointHook(const ViewTransform* view, int32_t x, int32_t y, int32_t unused);
