// The announcement table on hand-filled manoeuvre slots over a synthetic ring: distance words,
// stage plans, the entries of turns, cameras and route points with their spacing, the class
// switches and the table's upkeep as manoeuvres are passed.
#include "guidance/announcement_table.h"
#include "guidance/guidance_context.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace test_announcement_table {

class AnnouncementTable : public ::testing::Test {
public:
    void SetUp() override {
        g_ = std::make_unique<GuidanceContext>();
        std::memset(g_.get(), 0, sizeof *g_);
        g_->ring.progress = progress_;
        nav_.guidance = g_.get();
        nav_.vehicle = &car_;
        InitPromptTables(&nav_);
        const int32_t defaults[][2] = {{0, 100}, {1, 2}, {2, 75}, {4, 3000}, {400, 1}};
        for (const auto& d : defaults)
            SetGuidanceSetting(&nav_, d[0], d[1]);
        ResetUpcomingManeuvers(&nav_);
        RingReset(&nav_);
        // One ring entry every manoeuvre refers to (speed class 2).
        RouteLinkEntry e{};
        e.cellId = 1;
        e.w1 = 1;
        e.w2 = 500u << 5 | 50u << 24;
        e.w3 = 1u | 2u << 5 | 500u << 13;
        ASSERT_EQ(RingAppend(g_.get(), e), 0);
    }

    UpcomingManeuver& Put(int32_t slot, uint32_t type, uint32_t sub, int32_t distance) {
        UpcomingManeuver& m = g_->slots[slot];
        std::memset(&m, 0, sizeof m);
        m.info.type = type;
        m.info.subtypeWord = sub;
        m.info.shown = m.info.valid = 1;
        m.info.distance = distance;
        m.info.turnClass = 2;
        m.entryIndex = m.exitIndex = 0;
        return m;
    }

    std::vector<ManeuverEntry> Entries() const {
        std::vector<ManeuverEntry> out;
        for (int32_t i = 0; i < g_->entryCount; ++i)
            out.push_back(g_->entries[i]);
        return out;
    }

    NavContext nav_{};
    VehicleState car_{};
    std::unique_ptr<GuidanceContext> g_;
    SectionProgress progress_[GUIDANCE_SECTIONS];
};

TEST_F(AnnouncementTable, DistanceWords) {
    const struct {
        int32_t metres, prompt, range;
    } cases[] = {{1050, 141, 10}, {2050, 151, 20}, {2200, 151, 21}, {2400, 184, 22},
                 {0, -1, -1},     {-5, -1, -1},    {100, 131, 0},   {101, 132, 1},
                 {700, 137, 6},   {40000, 184, 22}};
    for (const auto& c : cases) {
        int32_t range = -1;
        EXPECT_EQ(DistanceToPromptId(&nav_, c.metres, &range), c.prompt) << c.metres;
        if (c.prompt > 0) {
            EXPECT_EQ(range, c.range) << c.metres;
        }
    }
    EXPECT_EQ(FarRangeStart(&nav_), 2300);
    EXPECT_EQ(DistanceToPromptId(nullptr, 500, nullptr), -1);
}

TEST_F(AnnouncementTable, StagePlans) {
    struct Stage {
        int16_t range;
        uint8_t stageClass;
        int16_t trigger, spoken;
    };
    const struct {
        int32_t roadClass;
        uint32_t type, sub;
        std::vector<Stage> stages;
    } cases[] = {
        {3,
         0,
         0,
         {{0, 3, 45, 25},
          {3, 0, 350, 300},
          {5, 1, 550, 500},
          {10, 2, 1050, 1000},
          {20, 2, 2050, 2000}}},
        {1,
         0,
         0,
         {{0, 3, 45, 25},
          {1, 0, 150, 100},
          {3, 1, 350, 300},
          {5, 2, 550, 500},
          {10, 2, 1050, 1000}}},
        {2, 2, 20, {{3, 0, 350, 300}}},
        {2, 3, 1, {{10, 2, 1050, 1000}}},
        {1, 3, 1, {{5, 2, 550, 500}}},
        {1, 5, 4, {{0, 3, 45, 25}}},
        {2, 6, 0, {{10, 4, 1050, 1000}}},
        {1,
         7,
         0,
         {{0, 3, 75, 0},
          {1, 0, 150, 100},
          {3, 1, 350, 300},
          {5, 2, 550, 500},
          {10, 2, 1050, 1000}}},
        {1, 8, 0, {{1, 6, 150, 100}}},
        {3, 8, 0, {{3, 0, 350, 300}}},
        {2, 8, 1, {{3, 0, 350, 300}, {5, 1, 550, 500}, {10, 2, 1050, 1000}, {20, 2, 2050, 2000}}},
        {2, 8, 2, {{0, 6, 45, 25}}},
        {1, 8, 3, {{0, 3, 30, 0}, {3, 6, 310, 150}}},
        {2, 8, 3, {{0, 3, 30, 0}, {4, 6, 510, 150}}},
        {3, 8, 3, {{0, 3, 30, 0}, {9, 6, 960, 300}}},
        {2, 8, 4, {{22, 4, 2350, 2300}}},
        {3, 8, 5, {{10, 2, 1050, 1000}}},
        {1, 10, 4, {{10, 4, 1050, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.sub << " class " << c.roadClass);
        StagePlan p{};
        ASSERT_EQ(BuildStagePlan(&nav_, c.roadClass, 0, c.type, c.sub, &p), 0);
        ASSERT_EQ(p.count, int16_t(c.stages.size()));
        for (size_t i = 0; i < c.stages.size(); ++i) {
            EXPECT_EQ(p.rangeIndex[i], c.stages[i].range) << i;
            EXPECT_EQ(p.stageClass[i], c.stages[i].stageClass) << i;
            EXPECT_EQ(p.trigger[i], c.stages[i].trigger) << i;
            EXPECT_EQ(p.spoken[i], c.stages[i].spoken) << i;
        }
    }
    StagePlan p{};
    EXPECT_EQ(BuildStagePlan(&nav_, 2, 0, 8, 6, &p), -1);
    EXPECT_EQ(BuildStagePlan(&nav_, 0, 0, 0, 0, &p), -1);
    EXPECT_EQ(BuildStagePlan(&nav_, 4, 0, 0, 0, &p), -1);
}

TEST_F(AnnouncementTable, TurnWithShortApproachKeepsTheStagesWithRoom) {
    // 400 m on road class 1: the 100 m stage and the final stage leave 200 m of room, and the
    // approach exceeds the threshold of 50, so a pre-announcement comes first.
    Put(0, 0, 0, 400);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 1), 0);
    const auto e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, ENTRY_PRE);
    EXPECT_EQ(e[0].stageClass, STAGE_PRE);
    EXPECT_EQ(e[0].trigger, 375);
    EXPECT_EQ(e[0].spoken, 325);
    EXPECT_EQ(e[0].rangeIndex, 3);
    EXPECT_EQ(e[1].trigger, 150);
    EXPECT_EQ(e[1].spoken, 100);
    EXPECT_EQ(e[1].stageClass, STAGE_NEAR);
    EXPECT_EQ(e[2].stageClass, STAGE_FINAL);
    EXPECT_EQ(e[2].trigger, 45);
    EXPECT_EQ(g_->restartMarker, 2);
    // A slot is planned once.
    EXPECT_EQ(BuildManeuverEntries(&nav_, 0, 1), -1);
    EXPECT_EQ(BuildManeuverEntries(&nav_, 7, 1), -1);
}

TEST_F(AnnouncementTable, ChainingOfCloseTurns) {
    // Two turns 200 m apart on road class 2: the second only gets a pre-announcement, chained
    // (200 is below the limit of 250); 300 m apart it is not chained.
    for (const int32_t apart : {200, 300}) {
        SCOPED_TRACE(apart);
        SetUp();
        Put(0, 0, 0, 1200);
        Put(1, 0, 0, 1200 + apart);
        ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 2), 0);
        ASSERT_EQ(BuildManeuverEntries(&nav_, 1, 2), 0);
        std::vector<ManeuverEntry> second;
        for (const ManeuverEntry& e : Entries())
            if (e.slot == 1) second.push_back(e);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second[0].kind, ENTRY_PRE);
        EXPECT_EQ(second[0].chained, apart == 200 ? 1 : 0);
        EXPECT_EQ(second[0].trigger, apart - 25);
        if (apart == 200) {
            EXPECT_EQ(second.size(), 1u);
        }
    }
}

TEST_F(AnnouncementTable, RestartSaysTheFirstManoeuvreAtOnce) {
    // Just after a restart the car is 60 m from a turn: one class-0 entry covering the approach.
    g_->restartMarker = 1;
    Put(0, 0, 0, 60);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 2), 0);
    const auto e = Entries();
    ASSERT_GE(e.size(), 1u);
    EXPECT_EQ(e[0].kind, ENTRY_PRE); // 60 exceeds the restart threshold of 25
    EXPECT_EQ(e[0].trigger, 60);
    EXPECT_EQ(e[0].chained, 0);
    // Without the restart and 40 m away: said at once (kind 4), chained to what goes before.
    SetUp();
    Put(0, 0, 0, 40);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 2), 0);
    const auto f = Entries();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, ENTRY_AT_ONCE);
    EXPECT_EQ(f[0].trigger, 25);
    EXPECT_EQ(f[0].spoken, 0);
    EXPECT_EQ(f[0].chained, 1);
}

TEST_F(AnnouncementTable, ClassSwitches) {
    const struct {
        int32_t setting;
        uint8_t silenced;
    } cases[] = {{201, STAGE_NEAR}, {202, STAGE_MIDDLE}, {203, STAGE_FAR}, {200, STAGE_FINAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        SetUp();
        SetGuidanceSetting(&nav_, c.setting, 1);
        Put(0, 0, 0, 2400); // every stage of road class 3, and a pre-announcement
        Put(1, 7, 0, 2600); // the destination
        Put(4, 8, 3, 1500); // a camera
        Put(5, 8, 4, 3000); // the long-range reminder
        for (int32_t slot : {0, 1})
            ASSERT_EQ(BuildManeuverEntries(&nav_, slot, 3), 0);
        ASSERT_EQ(BuildManeuverEntries(&nav_, 5, 3), 0);
        ASSERT_EQ(BuildManeuverEntries(&nav_, 4, 3), 0);
        int32_t silenced = 0;
        for (const ManeuverEntry& e : Entries()) {
            const bool switched = e.stageClass == c.silenced && e.kind != ENTRY_OBJECT &&
                                  g_->slots[e.slot].info.type != 7;
            if (switched) {
                EXPECT_EQ(e.skipped, 1) << int(e.slot) << " class " << int(e.stageClass);
                ++silenced;
            }
            if (e.stageClass >= STAGE_LONG_RANGE) {
                EXPECT_EQ(e.skipped, 0) << int(e.slot) << " class " << int(e.stageClass);
            }
        }
        EXPECT_GT(silenced, 0);
        // The destination's final stage stays with 200 set.
        for (const ManeuverEntry& e : Entries()) {
            if (c.setting == 200 && e.slot == 1 && e.stageClass == STAGE_FINAL) {
                EXPECT_EQ(e.skipped, 0);
            }
        }
    }
}

TEST_F(AnnouncementTable, SmallRules) {
    const struct {
        int32_t kmh, metres;
    } ahead[] = {{0, 5}, {36, 10}, {39, 10}, {40, 1}, {72, 10}, {200, 35}, {-10, 5}};
    for (const auto& c : ahead)
        EXPECT_EQ(SpeedLookAhead(c.kmh), c.metres) << c.kmh;
    EXPECT_EQ(RoadClassMargin(2), 12);
    EXPECT_EQ(RoadClassMargin(3), 8);
    EXPECT_EQ(RoadClassMargin(5), 5);
    EXPECT_EQ(CameraStageGap(3, STAGE_FINAL), 30);
    EXPECT_EQ(CameraStageGap(1, STAGE_FINAL), 20);
    EXPECT_EQ(CameraStageGap(2, STAGE_SHORT), 100);
    EXPECT_EQ(CameraStageGap(1, STAGE_SHORT), 80);
    EXPECT_EQ(ChainDistanceLimit(1), 200);
    EXPECT_EQ(ChainDistanceLimit(2), 250);
    EXPECT_EQ(ChainDistanceLimit(3), 300);
}

TEST_F(AnnouncementTable, CameraStagesAgainstTheTurnsStages) {
    // A turn 1,000 m ahead on road class 1: pre-announcement (975..925), stages at 550, 350,
    // 150 and the final stage.
    Put(0, 0, 0, 1000);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 1), 0);
    ASSERT_EQ(g_->entryCount, 5);
    // A camera 700 m ahead: its early stage (310..150) would start 60 m before the 550 m stage,
    // less than the 80 m a camera stage keeps: it moves 20 m earlier; the final camera stage
    // is not planned as spoken.
    Put(4, 8, 3, 700);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 4, 1), 0);
    std::vector<ManeuverEntry> camera;
    for (const ManeuverEntry& e : Entries())
        if (e.slot == 4) camera.push_back(e);
    ASSERT_EQ(camera.size(), 2u);
    EXPECT_EQ(camera[0].trigger, 330);
    EXPECT_EQ(camera[0].skipped, 0);
    EXPECT_EQ(camera[1].stageClass, STAGE_FINAL);
    EXPECT_EQ(camera[1].skipped, 1);
    // The windows do not overlap: each live entry ends before the next starts.
    int32_t lastEnd = -100000;
    for (const ManeuverEntry& e : Entries()) {
        if (e.skipped != 0) continue;
        EXPECT_LT(lastEnd, EntryStart(g_.get(), e));
        lastEnd = EntryEnd(g_.get(), e);
    }
}

TEST_F(AnnouncementTable, FinalCameraStageBehindAPreAnnouncement) {
    Put(0, 0, 0, 1000);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 1), 0);
    Put(4, 8, 3, 100);
    // A final camera stage 45 m after the pre-announcement starts: P's window (50 m) cannot
    // give way by 80 m, so both stay as they are, the camera after it.
    ManeuverEntry e{};
    e.slot = 4;
    e.trigger = 30;
    e.spoken = 0;
    e.stageClass = STAGE_FINAL;
    e.roadClass = 1;
    e.kind = ENTRY_OBJECT;
    ASSERT_EQ(InsertManeuverEntry(&nav_, e), 6);
    EXPECT_EQ(g_->entries[0].kind, ENTRY_PRE);
    EXPECT_EQ(g_->entries[0].trigger, 975);
    EXPECT_EQ(g_->entries[1].slot, 4);
    EXPECT_EQ(g_->entries[1].trigger, 30);
    // An entry whose window lies behind the car is refused; a camera one is moved to just ahead
    // (99..59), then 56 m earlier to keep 80 m before the pre-announcement, capped at the
    // camera (100..60), and the overlap with the pre-announcement leaves no room: it goes.
    ManeuverEntry behind{};
    behind.slot = 0;
    behind.trigger = 1200;
    behind.spoken = 1100;
    EXPECT_EQ(InsertManeuverEntry(&nav_, behind), 6);
    behind.slot = 4;
    behind.kind = ENTRY_OBJECT;
    behind.trigger = 300;
    behind.spoken = 200;
    ASSERT_EQ(InsertManeuverEntry(&nav_, behind), 7);
    bool found = false;
    for (const ManeuverEntry& x : Entries())
        if (x.slot == 4 && x.trigger == 100) found = x.spoken == 60 && x.skipped == 1;
    EXPECT_TRUE(found);
}

TEST_F(AnnouncementTable, DestinationFinalStageWinsTheOverlap) {
    // A turn 240 m ahead and the destination 10 m after it: their final stages overlap with no
    // room between; the turn's gives way.
    Put(0, 0, 0, 240);
    Put(1, 7, 0, 250);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 0, 1), 0);
    ASSERT_EQ(BuildManeuverEntries(&nav_, 1, 1), 0);
    const ManeuverEntry* turnFinal = nullptr;
    const ManeuverEntry* destination = nullptr;
    for (const ManeuverEntry& e : g_->entries)
        if (&e < g_->entries + g_->entryCount && e.stageClass == STAGE_FINAL)
            (e.slot == 0 ? turnFinal : destination) = &e;
    ASSERT_NE(turnFinal, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(turnFinal->skipped, 1);
    EXPECT_EQ(destination->skipped, 0);
    EXPECT_EQ(destination->trigger, 50); // lowered by the margin: 10 m is below 75 + 25
    EXPECT_TRUE(IsDestinationFinal(g_.get(), *destination));
}

TEST_F(AnnouncementTable, UpkeepAsManoeuvresArePassed) {
    Put(0, 0, 0, 400);
    Put(1, 0, 0, 1400);
    Put(4, 8, 3, 900);
    for (int32_t slot : {0, 1, 4})
        ASSERT_EQ(BuildManeuverEntries(&nav_, slot, 1), 0);
    const int16_t before = g_->entryCount;
    int32_t ofSlot1 = 0, cameras = 0;
    for (const ManeuverEntry& e : Entries()) {
        ofSlot1 += e.slot == 1;
        cameras += e.slot == 4;
    }
    // Slot 0 passed: its entries go, slot 1's become slot 0's, the camera's keep their slot.
    DropPassedEntries(&nav_, 0);
    int32_t slot0 = 0, slot4 = 0;
    for (const ManeuverEntry& e : Entries()) {
        EXPECT_NE(e.slot, 1);
        slot0 += e.slot == 0;
        slot4 += e.slot == 4;
    }
    EXPECT_EQ(slot0, ofSlot1);
    EXPECT_LE(slot4, cameras);
    EXPECT_LT(g_->entryCount, before);
    // The done mark of a stage, and 1 for a stage that is not there.
    EXPECT_EQ(IsStageDone(&nav_, 0, STAGE_FINAL), 0);
    EXPECT_EQ(IsStageDone(&nav_, 2, STAGE_FINAL), 1);
    RemovePassedSlotEntries(&nav_, 0);
    for (const ManeuverEntry& e : Entries())
        EXPECT_EQ(e.slot, 4);
    ClearManeuverEntries(&nav_);
    EXPECT_EQ(g_->entryCount, 0);
}

} // namespace test_announcement_table
