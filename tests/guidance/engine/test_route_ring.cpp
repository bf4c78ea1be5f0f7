// The route-link ring: its storage rules on synthetic entries, and the ring of routes the real
// planner plans on drawn networks, which must chain node to node and add up to the route.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/route_ring.h"
#include "guidance/route_totals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace test_route_ring {

// Packs an entry the way the ring reads it: link in the low 16 bits of w1 with the direction above
// it, the length in both w2 (from bit 5) and w3 (from bit 13), the speed in the top byte of w2.
// The mask keeps 19 bits, so lengths stop at 524287 m. Link 3, direction 1, 20 m, 60 km/h gives w1
// = 0x10003, w2 = 640 | 60 << 24 and w3 = 163840.
RouteLinkEntry Synthetic(uint32_t cell, uint16_t link, uint32_t direction, uint32_t metres,
                         uint32_t speed) {
    RouteLinkEntry e{};
    e.cellId = cell;
    e.w1 = link | direction << 16;
    e.w2 = (metres & 0x7FFFFu) << 5 | speed << 24;
    e.w3 = (metres & 0x7FFFFu) << 13;
    return e;
}

class SyntheticRing : public ::testing::Test {
public:
    void SetUp() override {
        memory_ = std::make_unique<GuidanceContext>();
        std::memset(memory_.get(), 0, sizeof(GuidanceContext));
        // The context must hang on nav_ before the reset, which is handed only nav_.
        nav_.guidance = memory_.get();
        ASSERT_EQ(RingReset(&nav_), 0);
        g_ = memory_.get();
    }
    NavContext nav_{};
    // Owns the context; nav_.guidance and g_ only borrow it.
    std::unique_ptr<GuidanceContext> memory_;
    GuidanceContext* g_ = nullptr;
};

TEST_F(SyntheticRing, EmptyRingAnswersNothing) {
    EXPECT_EQ(RingFirst(g_), nullptr);
    EXPECT_EQ(RingLast(g_), nullptr);
    EXPECT_EQ(RingAt(g_, 0), nullptr);
    // A slot address inside the array is not enough: with no upcoming entries there is nothing
    // after it.
    EXPECT_EQ(RingNext(g_, g_->ring.slots), nullptr);
    EXPECT_EQ(RingFind(g_, 0, 1, 1, -1), -1);
    EXPECT_EQ(RingDropFirst(g_), -1);
    EXPECT_EQ(RingFirstChecked(nullptr), nullptr);
    EXPECT_EQ(RingFindChecked(nullptr, 0, 1, 1, -1), -1);
    EXPECT_EQ(RingReset(nullptr), 1);
}

TEST_F(SyntheticRing, FullRingKeepsItsHistory) {
    for (int i = 0; i < RING_SLOTS; ++i)
        ASSERT_EQ(RingAppend(g_, Synthetic(1, uint16_t(i + 1), 0, 10, 36)), 0) << i;
    EXPECT_EQ(RingAppend(g_, Synthetic(1, 999, 0, 10, 36)), -1); // 500 upcoming
    // Indices count from the first upcoming entry, so a ring with 500 entries ends at 499.
    EXPECT_EQ(RingAt(g_, 499), RingLast(g_));
    EXPECT_EQ(RingNext(g_, RingLast(g_)), nullptr);
    // The guard marks the oldest entry still kept, so a walk back stops there even though the
    // array is circular.
    EXPECT_EQ(RingPrev(g_, g_->ring.guard), nullptr);
    // 32 passed entries may not be given up, the 33rd may.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(RingDropFirst(g_), 0);
    // 468 upcoming and 32 passed entries still fill all 500 slots.
    EXPECT_EQ(RingAppend(g_, Synthetic(1, 1000, 0, 10, 36)), -1);
    ASSERT_EQ(RingDropFirst(g_), 0);
    // With 33 passed entries the oldest one, in slot 0, is overwritten and the guard moves to slot
    // 1.
    ASSERT_EQ(RingAppend(g_, Synthetic(1, 1001, 0, 10, 36)), 0);
    EXPECT_EQ(g_->ring.guard, &g_->ring.slots[1]);
    EXPECT_EQ(RingLast(g_), &g_->ring.slots[0]); // wrapped
    EXPECT_EQ(RingPrev(g_, &g_->ring.slots[0]), &g_->ring.slots[499]);
    // The first upcoming entry sits in slot 33, so index 467 is slot 33 + 467 = 500, which wraps
    // to 0.
    EXPECT_EQ(EntryLink(*RingAt(g_, int16_t(g_->ring.count - 1))), 1001);
    EXPECT_EQ(g_->ring.count, 468);
    EXPECT_EQ(g_->ring.upcomingLength, 4680u);
    // Passed length counts all 33 drops of 10 m, including the entry whose slot was reused.
    EXPECT_EQ(g_->ring.passedLength, 330u);
    // Walking back from the first entry visits the history down to the guard.
    int back = 0;
    // From slot 33 the walk visits slots 32 down to 1 and ends at the guard.
    for (const RouteLinkEntry* e = RingPrev(g_, RingFirst(g_)); e != nullptr; e = RingPrev(g_, e))
        ++back;
    EXPECT_EQ(back, 32);
}

TEST_F(SyntheticRing, FindAndTimes) {
    RingAppend(g_, Synthetic(7, 3, 0, 100, 50));
    // Times are in tenths of a second: 100 m * 36 / 50 = 72.
    EXPECT_EQ(g_->ring.upcomingTime, 72u);     // 100 m at 50 km/h: 7.2 s
    RingAppend(g_, Synthetic(7, 4, 1, 10, 0)); // speed byte 0 counts as 60
    EXPECT_EQ(g_->ring.upcomingTime, 72u + 6u);
    RingAppend(g_, Synthetic(7, 3, 1, 20, 60));
    // Link 3 of cell 7 is at index 0 with direction 0 and at index 2 with direction 1; direction
    // -1 matches either. The search runs forward from the given index without wrapping, so
    // direction 0 from index 1 finds nothing, and a start outside 0 to 2 gives -1.
    const struct {
        int16_t from, direction, found;
    } cases[] = {{0, -1, 0}, {0, 1, 2},   {1, -1, 2},  {0, 0, 0},
                 {1, 0, -1}, {3, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RingFind(g_, c.from, 7, 3, c.direction), c.found) << c.from << " " << c.direction;
    EXPECT_EQ(RingIndexOf(g_, RingAt(g_, 2)), 2);
    EXPECT_EQ(RingIndexOf(g_, &g_->ring.slots[3]), -1); // beyond the upcoming entries
    int dummy = 0;
    EXPECT_EQ(RingIndexOf(g_, reinterpret_cast<RouteLinkEntry*>(&dummy)), -1);
}

class RouteRingTest : public GuidanceNetTest {
public:
    // Plans a drawn route and restarts the ring from its start.
    void PlanAndRestart(const NetRoute& r) {
        // The order matters: the ring is filled from the planned route, and a restart without one
        // returns 2.
        ASSERT_EQ(Plan(r), 0);
        StartGuidance();
        ASSERT_EQ(RingRestart(&nav_, 1), 0);
    }

    // The ring's entries chain node to node: each starts where the one before ends.
    void ExpectChained() {
        GuidanceContext* g = guidance_;
        const RouteLinkEntry* prev = nullptr;
        // An empty ring passes without a single check, so callers that need entries must test the
        // count themselves.
        for (const RouteLinkEntry* e = RingFirst(g); e != nullptr; e = RingNext(g, e)) {
            RoadLinkInfo info;
            ASSERT_EQ(GetRoadLinkInfo(e->cellId, EntryLink(*e), &info), 0);
            RouteLinkEntry from;
            // A non-zero direction means the link is driven from its end node to its start node,
            // so it is entered at the end node.
            ASSERT_EQ(GetRouteLinkEntry(e->cellId,
                                        EntryDirection(*e) ? info.endNode : info.startNode, &from),
                      0);
            if (prev != nullptr) {
                RoadLinkInfo p;
                ASSERT_EQ(GetRoadLinkInfo(prev->cellId, EntryLink(*prev), &p), 0);
                RouteLinkEntry to;
                ASSERT_EQ(GetRouteLinkEntry(prev->cellId,
                                            EntryDirection(*prev) ? p.startNode : p.endNode, &to),
                          0);
                // Positions are compared rather than node numbers, because a node on a cell border
                // has a separate number in each cell.
                EXPECT_EQ(NodeX(from), NodeX(to)) << RingIndexOf(g, e);
                EXPECT_EQ(NodeY(from), NodeY(to)) << RingIndexOf(g, e);
            }
            prev = e;
        }
    }

    // Without via points the route is one section; each via letter adds another, in the order
    // given.
    NetRoute Route(char from, char to, std::vector<char> via = {}) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        for (char v : via) {
            NetPoint p;
            p.a = v;
            r.via.push_back(p);
        }
        return r;
    }
};

TEST_F(RouteRingTest, AcrossCellBordersTheRingChainsAndAddsUp) {
    Build("cell_borders");
    PlanAndRestart(Route('A', 'D'));
    GuidanceContext* g = guidance_;
    ASSERT_GT(g->ring.count, 3); // cut at the borders: more links than letters
    ExpectChained();
    EXPECT_EQ(LetterAt(g->ring.progress[0].startX, g->ring.progress[0].startY), 'A');
    const RouteLinkEntry* last = RingLast(g);
    EXPECT_EQ(EntrySectionEnd(*last), 1u);
    EXPECT_EQ(SpanState(g->ring.progress[0].ringSpan), 1u);
    // The span's last index is inclusive, so one section covering the whole ring ends at count -
    // 1.
    EXPECT_EQ(SpanLast(g->ring.progress[0].ringSpan), uint32_t(g->ring.count - 1));
    ComputeRouteTotals(&nav_);
    // 30 characters of 40 m from A to D.
    EXPECT_NEAR(double(g->remainingDistance), 1200.0, 4.0);
    EXPECT_NEAR(double(g->ring.upcomingLength), double(g->remainingDistance), 2.0);
    EXPECT_EQ(g->sectionLength[0], g->ring.upcomingLength);
}

TEST_F(RouteRingTest, ViaPointsOpenSections) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('I', 'D', {'K', 'G'})), 0);
    StartGuidance();
    ASSERT_EQ(RingRestart(&nav_, 1), 0);
    GuidanceContext* g = guidance_;
    // Two via points make three sections, I-K, K-G and G-D; the assertion also guards the indexing
    // of progress below.
    ASSERT_EQ(g->ring.sectionCount, 3);
    ExpectChained();
    for (uint32_t s = 0; s < 3; ++s) {
        const SectionProgress& p = g->ring.progress[s];
        EXPECT_EQ(SpanState(p.ringSpan), 1u) << s;
        // Spans hold ring indices, so they are resolved through RingAt, which gives null outside
        // the upcoming entries.
        const RouteLinkEntry* end = RingAt(g, int16_t(SpanLast(p.ringSpan)));
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(EntrySectionEnd(*end), 1u) << s;
        EXPECT_EQ(EntrySection(*end), s);
    }
    EXPECT_EQ(LetterAt(g->ring.progress[1].startX, g->ring.progress[1].startY), 'K');
    EXPECT_EQ(LetterAt(g->ring.progress[2].startX, g->ring.progress[2].startY), 'G');
    EXPECT_EQ(LetterAt(g->ring.progress[2].endX, g->ring.progress[2].endY), 'D');
    ComputeRouteTotals(&nav_);
    // The one-way middle row sends the first leg round I-E-A-B-C-G-K (8 rows and 20 columns),
    // the second turns back to G (2 rows), the third runs G-C-D (2 rows, 10 columns); 40 m each.
    EXPECT_NEAR(double(g->remainingDistance), 40.0 * (8 + 20 + 2 + 2 + 10), 6.0);
    EXPECT_NEAR(double(g->ring.upcomingLength), double(g->remainingDistance), 3.0);
    // Section lengths are cumulative from the ring's start: about 1120 m, 1200 m and 1680 m here.
    // Taken separately, the second leg would be only 80 m and shorter than the first.
    EXPECT_LT(g->sectionLength[0], g->sectionLength[1]);
    EXPECT_EQ(g->sectionLength[2], g->ring.upcomingLength);
}

TEST_F(RouteRingTest, SimpleWalkFollowsTheRecords) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('A', 'D')), 0);
    StartGuidance();
    // Set before the restart, because the restart is what fills the ring.
    ASSERT_EQ(SetGuidanceSetting(&nav_, 5, 1), 0);
    ASSERT_EQ(RingRestart(&nav_, 1), 0);
    GuidanceContext* g = guidance_;
    // The bits of marks from 18 up give the section's count, and the ring must hold exactly that
    // many entries.
    EXPECT_EQ(g->ring.count, nav_.route->list->sections[0].marks >> 18);
    EXPECT_EQ(EntrySectionEnd(*RingLast(g)), 1u);
    ComputeRouteTotals(&nav_);
    EXPECT_NEAR(double(g->ring.upcomingLength), double(g->remainingDistance), 2.0);
}

TEST_F(RouteRingTest, WithoutRouteNothingToRestart) {
    Build("crossroads");
    StartGuidance();
    EXPECT_EQ(RingRestart(&nav_, 1), 2);
    // The totals can still be computed after the refused restart and leave a remaining distance of
    // 0.
    ComputeRouteTotals(&nav_);
    EXPECT_EQ(guidance_->remainingDistance, 0u);
}

} // namespace test_route_ring
