// A planned route laid over the fixture's links by hand, as the route store holds it.
#pragma once

#include "core/navcontext.h"
#include "core/planned_route.h"

#include <initializer_list>
#include <tuple>
#include <vector>

// A planned route as the route store holds it: legs over one record area.
struct TestRoute {
    std::vector<RouteSection> sections;
    std::vector<RouteLinkRecord> links;
    PlannedRoute route{};

    // A leg of records {link, cell, level, direction bit}; marks 1: passed.
    void Leg(std::initializer_list<std::tuple<uint16_t, uint32_t, uint32_t, uint32_t>> records,
             uint32_t marks = 0) {
        RouteSection s{};
        s.firstLink = uint32_t(links.size());
        for (auto [link, cell, level, bit] : records) {
            RouteLinkRecord r{};
            r.link = link;
            r.cell = cell;
            r.flags = bit << 16 | level << 19;
            links.push_back(r);
        }
        s.marks = uint32_t(records.size()) << 18 | marks << 16;
        sections.push_back(s);
    }
    void Attach(NavContext* nav) {
        route.present = 1;
        route.links = links.data();
        route.sectionList.count = uint32_t(sections.size());
        route.sectionList.sections = sections.data();
        route.sectionList.links = links.data();
        route.list = &route.sectionList;
        nav->route = &route;
        nav->routeHeaderSize = sizeof(PlannedRoute);
    }
};
