// Card kit: a card mounted for the positioning step outside the running program, as the match
// probe, the drive table's maker and its replay start: a positioning context on the probe's
// navigation context, the map database open with the road hooks, positioning initialised.
#pragma once

#include "locate/engine/positioning_context.h"
#include "tools/probekit/probe_card.h"

#include <memory>

namespace matchkit {

// False, with the reason on stderr under TOOL's name, when CARD cannot be mounted or its map
// does not open. The context is the caller's; g_NavContext is left as it was.
bool MountPositioningCard(probekit::ProbeCard* probe, const char* tool, const char* card,
                          std::unique_ptr<PositioningContext>* positioning);

} // namespace matchkit
