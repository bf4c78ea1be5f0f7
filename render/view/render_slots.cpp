/*
 * Do-nothing callbacks fill the default table, and the live table starts as a copy of it, so a
 * slot can be called before any painter is put in.
 */
#include "render/view/render_slots.h"

namespace {

int32_t NoOverlay(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t, int32_t,
                  int16_t) {
    return -1;
}
int32_t NoManeuverArrows(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t, int32_t,
                         int32_t, int16_t) {
    return -1;
}
int32_t NoSkip(const ViewTransform*, const int32_t[4], const int32_t[4]) {
    return 0;
}
int32_t NoRouteArrow(int16_t, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
void NoRoadPoint(const ViewTransform*, int32_t, int32_t, int32_t) {}
int32_t NoPicture(int32_t, int32_t, uint32_t, uint32_t, int16_t) {
    return -1;
}

int32_t NoInsetPicture(int32_t, int32_t, int32_t, int32_t, uint32_t, int16_t) {
    return -1;
}

int32_t NoSymbol(int32_t, int32_t, int32_t, int32_t) {
    return -1;
}

} // namespace

// Filled by position, so the entries must keep the field order of RenderSlots; a swap of two slots
// with the same signature would still compile.
const RenderSlots g_DefaultRenderSlots = {
    NoOverlay,   NoManeuverArrows, NoOverlay, NoSkip,         NoSkip,   NoRouteArrow,
    NoRoadPoint, NoPicture,        NoPicture, NoInsetPicture, NoSymbol,
};
// Must stay below the default table, which has to be initialised before it is copied.
RenderSlots g_RenderSlots = g_DefaultRenderSlots;
