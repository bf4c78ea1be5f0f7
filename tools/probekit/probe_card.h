// The start every card probe shares: the card mounted as the program folder and the map memory
// of the sample card's configuration (7 MiB, memory class 0, or NAVI_PROBE_MAP_MIB's), set as the
// program's start-up sets them before it opens the map.
#pragma once
#include "core/navcontext.h"

#include <cstdint>
#include <vector>

namespace probekit {

struct ProbeCard {
    std::vector<uint8_t> memory;
    NavContext nav{};
};

// 16-byte aligned start of BYTES, which holds 16 bytes more than the record needs.
template <typename T>
T* Aligned16(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<T*>((uintptr_t(bytes.data()) + 15) & ~uintptr_t(15));
}

// Mounts CARD and gives the context its program folder and map memory; false, with the reason
// on stderr under TOOL's name, when the card cannot be mounted.
bool MountProbeCard(ProbeCard* probe, const char* tool, const char* card);

// After the probe's own start (STARTED: the map database and whatever the probe starts with
// it came up): false, with the reason, when they did not or the card's map did not open.
bool ProbeMapOpened(const ProbeCard* probe, const char* tool, const char* card, bool started);

} // namespace probekit
