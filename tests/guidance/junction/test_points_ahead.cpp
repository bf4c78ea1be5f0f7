// Guidance points that are not turns, after the real restart on drawn routes: the road-name
// change (only while the speech voice speaks), the toll station beyond the ring on a highway and
// the long-range reminder.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "core/mainsettings.h"
#include "guidance/guidance_updates.h"
#include "guidance/junction/points_ahead.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_points_ahead {

class PointsAheadTest : public GuidanceNetTest {
public:
    void SetUp() override {
        GuidanceNetTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        saved_ = g_MainSettings;
        g_MainSettings = settings_.get();
    }
    void TearDown() override {
        g_MainSettings = saved_;
        GuidanceNetTest::TearDown();
    }
    void Guide(char from, char to) {
        Build("../../guidance/junction/nets/names");
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        ASSERT_EQ(Plan(r), 0);
        StartGuidance();
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }
    std::unique_ptr<MainSettings> settings_;
    MainSettings* saved_ = nullptr;
};

TEST_F(PointsAheadTest, NameChangeOnlyWhileTheSpeechVoiceSpeaks) {
    for (uint16_t voice : {1, 0}) {
        settings_->TtsVoiceOn = voice;
        Guide('A', 'F');
        const UpcomingManeuver& n = guidance_->slots[6];
        if (voice == 0) {
            EXPECT_EQ(n.info.valid, 0) << "no speech voice, no name-change point";
        } else {
            ASSERT_TRUE(IsRoadNameChangeManeuver(n));
            EXPECT_EQ(n.info.valid, 1);
            EXPECT_EQ(LetterAt(n.info.x, n.info.y), 'B');
            EXPECT_NEAR(n.info.distance, 800, 8);
            // The name led onto: the link after B.
            const LinkAt bc = Between('B', 'C');
            char16_t name[20] = {};
            ASSERT_EQ(CopyLinkName(bc.cell, bc.link, name, sizeof name), 0);
            EXPECT_NE(name[0], 0);
            EXPECT_EQ(std::u16string(n.info.roadName), std::u16string(name));
            // Searching on from there: Zweitweg on past the link passed over, no change.
            UpcomingManeuver again = n;
            EXPECT_EQ(FindRoadNameChange(&nav_, &again), -1);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PointsAheadTest, ReminderDistanceFollowsTheFarStage) {
    Guide('A', 'F');
    struct Case {
        int32_t farStage, metres;
    } const cases[] = {{0, 2400}, {2, 2400}, {3, 3310}, {5, 5310}};
    for (const Case& c : cases) {
        guidance_->settings.farStage = uint8_t(c.farStage);
        UpcomingManeuver r;
        ASSERT_EQ(BuildDistanceReminder(&nav_, &r), 0);
        EXPECT_EQ(r.info.type, 8u);
        EXPECT_EQ(ManeuverSubtype(r.info), 4u);
        EXPECT_EQ(r.info.distance, c.metres) << c.farStage;
        EXPECT_EQ(r.info.distanceFromPrevious, c.metres);
        EXPECT_EQ(r.info.shown, 1);
        EXPECT_EQ(r.info.valid, 0);
    }
}

TEST_F(PointsAheadTest, HighwayExitBeyondTheRing) {
    Build("../../guidance/junction/nets/highway");
    NetRoute r;
    r.from.a = 'A';
    r.to.a = 'Y';
    ASSERT_EQ(Plan(r), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    GuidanceContext* g = guidance_;
    // Nothing within the ring's reach; the exit is listed, not shown.
    ASSERT_GE(g->listedCount, g->builtCount + 1);
    const UpcomingManeuver& f = g->slots[g->builtCount];
    EXPECT_EQ(f.info.type, 10u);
    EXPECT_TRUE(ManeuverSubtype(f.info) == 3 || ManeuverSubtype(f.info) == 5);
    EXPECT_EQ(f.info.shown, 0);
    EXPECT_EQ(f.info.valid, 0);
    EXPECT_EQ(f.detailCode, 7u);
    EXPECT_NEAR(f.info.distance, 8000, 60);
    EXPECT_EQ(LetterAt(f.info.x, f.info.y), 'X');
    // Then the destination, once: nothing lies beyond it.
    ASSERT_EQ(g->listedCount, g->builtCount + 2);
    const UpcomingManeuver& end = g->slots[g->builtCount + 1];
    EXPECT_EQ(end.info.type, 7u);
    EXPECT_EQ(ManeuverSubtype(end.info), 0u);
    EXPECT_EQ(LetterAt(end.info.x, end.info.y), 'Y');
    EXPECT_EQ(end.info.distanceFromPrevious, end.info.distance - f.info.distance);
    UpcomingManeuver more;
    EXPECT_EQ(FindHighwayFacilityAhead(&nav_, 0, &more), -1);
}

// Three exits ahead fill the list beyond the ring; the toll station after them takes the third
// place, its distance from the previous measured from the second exit.
TEST_F(PointsAheadTest, TollStationAheadTakesTheThirdPlace) {
    Build("../../guidance/junction/nets/toll_ahead");
    NetRoute r;
    r.from.a = 'A';
    r.to.a = 'E';
    ASSERT_EQ(Plan(r), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    const GuidanceContext* g = guidance_;
    ASSERT_EQ(g->builtCount, 0);
    ASSERT_EQ(g->listedCount, 3);
    struct Want {
        uint32_t type;
        char at;
        double metres;
    } const want[] = {{10, 'X', 5000}, {10, 'Y', 9000}, {6, 'T', 17000}};
    for (int32_t i = 0; i < 3; ++i) {
        const UpcomingManeuver& m = g->slots[i];
        EXPECT_EQ(m.info.type, want[i].type) << i;
        EXPECT_EQ(LetterAt(m.info.x, m.info.y), want[i].at) << i;
        EXPECT_NEAR(m.info.distance, want[i].metres, 60) << i;
        EXPECT_EQ(m.info.shown, 0) << i;
        EXPECT_EQ(m.info.distanceFromPrevious,
                  m.info.distance - (i > 0 ? g->slots[i - 1].info.distance : 0))
            << i;
    }
    EXPECT_EQ(ManeuverSubtype(g->slots[2].info), 0u);
    EXPECT_NE(g->slots[2].info.signText[0], 0) << "the toll station's name";
}

// The card's word for a place on a sign, as the compiler chose it.
class SignedExitTest : public PointsAheadTest {
public:
    std::u16string Place(const char* osm) {
        auto it = roads_.places.find(osm);
        EXPECT_NE(it, roads_.places.end()) << osm;
        return it != roads_.places.end() ? it->second : u"";
    }
};

// An exit the route drives past is listed by the sign of its ramp.
TEST_F(SignedExitTest, PassedExitCarriesTheSignOfItsRamp) {
    Build("../../guidance/junction/nets/exit_signs");
    NetRoute r;
    r.from.a = 'A';
    r.to.a = 'Z';
    ASSERT_EQ(Plan(r), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    const GuidanceContext* g = guidance_;
    const UpcomingManeuver* exit = nullptr;
    for (int32_t i = 0; i < g->listedCount && i < 3; ++i)
        if (g->slots[i].info.type == 10) exit = &g->slots[i];
    ASSERT_NE(exit, nullptr) << "the exit at X is listed";
    EXPECT_EQ(LetterAt(exit->info.x, exit->info.y), 'X');
    EXPECT_NEAR(exit->info.distance, 8000, 60);
    EXPECT_EQ(std::u16string(exit->info.signText), u"13(" + Place("Buchs") + u"," +
                                                       Place("Sevelen") + u")*" +
                                                       Place("Bahnhofstrasse") + u";");
}

} // namespace test_points_ahead
