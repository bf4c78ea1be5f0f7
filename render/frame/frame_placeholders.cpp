// Placeholders of the label engine and the map screens' painters the frame calls: nothing is
// placed, drawn or measured. Each goes when its subsystem lands.
#include "render/frame/frame_placeholders.h"

void ClearPlacedNames() {}

void ClearSymbolPoints() {}

void CarryPlacedNames(int32_t, int32_t, int16_t, const ViewTransform*, int32_t) {}

PlacedName* AddPlacedName(const ViewTransform*, const int32_t[2], const int32_t[2], const void*,
                          int32_t, int32_t, uint32_t, int32_t, int32_t) {
    return nullptr;
}

int32_t AddSymbolPoint(MapDrawContext*, const ViewTransform*, const int32_t[2], uint32_t, int32_t) {
    return 0;
}

int32_t PrepareMapText(const void*, int32_t, int32_t, char16_t* destination, int32_t bytes,
                       int32_t* width, int32_t* height) {
    if (destination != nullptr && bytes >= 2) destination[0] = 0;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return -1;
}

int32_t DrawRoadNames(NavContext*, const ViewTransform*, int16_t) {
    return -1;
}

PlacedName* PlaceRoadShield(const ViewTransform*, const CellUnitView*, const char16_t*,
                            const uint8_t*, int32_t, const int32_t[4], int32_t, int32_t, int32_t,
                            int32_t, uint32_t) {
    return nullptr;
}

const char16_t* RoadLineName(const CellUnitView*) {
    return nullptr;
}

int32_t DrawPlacedNames(int16_t, int32_t, int32_t, const ViewTransform*, const ViewRequestRect*,
                        int32_t) {
    return -1;
}

int32_t DrawOverlayLayers(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t,
                          int32_t, int16_t) {
    return -1;
}

int32_t DrawManeuverArrowsOnMap(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t,
                                int32_t, int32_t, int16_t) {
    return -1;
}

int32_t DrawUserPointsOverlay(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t,
                              int32_t, int16_t) {
    return -1;
}

int32_t SkipOverlayHookA(const ViewTransform*, const int32_t[4], const int32_t[4]) {
    return 0;
}

int32_t SkipOverlayHookB(const ViewTransform*, const int32_t[4], const int32_t[4]) {
    return 0;
}

int32_t DrawRouteArrowHook(int16_t, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}

void SkipRoadPointHook(const ViewTransform*, int32_t, int32_t, int32_t) {}
