// The route-link ring: the planned route's links from the car's link on, one entry per road
// link, up to the look-ahead distance, with at least 32 passed entries kept behind the car once
// the ring is full. RingRestart builds it afresh, RingAdvance moves it to the car, RingRefill
// tops it up by walking the road network junction by junction along the route (or, with
// setting 5, record by record). Readers outside guidance use the checked forms.
#pragma once

#include "guidance/guidance_context.h"

#include <cstdint>

struct NavContext;

RouteLinkEntry* RingFirst(GuidanceContext* g);
RouteLinkEntry* RingLast(GuidanceContext* g);
RouteLinkEntry* RingNext(GuidanceContext* g, const RouteLinkEntry* entry);
RouteLinkEntry* RingPrev(GuidanceContext* g, const RouteLinkEntry* entry);
RouteLinkEntry* RingAt(GuidanceContext* g, int16_t n);
int16_t RingIndexOf(GuidanceContext* g, const RouteLinkEntry* entry);
// Direction -1 matches either.
int16_t RingFind(GuidanceContext* g, int16_t from, uint32_t cell, uint16_t link, int16_t direction);

RouteLinkEntry* RingFirstChecked(GuidanceContext* g);
RouteLinkEntry* RingLastChecked(GuidanceContext* g);
RouteLinkEntry* RingNextChecked(GuidanceContext* g, const RouteLinkEntry* entry);
RouteLinkEntry* RingPrevChecked(GuidanceContext* g, const RouteLinkEntry* entry);
RouteLinkEntry* RingAtChecked(GuidanceContext* g, int16_t n);
int16_t RingFindChecked(GuidanceContext* g, int16_t from, uint32_t cell, uint16_t link,
                        int16_t direction);
int32_t GetGuidanceContext(NavContext* nav, GuidanceContext** out);

int32_t RingReset(NavContext* nav);
int32_t RingAppend(GuidanceContext* g, const RouteLinkEntry& entry);
int32_t RingDropFirst(GuidanceContext* g);
// 2 without a planned route, -1 on failure, else 0.
int32_t RingRestart(NavContext* nav, int32_t fromStart);
int32_t RingRefill(NavContext* nav);
int32_t RingRefillByRecords(NavContext* nav);
int32_t RingRefillByJunctions(NavContext* nav);
int32_t RingAdvance(NavContext* nav, int16_t* n, uint32_t* passedLength, uint32_t* passedTime);

// A ring entry of a link: its route position and its first `lengthM` metres.
RouteLinkEntry MakeRingEntry(const RoadLinkInfo& info, uint32_t direction, uint32_t record,
                             uint32_t section, uint32_t lengthM);
// The planned route's sections, null without a route.
const RouteSectionList* PlannedSections(NavContext* nav);
