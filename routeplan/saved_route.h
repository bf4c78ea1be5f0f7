// The route's stored forms. A saved route is a flat stream, written to an open file or a buffer
// and read back from either: the 16-byte section list (count, criterion, reserved, a word 0),
// the sections (72 bytes each, as the store holds them), then per section a u32 record count and
// its records (24 bytes each); little-endian, no magic of its own (the files that embed it carry
// theirs). A route copy is the sections followed by all records in store order, with a
// RouteCopyHeader beside it: the alternative routes keep four of them. Reading either form checks
// every count against the store's room and the bytes at hand before it relies on it; a damaged
// form leaves no route behind (a load) or the store as it was (a copy).
#pragma once

#include "core/engine_memory.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "platform/fileio.h"

#include <cstdint>

constexpr uint32_t SAVED_ROUTE_HEAD_BYTES = 16;
constexpr uint32_t SAVED_SECTION_BYTES = 72;
constexpr uint32_t SAVED_RECORD_BYTES = 24;

uint32_t RoutePlan_SavedRouteSize(NavContext* nav);
// toFile 1: target is a Stream* written from its position; 0: a buffer of bufferSize bytes. 0,
// -1 (no target, no route, a failed write) or 0x80041102 (the buffer is too small).
int32_t RoutePlan_SaveRoute(NavContext* nav, uint16_t toFile, void* target, uint32_t bufferSize,
                            uint32_t* bytes);
// keepLeg -1 replaces the route; else the store's leg of that index (its only leg with records)
// stays and the saved legs after it follow. 0, -1 or 0x80041102; on a failure after the stream
// was begun the store holds no route.
int32_t RoutePlan_LoadRoute(NavContext* nav, uint16_t fromFile, int32_t keepLeg, void* source,
                            uint32_t bufferSize, uint32_t* bytes);
// The file forms: the bytes written or read, 0 on any failure.
uint32_t RoutePlan_SaveRouteFile(Stream* stream);
uint32_t RoutePlan_LoadRouteFile(Stream* stream);

uint32_t RoutePlan_CopyRouteSize(NavContext* nav);
// 0, -1 (no route or nothing to copy) or 3 (the buffer is too small; the header untouched).
int32_t RoutePlan_CopyRouteOut(NavContext* nav, RouteCopyHeader* header, uint8_t* buffer,
                               int32_t size);
// 0, or -1 with the store unchanged: a header or sections that do not fit the store or the size.
int32_t RoutePlan_CopyRouteIn(NavContext* nav, const RouteCopyHeader* header, const uint8_t* buffer,
                              uint32_t size);

// A link of a leg rebuilt from links: u16 link, u8 1 when driven from its end node, u8 0, cell.
struct RouteTailLink {
    uint16_t link;
    uint8_t reversed;
    uint8_t reserved;
    uint32_t cell;
};
static_assert(sizeof(RouteTailLink) == 8);
// Rebuilds leg k (or appends it when k is the leg count; k < 0 starts a new route) from its
// requested start and end {x0, y0, x1, y1} and its links in driving order: 0, -1, 0x80041101
// (a link missing), 0x80041102 (no room), 0x80041103 (nothing to build) or the geometry's code.
int32_t RoutePlan_ReplaceRouteTail(NavContext* nav, int32_t leg, const int32_t* points,
                                   const RouteTailLink* links, int32_t count);
