// The links the car has really driven through (a short chain, each link joined to the one
// before it) and the final stage's second opinion with sensors: the turn of the recent track
// against the turn of the matched road, re-matching along the track after a large turn, and
// the filter brought back onto the published position when track and road agree.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// After every publish: the matched link joins the chain (a break in the chain drops the older
// links; more than five drop the oldest). Nothing for the same link again or an unreadable one.
void RecordMatchedLink(NavContext* nav);
// The oldest entry of the chain with that link, -1 none.
int32_t FindLinkInHistory(NavContext* nav, uint32_t cellId, uint16_t linkIndex);
// The node and point by which the car entered an entry's link; false when its direction code
// and sense give none.
bool EntryNodeOf(const HistoryLink& entry, uint16_t* node, LinkPoint* point);
// The absolute turn in whole degrees of the matched road between the feet of the newest sensor
// samples: 0 for one straight piece, -1 when it cannot be judged.
int32_t RoadTurnAlongTrack(NavContext* nav);
// 1 with the sensor sample to re-match from, 0 while the car is still turning and has not
// gone far enough.
int32_t FindTurnStart(NavContext* nav, int32_t* from);
// The final stage's turn check (with sensors, while the linear filter has no GPS update).
void CheckTrackTurn(NavContext* nav);
// A new engine: not widened, no re-synchronisation point.
void ResetTrackTurnState();
// Tests: 1 while matching runs with widened tolerances after a turn whose start was not found.
int32_t TrackTurnWidened();
