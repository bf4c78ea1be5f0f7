// Shared by the planner's stage 0 and its transfer stages: one planning's state.
#pragma once

#include "search/transit/transit_plan.h"

#include <cstdint>

struct TransitPlanner {
    TransitContext* c;
    int16_t kindFilter;
    int32_t walk;                // map units; 0 or less: no walking
    TransitRoute* routes;        // result area
    int32_t routeCount;          // held in this stage
    const TransitRoute* earlier; // routes of earlier stages (dominance)
    int32_t earlierCount;
    TransitCancelFn cancel;
    uint8_t* limit; // end of the tables: one route under construction lies beyond
};

// A ride; kind is the boarding station's until the route is completed.
TransitRide TransitMakeRide(uint16_t line, int32_t stops, uint16_t boardStation, uint16_t boardStop,
                            int32_t bx, int32_t by, uint16_t alightStation, uint16_t alightStop,
                            int32_t ax, int32_t ay, int16_t kind);
// 1 when the cancel callback asks to stop.
int TransitCancelled(const TransitPlanner* p);
// Position of a station in the start or end list, -1 absent.
int32_t TransitListPosition(const TransitStationListEntry* list, int32_t count, uint16_t station);
// In-stage comparison: <0 when a is better.
int32_t TransitCompareInStage(const TransitContext* c, const TransitRoute* a,
                              const TransitRoute* b);
// Sorts routes by the final ranking (stable insertion: the order tolerates near-equal scores).
void TransitSortRoutes(const TransitContext* c, TransitRoute* routes, int32_t count);
// Adds under the capacity rule: append while below 32, else replace the worst when better.
void TransitOfferRoute(TransitPlanner* p, const TransitRoute* route);
int32_t TransitTotalStops(const TransitRoute* r);
// 1 when a route of the earlier stages dominates the new one.
int TransitDominated(const TransitPlanner* p, const TransitRoute* route);
// The stops (at most 129) of a line.
int32_t TransitLineItems(TransitContext* c, uint32_t line, StopListItem* items);
// The station's lines into out (at most max): {line, station, stop, kind, stop position}; 0
// entries when the station is filtered out or a stop cannot be read.
int32_t TransitStationLineEntries(TransitPlanner* p, uint16_t station, StationLineEntry* out,
                                  int32_t max);
const StationLineEntry* TransitFindStationLine(const StationLineEntry* table, int32_t count,
                                               uint16_t line, uint16_t station);

// Transfer stages: 0, -3 without a station list, -6 when cancelled.
int32_t TransitStage1(TransitPlanner* p, uint8_t* begin);
int32_t TransitStage2(TransitPlanner* p, uint8_t* begin);
int32_t TransitStage3(TransitPlanner* p, uint8_t* begin);
