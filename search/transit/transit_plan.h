// The public-transport route planner: direct rides (stage 0) and routes with one, two and three
// transfers (stages 1..3, a change at a station or a short walk to one nearby), from start
// stations to end stations of the selected city. It works only in the work memory the caller
// lends it: the tables from its start, the result area of 32 routes and the station lists at
// its end. Routes come out best first. One planning at a time (the stage state is static), and
// no other transit operation may run during it.
#pragma once

#include "search/transit/transit_context.h"

#include <cstdint>

constexpr int32_t TRANSIT_MAX_RIDES = 4;
constexpr int32_t TRANSIT_ROUTE_CAPACITY = 32;
constexpr int32_t TRANSIT_MAX_CANDIDATE_LINES = 128;
constexpr int32_t TRANSIT_CAPPED_LIST = 50;
constexpr int32_t TRANSIT_STATION_LINE_RESERVE = 2048; // one station's lines, 128 entries

struct TransitRide {
    uint16_t line;
    int16_t stops;
    uint16_t boardStation;
    uint16_t boardStop; // 0xFFFF when no stop of the station is served by the line
    uint16_t alightStation;
    uint16_t alightStop;
    int32_t boardX, boardY;
    int32_t alightX, alightY;
    LineRecord image; // during a stage its kind holds the boarding station's kind
};
static_assert(sizeof(TransitRide) == 88);

struct TransitRoute {
    int16_t rideCount; // 1..4
    TransitRide rides[TRANSIT_MAX_RIDES];
};
static_assert(sizeof(TransitRoute) == 356);

constexpr int32_t TRANSIT_RESULT_AREA = TRANSIT_ROUTE_CAPACITY * int32_t(sizeof(TransitRoute));
constexpr int32_t TRANSIT_MIN_WORK = TRANSIT_RESULT_AREA; // 11,392 bytes

// One line serving a stop of a station.
struct StationLineEntry {
    uint16_t line;
    uint16_t station;
    uint16_t stop;
    int16_t kind; // the station's
    int32_t x, y; // of the stop
};
static_assert(sizeof(StationLineEntry) == 16);

// A station reached along a line: forward from the anchor where the ride was boarded, or
// backward from the anchor where it ends.
struct ReachEntry {
    uint16_t line;
    uint16_t station;
    uint16_t stop;
    int16_t stops;
    int32_t x, y;
    uint32_t kind;
    uint16_t source; // the entry it was walked from; itself when not walked
    uint16_t anchor;
};
static_assert(sizeof(ReachEntry) == 24);

// What a staged search keeps between its stage calls; every table lives in the caller's work
// memory.
struct TransitStageState {
    StationLineEntry* startLines;
    int32_t startLineCount;
    StationLineEntry* endLines;
    int32_t endLineCount;
    ReachEntry* startReach;
    int32_t startReachCount;
    ReachEntry* endReach;
    int32_t endReachCount;
    ReachEntry* middle;
    int32_t middleCount;
    int32_t middleBytes;
    uint8_t* tablesEnd; // first byte after the kept tables
};
extern TransitStageState g_TransitStageState;

int32_t TransitPlanBetweenStations(uint32_t start, uint32_t end, int16_t kindFilter,
                                   int32_t walkMetres, TransitRoute* out, int32_t* count,
                                   void* work, int32_t workSize);
int32_t TransitPlanStage(const uint16_t* starts, int32_t startCount, const uint16_t* ends,
                         int32_t endCount, int32_t stage, int16_t kindFilter, int32_t walkMetres,
                         const TransitRoute* earlier, int32_t earlierCount, TransitRoute* out,
                         int32_t* count, void* work, int32_t workSize, TransitCancelFn cancel);
int32_t TransitPlanStageCapped(const TransitStationListEntry* starts, int32_t startCount,
                               const TransitStationListEntry* ends, int32_t endCount, int32_t stage,
                               int16_t kindFilter, int32_t walkMetres, const TransitRoute* earlier,
                               int32_t earlierCount, TransitRoute* out, int32_t* count, void* work,
                               int32_t workSize, TransitCancelFn cancel);

// The final ranking: <0 when p goes before q, 0 when they rank equal.
int32_t TransitCompareRoutes(const TransitContext* c, const TransitRoute* p, const TransitRoute* q);
// A ride's weight from its line's words (not used by the ranking).
double TransitRideWeight(const TransitRide* ride);
// Stops from station a to station b along the line, wrapping on a loop line; -1 when b does
// not follow a.
int32_t TransitCountStops(TransitContext* c, uint32_t line, uint16_t a, uint16_t b);

// Tests that the stages do not call.
int32_t TransitDropReachOnRouteLines(ReachEntry* table, int32_t count, const TransitRoute* routes,
                                     int32_t routeCount);
int32_t TransitDropStationLines(StationLineEntry* list, int32_t count, const uint16_t* lines,
                                int32_t lineCount);
// 1 when the three-ride route adds nothing to the held two-ride routes (by the compare mode).
int32_t TransitThreeRideRedundant(const TransitContext* c, const TransitRoute* route,
                                  const TransitRoute* held, int32_t heldCount);
