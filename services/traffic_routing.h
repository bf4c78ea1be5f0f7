// The traffic snapshot in routing: the traffic level of a road link, and congested links near
// the car turned into avoided links of the next route planning (kind 7, both directions), never
// saved with the route request.
#pragma once

#include <cstdint>

constexpr int32_t TRAFFIC_AVOID_NEAR_METRES = 1000; // from the car
constexpr int32_t TRAFFIC_AVOID_CLEAR_METRES = 100; // from the route's own points
constexpr int32_t TRAFFIC_BASE_LINKS = 20;

// The worst level (0 congested, 1 slow, 2 free) on the link's base links; -1 when none has a
// record, or the data is stale or absent.
int32_t TrafficLevelAt(uint32_t cell, int16_t link);
// Adds an avoided link for every road link of a congested record whose first point lies under
// 1,000 m from the car and over 100 m from the start, the destination and the first via point,
// while the table has room; remembers the count from before (-1 when nothing was applied).
void ApplyTrafficToRouting();
// Puts the count from before the traffic entries back (a parameter save calls it first).
void TrafficRestoreCostCount();
// Empties the whole avoided-link table, traffic entries included.
void ClearTrafficCostTable();
// The count ApplyTrafficToRouting remembered, -1 when none.
int32_t TrafficSavedCostCount();
