// The drive table's evaluator on hand-made truths: VehicleState after every fix (its own
// publish, else the one before), the chain's neighbours, runs on another road, outages counted
// apart and their recovery, and the truth text read back; and a replay file read as fixes.
#include "tools/matchprobe/drive_eval.h"
#include "tools/gpskit/nmea_writer.h"
#include "tools/matchprobe/drive_replay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_drive_eval {

using drivetable::DriveTruth;
using drivetable::PublishedFix;

DriveTruth Truth(const std::vector<int32_t>& chainOfFix, const std::vector<int32_t>& kinds) {
    DriveTruth t;
    t.name = "hand";
    for (uint16_t l = 1; l <= 5; ++l)
        t.chain.push_back(drivetable::ChainLink{7, l, 1});
    for (size_t i = 0; i < chainOfFix.size(); ++i)
        t.fixes.push_back(drivetable::TruthFix{uint32_t(120000 + i), int32_t(100 * i), 0,
                                               chainOfFix[i], kinds.empty() ? 0 : kinds[i]});
    return t;
}

PublishedFix On(uint32_t fix, uint32_t link, int32_t x = -1) {
    return PublishedFix{(120000 + fix) * 1000, x < 0 ? int32_t(100 * fix) : x, 0, link, 7, 2, 0};
}

TEST(DriveEval, VehicleStateAfterEveryFix) {
    const DriveTruth t = Truth({0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {});
    const struct {
        const char* name;
        std::vector<PublishedFix> published;
        int32_t published_, first, counted, on, run;
    } cases[] = {
        {"every fix on its link",
         {On(0, 1), On(1, 1), On(2, 2), On(3, 2), On(4, 3), On(5, 3), On(6, 4), On(7, 4), On(8, 5),
          On(9, 5)},
         10,
         0,
         10,
         10,
         0},
        // The link before or after on the chain counts; two further does not.
        {"neighbours", {On(0, 2), On(2, 1), On(4, 4), On(6, 2), On(8, 5)}, 5, 0, 10, 8, 2},
        // A fix without a publish keeps the one before: held on link 1 while the car is on 3.
        {"held", {On(0, 1), On(1, 1)}, 2, 0, 10, 4, 6},
        // Counting starts at the first fix on a road; link 2 then held while the car drives on.
        {"off road first",
         {PublishedFix{120000000, 0, 0, 0xFFFF, 0, -1, 0}, On(3, 2)},
         2,
         3,
         7,
         3,
         4},
        // Off road counts against the true road but is no run on another road.
        {"off road later",
         {On(0, 1), PublishedFix{120001000, 0, 0, 0xFFFF, 0, -1, 0}},
         2,
         0,
         10,
         1,
         0},
        // The start-up's own publish (no fix time) is no fix.
        {"start-up publish", {PublishedFix{0, 0, 0, 9, 7, 2, 0}, On(0, 1)}, 1, 0, 10, 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const drivetable::DriveFigures f = drivetable::EvaluateDrive(t, c.published, 1.0, 1.0);
        EXPECT_EQ(f.published, c.published_);
        EXPECT_EQ(f.firstMatched, c.first);
        EXPECT_EQ(f.counted, c.counted);
        EXPECT_EQ(f.onTrueRoad, c.on);
        EXPECT_EQ(f.longestWrongRun, c.run);
    }
}

TEST(DriveEval, OutagesAreCountedApart) {
    // Fixes 2..4 an outage; 5..9 the five after it, the 5th (fix 9) decides the recovery.
    std::vector<int32_t> chain(14, 2), kinds(14, 0);
    kinds[2] = kinds[3] = kinds[4] = drivetable::TRUTH_OUTAGE;
    const DriveTruth t = Truth(chain, kinds);
    for (uint32_t recoveredOn : {3u, 5u}) {
        std::vector<PublishedFix> published = {On(0, 3), On(9, recoveredOn)};
        const drivetable::DriveFigures f = drivetable::EvaluateDrive(t, published, 1.0, 1.0);
        EXPECT_EQ(f.outages, 1);
        EXPECT_EQ(f.outagesRecovered, recoveredOn == 3 ? 1 : 0);
        EXPECT_EQ(f.counted, 2 + 4); // before it, and from the 6th after it
        EXPECT_EQ(drivetable::MissedCriteria(f).find("its 5th fix") != std::string::npos,
                  recoveredOn != 3);
        // Back on the true road 5 moving fixes after it at best: over the 3 the table allows.
        EXPECT_EQ(f.slowestReturn, recoveredOn == 3 ? 5 : 10); // never: to the drive's end
        EXPECT_EQ(f.returnsOver3, 1);
    }
}

TEST(DriveEval, CriteriaAndErrors) {
    const DriveTruth t = Truth(std::vector<int32_t>(100, 2), {});
    std::vector<PublishedFix> published;
    for (uint32_t i = 0; i < 100; ++i)
        published.push_back(On(i, i >= 50 && i < 54 ? 5 : 3, int32_t(100 * i + (i % 10))));
    drivetable::DriveFigures f = drivetable::EvaluateDrive(t, published, 1.0, 1.0);
    EXPECT_EQ(f.longestWrongRun, 4);
    EXPECT_EQ(f.onTrueRoad, 96);
    EXPECT_NEAR(f.errorP50, 4.0, 1.0);
    EXPECT_NEAR(f.errorP95, 9.0, 0.5);
    EXPECT_EQ(drivetable::MissedCriteria(f),
              "fewer than 97 % of the publishes on the true road; fewer than 98 % of the fixes on "
              "the true road; more than 3 fixes in a row on another road; ");
    published[51].link = 3;
    published[52].link = 3;
    f = drivetable::EvaluateDrive(t, published, 1.0, 1.0);
    EXPECT_EQ(drivetable::MissedCriteria(f), "");
}

// The table's strict criteria on a drive of 20 fixes at 36 km/h (10 m a fix along x, a unit a
// metre) with 5 m of noise: the limit of a publish is 40 m from the truth.
TEST(DriveEval, JumpsFarPublishesSilencesAndReturns) {
    std::vector<int32_t> kinds(20, 0);
    kinds[8] = kinds[9] = drivetable::TRUTH_OUTAGE;
    DriveTruth t = Truth(std::vector<int32_t>(20, 2), kinds);
    for (size_t i = 0; i < t.fixes.size(); ++i) {
        t.fixes[i].x = int32_t(10 * i);
        t.fixes[i].noise = 5;
    }
    auto at = [](uint32_t fix, int32_t dx = 0, uint32_t link = 3) {
        return PublishedFix{(120000 + fix) * 1000, int32_t(10 * fix) + dx, 0, link, 7, 2, 0};
    };
    auto every = [&](std::vector<uint32_t> skip) {
        std::vector<PublishedFix> p;
        for (uint32_t i = 0; i < 20; ++i)
            if (i != 8 && i != 9 && std::find(skip.begin(), skip.end(), i) == skip.end())
                p.push_back(at(i));
        return p;
    };
    const struct {
        const char* name;
        std::vector<PublishedFix> published;
        int32_t far, jumps, silence, returnFixes, over3;
    } cases[] = {
        {"every fix where it is", every({}), 0, 0, 0, 1, 0},
        // A point held over five fixes, 50 m behind at the last, and caught up: a jump.
        {"held",
         [&] {
             auto p = every({});
             for (uint32_t i = 12; i <= 16; ++i)
                 p[i - 2].x = 110;
             return p;
         }(),
         1, 1, 0, 1, 0},
        {"thrown 41 m aside",
         [&] {
             auto p = every({});
             p[3].y = 41;
             return p;
         }(),
         1, 2, 0, 1, 0},
        // Fixes 10 to 13 silent after the outage: back at the 5th moving fix.
        {"slow return", every({10, 11, 12, 13}), 0, 0, 4, 5, 1},
        {"silent 6 s", every({1, 2, 3, 4, 5, 6}), 0, 0, 6, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const drivetable::DriveFigures f = drivetable::EvaluateDrive(t, c.published, 1.0, 1.0);
        EXPECT_EQ(f.farPublished, c.far);
        EXPECT_EQ(f.jumps, c.jumps);
        EXPECT_EQ(f.longestSilence, c.silence);
        EXPECT_EQ(f.slowestReturn, c.returnFixes);
        EXPECT_EQ(f.returnsOver3, c.over3);
        EXPECT_EQ(drivetable::MissedStrictCriteria(f).empty(),
                  c.far + c.jumps + c.over3 == 0 && c.silence <= 5);
    }
}

TEST(DriveEval, StopsAndUTurns) {
    // Links 1, 2, then 2 the other way back and 1: a U-turn at fix 4.
    DriveTruth t;
    t.name = "turn";
    t.chain = {{7, 1, 1}, {7, 2, 1}, {7, 2, 0}, {7, 1, 0}};
    const int32_t chain[] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    for (uint32_t i = 0; i < 12; ++i)
        t.fixes.push_back(drivetable::TruthFix{120000 + i, 0, 0, chain[i],
                                               i == 2 || i == 3 ? drivetable::TRUTH_STOP : 0});
    auto sense = [](PublishedFix p, uint32_t along) {
        p.flags = along << 29;
        return p;
    };
    const struct {
        uint32_t fix, link, along; // a publish after the turn
        int32_t followed;
    } cases[] = {
        {4, 2, 0, 1}, {7, 2, 0, 1}, {8, 1, 0, 1}, // within 5 fixes of the turn
        {9, 1, 0, 0},                             // the 6th
        {4, 2, 1, 0},                             // the old sense held
    };
    for (const auto& c : cases) {
        std::vector<PublishedFix> published = {sense(On(0, 1), 1), sense(On(2, 2, 40 * 32), 1)};
        published.push_back(sense(On(c.fix, c.link), c.along));
        const drivetable::DriveFigures f = drivetable::EvaluateDrive(t, published, 32.0, 32.0);
        EXPECT_EQ(f.uTurns, 1);
        EXPECT_EQ(f.uTurnsFollowed, c.followed) << c.fix << " " << c.link << " " << c.along;
        // Standing: on the true road, but 40 m from the stop's point.
        EXPECT_EQ(f.stopFixes, 2);
        EXPECT_EQ(f.stopHeld, 0);
    }
}

TEST(DriveEval, TruthTextReadsBack) {
    DriveTruth t = Truth({0, 1, -1}, {0, 1, 0});
    t.chain[3].linkClass = 15;
    t.chain[4].linkClass = 4;
    DriveTruth back;
    ASSERT_TRUE(drivetable::ParseDriveTruth(drivetable::DriveTruthText(t), &back));
    EXPECT_EQ(back.name, "hand");
    ASSERT_EQ(back.chain.size(), 5u);
    EXPECT_EQ(back.chain[4].link, 5);
    EXPECT_EQ(back.chain[4].linkClass, 4);
    EXPECT_EQ(back.chain[3].linkClass, 15);
    EXPECT_EQ(back.chain[0].linkClass, -1);
    ASSERT_EQ(back.fixes.size(), 3u);
    EXPECT_EQ(back.fixes[1].utcTime, 120001u);
    EXPECT_EQ(back.fixes[1].kind, 1);
    EXPECT_EQ(back.fixes[2].chain, -1);
    for (const char* bad :
         {"", "drive x\nchain 1\n7 1 2 3\nfixes 0\n", "drive x\nchain 1\n7 1 1 16\nfixes 0\n",
          "drive x\nchain 1\n7 1 1\nfixes 0\n",
          "drive x\nchain 1\n7 1 1 3\nfixes 1\n120000 0 0 1 0\n", "drive x\nchain 2\n7 1 1 3\n"})
        EXPECT_FALSE(drivetable::ParseDriveTruth(bad, &back)) << bad;
}

// The route drive on a hand-made truth: on the route along links 1 and 2, off it on 3 and 4
// (fixes 4..8), on it again along 5 from fix 9 to 16.
TEST(DriveEval, RouteLeftAndJoinedAgain) {
    const DriveTruth t = Truth({0, 0, 1, 1, 2, 2, 3, 3, 2, 4, 4, 4, 4, 4, 4, 4, 4},
                               {0, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0});
    // Quality code, state code, alarm and off-route distance of a publish on the fix's link.
    auto at = [](uint32_t fix, uint32_t link, uint32_t quality, bool alarm = false, int32_t off = 0,
                 uint32_t state = 2) {
        PublishedFix p = On(fix, link);
        p.flags = quality << 25 | state << 27 | (alarm ? 1u << 24 : 0u);
        p.offRouteDistance = off;
        return p;
    };
    const uint32_t links[] = {1, 1, 2, 2, 3, 3, 3, 4, 3, 5, 5, 5, 5, 5, 5, 5, 5};
    auto drive = [&](auto change) {
        std::vector<PublishedFix> out;
        for (uint32_t i = 0; i < 17; ++i) {
            PublishedFix p = at(i, links[i], i >= 4 && i < 6 ? 3 : 1);
            change(i, &p);
            if (p.timeMs != 0) out.push_back(p);
        }
        return out;
    };
    // As the criteria want: the alarm two fixes after leaving, the re-plan with it, the new
    // route taken up at the next fix.
    const std::vector<PublishedFix> good = drive([&](uint32_t i, PublishedFix* p) {
        if (i == 0) p->flags = 1u << 27 | 1u << 25; // still acquiring
        if (i == 5) *p = at(i, 3, 3, true, 2600);
    });
    const uint32_t replan = (120000 + 5) * 1000;
    drivetable::RouteFigures f = drivetable::EvaluateRoute(t, good, {replan});
    EXPECT_EQ(f.leftAt, 4);
    EXPECT_EQ(f.alarmAfter, 1);
    EXPECT_EQ(f.replanAfter, 1);
    EXPECT_EQ(f.replans, 1);
    EXPECT_EQ(f.followedAfter, 1);
    EXPECT_EQ(f.joinedAt, 9);
    EXPECT_EQ(f.clearedAfter, 0);
    EXPECT_EQ(f.counted, 3 + 3); // fixes 1..3 and 14..16
    EXPECT_EQ(f.held, f.counted);
    EXPECT_EQ(f.alarmsOnRoute, 0);

    // An alarm before 2,500 units off, a re-plan at a fix with no publish of its own, the car
    // on a wrong road and an alarm after joining, the quality taken back late.
    const std::vector<PublishedFix> bad = drive([&](uint32_t i, PublishedFix* p) {
        if (i == 5) *p = at(i, 3, 3, true, 2500);
        if (i == 6) p->timeMs = 0; // standing: nothing published
        if (i == 7) *p = at(i, 4, 3);
        if (i >= 9 && i <= 11) *p = at(i, 5, 3);
        if (i == 14) *p = at(i, 5, 1, true);
        if (i == 15) *p = at(i, 9, 1);
        if (i == 16) *p = at(i, 5, 1, false, 0, 3); // confirming a road afresh
    });
    f = drivetable::EvaluateRoute(t, bad, {(120000 + 6) * 1000});
    EXPECT_EQ(f.alarmAfter, -1);
    EXPECT_EQ(f.replans, 0);
    EXPECT_EQ(f.replanAfter, -1);
    EXPECT_EQ(f.followedAfter, -1);
    EXPECT_EQ(f.clearedAfter, 3);
    EXPECT_EQ(f.counted, 4 + 3); // state code 2 from the first fix
    EXPECT_EQ(f.held, 4);
    EXPECT_EQ(f.alarmsOnRoute, 1);
}

// The class nibble published against the chain link's, where the car is on the true road.
TEST(DriveEval, ClassNibbleOfTheTrueRoad) {
    DriveTruth t = Truth({0, 0, 1, 1, 2}, {});
    t.chain[0].linkClass = 2;
    t.chain[1].linkClass = 5; // published as 2 below
    std::vector<PublishedFix> p = {On(0, 1), On(1, 1), On(2, 2), On(3, 4), On(4, 3)};
    const drivetable::DriveFigures f = drivetable::EvaluateDrive(t, p, 47.5, 32.4);
    EXPECT_EQ(f.classChecked, 3); // link 3 has no class in the truth, link 4 is off the road
    EXPECT_EQ(f.classRight, 2);
}

// A replay file as the benchmark reads it: a fix per RMC with the satellites of the GGA before
// it, the position in 1/3,600,000 degree as the receiver reads it, status V kept as a fix
// without a position, and a sentence with a wrong checksum dropped as the receiver drops it.
TEST(DriveReplay, AFixPerRmcAsTheFixHandlerHandsItOn) {
    gpskit::SentenceStyle good, wrong;
    wrong.checksum = gpskit::Checksum::Wrong;
    std::string text;
    const struct {
        double lat, lon, knots, course;
        bool valid;
        int satellites;
        bool damaged;
    } fixes[] = {{47.14, 9.52, 20.0, 45.0, true, 7, false},
                 {47.1401, 9.5202, 21.5, 50.5, true, 9, false},
                 {47.1402, 9.5204, 0.0, 0.0, false, 2, false},
                 {47.1403, 9.5206, 22.0, 55.0, true, 8, true},
                 {47.1404, 9.5208, 23.0, 60.0, true, 8, false}};
    int second = 0;
    for (const auto& f : fixes) {
        gpskit::FixRecord r;
        r.latDeg = f.lat;
        r.lonDeg = f.lon;
        r.speedKnots = f.knots;
        r.courseDeg = f.course;
        r.valid = f.valid;
        r.satellitesUsed = f.satellites;
        r.hour = 10;
        r.second = second++;
        text += gpskit::WriteRmc(r, f.damaged ? wrong : good) + gpskit::WriteGga(r, good);
    }
    const std::vector<GpsFix> out = drivetable::ReplayFixes(text);
    ASSERT_EQ(out.size(), 4u);
    const uint32_t times[] = {100000, 100001, 100002, 100004};
    const int16_t satellites[] = {0, 7, 9, 8}; // the GGA before each RMC; 0 before the first
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& f = fixes[i < 3 ? i : 4];
        EXPECT_EQ(out[i].utcTime, times[i]);
        EXPECT_EQ(out[i].satellites, satellites[i]);
        EXPECT_NE(out[i].flags & GPS_FLAG_PORT_ATTACHED, 0u);
        EXPECT_EQ((out[i].flags & GPS_FLAG_NO_POSITION) != 0, !f.valid);
        if (!f.valid) continue;
        EXPECT_EQ(out[i].lat, gpskit::ExpectedAngle(f.lat, 4));
        EXPECT_EQ(out[i].lon, gpskit::ExpectedAngle(f.lon, 4));
        EXPECT_EQ(out[i].speed, uint32_t(f.knots * 3600.0 + 0.5));
        EXPECT_EQ(out[i].course, uint16_t(f.course));
    }
    EXPECT_TRUE(drivetable::ReplayFixes("").empty());
    EXPECT_TRUE(drivetable::ReplayFixes("$GPRMC,garbage\r\nnot a sentence\n").empty());
}

} // namespace test_drive_eval
