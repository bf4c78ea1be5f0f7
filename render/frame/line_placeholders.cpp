// Placeholders of the line drawers that land with the route line and the scanline pen: they
// draw nothing and say so (-1).
#include "render/frame/frame_placeholders.h"

int32_t DrawRouteLine(NavContext*, RouteSectionList*, ViewTransform*, int16_t, int32_t) {
    return -1;
}

int32_t DrawStyledPolyline(int16_t, const int32_t*, int32_t, int32_t) {
    return -1;
}

int32_t DrawBandPolyline(int16_t, const ViewTransform*, int32_t, const int32_t*, const LineStyle*) {
    return -1;
}
