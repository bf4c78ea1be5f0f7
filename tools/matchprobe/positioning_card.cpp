/*
 * Mounts a card, opens its map database and initialises positioning on one probe context, in that
 * order, stopping when the mount or the map fails.
 */
#include "tools/matchprobe/positioning_card.h"

#include "locate/engine/positioning.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"

namespace matchkit {

bool MountPositioningCard(probekit::ProbeCard* probe, const char* tool, const char* card,
                          std::unique_ptr<PositioningContext>* positioning) {
    if (!probekit::MountProbeCard(probe, tool, card)) return false;
    *positioning = std::make_unique<PositioningContext>();
    // Borrowed pointer: the caller's unique_ptr must outlive the probe's use of it.
    probe->nav.positioning = positioning->get();
    const bool started = InitMapDatabase(&probe->nav) == 0;
    if (started) InstallRoadCellHooks(&probe->nav);
    if (!probekit::ProbeMapOpened(probe, tool, card, started)) return false;
    InitPositioning(&probe->nav);
    return true;
}

} // namespace matchkit
