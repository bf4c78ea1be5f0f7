#include "render/view/map_services.h"

#include "hmi/gfx/gfx_surface.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/raster/pen_state.h"
#include "render/raster/scanline_pen.h"
#include "render/view/map_view.h"

#include <cstdint>

int32_t DrawOverlayPolyline(uint32_t colour, uint32_t outlineColour, int32_t width,
                            int32_t outlineWidth, const int32_t* points, int32_t count,
                            int16_t surface) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return 0;
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    SetRasterSize(ctx, uint32_t(rect[2] - rect[0] + 1), uint32_t(rect[3] - rect[1] + 1));
    SetRasterClip(ctx, rect[0], rect[1], rect[2] - rect[0] + 1, rect[3] - rect[1] + 1);
    SetPenRgb(ctx, colour, width, 0, int32_t(outlineColour), outlineWidth);
    DrawStyledPolyline(surface, points, count, 0);
    return 0;
}

void DecodeItemBox(const CellUnitView* view, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1,
                   int32_t out[4]) {
    if (view == nullptr || out == nullptr) return;
    DecodeRecordPoint(view, x0, y0, &out[0], &out[1]);
    DecodeRecordPoint(view, x1, y1, &out[2], &out[3]);
}

int16_t MapTextLength(const void* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    if (IsMapTextNarrow() != 0) {
        const auto* p = static_cast<const uint8_t*>(text);
        while (p[n] != 0 && n < INT16_MAX)
            ++n;
    } else {
        const auto* p = static_cast<const char16_t*>(text);
        while (p[n] != 0 && n < INT16_MAX)
            ++n;
    }
    return int16_t(n);
}
