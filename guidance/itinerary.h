// The route's itinerary: a start row, a row wherever the driver has to act (a turn onto another
// road, onto or off the fast roads, a roundabout, a ramp), a row for each via point and the
// destination, each with the road entered, the turn class, the point and the distances. Rows are
// built lazily from the planned route as the caller pages, and a window of 25 rows is kept in the
// guidance context's iterator. Also the remaining distance and time of the route and its legs.
#pragma once

#include "guidance/guidance_context.h"
#include "mapdb/road_records.h"

#include <cstdint>

struct NavContext;

constexpr int32_t ITINERARY_DESTINATION = 4; // the row built or copied is the destination
constexpr int32_t ITINERARY_AT_START = 5;    // paging back reached the start row

// 0 and the iterator; 2 no route stored; -1 failure.
int32_t ItineraryOpen(NavContext* nav, uint16_t mode, ItineraryIterator** out);
void ItineraryReset(ItineraryIterator* it);
int32_t ItineraryNext(ItineraryIterator* it);
int32_t ItineraryPrevious(ItineraryIterator* it);
// Row i into out (cleared first), paging as needed.
int32_t ItineraryGetItem(ItineraryIterator* it, int16_t i, ItineraryRow* out);
int32_t ItinerarySeek(ItineraryIterator* it, int16_t n, int16_t* lastSlot);
// The road link entered at row i: 0, or -1.
int32_t ItineraryGetItemDetail(ItineraryIterator* it, int16_t i, uint32_t* cell, uint32_t* link);
// The base-level links of row i's stretch (from the link after the row's first link, or from the
// row's next link for a route point, up to the next row's first link), in driving order, at most
// capacity of them: 0 with their number, or -1 when row i is not in the iterator's window.
int32_t ItineraryGetItemShape(NavContext* nav, ItineraryIterator* it, int16_t i, int32_t capacity,
                              LinkRef* out, int32_t* count);
// The last sign text along row i's stretch (its first link to its next link, in base links as
// driven; a two-way road's part for the way it is driven): 0 with the text cut to sizeBytes
// (empty when no link there has a sign), -1 when row i is not in the window.
int32_t ItineraryGetItemSignText(NavContext* nav, ItineraryIterator* it, int16_t i, char16_t* out,
                                 int32_t sizeBytes);
// 1 when row i's first link lies behind the car's first ring entry, 0 when not, -1 no such row.
int32_t IsItineraryItemPassed(NavContext* nav, ItineraryIterator* it, int16_t i, int32_t* flag);

// The planned route's length and time (seconds); -1 without route or guidance.
int32_t GetRouteRemaining(int32_t* metres, int32_t* seconds);
// From the car to the end of leg i (-1 the last): 0, or -1.
int32_t GetRemainingToWaypoint(int32_t index, int32_t* metres, int32_t* seconds);
int32_t GetRemainingToDestination(int32_t* metres, int32_t* seconds);

// Row fields.
inline bool IsAnchorRow(const ItineraryItem& item) {
    return item.firstSection == -1 && item.firstLink == -1 && item.row.type != 7;
}
inline bool IsDestinationRow(const ItineraryRow& row) {
    return row.type == 7 && row.pointOrKind == 0;
}
inline bool IsStartRow(const ItineraryRow& row) {
    return row.type == 7 && row.pointOrKind == -1;
}
inline uint32_t RowSubtype(const ItineraryRow& row) {
    return uint32_t(row.pointOrKind) & 0xFFFFu;
}
inline uint32_t RowKind(const ItineraryRow& row) {
    return uint32_t(row.pointOrKind) >> 16;
}
