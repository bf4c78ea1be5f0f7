// The choice of the matched result after a round: the best score, weighed against the nearest
// result, the best on the planned route, the best unconnected rival, the continuity of the
// chosen links and, at an ambiguous junction, the history of earlier choices.
#pragma once

#include <cstdint>

struct NavContext;

// The chosen result, -1 when the round stored none; also sets fallbackResult.
int32_t ChooseMatchResult(NavContext* nav);
int32_t UpdateContinuityCount(NavContext* nav, int32_t result);
int32_t BestConnectedToPreferred(NavContext* nav, double* score);
int32_t BestConnectedToCurrent(NavContext* nav, double* score);
int32_t NearContinuityOrigin(NavContext* nav, int32_t x, int32_t y);
void AfterTrackStep(NavContext* nav, int32_t result);
