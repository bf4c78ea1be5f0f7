// Recording the paths of a finished run and writing the leg. A run's result lives in the marks
// of the cells it opened, which the next run wipes, so every successful run copies the paths to
// its reached targets into the leg's path buffer: per target, the mark slots met on the way back
// to the source, grouped in blocks by cell. When the leg's last run has finished, the writer
// walks the recorded paths from the end back to the start, choosing at every hand-over the
// endpoint through which the later run's path began, turns every link into a RouteLinkRecord
// (written from the back of the store's buffer, so that the backward walk leaves them in driving
// order) and moves them behind the earlier legs' records as one new section.
//
// Path buffer: nine path slots (four for the runs outwards from the start, kinds 3, 5, 7; four
// towards the end, kinds 4, 6, 8; one for the middle run, kinds 0, 1, 2, 9), the start- and
// end-side slot counts and the free offset, then the path data from byte 2,348. A path is a
// sequence of cell blocks: u32 cell, u16 block word (bits 2-15: slots that follow), u16 the slots'
// byte length, then the u16 slots padded to 4 bytes.
#pragma once

#include "routeplan/route_plan.h"
#include "routeplan/route_search.h"

#include <cstdint>

struct PathHead {
    uint16_t kind;
    int16_t blocks;
    uint32_t offset; // of the path's first block in the buffer
};
struct PathSlot {
    uint16_t kind;
    int16_t paths;
    PathHead heads[ENDPOINTS_MAX];
};
static_assert(sizeof(PathSlot) == 260);

constexpr int32_t PATH_SLOTS = 9;
constexpr int32_t PATH_MIDDLE_SLOT = 8;
constexpr int32_t PATH_END_SLOTS_FROM = 4;
constexpr uint32_t PATH_DATA_OFFSET = 2348;

// The buffer's head; the path data follows it.
struct PathBuffer {
    PathSlot slots[PATH_SLOTS];
    int16_t startSlots;
    int16_t endSlots;
    uint32_t freeOffset;
};
static_assert(sizeof(PathBuffer) == PATH_DATA_OFFSET);

int32_t RoutePlan_RecordPaths(NavContext* nav, SearchDescriptor* target, int32_t kind);
// Drops the recorded paths of a start-side or end-side kind (its run's result is not used).
void RoutePlan_ForgetPaths(NavContext* nav, int32_t kind);
int32_t RoutePlan_NeighbourBySide(uint32_t cell, int32_t side);
int32_t RoutePlan_FindSlotByKind(const PathSlot* slots, int32_t count, int32_t kind);
int32_t RoutePlan_WritePath(NavContext* nav, RouteSection* section, int32_t slot, int32_t pathIndex,
                            int32_t forward, NetNode* node);
int32_t RoutePlan_WriteRecord(RoutePlanContext* plan, RouteSection* section, const RoadUnits& view,
                              int32_t levelCode, uint32_t cell, int32_t nodeLinkIndex,
                              int32_t forward);
int32_t RoutePlan_WriteLeg(NavContext* nav);
int32_t RoutePlan_LevelCodeOfKind(int32_t kind);
