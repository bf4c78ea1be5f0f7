// Guidance points that are not turns: the exits, interchanges and toll stations ahead on a
// highway (read from the planned route's records, beyond the ring's reach), the point where the
// road's name changes (only while the speech voice speaks) and the long-range reminder.
#pragma once

#include "guidance/guidance_context.h"

#include <cstdint>

struct NavContext;

// Mode 0: the next exit, interchange, toll station or route point; mode 1: only the next toll
// station or waypoint (never the destination). 0 with the record in out, -1 none.
int32_t FindHighwayFacilityAhead(NavContext* nav, int32_t mode, UpcomingManeuver* out);
// The same scan from a given section and record (its own distance and time 0); a toll station's
// name goes into roadName. Nothing calls it.
int32_t FindRouteFacilityFromSection(NavContext* nav, int32_t mode, uint32_t section,
                                     uint32_t record, UpcomingManeuver* out);
// 0 with slot 6 filled as type 8 subtype 2; -1 none within 3,000 m and the cursor. The record's
// exitIndex remembers how far the search went.
int32_t FindRoadNameChange(NavContext* nav, UpcomingManeuver* slot);
// Slot 5: type 8 subtype 4 at max(2300, far stage km + 210) + 100 metres.
int32_t BuildDistanceReminder(NavContext* nav, UpcomingManeuver* slot);
