// The history of the links that won the matching choice while the car passes an ambiguous
// junction: how often each won and through which earlier winners it could be reached.
#pragma once

#include <cstdint>

struct NavContext;
struct PositioningContext;

void RecordLinkHistory(NavContext* nav, int32_t result);
// The chain length behind the result's link, 0 without a record.
int16_t LinkHistoryChain(NavContext* nav, int32_t result);
// The hits of the result's link and of its predecessors that the rival does not share.
int16_t LinkHistorySupport(NavContext* nav, int32_t result, int32_t rival);
void EmptyLinkHistory(PositioningContext* ctx);
