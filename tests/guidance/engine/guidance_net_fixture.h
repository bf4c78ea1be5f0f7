// Guidance on networks drawn in the card kit: the route planner's fixture (compiled network,
// card, planner set up as the start-up does) with the guidance context beside it and helpers
// that name links and nodes by the drawing's letters.
#pragma once

#include "tests/routeplan/route_net_fixture.h"

#include "guidance/guidance_context.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "mapdb/geom_double.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// One place of the car: where positioning would put it, and the metres driven to get there.
struct CarPlace {
    int32_t x, y;
    uint32_t cell;
    uint16_t link;
    int16_t segment; // in the shape's own order
    uint32_t direction;
    double metres;
};

class GuidanceNetTest : public RouteNetTest {
public:
    void TearDown() override {
        if (guidance_ != nullptr) FreeGuidanceContext(&nav_);
        nav_.guidance = nullptr;
        RouteNetTest::TearDown();
    }

    // The guidance context, initialised as the start-up does (after the map database).
    GuidanceContext* StartGuidance() {
        guidanceMemory_.assign(GuidanceContextSize() + 16, 0);
        guidance_ = reinterpret_cast<GuidanceContext*>(
            (reinterpret_cast<uintptr_t>(guidanceMemory_.data()) + 15) & ~uintptr_t(15));
        nav_.guidance = guidance_;
        EXPECT_EQ(InitGuidanceContext(&nav_), 0);
        return guidance_;
    }

    struct LinkAt {
        uint32_t cell = 0;
        int32_t link = 0;
        int32_t direction = -1; // travelling from the first letter to the second
    };

    // The level-1 link between two drawn letters.
    LinkAt Between(char a, char b) {
        for (const CompiledCell& c : roads_.cells) {
            RoadView hv;
            if (hv.Open(c.id, 6) != 0) continue;
            for (int32_t k = 1; k <= hv.u.linkCount; ++k) {
                LinkAttrInfo attr{};
                RoadNodeInfo s{}, t{};
                if (!ReadLinkAttr(hv.u, k, &attr) || !ReadRoadNode(hv.u, attr.startNode, &s) ||
                    !ReadRoadNode(hv.u, attr.endNode, &t))
                    continue;
                if (LetterAt(s.x, s.y) == a && LetterAt(t.x, t.y) == b)
                    return LinkAt{uint32_t(c.id), k, 0};
                if (LetterAt(s.x, s.y) == b && LetterAt(t.x, t.y) == a)
                    return LinkAt{uint32_t(c.id), k, 1};
            }
        }
        ADD_FAILURE() << "no link " << a << b;
        return LinkAt{};
    }

    // Places every `step` metres along the ring's entries as they are after a restart.
    std::vector<CarPlace> PlacesAlongRing(double step) {
        std::vector<CarPlace> out;
        GuidanceContext* g = guidance_;
        double driven = 0;
        for (const RouteLinkEntry* e = RingFirst(g); e != nullptr; e = RingNext(g, e)) {
            RoadLinkInfo info;
            EXPECT_EQ(GetRoadLinkInfo(e->cellId, EntryLink(*e), &info), 0);
            LinkShape shape(info);
            const uint32_t d = EntryDirection(*e);
            // The shape in travel order, with the metres from the link's start.
            std::vector<GeoPoint> pts(shape.points, shape.points + shape.count);
            if (d != 0) std::reverse(pts.begin(), pts.end());
            std::vector<double> at{0};
            for (size_t i = 1; i < pts.size(); ++i)
                at.push_back(at.back() +
                             DistanceMetres(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y));
            // The entry covers the last `length` metres of the link (the first entry of a
            // section), or its first ones (a section's last entry).
            const double length = EntryLength(*e);
            const double begin = EntrySectionEnd(*e) && e != RingFirst(g) &&
                                         EntryLength(*e) < EntryFullLength(*e) + 1 &&
                                         RingPrev(g, e) != nullptr &&
                                         EntrySection(*RingPrev(g, e)) == EntrySection(*e)
                                     ? 0
                                     : at.back() - length;
            for (double m = std::ceil((driven - 0.001) / step) * step; m < driven + length;
                 m += step) {
                const double along = begin + (m - driven);
                size_t i = 1;
                while (i + 1 < at.size() && at[i] < along)
                    ++i;
                const double t = at[i] > at[i - 1] ? (along - at[i - 1]) / (at[i] - at[i - 1]) : 0;
                CarPlace p{};
                p.x = int32_t(std::lround(pts[i - 1].x + t * (pts[i].x - pts[i - 1].x)));
                p.y = int32_t(std::lround(pts[i - 1].y + t * (pts[i].y - pts[i - 1].y)));
                p.cell = e->cellId;
                p.link = EntryLink(*e);
                p.direction = d;
                p.segment = int16_t(d == 0 ? i - 1 : shape.count - 1 - int32_t(i));
                p.metres = m;
                out.push_back(p);
            }
            driven += length;
        }
        return out;
    }

    void PlaceCar(const CarPlace& p, uint32_t routeState = 1) {
        VehicleState& car = g_VehicleState;
        car.x = p.x, car.y = p.y;
        car.cell = p.cell;
        car.link = p.link;
        car.segment = p.segment;
        car.flags = routeState << 25 | 2u << 27 | (p.direction == 0 ? 1u << 29 : 0u);
    }

    GuidanceContext* guidance_ = nullptr;
    std::vector<uint8_t> guidanceMemory_;
};
