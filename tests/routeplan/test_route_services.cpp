// Planned routes on the sample card through the road services: every record expands to base
// links that run on from the previous record's end to its own, with its length (the planner's
// record expansion and the expansion cache agree); the legs' first and last upper links are
// trimmed at their feet; every base link is located on the record that holds it; the routes
// survive saving, loading and copying unchanged and a leg rebuilt from its base links equals its
// expanded records. On drawn routes: a link passed twice is located by direction at every level,
// a via point on a link by the car's side of it, and passed legs never answer.
#include "road_card_fixture.h"

#include "core/vehiclestate.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_locate.h"
#include "routeplan/saved_route.h"

#include <map>
#include <random>

namespace test_route_services {

struct Base {
    uint32_t cell;
    uint16_t link;
    uint32_t direction;
    int32_t section, record; // the route record that holds it
    RouteLinkRecord expanded;
};

class RouteServices : public RoadCardTest {
public:
    int32_t PlanBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        RouteRequest r{};
        points_ = {RoutePointXY{x1, y1}};
        r.startX = x0;
        r.startY = y0;
        r.pointCount = 1;
        r.points = points_.data();
        r.criterion = 1;
        return StartRoutePlan(&r);
    }
    // Seeded start and end points: the start nodes of base links of the card.
    std::vector<std::array<int32_t, 4>> Pairs(int32_t n) const {
        std::vector<std::pair<int32_t, int32_t>> nodes;
        for (const CompiledCell& c : BaseCells()) {
            RoadView v;
            if (v.Open(c.id, 6) != 0) continue;
            for (int32_t k = 1; k <= v.u.linkCount; k += 7) {
                const Ends e = BaseEnds(uint32_t(c.id), k, 0);
                if (e.ok) nodes.push_back({e.ax, e.ay});
            }
        }
        std::mt19937 random(20261215);
        std::vector<std::array<int32_t, 4>> out;
        for (int32_t i = 0; i < n && !nodes.empty(); ++i) {
            const auto& a = nodes[random() % nodes.size()];
            const auto& b = nodes[random() % nodes.size()];
            out.push_back({a.first, a.second, b.first, b.second});
        }
        return out;
    }
    // The route's base links in driving order, from the planner's record expansion.
    std::vector<Base> Expand() {
        std::vector<Base> out;
        const RouteSectionList& list = *nav_.route->list;
        std::vector<LinkListEntry> work(EXPANSION_WORK_LINKS);
        std::vector<RouteLinkRecord> records(1024);
        for (uint32_t s = 0; s < list.count; ++s)
            for (uint32_t k = 0; k < RouteSectionLinkCount(list.sections[s]); ++k) {
                const RouteLinkRecord& r = *RouteSectionLink(list, list.sections[s], k);
                int32_t n = 0;
                EXPECT_EQ(RoutePlan_ExpandToRecords(r.cell, int16_t(r.link),
                                                    int32_t(RouteLinkDirection(r)), work.data(),
                                                    EXPANSION_WORK_LINKS, records.data(), 1024, &n),
                          0);
                for (int32_t i = 0; i < n; ++i)
                    out.push_back(Base{records[size_t(i)].cell, records[size_t(i)].link,
                                       RouteLinkDirection(records[size_t(i)]), int32_t(s),
                                       int32_t(k), records[size_t(i)]});
            }
        return out;
    }
    std::vector<RoutePointXY> points_;
};

TEST_F(RouteServices, PlannedRoutesExpandLocateAndKeep) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    int32_t routes = 0, located = 0, upperRecords = 0, trimmed = 0;
    for (const auto& p : Pairs(24)) {
        if (PlanBetween(p[0], p[1], p[2], p[3]) != 0) continue;
        ++routes;
        const RouteSectionList& list = *nav_.route->list;
        const std::vector<Base> bases = Expand();
        ASSERT_FALSE(bases.empty());
        // One chain from the first leg's start node, record by record to their end points.
        int32_t x = list.sections[0].startNodeX, y = list.sections[0].startNodeY;
        std::map<std::pair<uint32_t, uint16_t>, int32_t> seen;
        std::map<std::pair<int32_t, int32_t>, int32_t> lengths;
        for (size_t i = 0; i < bases.size(); ++i) {
            const Base& b = bases[i];
            const Ends e = BaseEnds(b.cell, b.link, b.direction);
            ASSERT_TRUE(e.ok);
            EXPECT_TRUE(e.ax == x && e.ay == y) << "route " << routes << " base " << i;
            x = e.bx;
            y = e.by;
            lengths[{b.section, b.record}] += e.lengthM;
            ++seen[{b.cell, b.link}];
            const RouteLinkRecord& r =
                *RouteSectionLink(list, list.sections[b.section], uint32_t(b.record));
            if (i + 1 == bases.size() || bases[i + 1].record != b.record ||
                bases[i + 1].section != b.section) {
                EXPECT_TRUE(x == r.x && y == r.y) << "record " << b.section << "/" << b.record;
            }
        }
        for (const auto& [at, metres] : lengths) {
            const RouteLinkRecord& r =
                *RouteSectionLink(list, list.sections[at.first], uint32_t(at.second));
            EXPECT_EQ(metres, RouteLinkLengthM(r));
        }
        // The cache holds the same base links for each record.
        for (uint32_t s = 0; s < list.count; ++s)
            for (uint32_t k = 0; k < RouteSectionLinkCount(list.sections[s]); ++k) {
                const RouteLinkRecord& r = *RouteSectionLink(list, list.sections[s], k);
                upperRecords += RouteLinkLevel(r) > 1;
                const RouteLinkExpansion* e = nullptr;
                ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, r.cell, int16_t(r.link), 1, 0, 0, &e), 0);
                const LinkListEntry* parts = ExpansionBaseLinks(cache_.get(), e);
                int32_t n = ExpansionCountOf(*e);
                if (ExpansionKind(*e) == 5) {
                    n = 0;
                    for (int32_t g = 0; g < ExpansionCountOf(*e); ++g)
                        n += ExpansionSubEntries(cache_.get(), e)[g].count;
                }
                std::vector<std::pair<uint32_t, uint16_t>> got, want;
                for (int32_t j = 0; j < n; ++j) {
                    LinkListEntry down[128];
                    int16_t m = 0;
                    ASSERT_EQ(RoadSvc_ExpandConnectedLinks(parts[j].cell, int16_t(parts[j].link),
                                                           down, 128, &m),
                              0);
                    for (int32_t d = 0; d < m; ++d) {
                        const LinkListEntry& q = down[parts[j].direction != 0 ? m - 1 - d : d];
                        got.push_back({q.cell, q.link});
                    }
                }
                if (RouteLinkDirection(r) != 0) std::reverse(got.begin(), got.end());
                for (const Base& b : bases)
                    if (b.section == int32_t(s) && b.record == int32_t(k))
                        want.push_back({b.cell, b.link});
                EXPECT_EQ(got, want) << "record " << s << "/" << k;
            }
        // The legs' first and last upper links are trimmed at the legs' feet.
        for (uint32_t s = 0; s < list.count; ++s) {
            const RouteSection& section = list.sections[s];
            const uint32_t q = RouteSectionLinkCount(section);
            for (int32_t side : {1, 2}) {
                const RouteLinkRecord& r = *RouteSectionLink(list, section, side == 1 ? 0 : q - 1);
                if (RouteLinkLevel(r) < 2 || q < 2 ||
                    (side == 1 ? section.startFlag : section.endFlag) != 0)
                    continue;
                std::vector<RouteLinkRecord> out(256);
                std::vector<LinkListEntry> work(EXPANSION_WORK_LINKS);
                int32_t n = 0;
                ASSERT_EQ(RoutePlan_ExpandRouteLink(
                              r.cell, int16_t(r.link), int32_t(RouteLinkDirection(r)), &section,
                              side, work.data(), EXPANSION_WORK_LINKS, out.data(),
                              uint32_t(out.size() * sizeof(RouteLinkRecord)), &n),
                          0);
                int16_t link = 0;
                int32_t cell = 0;
                ASSERT_EQ(SnapPointToLink(1, side == 1 ? section.firstPointX : section.lastPointX,
                                          side == 1 ? section.firstPointY : section.lastPointY,
                                          175000, &link, &cell),
                          0);
                ASSERT_GT(n, 0);
                const RouteLinkRecord& end = out[size_t(side == 1 ? 0 : n - 1)];
                EXPECT_TRUE(int32_t(end.cell) == cell && int16_t(end.link) == link);
                ++trimmed;
            }
        }
        // Every base link passed once is located on its record, in its driving direction.
        for (const Base& b : bases) {
            if (seen[{b.cell, b.link}] != 1) continue;
            uint16_t s = 0, r = 0;
            ASSERT_EQ(LocateLinkOnRoute(b.cell, int16_t(b.link), b.direction == 0 ? 1 : 0, &s, &r),
                      0);
            const bool boundary = b.record == 0 && b.section > 0;
            if (!boundary) {
                EXPECT_TRUE(s == b.section && r == b.record);
            }
            ++located;
        }
        // The route survives a save and a load, and a copy out and in.
        const StoreImage before = Image(nav_);
        std::vector<uint8_t> bytes(RoutePlan_SavedRouteSize(&nav_));
        uint32_t n = 0;
        ASSERT_EQ(RoutePlan_SaveRoute(&nav_, 0, bytes.data(), uint32_t(bytes.size()), &n), 0);
        RoutePlan_ClearRoute(&nav_);
        ASSERT_EQ(RoutePlan_LoadRoute(&nav_, 0, -1, bytes.data(), n, &n), 0);
        EXPECT_EQ(Image(nav_), before);
        std::vector<uint8_t> copy(RoutePlan_CopyRouteSize(&nav_));
        RouteCopyHeader head{};
        ASSERT_EQ(RoutePlan_CopyRouteOut(&nav_, &head, copy.data(), int32_t(copy.size())), 0);
        RoutePlan_ClearRoute(&nav_);
        ASSERT_EQ(RoutePlan_CopyRouteIn(&nav_, &head, copy.data(), uint32_t(copy.size())), 0);
        EXPECT_EQ(Image(nav_), before);
        // The last leg rebuilt from its base links holds its expanded records.
        const uint32_t last = list.count - 1;
        std::vector<RouteTailLink> tail;
        std::vector<RouteLinkRecord> want;
        for (const Base& b : bases)
            if (b.section == int32_t(last)) {
                tail.push_back(RouteTailLink{b.link, uint8_t(b.direction), 0, b.cell});
                want.push_back(b.expanded);
            }
        if (tail.size() < 2) continue;
        const RouteSection leg = list.sections[last];
        const int32_t points[4] = {leg.startX, leg.startY, leg.endX, leg.endY};
        ASSERT_EQ(RoutePlan_ReplaceRouteTail(&nav_, int32_t(last), points, tail.data(),
                                             int32_t(tail.size())),
                  0);
        ASSERT_EQ(RouteSectionLinkCount(list.sections[last]), tail.size());
        for (size_t i = 0; i < tail.size(); ++i)
            EXPECT_EQ(std::memcmp(RouteSectionLink(list, list.sections[last], uint32_t(i)),
                                  &want[i], sizeof want[i]),
                      0)
                << "rebuilt record " << i;
    }
    EXPECT_GE(routes, 12);
    EXPECT_GT(located, 500);
    EXPECT_GT(upperRecords, 10);
    std::printf("%d routes, %d base links located, %d upper records, %d ends trimmed\n", routes,
                located, upperRecords, trimmed);
}

// A route of one leg over a link and straight back over it, at the link's level.
class TwiceOverALink : public RoadCardTest {
public:
    void UTurn(uint32_t cell, uint16_t link) {
        const RouteTailLink there[2] = {{link, 0, 0, cell}, {link, 1, 0, cell}};
        const Ends e = UpperEnds(cell, link);
        const int32_t points[4] = {e.ax, e.ay, e.ax, e.ay};
        ASSERT_EQ(RoutePlan_ReplaceRouteTail(&nav_, -1, points, there, 2), 0);
        ASSERT_EQ(RouteSectionLinkCount(nav_.route->list->sections[0]), 2u);
    }
    // The first two-way link of a cell of that level, with its base links (reversed flags as the
    // link's expansion gives them).
    bool PickLink(int32_t level, uint32_t* cell, uint16_t* link,
                  std::vector<LinkListEntry>* parts) {
        for (const KitCell& c : UpperCells()) {
            if (CellLevel(c.id) != level) continue;
            RoadView v;
            if (v.Open(c.id, 4) != 0) continue;
            for (int32_t k = 1; k <= v.u.linkCount; ++k) {
                NetLink l{};
                if (!NetLinkAt(v.u, k, &l) || l.code != TRAVEL_BOTH) continue;
                parts->assign(512, {});
                int32_t n = 0;
                if (level == 2) {
                    int16_t m = 0;
                    if (RoadSvc_ExpandConnectedLinks(uint32_t(c.id), int16_t(k), parts->data(), 128,
                                                     &m) != 0)
                        continue;
                    n = m;
                } else if (ResolveLinkToBaseLinks(uint32_t(c.id), int16_t(k), parts->data(), 128,
                                                  &n) != 0) {
                    continue;
                }
                if (n < 2) continue;
                parts->resize(size_t(n));
                *cell = uint32_t(c.id);
                *link = uint16_t(k);
                return true;
            }
        }
        return false;
    }
};

// A route that passes a link twice, there and back: each of its base links is located on the
// record driven in the car's direction, at levels 2, 4 and 5 (through the expansion cache) and
// for a base link itself.
TEST_F(TwiceOverALink, LocatedByTheCarsDirection) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    for (int32_t level : {2, 4, 5}) {
        SCOPED_TRACE(level);
        uint32_t cell = 0;
        uint16_t link = 0;
        std::vector<LinkListEntry> parts;
        ASSERT_TRUE(PickLink(level, &cell, &link, &parts));
        UTurn(cell, link);
        for (const LinkListEntry& p : parts)
            for (int32_t direction : {1, 0}) {
                uint16_t s = 0, r = 0;
                ASSERT_EQ(LocateLinkOnRoute(p.cell, int16_t(p.link), direction, &s, &r), 0);
                // Driving the part its own way drives the link forward unless the part is
                // reversed in it.
                const uint16_t expected = direction == 1 ? p.direction : 1 - p.direction;
                EXPECT_TRUE(s == 0 && r == expected)
                    << "part " << p.cell << "/" << p.link << " direction " << direction;
            }
        if (level == 2) {
            // A base link twice: by itself.
            UTurn(parts[0].cell, parts[0].link);
            uint16_t s = 0, r = 0;
            ASSERT_EQ(LocateLinkOnRoute(parts[0].cell, int16_t(parts[0].link), 1, &s, &r), 0);
            EXPECT_EQ(r, 0);
            ASSERT_EQ(LocateLinkOnRoute(parts[0].cell, int16_t(parts[0].link), 0, &s, &r), 0);
            EXPECT_EQ(r, 1);
        }
    }
}

// A via point on a link ends one leg and begins the next on it: the car before the via point's
// foot is on the first leg, past it on the second, in either driving direction; a passed leg
// never answers, and a link off the route gives -1.
TEST_F(TwiceOverALink, ViaPointOnALinkAndPassedLegs) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    uint32_t cell = 0;
    int32_t link = 0;
    std::vector<GeoPoint> shape;
    for (const CompiledCell& c : BaseCells()) {
        RoadView v;
        if (v.Open(c.id, 4) != 0) continue;
        for (int32_t k = 1; k <= v.u.linkCount && link == 0; ++k) {
            NetLink l{};
            shape.assign(64, {});
            int32_t n = 64;
            if (NetLinkAt(v.u, k, &l) && l.code == TRAVEL_BOTH &&
                GetLinkShapePoints(c.id, k, &n, shape.data()) >= 5 && n >= 5 && n < 64) {
                shape.resize(size_t(n));
                cell = uint32_t(c.id);
                link = k;
            }
        }
        if (link != 0) break;
    }
    ASSERT_NE(link, 0);
    const size_t mid = shape.size() / 2;
    nav_.vehicle = &g_VehicleState;
    for (uint8_t reversed : {0, 1}) {
        SCOPED_TRACE(int(reversed));
        const GeoPoint first = reversed ? shape.back() : shape.front();
        const GeoPoint last = reversed ? shape.front() : shape.back();
        // The via point a little off the shape beside its middle point.
        const GeoPoint via{shape[mid].x + 3, shape[mid].y + 3};
        const RouteTailLink one{uint16_t(link), reversed, 0, cell};
        const int32_t leg0[4] = {first.x, first.y, via.x, via.y};
        const int32_t leg1[4] = {via.x, via.y, last.x, last.y};
        ASSERT_EQ(RoutePlan_ReplaceRouteTail(&nav_, -1, leg0, &one, 1), 0);
        ASSERT_EQ(RoutePlan_ReplaceRouteTail(&nav_, 1, leg1, &one, 1), 0);
        // Before the via point in driving order: the shape point one before the middle; past it,
        // the one after.
        const GeoPoint before = shape[reversed ? mid + 1 : mid - 1];
        const GeoPoint after = shape[reversed ? mid - 1 : mid + 1];
        struct Case {
            GeoPoint car;
            uint16_t section;
        } cases[] = {{before, 0}, {after, 1}, {first, 0}, {last, 1}};
        for (const Case& c : cases) {
            g_VehicleState.x = c.car.x;
            g_VehicleState.y = c.car.y;
            uint16_t s = 9, r = 9;
            ASSERT_EQ(LocateLinkOnRoute(cell, int16_t(link), reversed ? 0 : 1, &s, &r), 0);
            EXPECT_TRUE(s == c.section && r == 0) << c.car.x << "," << c.car.y;
        }
        nav_.route->list->sections[0].marks |= 1u << 16;
        g_VehicleState.x = before.x;
        g_VehicleState.y = before.y;
        uint16_t s = 9, r = 9;
        ASSERT_EQ(LocateLinkOnRoute(cell, int16_t(link), 1, &s, &r), 0);
        EXPECT_EQ(s, 1);
        nav_.route->list->sections[1].marks |= 1u << 16;
        EXPECT_EQ(LocateLinkOnRoute(cell, int16_t(link), 1, &s, &r), -1);
        EXPECT_TRUE(s == ROUTE_INDEX_NONE && r == ROUTE_INDEX_NONE);
    }
}

} // namespace test_route_services
