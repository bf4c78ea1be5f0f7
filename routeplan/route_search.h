// One search run: an A* search over the directed links of one level of the route network, from
// a list of source endpoints to a list of target endpoints. Items are node-link entries (a link
// entered at one node); an item's cost is that of the path that ends by driving its link. Cells
// are opened one at a time as the run reaches them, each with its own marks cut from the mark
// arena; the open list is a fixed heap inside the planner. What the kinds 0..9 search (level,
// sources, targets, estimate, direction) is set out in leg_planning.h.
#pragma once

#include "routeplan/open_list.h"
#include "routeplan/route_net.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_result.h"

#include <cstdint>

// The one cell view of a run and its record in the cell table.
struct SearchView {
    CellUnitView v;
    RoadUnits u;
    uint32_t cell; // the cell asked for (0: none open)
    int32_t entry; // its record in the cell table, -1 none
};

void SearchViewClear(SearchView* view);
void SearchViewRelease(SearchView* view);
LinkMark* SearchMarks(RoutePlanContext* plan, int32_t cellEntry);

// Cell limit of a kind for the planner's scale word and memory class.
int32_t RoutePlan_CellLimit(const RoutePlanContext* plan, int32_t kind);
void RoutePlan_ResetSearch(NavContext* nav);
int32_t RoutePlan_FindCellEntry(NavContext* nav, uint32_t cell);
int32_t RoutePlan_AddCellEntry(NavContext* nav, uint32_t cell, int32_t slots);
int32_t RoutePlan_AllocMarks(NavContext* nav, int32_t slots, uint32_t* offset);
int32_t RoutePlan_OpenSearchCell(NavContext* nav, int32_t level, uint32_t cell, int32_t kind,
                                 SearchView* view);

// Relaxes entry `entry` of the view's cell. entryCost null: the expansion of a popped item
// (predecessor's cost and the turn added); else the seeding or a change of cell.
LinkMark* RoutePlan_Relax(NavContext* nav, SearchView* view, int32_t entry, int32_t predecessor,
                          const SearchCriteria* criteria, int32_t fromNode, int32_t prevNode,
                          const uint32_t* entryCost);
int32_t RoutePlan_RelaxNode(NavContext* nav, int32_t level, int32_t node, int32_t prevNode,
                            const SearchCriteria* criteria, SearchView* view,
                            SearchDescriptor* source, uint32_t entryCost);
int32_t RoutePlan_CrossBorder(NavContext* nav, int32_t level, int32_t node, SearchView* view,
                              const SearchCriteria* criteria, SearchDescriptor* source,
                              int32_t predecessor, uint32_t cost, int32_t checkBounds);
int32_t RoutePlan_SeedOpenList(NavContext* nav, int32_t level, SearchView* view,
                               SearchDescriptor* source, SearchDescriptor* target);
// 0 not a goal, 1 or 2 finished, 3 recorded (the node is not expanded) and the run goes on.
int32_t RoutePlan_GoalTest(NavContext* nav, int32_t level, SearchView* view, int32_t prevNode,
                           int32_t node, LinkMark* mark, SearchDescriptor* source,
                           SearchDescriptor* target, const SearchCriteria* criteria);
int32_t RoutePlan_SearchLoop(NavContext* nav, int32_t level, SearchDescriptor* source,
                             SearchDescriptor* target);

// What the runs held of the map pool since the figures were reset: the most unit bytes at once,
// the cells given back to keep within a quarter of the pool, and the opens of a cell a run had
// given back (its marks kept).
struct HeldCellFigures {
    uint64_t peakBytes;
    uint32_t givenBack;
    uint32_t openedAgain;
};
void RoutePlan_GetHeldCellFigures(HeldCellFigures* out);
void RoutePlan_ResetHeldCellFigures();
// The share of the pool a run may hold, as 1 / divisor of it: 4 (a quarter) unless a test makes a
// small card's runs meet it; 0 or less keeps it.
void RoutePlan_SetHeldPoolShare(int32_t divisor);

// The distances the last run kept for its nodes' estimates, each measured again from its node
// as the card gives it, with that run's aim and criterion: how many differ (kept: how many the
// run kept).
int32_t RoutePlan_KeptEstimateMismatches(NavContext* nav, int32_t* kept);

// Whether a node qualifies as a junction the level-1 expansions collect: not a border node, at
// least three entries, one of them a link of kind below 4 that is not closed.
bool RoutePlan_IsJunction(const RoadUnits& view, int32_t node);
