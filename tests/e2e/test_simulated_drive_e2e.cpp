// The simulated drive as a user starts it (the launcher's --simulate) on the drive card, through
// the real start-up: the route simulation screen opens once the start-up's questions are past,
// the pacing thread steps the car along the route on the program's clock and the screen's paint
// runs the voice step, so the drive is guided aloud to the destination: with the speech voice on
// the drive card's route, with the recorded clips on the other acceptance route (between named
// places, over a via point, through a roundabout); what is said is checked against promptcheck's
// reading of the route and turncheck's of its shape, the car mark's direction in the frames
// against the car's way; a tap ends the drive and puts the car back, and the route's itinerary
// rows are checked by the script too. Headless, file audio, virtual clock; state is read on the
// program's main thread. NAVI_KEEP_DRIVE_LOGS=DIR keeps each drive's log (tests/e2e/
// simulated_drive.h).
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/prompt_log.h"
#include "tests/e2e/simulated_drive.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tools/skinkit/skinkit.h"
#include "tools/cfgkit/cfgkit.h"

#include "port/win_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test_simulated_drive_e2e {

// Where the car mark in a frame points, as a compass bearing (degrees clockwise from the top,
// north in the north-up map), read from its pixels alone: the kit draws the car as an arrowhead
// in its body colour inside a white outline. The body's inner pixels (all eight neighbours of
// the colour too: thin lines of the same colour drop out) form a compact patch near the map's
// centre; its long axis is the car's axis, and the arrowhead's tip is the side its pixels thin
// out towards (the third moment along the axis). -1 when no such patch lies within 40 px of
// (cx, cy).
double CarMarkBearing(const std::vector<uint16_t>& frame, int w, int h, int cx, int cy) {
    const uint32_t rgb = SKIN_CAR_BODY_RGB;
    const uint16_t body =
        uint16_t((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F));
    std::vector<uint8_t> inner(frame.size(), 0);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1 && all; ++dx)
                    all = frame[size_t((y + dy) * w + x + dx)] == body;
            inner[size_t(y * w + x)] = all ? 1 : 0;
        }
    double best = -1, bestDistance = 40;
    std::vector<int> stack;
    for (size_t start = 0; start < inner.size(); ++start) {
        if (inner[start] != 1) continue;
        std::vector<std::pair<int, int>> patch;
        stack.assign(1, int(start));
        inner[start] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            patch.push_back({x, y});
            for (const int next : {at - 1, at + 1, at - w, at + w})
                if (next >= 0 && next < int(inner.size()) && inner[size_t(next)] == 1 &&
                    std::abs(next % w - x) <= 1) {
                    inner[size_t(next)] = 2;
                    stack.push_back(next);
                }
        }
        if (patch.size() < 30 || patch.size() > 400) continue;
        double mx = 0, my = 0;
        for (const auto& p : patch)
            mx += p.first, my += p.second;
        mx /= double(patch.size());
        my /= double(patch.size());
        const double distance = std::hypot(mx - cx, my - cy);
        if (distance >= bestDistance) continue;
        double sxx = 0, syy = 0, sxy = 0;
        for (const auto& p : patch) {
            sxx += (p.first - mx) * (p.first - mx);
            syy += (p.second - my) * (p.second - my);
            sxy += (p.first - mx) * (p.second - my);
        }
        const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);
        double ux = std::cos(axis), uy = std::sin(axis), skew = 0;
        for (const auto& p : patch) {
            const double u = (p.first - mx) * ux + (p.second - my) * uy;
            skew += u * u * u;
        }
        if (skew < 0) ux = -ux, uy = -uy;
        bestDistance = distance;
        best = std::fmod(std::atan2(ux, -uy) * 180 / M_PI + 360, 360);
    }
    return best;
}

// The compass bearing of the car's move from a to b (map units: x east, y north).
double TravelBearing(const CarSample& a, const CarSample& b) {
    const double lat = b.y / 3600000.0 * M_PI / 180;
    return std::fmod(std::atan2((b.x - a.x) * std::cos(lat), double(b.y - a.y)) * 180 / M_PI + 360,
                     360);
}

double AngleApart(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360);
    return d > 180 ? 360 - d : d;
}

// The voice the drive speaks with: the speech voice, or the voice package's recorded clips.
enum class Voice { Speech, Clips };

class SimulatedDriveEndToEnd : public HarnessCardTest,
                               public ::testing::WithParamInterface<Voice> {};

TEST_P(SimulatedDriveEndToEnd, TheLaunchersSimulatedDriveIsGuidedAloudToTheDestination) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p, GetParam() == Voice::Clips);
    if (!skip.empty()) GTEST_SKIP() << skip;

    // The configuration is the one the kit ships: its layer profiles leave the far, middle and
    // near stages on, as a user gets them.
    const std::string logs = card_ + "-log";
    const auto realStart = std::chrono::steady_clock::now();
    CarSample parked{};
    ASSERT_TRUE(StartSimulatedDrive(card_, logs, GetParam() == Voice::Clips, &parked))
        << "the simulation screen after the start-up";
    std::vector<CarSample> track{ProbeCar()};
    // Frames now and then, with the track sample they show.
    std::vector<std::pair<size_t, std::vector<uint16_t>>> frames;
    std::vector<LoggedPrompt> prompts;
    const bool arrived = DriveToArrival(logs, 8000, &track, &prompts, [&](int i) {
        if (i % 20 != 10) return;
        int w = 0, h = 0;
        frames.push_back({track.size() - 1, HarnessFrame(&w, &h)});
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 480);
    });
    const double driveSeconds = double(track.back().tick - track.front().tick) / 1000.0;
    ASSERT_TRUE(arrived) << "no arrival after " << driveSeconds << " s";
    const double realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    RecordProperty("real_seconds", std::to_string(realSeconds));
    std::printf("the simulated drive: %.0f s on the program's clock, %.1f s real\n", driveSeconds,
                realSeconds);
    std::string all;
    std::vector<LoggedPrompt> guidance;
    for (const LoggedPrompt& q : prompts) {
        all += "{" + std::to_string(q.tick) + " " + std::to_string(q.slot) + " " +
               std::to_string(q.distance) + " " + q.items + "}\n";
        if (q.slot >= 0) guidance.push_back(q);
    }
    // The pacing thread starts the drive again after the arrival (from the route's start, after
    // a pause): what follows the first arrival is the next round.
    const auto end = std::find_if(guidance.begin(), guidance.end(),
                                  [](const LoggedPrompt& q) { return Says(q, 174); });
    ASSERT_TRUE(end != guidance.end()) << all;
    const uint32_t arrivalTick = end->tick;
    bool again = end + 1 != guidance.end() && end[1].items == guidance.front().items;
    guidance.erase(end + 1, guidance.end());
    // The track to the first sample at or after the arrival.
    while (track.size() > 2 && track[track.size() - 2].tick >= arrivalTick)
        track.pop_back();
    // The car mark points the way the car drives (north-up map: the bearing on the screen is
    // the bearing on the ground), where the road runs straight on either side of the frame.
    int marks = 0;
    for (const auto& [at, frame] : frames) {
        if (at < 12 || at + 12 >= track.size()) continue;
        const CarSample &before = track[at - 12], &now = track[at], &after = track[at + 12];
        if ((before.x == now.x && before.y == now.y) || (now.x == after.x && now.y == after.y))
            continue;
        const double way = TravelBearing(before, now);
        if (AngleApart(way, TravelBearing(now, after)) > 6) continue;
        if (AngleApart(way, TravelBearing(track[at - 6], track[at + 6])) > 6) continue;
        const double mark = CarMarkBearing(frame, 800, 480, 400, 240);
        if (mark < 0) continue; // the map's centre elsewhere (a junction sketch beside it)
        ++marks;
        EXPECT_LT(AngleApart(mark, way), 25) << "at " << now.tick << " ms: the mark points to "
                                             << mark << ", the car drives to " << way;
    }
    EXPECT_GE(marks, 3) << frames.size() << " frames";
    // The pacing thread steps the car at the speed the screen set and guidance is told (4: a
    // step of 15 m every 1,350 ms of the program's clock, 40 km/h); the samples are 250 ms
    // apart.
    std::vector<uint64_t> moveTicks;
    double longest = 0;
    int longSteps = 0;
    for (size_t i = 1; i < track.size(); ++i) {
        const CarSample &a = track[i - 1], &b = track[i];
        if (a.x == b.x && a.y == b.y) continue;
        moveTicks.push_back(b.tick);
        const double lat = b.y / 3600000.0 * M_PI / 180;
        const double dx = (b.x - a.x) / 3600000.0 * 111320 * std::cos(lat);
        const double dy = (b.y - a.y) / 3600000.0 * 110574;
        longest = std::max(longest, std::hypot(dx, dy));
        longSteps += std::hypot(dx, dy) > 16;
    }
    ASSERT_GT(moveTicks.size(), 100u);
    // One step may be longer: where the next leg begins at the via point's own place on the
    // road.
    EXPECT_LE(longSteps, 1);
    EXPECT_LE(longest, 30.0);
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < moveTicks.size(); ++i)
        gaps.push_back(moveTicks[i] - moveTicks[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(double(gaps[gaps.size() / 2]), 1350.0, 250.0) << "the pacing of speed 4";
    // Guided to the end: the via point is reached, the camera before the destination warned of
    // (slot 4, the object ahead), and the arrival ends the drive.
    ASSERT_GE(guidance.size(), 4u) << all;
    EXPECT_TRUE(Says(guidance.back(), 174)) << all;
    const auto via = std::find_if(guidance.begin(), guidance.end(), [](const LoggedPrompt& q) {
        return Says(q, 20) || Says(q, 166); // reached, via point
    });
    EXPECT_TRUE(via != guidance.end()) << all;
    if (GetParam() == Voice::Clips) {
        // The route between named places: through its roundabout (32, 105 to 110) on the way.
        EXPECT_TRUE(std::any_of(guidance.begin(), guidance.end(), [](const LoggedPrompt& q) {
            return Says(q, 32) || Says(q, 105) || Says(q, 106) || Says(q, 107) || Says(q, 108) ||
                   Says(q, 109) || Says(q, 110);
        })) << all;
    }
    // While another prompt plays, a camera's warning is the camera tone alone.
    const auto camera = std::find_if(prompts.begin(), prompts.end(), [](const LoggedPrompt& q) {
        return q.slot == 4 || (q.slot < 0 && q.items.find("FEDOG.wav") != std::string::npos);
    });
    if (GetParam() == Voice::Speech) {
        EXPECT_TRUE(via != guidance.end() && camera != prompts.end() && via->tick < camera->tick &&
                    camera->tick < arrivalTick)
            << all;
    }
    // On the drive card's route the cameras come while the destination's stages play: each
    // warning is the tone alone, within the sentence before it.
    for (const LoggedPrompt& q : prompts) {
        if (GetParam() != Voice::Speech) break;
        if (q.tick > arrivalTick || q.items.find("FEDOG.wav") == std::string::npos) continue;
        // The tone's path is the program folder's with its own separator throughout.
        const std::string path = q.items.substr(q.items.find("wave:") + 5);
        EXPECT_EQ(path.find('/'), std::string::npos) << path;
        EXPECT_NE(path.find("\\voice\\FEDOG.wav"), std::string::npos) << path;
        const auto before = std::find_if(guidance.rbegin(), guidance.rend(),
                                         [&](const LoggedPrompt& g) { return g.tick < q.tick; });
        ASSERT_TRUE(before != guidance.rend()) << all;
        EXPECT_LT(q.tick - before->tick, 3000u) << all;
    }
    if (GetParam() == Voice::Speech) {
        EXPECT_TRUE(camera != prompts.end()) << all;
    }
    // Run on for the next round's first prompt: the drive starts again from the route's start.
    for (int i = 0; i < 100 && !again; ++i) {
        HarnessAdvance(100);
        const std::vector<LoggedPrompt> later = LoggedPrompts(logs);
        again = std::any_of(later.begin(), later.end(), [&](const LoggedPrompt& q) {
            return q.tick > arrivalTick && q.items == guidance.front().items;
        });
    }
    EXPECT_TRUE(again) << "the drive did not start again after the arrival";
    // Every prompt became sound, one WAV each in the log's order: the speech voice at 0.15 to
    // 0.6 s a character of its texts.
    const std::vector<double> seconds = SoundSeconds(logs);
    ASSERT_GE(seconds.size(), prompts.size()) << all;
    for (size_t i = 0; i < prompts.size(); ++i) {
        SCOPED_TRACE(prompts[i].items);
        EXPECT_GT(seconds[i], 0.1);
        size_t characters = 0;
        const std::string& items = prompts[i].items;
        for (size_t at = items.find('['); at != std::string::npos; at = items.find('[', at + 1)) {
            const size_t end = items.find(']', at);
            if (end == std::string::npos) break;
            for (size_t k = at + 1; k < end; ++characters) { // UTF-8 characters
                const unsigned char c = static_cast<unsigned char>(items[k]);
                k += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            }
        }
        if (GetParam() == Voice::Speech && characters > 0) {
            EXPECT_GE(seconds[i], 0.15 * double(characters));
            EXPECT_LE(seconds[i], 0.6 * double(characters));
        }
    }
    // Every guidance announcement is heard whole at the simulated speed: its sound ends before
    // the next one starts. Another prompt may be cut only by one at least as urgent (the
    // player's admission); the camera tone is mixed over the sentence it meets.
    auto tone = [](const LoggedPrompt& q) {
        return q.items.find("FEDOG.wav") != std::string::npos;
    };
    int cutByUrgency = 0;
    for (size_t i = 0; i < prompts.size() && prompts[i].tick <= arrivalTick; ++i) {
        if (tone(prompts[i])) continue;
        size_t next = i + 1;
        while (next < prompts.size() && tone(prompts[next]))
            ++next;
        if (next >= prompts.size()) break;
        const double gap = double(prompts[next].tick - prompts[i].tick) / 1000.0;
        if (seconds[i] <= gap + 0.05) continue;
        const bool guidance = prompts[i].slot >= 0 && prompts[i].slot <= 3;
        EXPECT_TRUE(!guidance && prompts[next].priority <= prompts[i].priority)
            << "cut after " << gap << " s: " << prompts[i].items << "\n"
            << all;
        ++cutByUrgency;
    }
    {
        std::ifstream log(logs + "/debug_output.log");
        int cuts = 0;
        for (std::string line; std::getline(log, line);) {
            const size_t at = line.find("customer library: sound cut at tick ");
            if (at != std::string::npos &&
                std::strtoul(line.c_str() + at + 36, nullptr, 10) <= arrivalTick)
                ++cuts;
        }
        EXPECT_EQ(cuts, cutByUrgency) << all;
    }
    // What an independent reading of the route (the oracle's route over the card's roads, the
    // kit's manifest and prompt words, geodesic lengths) says must be heard, against the log.
    WriteDriveFiles(logs, track, arrivalTick);
    // The stop button ends the drive: the main map, and the car where it stood before the
    // simulation. A junction's panel over the buttons is hidden first.
    {
        auto probe = LoadedEntry<int32_t (*)(NaviMapScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeMapScreens");
        ASSERT_NE(probe, nullptr);
        static NaviMapScreensProbe sim;
        auto read = [&] {
            intptr_t ok = 0;
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(probe(&sim)); }, &ok));
            EXPECT_EQ(ok, 1);
        };
        // A junction picture decoded between pen down and up may grey the button for that tap:
        // the driver taps again.
        for (int attempt = 0; attempt < 3 && ProbeScreen() != 568; ++attempt) {
            read();
            if (sim.enabled[4] == 0 && sim.enabled[10] == 1) {
                HarnessTap(sim.centreX[10], sim.centreY[10]);
                HarnessAdvance(200);
                read();
            }
            EXPECT_EQ(sim.enabled[4], 1);
            HarnessTap(sim.centreX[4], sim.centreY[4]);
            HarnessAdvance(500);
        }
    }
    EXPECT_EQ(ProbeScreen(), 568);
    const CarSample after = ProbeCar();
    EXPECT_EQ(after.x, parked.x);
    EXPECT_EQ(after.y, parked.y);
    EXPECT_EQ(after.stateByte, 0);
    // The route's itinerary, read as the route detail screen would: its rows go to the script
    // too ("type subtype x y metres" a line).
    {
        auto fn = LoadedEntry<int32_t (*)(NaviItineraryProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbeItinerary");
        ASSERT_NE(fn, nullptr);
        static NaviItineraryProbe rows;
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&rows)); }, &ok));
        ASSERT_EQ(ok, 1);
        std::ofstream out(logs + "/itinerary.txt");
        for (int32_t i = 0; i < rows.count; ++i)
            out << rows.rows[i].type << ' ' << rows.rows[i].subtype << ' ' << rows.rows[i].x << ' '
                << rows.rows[i].y << ' ' << rows.rows[i].distance << '\n';
    }
    int rc = 0;
    const std::string check =
        RunCommand(OracleCommand("tools/routecheck/promptcheck.py") + " '" + SampleCardTemplate() +
                       "' '" + logs + "' --print --all-stages" +
                       (GetParam() == Voice::Clips ? " --roundabout" : "") + " 2>&1",
                   &rc);
    EXPECT_EQ(rc, 0) << check;
    // And what the route's shape alone says a driver must be told.
    const std::string turns = RunCommand(OracleCommand("tools/routecheck/turncheck.py") + " '" +
                                             SampleCardTemplate() + "' '" + logs + "' --print 2>&1",
                                         &rc);
    EXPECT_EQ(rc, 0) << turns;
    KeepDriveLogs(logs,
                  GetParam() == Voice::Speech ? "speech-drive-route" : "clips-roundabout-route");
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(Voices, SimulatedDriveEndToEnd,
                         ::testing::Values(Voice::Speech, Voice::Clips),
                         [](const ::testing::TestParamInfo<Voice>& v) {
                             return v.param == Voice::Speech ? "Speech" : "Clips";
                         });

} // namespace test_simulated_drive_e2e
