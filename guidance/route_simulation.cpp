#include "guidance/route_simulation.h"

#include "mapdb/geom_double.h"

int32_t SegmentTouchesBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                          int32_t half) {
    const int32_t x0 = x - half, y0 = y - half, x1 = x + half, y1 = y + half;
    if (PointInRect(ax, ay, x0, y0, x1, y1) && PointInRect(bx, by, x0, y0, x1, y1)) return 1;
    return SegmentMeetsRect(x0, y0, x1, y1, ax, ay, bx, by) != 0 ? 1 : 0;
}

int32_t ShapeHeadingAt(const GeoPoint* shape, int32_t count, int32_t direction, int32_t index,
                       int16_t* heading) {
    if (shape == nullptr || heading == nullptr || count < 2) return -1;
    GeoPoint a, b;
    if (direction == 1) {
        const int32_t i = index < 1 ? 0 : index >= count - 1 ? count - 2 : index;
        a = shape[i + 1], b = shape[i];
    } else {
        const int32_t i = index >= count - 1 ? count - 2 : index < 0 ? 0 : index;
        a = shape[i], b = shape[i + 1];
    }
    *heading = int16_t(AzimuthDeg(b.x - a.x, b.y - a.y));
    return 0;
}
