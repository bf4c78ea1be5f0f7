// Where a base-level road link lies on the planned route: the section and the index of the
// record that holds it, whatever level the record was planned at. A route may pass a link twice
// (a loop, a turn back) or end one leg and begin the next on it (a via point on the link); the
// car's travel direction, or its side of the via point, chooses between the two.
#pragma once

#include "core/planned_route.h"
#include "mapdb/geom_int.h"

#include <cstdint>

constexpr uint16_t ROUTE_INDEX_NONE = 65535;

int32_t LocateLinkOnRoute(uint32_t cell, int16_t link, int32_t direction, uint16_t* section,
                          uint16_t* record);
// 1 with the first record at or after `first` with that cell and link number, else 0 (65535).
int32_t FindRecordInSection(const RouteSectionList* list, const RouteSection* section,
                            uint32_t cell, int16_t link, int32_t first, uint16_t* index);
// 1 when p is no farther from a than from b.
int32_t IsNearerOrEqual(const GeoPoint* p, const GeoPoint* unused, const GeoPoint* a,
                        const GeoPoint* b);
// The first record of the whole route with that cell and link: 0, else -1 (both 65535).
int32_t FindRecordOnRoute(const PlannedRoute* route, uint32_t cell, int16_t link, uint16_t* section,
                          uint16_t* record);
