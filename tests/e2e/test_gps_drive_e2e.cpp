// The sample card's drive through the whole program: the stand-in GPS port replays it on its
// own thread, the receiver takes each sentence on the main thread, and every valid fix inside
// the map window after the first tick reaches the positioning step, converted, and no other.
#include "port/win_debug.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/gpskit/sample_drive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Positioned {
    int32_t lon, lat;
    uint32_t utcTime;
};

std::vector<Positioned> PositioningLog() {
    std::vector<Positioned> out;
    for (const std::string& line : port::DebugOutputLines()) {
        Positioned p{};
        if (std::sscanf(line.c_str(), "PositioningStep %d %d %u", &p.lon, &p.lat, &p.utcTime) == 3)
            out.push_back(p);
    }
    return out;
}

class GpsDriveEndToEnd : public HarnessCardTest {};

TEST_F(GpsDriveEndToEnd, EveryValidFixInsideTheWindowReachesThePositioningStep) {
    LayStartableCard(card_);
    gpskit::DriveSpec spec = gpskit::SampleCardDrive();
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    port::DebugOutputClear();
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    // Past the start-up and its notice to the main map (screen 568).
    for (int s = 0; s < 7; ++s)
        HarnessAdvance(1000);
    HarnessTap(400, 240);
    for (int s = 7; s < spec.seconds + 15 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);

    std::vector<Positioned> log = PositioningLog();
    ASSERT_FALSE(log.empty());
    // Fixes before the first screen and the first tick itself are not positioned.
    size_t first = 0;
    while (first < drive.size() && drive[first].utcTime != log[0].utcTime)
        ++first;
    ASSERT_LT(first, 15u);
    ASSERT_GE(first, 1u);
    std::vector<const gpskit::DriveFix*> expected;
    for (size_t i = first; i < drive.size(); ++i)
        if (drive[i].record.valid && !drive[i].outside) expected.push_back(&drive[i]);
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].utcTime, expected[i]->utcTime);
        EXPECT_LE(std::abs(log[i].lon - expected[i]->lon), 1);
        EXPECT_LE(std::abs(log[i].lat - expected[i]->lat), 1);
    }
    // The drive crossed midnight: fixes on both sides came through.
    EXPECT_LT(log.back().utcTime, 10000u);
}

} // namespace
