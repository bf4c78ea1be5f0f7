// Road services of the kit for tests and benchmarks of the map while route planning does not
// install its own: the shape reader (slot 4) as the road data gives it, and the level services
// (slots 5, 10, 11) in their least form, where every link stands for itself (level-1 links).
#pragma once

#include "routeplan/road_services.h"

#include <cstdint>

int32_t KitReadLinkShape(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                         int32_t* ends, uint16_t* attribute);
int32_t KitExpandConnectedLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t capacity,
                                int16_t* count);
int32_t KitExpandRouteLink(NavContext* nav, uint32_t routeCell, int16_t routeLink, int32_t noCheck,
                           uint32_t baseCell, int16_t baseLink, const RouteLinkExpansion** out);
int32_t KitResolveLinkLevels(uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const LinkListEntry* list, int32_t listCount, LevelMatch* out,
                             int32_t* count);

// Puts the four into the table (the other slots stay as they are).
void InstallKitRoadServices(NavContext* nav);
