// Avoided links for the planner's tests and probes: the entry of a level-1 link with its cells
// and link numbers on levels 2, 4 and 5, from the link's road record (layer 6), as the route
// commands describe a road the user avoids. The map database must be open on the card.
#pragma once

#include "routeplan/route_plan.h"

#include <cstdint>

// false when the link cannot be read.
bool KitAvoidedLink(uint32_t cell, int32_t link, int32_t level, int32_t direction,
                    AvoidedLinkEntry* out);
