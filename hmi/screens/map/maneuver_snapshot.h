// The per-paint copy of the upcoming manoeuvres that the map frame, the junction view and the
// guidance displays share, so that one paint sees one answer of guidance. Main thread.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

constexpr int32_t MANEUVER_SNAPSHOT_LIMIT = 5;
extern ManeuverInfo g_ManeuverSnapshot[MANEUVER_SNAPSHOT_LIMIT];
extern int32_t g_ManeuverSnapshotCount;

// Copies the first (at most five) upcoming manoeuvres; the diagram kind 0..6 of the first
// flagged one (0: none).
int32_t SnapshotUpcomingManeuvers(int32_t unused);
// The diagram kind of a manoeuvre (type, subtype word): 1..6, 0 for none.
int32_t ManeuverDiagramKind(uint32_t type, uint32_t subtypeWord);
