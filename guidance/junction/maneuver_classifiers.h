// The ordinary manoeuvre classifiers: road-class changes (highway entries, exits, toll stations,
// interchanges), detours back to a road of the same name, changes between main and side roads,
// special nodes, the plain junction turn and the bend. Each gets the decision link L (whose end
// is the junction), the route's exit link E, the junction's branches with the chosen one, and
// the record to fill; 0 when it produced a manoeuvre, -1 not applicable, 12 when the ring ended
// during its walk (treated like -1).
#pragma once

#include "guidance/junction/junction_branches.h"

#include <cstdint>

struct NavContext;

int32_t ClassifyRoadClassChange(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                                JunctionBranch* branches, int16_t count, uint16_t chosen,
                                UpcomingManeuver* out);
int32_t ClassifySameNameReturn(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                               UpcomingManeuver* out);
int32_t ClassifySideRoadChange(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                               JunctionBranch* branches, int16_t count, uint16_t chosen,
                               UpcomingManeuver* out);
int32_t ClassifySpecialNode(NavContext* nav, const RouteLinkEntry* a, const RouteLinkEntry* b,
                            UpcomingManeuver* out);
int32_t ClassifyJunctionTurn(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                             JunctionBranch* branches, int16_t count, uint16_t chosen,
                             UpcomingManeuver* out);
int32_t ClassifyBend(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                     JunctionBranch* branches, int16_t count, uint16_t chosen,
                     UpcomingManeuver* out);

// The type-2 code of a change between main and side roads, 0 for a class without one.
uint32_t SideRoadChangeCode(bool entrySide, bool chosenSide, uint32_t turnClass);

// Shared by the classifiers: the node at the end of a ring link (its node entry and number).
bool JunctionNodeOf(const RouteLinkEntry& link, RouteLinkEntry* node, int32_t* number);
// Entry and point fields from l, exit fields from e, the section of l; pending sums untouched.
void SetStandardLinkFields(GuidanceContext* g, UpcomingManeuver* out, const RouteLinkEntry* l,
                           const RouteLinkEntry* e);
// The side test between two ring links at the end of a: 3 (right), 4 (left) or 7.
uint32_t TurnBackClass(const RouteLinkEntry& a, const RouteLinkEntry& b);
