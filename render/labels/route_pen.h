// The pen of the route line from the styles: the scale-style entry of a system style id (the
// planned route is 10001), its line record and outline record, at the entry's own width in the
// bird's-eye view when it has one.
#pragma once

#include <cstdint>

struct ViewTransform;

// -1 without a scale-style entry for the id, 0 otherwise (also when the entry names no line
// record: then the pen is left as it was).
int32_t RoutePenFromStyle(const ViewTransform* view, int32_t styleId, int16_t surface);
