#include "tools/probekit/probe_card.h"

#include "mapdb/map_instance.h"
#include "port/win_file.h"

#include <cstdio>

namespace probekit {

bool MountProbeCard(ProbeCard* probe, const char* tool, const char* card) {
    if (port::MountCard(card) != 1) {
        std::fprintf(stderr, "%s: cannot mount %s\n", tool, card);
        return false;
    }
    const uint32_t bytes = 7u << 20;
    probe->memory.assign(bytes + 16, 0);
    NavContext& nav = probe->nav;
    std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s", port::kDefaultProgramFolder);
    nav.mapInstance = Aligned16<MapInstance>(probe->memory);
    nav.mapInstanceSize = bytes;
    return true;
}

bool ProbeMapOpened(const ProbeCard* probe, const char* tool, const char* card, bool started) {
    if (!started) {
        std::fprintf(stderr, "%s: no map database\n", tool);
        return false;
    }
    if (probe->nav.mapInstance->openResult != 0) {
        std::fprintf(stderr, "%s: the map of %s does not open (%u)\n", tool, card,
                     probe->nav.mapInstance->openResult);
        return false;
    }
    return true;
}

} // namespace probekit
