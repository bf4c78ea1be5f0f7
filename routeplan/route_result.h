// Result codes of route planning. 0 is success everywhere; -1 is a bad argument or a missing
// planner; the map database's own codes (mapdb/mapdb_result.h) are passed on as they come.
#pragma once

#include <cstdint>

enum RouteResult : int32_t {
    ROUTE_OK = 0,
    ROUTE_NO_MEMORY = 3,     // mark arena, path buffer or a geometry scratch buffer
    ROUTE_NO_END_ROAD = 4,   // no road link within 175,000 units of a leg's end point
    ROUTE_NO_START_ROAD = 5, // the same for the first leg's start point
    ROUTE_CANCELLED = 26,    // the planner's cancel flag stopped a search
    ROUTE_BAD_ARGUMENT = -1, // also: a record could not be read, no reached end
};

// The planner's 0x80041xxx codes (unsigned in their stored form, negative as i32).
constexpr int32_t ROUTE_LINK_MISSING = int32_t(0x80041101u); // link or cell data missing
constexpr int32_t ROUTE_TABLE_FULL = int32_t(0x80041102u);   // record, path, cell or arena full
constexpr int32_t ROUTE_NO_REQUEST = int32_t(0x80041103u);
constexpr int32_t ROUTE_NOT_FOUND = int32_t(0x80041104u); // a run ran out of open links
// A shape of no points or more than 1,024; also the open list's push when it is full (the
// search drops the item and goes on).
constexpr int32_t ROUTE_BAD_SHAPE = int32_t(0x80041105u);
constexpr int32_t ROUTE_OPEN_LIST_FULL = int32_t(0x80041105u);
constexpr int32_t ROUTE_NO_PORTAL = int32_t(0x80041107u); // no border crossing in an area
