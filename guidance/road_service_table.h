// The road and route service table that map drawing and re-planning call: the guidance set-up
// installs it into NavContext with the context's route-link expansion cache. Slots 0 to 2 are
// guidance's own: they describe the next manoeuvre and list the route links and road links
// around it for the inset view and the junction sketch.
#pragma once

#include "routeplan/road_services.h"

#include <cstdint>

struct NavContext;

// Fills the slots in order: the manoeuvre description, the ring and sketch links, then the road
// services of route planning (slot 3, the simulation counters, stays the simulation's).
void InstallRoadServiceTable(NavContext* nav);
// Empties every slot installed above.
void UninstallRoadServiceTable(NavContext* nav);

int32_t RoadSvc_DescribeUpcomingManeuver(NavContext* nav, InsetManeuverDescription* out);
int32_t RoadSvc_LocateOnRing(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const InsetManeuverDescription* desc, int32_t max,
                             SketchLinkRecord* out);
int32_t RoadSvc_CollectLinks(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const InsetManeuverDescription* desc, int32_t cellCount,
                             const uint32_t* cells, int32_t ringCount, const SketchLinkRecord* ring,
                             int32_t max, SketchLinkRecord* out);
