// The score of a matching candidate: closeness and heading agreement, weighted by the fix's
// quality and the matching state, with fixed additions for the road followed, a junction turn
// and the planned route. Higher is better.
#pragma once

#include <cstdint>

struct NavContext;

void SetMatchWeights(NavContext* nav);
// headingDiff whole degrees, distance map units; direction is not used.
double CandidateScore(NavContext* nav, int32_t headingDiff, double distance, int32_t routeSide,
                      int32_t direction, int32_t piece);
