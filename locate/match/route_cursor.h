// Where route following stands on the planned route: the route link record of the car's link
// and the sense it drives it in, placed at the matched link and moved on across the node at the
// link's far end to the route's next link.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// Reads a link with its shape into the context's link shape; false when it cannot be read or
// has no point (the shape then holds none).
bool ReadLinkIntoShape(PositioningContext* ctx, uint32_t cell, uint16_t link,
                       PositionLinkRecord* record);

// 0 when routeCursor was placed at the matched link in its sense, -1 otherwise.
int32_t LocateCarOnRoute();
// 0 with the route's next link (into cursor and routeCursor); -1 otherwise, the cursor then
// holding no link.
int32_t AdvanceRouteCursor(RouteCursor* cursor);
