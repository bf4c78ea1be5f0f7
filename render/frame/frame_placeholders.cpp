// Placeholders of map rendering the frame and the settings call: nothing is placed, drawn or
// measured. Each goes when its part lands.
#include "render/frame/frame_placeholders.h"

#include "core/navcontext.h"
#include "render/view/map_view.h"

// Answers the name, symbol, shield and text calls with fixed results, so callers get null, 0 or a
// status code and, where they pass output pointers, empty output. The screen-mode code is real
// state kept in two places: a local copy and the low four bits of displayFlags. The setter always
// writes the local copy and also the options word once it exists; the getter prefers the word and
// falls back to the copy.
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
    // The size is in bytes, not characters, so the char16_t terminator needs at least 2; a smaller
    // buffer is left untouched.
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

namespace {
uint32_t s_ScreenModeCode = 1;
} // namespace

// The code lives in the first render-options word once the map view exists.
uint32_t GetScreenModeCode() {
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr)
        return g_EngineParams->renderOptions->displayFlags & 0xF;
    return s_ScreenModeCode;
}

void SetScreenModeCode(uint32_t code) {
    s_ScreenModeCode = code & 0xF;
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr) {
        uint32_t& word = g_EngineParams->renderOptions->displayFlags;
        // Replaces only the low four bits, since the rest of the word holds other settings:
        // 0x12345670 with code 0x1B becomes 0x1234567B.
        word = (word & ~0xFu) | (code & 0xF);
    }
}

void ClearDrawParamsHalfwords() {
    if (g_EngineParams == nullptr || g_EngineParams->drawParams == nullptr) return;
    g_EngineParams->drawParams->mapScreenWords[0] = 0;
    g_EngineParams->drawParams->mapScreenWords[1] = 0;
}

int32_t TmcSetTrafficRecords(NavContext*, const void*, int32_t) {
    return 2;
}
