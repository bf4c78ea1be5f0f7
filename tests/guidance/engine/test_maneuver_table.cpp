// The manoeuvre table on synthetic rings with a scripted classifier series (set records at set
// ring entries), and the public queries on hand-filled slots.
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace test_maneuver_table {

// The turns the script finds: decision ring index -> (type, subtype).
std::map<int32_t, std::pair<uint32_t, uint32_t>> s_Turns;
GuidanceContext* s_G = nullptr;

int32_t ScriptCollect(NavContext*, const RouteLinkEntry* decision, int32_t, JunctionBranch*,
                      int16_t*, uint16_t*, const RouteLinkEntry** exit, int16_t* ambiguity) {
    *exit = RingNext(s_G, decision);
    *ambiguity = 0;
    return *exit != nullptr ? 0 : 9;
}
int32_t ScriptTurn(NavContext*, const RouteLinkEntry* decision, const RouteLinkEntry* exit,
                   JunctionBranch*, int16_t, uint16_t, UpcomingManeuver* out) {
    const auto it = s_Turns.find(RingIndexOf(s_G, decision));
    if (it == s_Turns.end()) return -1;
    out->info.type = it->second.first;
    out->info.subtypeWord = it->second.second;
    out->info.shown = out->info.valid = 1;
    out->info.turnClass = 2;
    out->entryIndex = out->pointIndex = RingIndexOf(s_G, decision);
    out->exitIndex = RingIndexOf(s_G, exit);
    return 0;
}
int32_t NotApplicable(NavContext*, const RouteLinkEntry*, const RouteLinkEntry*, JunctionBranch*,
                      int16_t, uint16_t, UpcomingManeuver*) {
    return -1;
}
const ManeuverClassifiers kScript = {{NotApplicable, NotApplicable, NotApplicable, NotApplicable,
                                      NotApplicable, NotApplicable, ScriptTurn, NotApplicable},
                                     ScriptCollect};

struct Link {
    uint32_t metres;
    uint32_t kind;
    bool sectionEnd;
    uint32_t speed;
};

class ManeuverTable : public ::testing::Test {
public:
    void SetUp() override {
        g_ = std::make_unique<GuidanceContext>();
        std::memset(g_.get(), 0, sizeof *g_);
        std::memset(sections_, 0, sizeof sections_);
        g_->sectionLength = sections_;
        g_->sectionTime = sections_ + GUIDANCE_SECTIONS;
        g_->ring.progress = progress_;
        nav_.guidance = g_.get();
        nav_.vehicle = &car_;
        s_G = g_.get();
        s_Turns.clear();
        SetGuidanceSetting(&nav_, 2, 75);
        SetGuidanceSetting(&nav_, 4, 3000);
        SetGuidanceSetting(&nav_, 105, 1);
        ResetUpcomingManeuvers(&nav_);
        RingReset(&nav_);
        SetManeuverClassifiers(&kScript);
    }
    void TearDown() override { SetManeuverClassifiers(nullptr); }

    void Ring(const std::vector<Link>& links) {
        uint32_t i = 0;
        for (const Link& l : links) {
            RouteLinkEntry e{};
            e.cellId = 1;
            e.w1 = ++i;
            e.w2 = (l.metres & 0x7FFFFu) << 5 | l.speed << 24;
            e.w3 = l.kind | (l.sectionEnd ? 1u << 4 : 0u) | (l.metres & 0x7FFFFu) << 13;
            ASSERT_EQ(RingAppend(g_.get(), e), 0);
        }
    }
    const ManeuverInfo& Slot(int i) const { return g_->slots[i].info; }

    NavContext nav_{};
    VehicleState car_{};
    std::unique_ptr<GuidanceContext> g_;
    uint32_t sections_[2 * GUIDANCE_SECTIONS];
    SectionProgress progress_[GUIDANCE_SECTIONS];
};

TEST_F(ManeuverTable, DestinationAloneWithinTheLookAhead) {
    Ring({{1000, 1, false, 50}, {500, 1, false, 50}, {200, 1, true, 50}});
    ASSERT_EQ(BuildUpcomingManeuvers(&nav_), 0);
    ASSERT_EQ(g_->builtCount, 1);
    EXPECT_EQ(g_->listedCount, 1);
    EXPECT_EQ(Slot(0).type, 7u);
    EXPECT_EQ(ManeuverSubtype(Slot(0)), 0u);
    EXPECT_EQ(Slot(0).distance, 1700);
    EXPECT_EQ(Slot(0).time, int32_t(1700 * 36 / 50));
    EXPECT_EQ(g_->slots[0].entryIndex, 2);
}

TEST_F(ManeuverTable, EmptyRingBuildsNothing) {
    EXPECT_EQ(BuildUpcomingManeuvers(&nav_), -1);
    EXPECT_EQ(g_->builtCount, 0);
    EXPECT_EQ(g_->listedCount, 0);
    // Slot 6 is a name-change point that found nothing.
    EXPECT_EQ(Slot(6).type, 8u);
    EXPECT_EQ(ManeuverSubtype(Slot(6)), 2u);
    EXPECT_EQ(Slot(6).valid, 0);
}

TEST_F(ManeuverTable, MergesAndDrops) {
    const struct {
        const char* name;
        uint32_t secondMetres; // the link between the two decisions
        std::pair<uint32_t, uint32_t> first, second;
        int32_t built;
        uint32_t firstType;
        uint32_t pending;                // of slot 0
        int32_t destinationFromPrevious; // of the last slot
    } cases[] = {
        // 8 m apart: the later turn is merged into the earlier one.
        {"merge at 8 m", 8, {0, 0}, {0, 0}, 2, 0, 8, 358},
        // A bend just before a turn is dropped; the turn reaches back to the car.
        {"bend dropped", 50, {8, 0}, {0, 0}, 2, 0, 0, 350},
        // 40 m apart with different types: both stay.
        {"different types", 40, {4, 0}, {5, 0}, 3, 4, 0, 350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Decisions at the ends of ring entries 1 and 2; the destination 300 m after entry 3.
        Ring({{100, 1, false, 50},
              {200, 1, false, 50},
              {c.secondMetres, 10, false, 50},
              {300, 1, false, 50},
              {50, 1, true, 50}});
        s_Turns = {{1, c.first}, {2, c.second}};
        ASSERT_EQ(BuildUpcomingManeuvers(&nav_), 0);
        ASSERT_EQ(g_->builtCount, c.built);
        EXPECT_EQ(Slot(0).type, c.firstType);
        EXPECT_EQ(g_->slots[0].pendingDistance, c.pending);
        const ManeuverInfo& d = Slot(g_->builtCount - 1);
        EXPECT_EQ(d.type, 7u);
        EXPECT_EQ(d.distance, int32_t(100 + 200 + c.secondMetres + 300 + 50));
        EXPECT_EQ(d.distanceFromPrevious, c.destinationFromPrevious);
    }
}

// A turn close before the destination stays (its driver would hear the arrival and never the
// turn): the destination follows it, in the building and in the rebuild; only a turn at the
// destination's own place (8 m) gives way to it.
TEST_F(ManeuverTable, TurnsCloseBeforeTheDestinationStay) {
    const struct {
        const char* name;
        std::vector<Link> ring;
        std::map<int32_t, std::pair<uint32_t, uint32_t>> turns;
        std::vector<uint32_t> types;     // built, in order
        int32_t destinationFromPrevious; // after the building and after a rebuild
    } cases[] = {
        {"60 m before",
         {{500, 1, false, 50}, {40, 1, false, 50}, {20, 1, true, 50}},
         {{0, {0, 0}}},
         {0, 7},
         60},
        {"30 and 40 m before",
         {{500, 1, false, 50}, {30, 10, false, 50}, {20, 1, false, 50}, {20, 1, true, 50}},
         {{0, {0, 0}}, {1, {0, 0}}},
         {0, 0, 7},
         40},
        {"8 m before", {{500, 1, false, 50}, {8, 1, true, 50}}, {{0, {0, 0}}}, {7}, 508},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Ring(c.ring);
        s_Turns = c.turns;
        for (const bool rebuild : {false, true}) {
            SCOPED_TRACE(rebuild ? "rebuilt" : "built");
            if (rebuild)
                ASSERT_EQ(RebuildUpcomingManeuvers(&nav_, 0, 0, 0), 0);
            else
                ASSERT_EQ(BuildUpcomingManeuvers(&nav_), 0);
            std::vector<uint32_t> types;
            for (int32_t i = 0; i < g_->builtCount; ++i)
                types.push_back(Slot(i).type);
            EXPECT_EQ(types, c.types);
            EXPECT_EQ(Slot(g_->builtCount - 1).distanceFromPrevious, c.destinationFromPrevious);
        }
    }
}

TEST_F(ManeuverTable, WaypointCloseAfterTurnDropsTheTurn) {
    Ring({{500, 1, false, 50}, {20, 1, true, 50}, {400, 1, true, 50}});
    s_Turns = {{0, {0, 0}}};
    NavContext& nav = nav_;
    // Two sections: the first entry ends a waypoint's section.
    static RouteSection sections[2];
    static RouteSectionList list;
    static PlannedRoute route;
    std::memset(sections, 0, sizeof sections);
    list.count = 2;
    list.sections = sections;
    route.present = 1;
    route.list = &list;
    nav.route = &route;
    ASSERT_EQ(BuildUpcomingManeuvers(&nav), 0);
    ASSERT_GE(g_->builtCount, 1);
    EXPECT_EQ(Slot(0).type, 7u);
    EXPECT_EQ(ManeuverSubtype(Slot(0)), 1u); // waypoint 1
    EXPECT_EQ(Slot(0).distanceFromPrevious, 520);
    nav.route = nullptr;
}

TEST_F(ManeuverTable, PassingTheFirstOfThree) {
    Ring({{300, 1, false, 50},
          {300, 1, false, 50},
          {300, 1, false, 50},
          {300, 1, false, 50},
          {300, 1, true, 50}});
    s_Turns = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}, {3, {0, 0}}};
    ASSERT_EQ(BuildUpcomingManeuvers(&nav_), 0);
    ASSERT_EQ(g_->builtCount, 3);
    EXPECT_EQ(Slot(2).distance, 900);
    // The car leaves the first link: the turn at its end is passed.
    ASSERT_EQ(RingDropFirst(g_.get()), 0);
    ASSERT_EQ(RebuildUpcomingManeuvers(&nav_, 1, 300, 216), 0);
    ASSERT_EQ(g_->builtCount, 3);
    EXPECT_EQ(Slot(0).distance, 300);
    EXPECT_EQ(Slot(1).distance, 600);
    EXPECT_EQ(Slot(2).distance, 900); // the fourth turn, 1,200 m from the start
    EXPECT_EQ(g_->slots[2].entryIndex, 2);
}

TEST_F(ManeuverTable, UpcomingManeuverTimesInSeconds) {
    const int32_t cases[][2] = {{124, 12}, {125, 13}, {-14, 0}, {-16, -1}};
    for (const auto& c : cases) {
        g_->slots[0].info.time = c[0];
        ManeuverInfo out;
        ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &out), 0);
        EXPECT_EQ(out.time, c[1]) << c[0];
    }
    ManeuverInfo out;
    EXPECT_EQ(GetUpcomingManeuver(&nav_, 7, &out), -1);
    EXPECT_EQ(GetUpcomingManeuver(&nav_, -1, &out), -1);
    g_->slots[6].info.type = 8;
    EXPECT_EQ(GetUpcomingManeuverCount(&nav_), 0);
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 6, &out), 0); // whatever the count
    EXPECT_EQ(out.type, 8u);
    // A passed junction picture gets its run-up back.
    UpcomingManeuver& p = g_->slots[1];
    p.info.type = 8, p.info.subtypeWord = 1, p.info.distance = -20, p.info.time = -10;
    p.pendingDistance = 50, p.pendingTime = 40;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 1, &out), 0);
    EXPECT_EQ(out.distance, 30);
    EXPECT_EQ(out.distanceFromPrevious, 50);
    EXPECT_EQ(out.time, 3);
}

TEST_F(ManeuverTable, JunctionViewModes) {
    // Ring entries of class 1 (40 km/h) and class 2 (90 km/h).
    Ring({{100, 1, false, 40}, {100, 1, false, 90}, {500, 1, true, 40}});
    car_.flags = 1u << 25 | 2u << 27;
    auto turn = [&](int slot, uint32_t type, uint32_t sub, int32_t distance, int32_t fromPrev,
                    int16_t entry) {
        UpcomingManeuver& m = g_->slots[slot];
        std::memset(&m, 0, sizeof m);
        m.info.type = type, m.info.subtypeWord = sub;
        m.info.shown = m.info.valid = 1;
        m.info.distance = distance, m.info.distanceFromPrevious = fromPrev;
        m.entryIndex = m.entryRingIndex = entry;
    };
    const struct {
        uint32_t type, sub;
        int32_t distance;
        int16_t entry;
        int32_t nextFromPrev; // -1: no second manoeuvre
        int32_t mode;
    } cases[] = {
        {0, 0, 280, 0, -1, 1},  {0, 0, 320, 0, -1, 0},  {6, 0, 450, 0, -1, 1},
        {0, 0, 100, 0, 140, 5}, {0, 0, 100, 0, 160, 1}, {8, 1, 250, 1, 10, 4},
        {7, 0, 100, 0, -1, 0},  {10, 3, 100, 0, -1, 0},
    };
    for (const auto& c : cases) {
        turn(0, c.type, c.sub, c.distance, c.distance, c.entry);
        g_->builtCount = g_->listedCount = 1;
        if (c.nextFromPrev >= 0) {
            turn(1, 8, 1, c.distance + c.nextFromPrev, c.nextFromPrev, 1);
            g_->builtCount = g_->listedCount = 2;
        }
        EXPECT_EQ(GetJunctionViewMode(&nav_), c.mode)
            << c.type << "/" << c.sub << " at " << c.distance;
    }
    car_.flags = 2u << 25 | 2u << 27; // off the route
    EXPECT_EQ(GetJunctionViewMode(&nav_), 0);
    // Exit side of a fork sign.
    UpcomingManeuver fork{};
    fork.info.subtypeWord = 1u << 31 | 3u << 23;
    fork.exitCount = 2;
    uint16_t exit = 0, side = 9;
    ASSERT_EQ(GetManeuverExitSide(&fork, &exit, &side), 0);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(exit, 2);
    fork.info.subtypeWord = 1u << 31 | 6u << 23;
    side = 9;
    ASSERT_EQ(GetManeuverExitSide(&fork, &exit, &side), 0);
    EXPECT_EQ(side, 9);
    fork.info.subtypeWord = 0;
    EXPECT_EQ(GetManeuverExitSide(&fork, &exit, &side), -1);
}

TEST_F(ManeuverTable, UpdateGateAndCameraWithoutRoute) {
    car_.flags = 2u << 25 | 2u << 27 | 1u << 29;
    car_.x = 410000000, car_.y = 0; // on the equator a unit is 0.0309 m along x
    ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    EXPECT_EQ(UpdateGuidanceAtPosition(&nav_), -1); // not moved
    const struct { int32_t dx, dy, result; } cases[] = {{49, 49, -1}, {49, 60, 0}, {0, 0, -1}};
    for (const auto& c : cases) {
        car_.x += c.dx, car_.y += c.dy;
        EXPECT_EQ(UpdateGuidanceAtPosition(&nav_), c.result) << c.dx << " " << c.dy;
        if (c.result != 0) car_.x -= c.dx, car_.y -= c.dy;
    }
    car_.flags ^= 1u << 29; // the other way round at the same place
    EXPECT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    // A camera 1,000 units east of the car.
    car_.y = 0;
    UpcomingManeuver& camera = g_->slots[4];
    camera.info.type = 8, camera.info.subtypeWord = 3;
    camera.info.x = car_.x + 1000 + 60, camera.info.y = 0;
    car_.x += 60;
    ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    EXPECT_EQ(camera.info.distance, 90);
    car_.flags = 0; // not matched: nothing
    EXPECT_EQ(UpdateGuidanceAtPosition(&nav_), -1);
}

} // namespace test_maneuver_table
