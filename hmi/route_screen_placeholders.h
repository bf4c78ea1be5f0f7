// Placeholders for what the route commands need of the map screens and of the route and places
// screens before those land, under the names they will have. Each does the least its caller
// needs and reports nothing done that it did not do; a line goes away when its screen lands.
#pragma once

#include <cstdint>

struct AvoidedLinkEntry;

// The name of the point the current point screen shows: no point screen is built, so empty.
void FillPointMapItem(char16_t* name40);
// Screen 574 is not built: it has no chosen point, so the destination stays as it is.
void StorePointMap574Destination();
