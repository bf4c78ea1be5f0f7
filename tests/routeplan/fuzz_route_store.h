// The route store the route fuzz targets load into: the planner's head, sections and records
// laid out as the start-up lays them, and a planner context.
#pragma once

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/saved_route.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>
#include <vector>

namespace fuzzroute {

constexpr int32_t kCapacity = 2048;
constexpr int16_t kViaLimit = 10;

struct Store {
    PlannedRoute head{};
    RouteSection sections[kViaLimit + 1]{};
    RouteLinkRecord links[kCapacity]{};
    NavContext nav{};
    std::vector<uint64_t> planner; // a planner context, zero: the stored forms need one to exist
    Store() : planner(RoutePlanContextSize() / 8 + 1, 0) {
        nav.routePlan = reinterpret_cast<RoutePlanContext*>(planner.data());
        head.list = &head.sectionList;
        head.links = links;
        head.sectionList.sections = sections;
        head.sectionList.links = links;
        head.linkCapacity = kCapacity;
        nav.route = &head;
        nav.viaPointLimit = kViaLimit;
    }
};

// A route of legs with these record counts, as the planner's store would hold it.
inline void Fill(Store* s, const std::vector<uint32_t>& counts) {
    RouteSectionList& list = s->head.sectionList;
    list.count = uint32_t(counts.size());
    list.criterion = 1;
    uint32_t at = 0;
    for (size_t leg = 0; leg < counts.size(); ++leg) {
        RouteSection& section = s->sections[leg];
        std::memset(&section, 0, sizeof section);
        section.startX = int32_t(1000 * leg + 1);
        section.marks = 5u | counts[leg] << 18;
        section.firstLink = at;
        for (uint32_t i = 0; i < counts[leg]; ++i, ++at)
            s->links[at] = RouteLinkRecord{uint16_t(at + 1), 3,           2u | (30u + i) << 5,
                                           1u << 19,         int32_t(at), int32_t(leg),
                                           76156652};
    }
    s->head.linkCount = int16_t(at);
    s->head.present = 1;
}

// The store's route as a saved-route stream; empty when it cannot be saved.
inline FuzzBytes Saved(Store* s) {
    FuzzBytes out(RoutePlan_SavedRouteSize(&s->nav) + 64);
    uint32_t n = 0;
    if (RoutePlan_SaveRoute(&s->nav, 0, out.data(), uint32_t(out.size()), &n) != 0) return {};
    out.resize(n);
    return out;
}

} // namespace fuzzroute
