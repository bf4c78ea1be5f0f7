/*
 * Gets a probe ready to open a card's map and later tells whether it opened. The first function
 * mounts the card and fills the context; the caller then starts the map database itself and passes
 * the outcome to the second, which also reads the result left in the map instance.
 */
#include "tools/probekit/probe_card.h"

#include "mapdb/map_instance.h"
#include "port/win_file.h"

#include <cstdio>
#include <cstdlib>

namespace probekit {

bool MountProbeCard(ProbeCard* probe, const char* tool, const char* card) {
    if (port::MountCard(card) != 1) {
        std::fprintf(stderr, "%s: cannot mount %s\n", tool, card);
        return false;
    }
    // The start-up's 7 MiB of map memory, or NAVI_PROBE_MAP_MIB's (1 to 64) to plan as a unit
    // configured with less does.
    uint32_t bytes = 7u << 20;
    if (const char* mib = std::getenv("NAVI_PROBE_MAP_MIB")) {
        const long n = std::strtol(mib, nullptr, 10);
        if (n >= 1 && n <= 64) bytes = uint32_t(n) << 20;
    }
    // The 16 spare bytes let the aligned start move up by as much as 15. The context keeps a raw
    // pointer into this vector, so it must not be resized afterwards.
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
