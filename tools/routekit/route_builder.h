// Test routes for the map's route line and its benchmark: legs along named streets of a card's
// level-1 road links, in the records the route planner fills (legs over one link buffer in
// driving order). The map database must be open on the card.
#pragma once

#include "core/planned_route.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitRouteLink {
    uint32_t cell;
    uint16_t link;
    uint8_t direction;          // 1: driven against its shape
    std::vector<int32_t> shape; // world pairs in shape order
};

// A route and the storage its records point into; Head() is valid while the route lives.
struct KitRoute {
    std::vector<RouteSection> sections;
    std::vector<RouteLinkRecord> links;
    std::vector<KitRouteLink> shapes; // one per link record, in the same order
    PlannedRoute head{};
    PlannedRoute* Head();
};

// The streets of the kit's test route in Vaduz (their OpenStreetMap names; the card's names are
// the map compiler's, listed beside the card): along the first up to where it meets the second,
// then along the second.
constexpr const char* KIT_ROUTE_STREETS[2] = {"Landstrasse", "Feldstrasse"};

// Two legs: along the street `first` (found near x, y) up to where it meets the street
// `second`, then along `second` away from that junction. Street names are the card's own. The
// first leg starts at the foot of a point beside its first link, the second ends at the foot of
// a point beside its last link; the legs meet at the junction's node. "" on success, else why not.
std::string BuildStreetRoute(const char16_t* first, const char16_t* second, int32_t x, int32_t y,
                             KitRoute* route);
// One leg along the street `name` as far as its links, traced from near (x, y) within reach map
// units, run on as one chain, driven away from the first of them: for routes as long as the
// card. "" on success, else why not.
std::string BuildNamedRoadRoute(const char16_t* name, int32_t x, int32_t y, int32_t reach,
                                KitRoute* route);

// A level-1 link of the card, by its cell and number.
struct KitLinkRef {
    uint32_t cell;
    uint16_t link;
};

// One leg over the given links in driving order, each driven towards the node it shares with the
// next one: for routes a planner would not choose (round a roundabout and back, along a link
// and back). The leg starts at the first link's far node and ends at the foot of a point beside
// its last link. "" on success, else why not.
std::string BuildLinkRoute(const std::vector<KitLinkRef>& links, KitRoute* route);
