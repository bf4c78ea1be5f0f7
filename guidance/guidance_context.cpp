/*
 * Prepares and tears down the guidance context and gives access to its settings by numeric id.
 * InitGuidanceContext must run before the per-section arrays are used: it zeroes the context,
 * hangs one pool block on it and feeds the defaults through the same setter that callers use.
 * Small values have fields of their own, while on/off ids share one flag word through a table read
 * by the setter and the getters. FreeGuidanceContext gives back the pool blocks but not the
 * context itself.
 */
#include "guidance/guidance_context.h"

#include "core/navcontext.h"
#include "guidance/announcement_table.h"
#include "guidance/maneuvers.h"
#include "guidance/road_service_table.h"
#include "guidance/route_simulation.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"

#include <cstring>

namespace {

// Flag bits of the ids stored as one bit.
struct FlagBit {
    int32_t id;
    uint32_t bit;
};
// Bits start at 8 because bits 0-6 hold the value of id 0 and bit 7 holds id 5. A new flag needs
// an id and a bit that no row uses yet.
constexpr FlagBit kFlagBits[] = {{103, 8},  {100, 9},  {102, 10}, {101, 11}, {200, 12},
                                 {201, 13}, {202, 14}, {203, 15}, {3, 16},   {106, 17},
                                 {105, 18}, {104, 19}, {400, 20}};

const FlagBit* FlagOf(int32_t id) {
    for (const FlagBit& f : kFlagBits)
        if (f.id == id) return &f;
    return nullptr;
}

// The per-section block: lengths, times, then the progress records.
constexpr uint32_t kSectionBlockBytes =
    GUIDANCE_SECTIONS * (2 * sizeof(uint32_t) + sizeof(SectionProgress));

} // namespace

uint32_t GuidanceContextSize() {
    return sizeof(GuidanceContext);
}

GuidanceContext* GuidanceOf(NavContext* nav) {
    return nav != nullptr ? nav->guidance : nullptr;
}

// Points into the context itself, so writes through it skip the range checks of
// SetGuidanceSetting.
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    return g != nullptr ? &g->settings : nullptr;
}

int32_t InitGuidanceContext(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    std::memset(g, 0, sizeof *g);
    void* block = MapAlloc(kSectionBlockBytes);
    // Guidance cannot run without its per-section arrays: start-up stops on it.
    if (block == nullptr) return -1;
    std::memset(block, 0, kSectionBlockBytes);
    // One block holds three arrays: with 11 sections the lengths start at byte 0, the times at 44
    // and the progress records at 88. Only sectionLength may be handed to MapFree.
    g->sectionLength = static_cast<uint32_t*>(block);
    g->sectionTime = g->sectionLength + GUIDANCE_SECTIONS;
    g->ring.progress = reinterpret_cast<SectionProgress*>(g->sectionTime + GUIDANCE_SECTIONS);
    ResetUpcomingManeuvers(nav);
    InitPromptTables(nav);
    // Pairs of id and value. Ids left out, such as 3, 5 and 102, stay 0 from the memset above.
    const int32_t defaults[][2] = {{0, 100}, {1, 2},   {2, 75},  {100, 1}, {101, 1},
                                   {103, 1}, {104, 1}, {105, 1}, {106, 1}, {200, 0},
                                   {201, 0}, {202, 0}, {203, 0}, {400, 1}, {4, 3000}};
    for (const auto& d : defaults)
        SetGuidanceSetting(nav, d[0], d[1]);
    g->dataHeaderWord = GetDataFileHeaderWord();
    InstallRoadServiceTable(nav);
    SetRoadService(nav, ROAD_SVC_GUIDANCE_COUNTERS, RoadSvc_GetGuidanceCounters);
    // Zero is a valid index, so the zeroed state needs explicit marks for "no position yet".
    g->simulation.speedClass = g->simulation.cell = 0xFFFFFFFFu;
    g->simulation.section = g->simulation.position = -1;
    InstallRoadCellHooks(nav);
    return 0;
}

int32_t FreeGuidanceContext(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    // A null nav answers -1, while a nav without a context has nothing to free and answers 0.
    if (nav == nullptr) return -1;
    if (g == nullptr) return 0;
    if (g->sectionLength != nullptr) MapFree(g->sectionLength);
    if (g->blob != nullptr) MapFree(g->blob);
    // Clearing the pointers keeps a second call from freeing the same blocks again.
    g->sectionLength = g->sectionTime = nullptr;
    g->ring.progress = nullptr;
    g->blob = nullptr;
    UninstallRoadServiceTable(nav);
    nav->roadServices.slots[ROAD_SVC_GUIDANCE_COUNTERS] = nullptr;
    return 0;
}

int32_t SetGuidanceSetting(NavContext* nav, int32_t id, int32_t value) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    GuidanceSettings& s = g->settings;
    switch (id) {
    case 0:
        // Replaces bits 0-6 only and cuts larger values: 300 is stored as 44.
        s.flags = (s.flags & ~0x7Fu) | (uint32_t(value) & 127u);
        return 0;
    case 1:
        s.farStage = uint8_t(value & 255);
        return 0;
    case 2:
        s.closeDistance = uint8_t(value & 255);
        return 0;
    case 4:
        // A value outside 0 to 65534 keeps the old distance, yet the call still answers 0.
        if (value >= 0 && value < 65535) s.lookAhead = uint16_t(value);
        return 0;
    case 5:
        s.flags = (s.flags & ~GUIDANCE_SIMPLE_REFILL) | (value & 1 ? GUIDANCE_SIMPLE_REFILL : 0u);
        return 0;
    default:
        break;
    }
    const FlagBit* f = FlagOf(id);
    if (f == nullptr) return -1;
    // Ids 200 to 203 count any non-zero value as on, the others only 1: a 2 sets id 200 but clears
    // id 100.
    const bool on = id >= 200 && id <= 203 ? value != 0 : value == 1;
    s.flags = on ? s.flags | 1u << f->bit : s.flags & ~(1u << f->bit);
    return 0;
}

// The overloads differ only in callback type, and each accepts a single id. A bare nullptr is
// ambiguous between them, so clearing a callback needs a typed null.
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, ObjectFilterFn value) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || id != 300) return -1;
    g->objectFilter = value;
    return 0;
}
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, CameraAlertFn value) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || id != 301) return -1;
    g->cameraAlert = value;
    return 0;
}
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, RoadLabelFn value) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || id != 302) return -1;
    g->roadLabel = value;
    return 0;
}

int32_t GetGuidanceSetting(NavContext* nav, int32_t id, uint64_t* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || out == nullptr) return -1;
    const GuidanceSettings& s = g->settings;
    switch (id) {
    case 0:
        *out = s.flags & 127u;
        return 0;
    case 1:
        *out = s.farStage;
        return 0;
    case 2:
        *out = s.closeDistance;
        return 0;
    case 4:
        *out = s.lookAhead;
        return 0;
    case 5:
        *out = (s.flags & GUIDANCE_SIMPLE_REFILL) ? 1 : 0;
        return 0;
    case 300:
        *out = reinterpret_cast<uintptr_t>(g->objectFilter);
        return 0;
    case 301:
        *out = reinterpret_cast<uintptr_t>(g->cameraAlert);
        return 0;
    case 302:
        *out = reinterpret_cast<uintptr_t>(g->roadLabel);
        return 0;
    default:
        break;
    }
    const FlagBit* f = FlagOf(id);
    if (f == nullptr) return -1;
    *out = (s.flags >> f->bit) & 1u;
    return 0;
}

// Leaves out untouched on failure. Callback addresses on a 64-bit platform need the 64-bit
// overload.
int32_t GetGuidanceSetting(NavContext* nav, int32_t id, uint32_t* out) {
    uint64_t v = 0;
    if (out == nullptr) return -1;
    const int32_t rc = GetGuidanceSetting(nav, id, &v);
    if (rc == 0) *out = uint32_t(v);
    return rc;
}

uint32_t GuidanceLookAhead(const GuidanceContext* g) {
    return g->settings.lookAhead;
}
uint32_t GuidanceCloseDistance(const GuidanceContext* g) {
    return g->settings.closeDistance;
}
// Needs a non-null context. Ids that are not flags, such as 4, answer false.
bool GuidanceFlag(const GuidanceContext* g, int32_t id) {
    if (id == 5) return (g->settings.flags & GUIDANCE_SIMPLE_REFILL) != 0;
    const FlagBit* f = FlagOf(id);
    return f != nullptr && ((g->settings.flags >> f->bit) & 1u) != 0;
}

// Answers a four-bit value, 0 to 15; with layout 0, a w0 of 0x1C0 gives 7. An error from Open is
// passed on unchanged, and any other layout answers 0 without writing out.
int32_t GetRoadLinkKind(uint32_t cell, int32_t index, int32_t layout, uint32_t* out) {
    if (out == nullptr) return -1;
    RoadView hv;
    const int32_t rc = hv.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    TopologyLinkInfo t;
    if (hv.u.topo == nullptr || !ReadTopologyLink(hv.u, index, &t)) return -1;
    if (layout == 0) *out = (t.w0 >> 6) & 0xFu;
    if (layout == 1) *out = t.w1 & 0xFu;
    return 0;
}

int32_t ReinitNavigationEngines(NavContext* nav, uint32_t flags) {
    InstallRoadCellHooks(nav);
    // Only bit 2 counts: with it the settings return to their defaults.
    if (flags & 4u) return InitGuidanceContext(nav);
    return 0;
}

int32_t ReleaseGuidanceContext(NavContext* nav) {
    FreeGuidanceContext(nav);
    return 0;
}
