// The route planner's level strategy alone, for the checks that judge it apart from the
// distance classes that choose it (route_probe's "legs K", the end-to-end tests' probe): one
// leg from the request's start to its first point, planned with the given top level as the
// leg driver plans a leg, the planned route replaced by it.
#pragma once

#include "routeplan/route_plan.h"

#include <cstdint>

struct NavContext;

// The planner's result; topLevel 4 or 5. The planner must have started (InitRoutePlan).
int32_t KitPlanLevelStrategy(NavContext* nav, const RouteRequest& request, int32_t topLevel);
