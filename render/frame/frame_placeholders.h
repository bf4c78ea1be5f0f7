// What the frame calls of map rendering not built yet, under the names it will have: the
// placed-name and label operations of the label engine, the screen-mode code and the traffic
// overlay's records. Each draws nothing and places nothing (a placement answers "not taken");
// the change that builds one deletes it here.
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

// The screen-mode code (low 4 bits of the first render-options word) and the two
// draw-parameter halfwords the settings' defaults clear.
uint32_t GetScreenModeCode();
void SetScreenModeCode(uint32_t code);
void ClearDrawParamsHalfwords();
// No traffic overlay exists, so there is no index buffer (2).
int32_t TmcSetTrafficRecords(NavContext* nav, const void* records, int32_t count);
