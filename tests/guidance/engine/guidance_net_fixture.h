// Guidance on networks drawn in the card kit: the route planner's fixture (compiled network,
// card, planner set up as the start-up does) with the guidance context beside it and helpers
// that name links and nodes by the drawing's letters.
#pragma once

#include "tests/routeplan/route_net_fixture.h"

#include "guidance/guidance_context.h"
#include "guidance/road_links.h"

#include <cstdlib>
#include <vector>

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

    GuidanceContext* guidance_ = nullptr;
    std::vector<uint8_t> guidanceMemory_;
};
