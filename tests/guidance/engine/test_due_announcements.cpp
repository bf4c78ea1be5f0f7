// Due announcements on hand-filled manoeuvre slots: the table is planned at the slots' first
// distances, the car then moves (the distances shrink) and the voice step asks what is due. The
// object look-ahead on a drawn road with speed cameras, with and without a planned route.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/due_announcements.h"
#include "guidance/announcement_table.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_slots.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "guidance/voice/prompt_admission.h"
#include "platform/cusdll.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace test_due_announcements {

int32_t s_SpeedMh = 0;
int32_t ScriptedSpeed(NavContext*) {
    return s_SpeedMh;
}

class DueAnnouncements : public ::testing::Test {
public:
    void SetUp() override {
        std::memset(&settings_, 0, sizeof settings_);
        // The cases call SetUp again: the settings before the first call are put back.
        if (g_MainSettings != &settings_) saved_ = g_MainSettings;
        g_MainSettings = &settings_;
        g_GuidanceSlots.EstimatedSpeed = ScriptedSpeed;
        s_SpeedMh = 0;
        g_ = std::make_unique<GuidanceContext>();
        std::memset(g_.get(), 0, sizeof *g_);
        g_->ring.progress = progress_;
        nav_.guidance = g_.get();
        nav_.vehicle = &car_;
        std::memset(&car_, 0, sizeof car_);
        car_.flags = 2u << 27 | 1u << 25;
        std::memset(sections_, 0, sizeof sections_);
        route_ = PlannedRoute{};
        route_.present = 1;
        route_.list = &route_.sectionList;
        route_.sectionList.count = 1;
        route_.sectionList.sections = sections_;
        nav_.route = &route_;
        InitPromptTables(&nav_);
        const int32_t defaults[][2] = {{0, 100}, {1, 2}, {2, 75}, {4, 3000}, {400, 1}};
        for (const auto& d : defaults)
            SetGuidanceSetting(&nav_, d[0], d[1]);
        ResetUpcomingManeuvers(&nav_);
        RingReset(&nav_);
        RouteLinkEntry e{};
        e.cellId = 1;
        e.w1 = 1;
        e.w2 = 500u << 5 | 50u << 24;
        e.w3 = 1u | 2u << 5 | 500u << 13; // speed class 2: margin 12
        ASSERT_EQ(RingAppend(g_.get(), e), 0);
    }
    void TearDown() override {
        g_MainSettings = saved_;
        g_GuidanceSlots = g_DefaultGuidanceSlots;
    }

    UpcomingManeuver& Put(int32_t slot, uint32_t type, uint32_t sub, int32_t distance,
                          int32_t roadClass) {
        UpcomingManeuver& m = g_->slots[slot];
        std::memset(&m, 0, sizeof m);
        m.info.type = type;
        m.info.subtypeWord = sub;
        m.info.shown = m.info.valid = 1;
        m.info.distance = distance;
        m.info.turnClass = 2;
        if (slot < 3) g_->builtCount = g_->listedCount = int8_t(slot + 1);
        EXPECT_EQ(BuildManeuverEntries(&nav_, slot, roadClass), 0);
        return m;
    }

    // The clip ids said now.
    std::vector<intptr_t> Say(int32_t roadClass, int32_t repeat = 0) {
        PromptItem items[10] = {};
        int16_t slot = -1;
        const int32_t n = AnnounceNextManeuver(&nav_, items, 10, repeat, s_SpeedMh / 1000,
                                               PROMPT_ITEM_CLIP, roadClass, &slot);
        std::vector<intptr_t> ids;
        for (int32_t i = 0; i < n; ++i)
            ids.push_back(items[i].value);
        return ids;
    }

    const ManeuverEntry* Stage(int32_t slot, int32_t trigger) const {
        for (int32_t i = 0; i < g_->entryCount; ++i)
            if (g_->entries[i].slot == slot && g_->entries[i].trigger == trigger)
                return &g_->entries[i];
        return nullptr;
    }

    MainSettings settings_;
    MainSettings* saved_ = nullptr;
    NavContext nav_{};
    VehicleState car_{};
    RouteSection sections_[2];
    PlannedRoute route_{};
    std::unique_ptr<GuidanceContext> g_;
    SectionProgress progress_[GUIDANCE_SECTIONS];
};

TEST_F(DueAnnouncements, CloseTurnsAreSaidTogether) {
    const struct {
        int32_t apart;
        std::vector<intptr_t> said;
    } cases[] = {
        // 200 m apart: the 300 m stage of the first, then 152 and the second (500 m away, below
        // the follow-on limit of 650 on road class 2).
        {200, {134, 96, PROMPT_LINK, 96}},
        // 300 m apart: the second is said on its own later.
        {300, {134, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apart);
        SetUp();
        Put(0, 0, 0, 1200, 2);
        Put(1, 0, 0, 1200 + c.apart, 2);
        // Nothing is due at 1,200 m: the 1 km stage starts at 1,050 + 12 + 5.
        EXPECT_TRUE(Say(2).empty());
        // 880 m on.
        g_->slots[0].info.distance = 320;
        g_->slots[1].info.distance = 320 + c.apart;
        EXPECT_EQ(Say(2), c.said);
        // Each stage is said once.
        EXPECT_TRUE(Say(2).empty());
    }
}

// A left turn 45 m behind a right turn has no stage of its own: it follows every announcement
// of the right turn (the kilometres between the car and it do not matter), the final one too;
// when none of them took it (the final stage unsaid above 50 km/h, the stages switched off) it
// is said on its own once the right turn is passed.
TEST_F(DueAnnouncements, ATurnCloseBehindAnotherIsSaidBeforeIt) {
    const struct {
        const char* what;
        bool stagesOff;
        int32_t kmh;
        std::vector<std::pair<int32_t, std::vector<intptr_t>>> said; // first turn's distance
        std::vector<intptr_t> afterwards;                            // 30 m before the second
    } cases[] = {
        {"every stage on",
         false,
         40,
         {{1270, {143, 96, PROMPT_LINK, 95}},
          {1040, {141, 96, PROMPT_LINK, 95}},
          {540, {136, 96, PROMPT_LINK, 95, PROMPT_ADVANCE}},
          {340, {134, 96, PROMPT_LINK, 95}},
          {140, {132, 96, PROMPT_LINK, 95}},
          {40, {96, PROMPT_LINK, 95}}},
         {}},
        {"near, middle and far stages off",
         true,
         40,
         {{1270, {143, 96, PROMPT_LINK, 95}}, {540, {}}, {40, {96, PROMPT_LINK, 95}}},
         {}},
        {"at 60 km/h, the pre-announcement missed", true, 60, {{40, {}}}, {95}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        s_SpeedMh = c.kmh * 1000;
        for (const int32_t id : {201, 202, 203})
            SetGuidanceSetting(&nav_, id, c.stagesOff ? 1 : 0);
        Put(0, 0, 0, 1300, 1);
        Put(1, 0, 0, 1345, 1).info.turnClass = 5;
        for (const auto& [at, said] : c.said) {
            SCOPED_TRACE(at);
            g_->slots[0].info.distance = at;
            g_->slots[1].info.distance = at + 45;
            EXPECT_EQ(Say(1), said);
        }
        // The right turn passed: the left one moves to the first slot with its entries.
        DropPassedEntries(&nav_, 0);
        g_->slots[0] = g_->slots[1];
        g_->slots[1].info.type = MANEUVER_EMPTY;
        g_->slots[1].info.shown = 0;
        g_->builtCount = g_->listedCount = 1;
        g_->slots[0].info.distance = 30;
        EXPECT_EQ(Say(1), c.afterwards);
        EXPECT_TRUE(Say(1).empty());
    }
}

int32_t s_Playing = 0;
int32_t PlayingStatus(int32_t) {
    return s_Playing;
}

// While a prompt of its own urgency class or a more urgent one plays, the entry that falls due
// waits for it instead of cutting it or being dropped by the player; it is said on a later voice
// step inside its window. A turn (class 1) waits for a guidance sentence or a class-0 prompt, not
// for a camera warning or a notice; the long-range reminder (class 8, as a road-name change)
// waits for those too.
TEST_F(DueAnnouncements, TheNextAnnouncementWaitsForThePromptPlaying) {
    const std::vector<intptr_t> turn = {134, 96}, reminder = {PROMPT_FAR_DISTANCE}, nothing;
    const struct {
        bool reminder;
        int32_t playingClass;
        bool waits;
    } cases[] = {{false, 0, true},  {false, 1, true},  {false, 2, false},
                 {false, 4, false}, {false, 8, false}, {true, 1, true},
                 {true, 4, true},   {true, 8, true},   {true, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reminder ? "reminder" : "turn") + " while class " +
                     std::to_string(c.playingClass) + " plays");
        SetUp();
        ClearCusDllEntries(&g_CusDll);
        g_CusDll.CusDLL_GetPlayingStatus = PlayingStatus;
        s_Playing = 1;
        SetPromptPriority(c.playingClass);
        if (c.reminder)
            Put(5, 8, 4, 2400, 2);
        else
            Put(0, 0, 0, 1200, 2);
        const int32_t slot = c.reminder ? 5 : 0;
        const std::vector<intptr_t>& said = c.reminder ? reminder : turn;
        g_->slots[slot].info.distance = c.reminder ? 2340 : 330;
        EXPECT_EQ(Say(2), c.waits ? nothing : said);
        s_Playing = 0;
        g_->slots[slot].info.distance = c.reminder ? 2320 : 310;
        EXPECT_EQ(Say(2), c.waits ? said : nothing);
        // A repeat the user asks for does not wait.
        if (!c.reminder) {
            s_Playing = 1;
            EXPECT_EQ(Say(2, 1), turn);
        }
        ClearCusDllEntries(&g_CusDll);
        SetPromptPriority(PROMPT_CLASS_NONE);
    }
}

// A manoeuvre with nothing to say (a turn class outside the map) is not announced by its
// distance word alone.
TEST_F(DueAnnouncements, NoDistanceWordWithoutItsSentence) {
    for (const uint32_t turnClass : {2u, 7u}) {
        SCOPED_TRACE(turnClass);
        SetUp();
        Put(0, 0, 0, 1200, 2).info.turnClass = turnClass;
        g_->slots[0].info.distance = 330;
        const std::vector<intptr_t> said = {134, 96}, nothing;
        EXPECT_EQ(Say(2), turnClass == 2 ? said : nothing);
    }
}

TEST_F(DueAnnouncements, RepeatSaysTheDistanceNowAndDropsTheStageItRepeats) {
    Put(0, 0, 0, 2400, 2);
    g_->slots[0].info.distance = 700;
    EXPECT_EQ(Say(2, 1), (std::vector<intptr_t>{137, 96}));
    const ManeuverEntry* at500 = Stage(0, 550);
    const ManeuverEntry* at300 = Stage(0, 350);
    const ManeuverEntry* final = Stage(0, 45);
    ASSERT_NE(at500, nullptr);
    ASSERT_NE(at300, nullptr);
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(at500->skipped, 1);
    EXPECT_EQ(at300->skipped, 0);
    EXPECT_EQ(final->skipped, 0);
    // A repeat marks nothing done: the 300 m stage is said when it falls due.
    g_->slots[0].info.distance = 330;
    EXPECT_EQ(Say(2), (std::vector<intptr_t>{134, 96}));
}

TEST_F(DueAnnouncements, FinalStageAndArrival) {
    // The final stage of a turn is not said above 50 km/h.
    for (const int32_t kmh : {60, 40}) {
        SCOPED_TRACE(kmh);
        SetUp();
        s_SpeedMh = kmh * 1000;
        Put(0, 0, 0, 200, 1);
        g_->slots[0].info.distance = 40;
        EXPECT_EQ(Say(1), kmh == 60 ? std::vector<intptr_t>{} : std::vector<intptr_t>{96});
    }
    // The destination's final stage is said at any speed and ends the route.
    for (const int8_t state : {int8_t(0), int8_t(2)}) {
        SCOPED_TRACE(int(state));
        SetUp();
        car_.stateByte = state;
        s_SpeedMh = 60000;
        Put(0, 7, 0, 300, 1);
        g_->slots[0].info.distance = 30;
        EXPECT_EQ(Say(1), (std::vector<intptr_t>{176, 174}));
        EXPECT_EQ(route_.present, state == 2 ? 1 : 0); // a simulated car keeps its route
        EXPECT_EQ(settings_.MapRedrawRequest, 1);
    }
}

TEST_F(DueAnnouncements, AdvanceNoticeAfterTheKilometreWord) {
    Put(0, 0, 0, 2400, 2);
    g_->slots[0].info.distance = 1040;
    EXPECT_EQ(Say(2), (std::vector<intptr_t>{141, 96, PROMPT_ADVANCE}));
}

TEST_F(DueAnnouncements, NoRouteServesOnlyObjects) {
    nav_.route = nullptr;
    Put(0, 0, 0, 300, 1);
    ManeuverEntry first{};
    EXPECT_EQ(FindDueEntry(&nav_, 0, 0, 0, &first, nullptr), 0);
    EXPECT_EQ(FollowOnDistanceLimit(g_->slots[0], 1), 400);
    g_->slots[0].info.type = 6;
    EXPECT_EQ(FollowOnDistanceLimit(g_->slots[0], 3), 1400);
    g_->slots[0].info.type = 3;
    EXPECT_EQ(FollowOnDistanceLimit(g_->slots[0], 1), 800);
}

int32_t s_CameraAlerts = 0;
int32_t CountedCameraAlert(const uint8_t*, int32_t, PromptItem* items, int32_t max) {
    ++s_CameraAlerts;
    if (max < 1) return 0;
    items[0] = PromptItem{PROMPT_ITEM_CLIP, 249};
    return 1;
}

// The road A-C of the drawing "cameras" with cameras P and Q on it and R beyond A.
class ObjectLookAheadTest : public GuidanceNetTest {
public:
    void Start(bool route) {
        Build("cameras");
        NetRoute r;
        r.from.a = 'A';
        r.to.a = 'C';
        ASSERT_EQ(Plan(r), 0);
        StartGuidance();
        ASSERT_EQ(SetGuidanceSetting(&nav_, 301, CountedCameraAlert), 0);
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
        const RouteLinkEntry* first = RingFirst(guidance_);
        ASSERT_NE(first, nullptr);
        link_ = *first;
        if (!route) nav_.route->present = 0;
        s_CameraAlerts = 0;
    }
    // The car on the road `before` units west of x, heading east (0) or as given; matched, on
    // the route when there is one.
    void PlaceCar(int32_t x, int32_t before, int32_t heading = 0) {
        g_VehicleState.cell = link_.cellId;
        g_VehicleState.link = EntryLink(link_);
        g_VehicleState.segment = 0;
        g_VehicleState.x = x - before;
        g_VehicleState.y = Y('A');
        g_VehicleState.heading = int16_t(heading);
        const uint32_t routeState = PlannedSections(&nav_) != nullptr ? 1u : 2u;
        g_VehicleState.flags =
            (EntryDirection(link_) == 0 ? 1u << 29 : 0u) | routeState << 25 | 2u << 27;
        // A fresh drive: nothing recorded ahead, nothing passed, nothing gathered.
        std::memset(guidance_->objectAhead, 0, sizeof guidance_->objectAhead);
        std::memset(&guidance_->objectWorking, 0, sizeof guidance_->objectWorking);
        guidance_->objectDistance = OBJECT_NONE_DISTANCE;
    }
    RouteLinkEntry link_{};
};

TEST_F(ObjectLookAheadTest, ObjectsCloserThanTheLimitAlongTheRouteArePassedOver) {
    Start(true);
    const struct {
        int32_t before; // units from the car to P along the road
        char found;
    } cases[] = {{1500, 'Q'}, {1550, 'Q'}, {1551, 'P'}, {1600, 'P'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        PlaceCar(X('P'), c.before);
        EXPECT_EQ(LookAheadRouteObjects(&nav_), 0);
        EXPECT_EQ(ObjectX(guidance_->objectAhead), X(c.found));
        EXPECT_EQ(ObjectY(guidance_->objectAhead), Y(c.found));
        const double metres =
            DistanceMetres(g_VehicleState.x, g_VehicleState.y, X(c.found), Y(c.found));
        EXPECT_NEAR(guidance_->objectDistance, metres, 1.5);
        const UpcomingManeuver& m = guidance_->slots[4];
        EXPECT_EQ(m.info.type, 8u);
        EXPECT_EQ(m.info.subtypeWord & MANEUVER_SUBTYPE_MASK, 3u);
        EXPECT_EQ(m.info.distance, guidance_->objectDistance + 60);
        EXPECT_EQ(m.pendingDistance, 30u);
        EXPECT_EQ(guidance_->objectWorking.announced, 1);
    }
}

TEST_F(ObjectLookAheadTest, WithoutARouteTheNearestCameraInFrontIsWarnedOf) {
    Start(false);
    const struct {
        int32_t before, heading;
        char found; // 0: none
    } cases[] = {
        {1600, 0, 'P'},   // east: P ahead
        {1500, 0, 'Q'},   // P too close
        {1600, 180, 'R'}, // west: R ahead beyond the road's end
        {1600, 90, 0},    // north: nothing in front
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " " << c.heading);
        PlaceCar(X('P'), c.before, c.heading);
        EXPECT_EQ(LookAheadRouteObjects(&nav_), c.found != 0 ? 0 : -1);
        const UpcomingManeuver& m = guidance_->slots[4];
        if (c.found == 0) {
            EXPECT_EQ(guidance_->objectDistance, OBJECT_NONE_DISTANCE);
            EXPECT_NE(m.info.type, 8u);
            continue;
        }
        EXPECT_EQ(ObjectX(guidance_->objectAhead), X(c.found));
        EXPECT_EQ(m.info.type, 8u);
        EXPECT_EQ(m.pendingDistance, 1050u);
        EXPECT_EQ(m.info.x, X(c.found));
        EXPECT_EQ(guidance_->objectWorking.announced, 1);
    }
    // The voice step without a route: the warning goes to the camera prompt once its stage is
    // due, and only once.
    PlaceCar(X('P'), 1600);
    ASSERT_EQ(LookAheadRouteObjects(&nav_), 0);
    PromptItem items[10] = {};
    int16_t slot = -1;
    int32_t said = 0;
    for (int32_t left = guidance_->slots[4].info.distance; left >= 0; left -= 10) {
        guidance_->slots[4].info.distance = left;
        if (ComposeAnnouncement(&nav_, items, 10, 0, &slot) > 0) {
            ++said;
            EXPECT_EQ(slot, 4);
            EXPECT_EQ(items[0].value, 249);
        }
    }
    EXPECT_GE(said, 1);
    EXPECT_EQ(s_CameraAlerts, said);
}

} // namespace test_due_announcements
