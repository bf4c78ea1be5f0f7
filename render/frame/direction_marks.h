// Direction marks at even distances along a screen polyline (the route line, the inset view's
// route): the distance since the last mark carries across segment joints, and each mark goes to
// the map screens' painter A or B, or is the raster's default arrow head when no painter is
// installed or the painter asks for it.
#pragma once

#include <cstdint>

// points: count (x, y) pairs in raster pixels. selector 0: painter A, 1: painter B, others: the
// default mark only. Always 0.
int32_t PlaceDirectionMarks(int16_t surface, const int32_t* points, int32_t count, int32_t size,
                            int32_t size2, int32_t selector);
