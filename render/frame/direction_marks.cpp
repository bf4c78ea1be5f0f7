#include "render/frame/direction_marks.h"

#include "render/raster/direction_arrows.h"
#include "render/raster/raster_access.h"
#include "render/view/map_view.h"

#include <cstdlib>

namespace {

constexpr int32_t DEFAULT_SPACING = 60;

// The spacing of a painter's marks from the detail flags; 0 means the default.
int32_t MarkSpacing(const MapDrawContext* ctx, int32_t selector) {
    const uint32_t flags = ctx->renderOptions.detailFlags;
    const int32_t s = int32_t(selector == 0 ? (flags >> 2) & 0x7FFF : (flags >> 17) & 0x7FFF);
    return s == 0 ? DEFAULT_SPACING : s;
}

void Mark(MapDrawContext* ctx, int16_t surface, int32_t x, int32_t y, int32_t size, int32_t size2,
          int32_t dirX, int32_t dirY, int32_t selector) {
    DirectionMarkPainterFn painter = selector == 0   ? ctx->directionMarkPainterA
                                     : selector == 1 ? ctx->directionMarkPainterB
                                                     : nullptr;
    if (painter != nullptr && painter(x, y, size, size2, dirX, dirY, surface) == 0) return;
    DrawArrowHead(x, y, size, size2, dirY, dirX, surface);
}

} // namespace

int32_t PlaceDirectionMarks(int16_t surface, const int32_t* points, int32_t count, int32_t size,
                            int32_t size2, int32_t selector) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || points == nullptr || count < 2) return 0;
    const RasterBox clip = PenClipBox(ctx->pen);
    const int32_t spacing = MarkSpacing(ctx, selector);
    int64_t next = spacing, carry = 0;
    bool first = true;
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t x0 = points[2 * i], y0 = points[2 * i + 1];
        int32_t x1 = points[2 * i + 2], y1 = points[2 * i + 3];
        // Steps of a pixel or two neither get marks nor count towards the spacing.
        if (std::abs(int64_t(x1) - x0) <= 2 && std::abs(int64_t(y1) - y0) <= 2) continue;
        if (clip.Empty() || !ClipScreenSegment(clip, &x0, &y0, &x1, &y1)) continue;
        const int64_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
        // The first visible segment starts half a spacing in; every later one at the default
        // spacing (less what the previous ones walked), whatever the painter's spacing.
        next = first ? spacing / 2 : DEFAULT_SPACING;
        first = false;
        const int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
        int32_t dirY = 0, dirX = 0;
        DirectionUnitVector(ctx, x0, y0, x1, y1, &dirY, &dirX);
        // Diagonals measure their length as the sum of the two axis distances.
        int64_t remaining = adx < 2 ? ady : ady < 2 ? adx : adx + ady;
        const int64_t length = remaining;
        int64_t pos = 0;
        while (next - carry < remaining) {
            pos += next - carry;
            remaining -= next - carry;
            int64_t x = x0, y = y0;
            if (adx < 2) {
                y = y0 + sy * pos;
            } else if (ady < 2) {
                x = x0 + sx * pos;
            } else {
                const int64_t a = adx < ady ? ady : adx;
                const int64_t t = (a * pos + length / 2) / length;
                if (adx < ady) {
                    x = x0 + sx * (pos - t);
                    y = y0 + sy * t;
                } else {
                    x = x0 + sx * t;
                    y = y0 + sy * (pos - t);
                }
            }
            Mark(ctx, surface, int32_t(x), int32_t(y), size, size2, dirX, dirY, selector);
            carry = 0;
            next = spacing;
        }
        carry += remaining;
    }
    return 0;
}
