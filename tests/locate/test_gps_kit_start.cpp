// The GPS kit's start option: which texts move the sample drive and which are refused.
#include "tools/gpskit/sample_drive.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_gps_kit_start {

TEST(GpsKitStart, TakesRealDatesAndTimesOnly) {
    struct Row {
        const char* text;
        bool taken;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    const Row rows[] = {
        {"2026-06-21T10:58:30", true, 2026, 6, 21, 10, 58, 30},
        {"2024-02-29T23:59:59", true, 2024, 2, 29, 23, 59, 59},
        {"2000-02-29T00:00:00", true, 2000, 2, 29, 0, 0, 0},
        {"1980-01-01T00:00:00", true, 1980, 1, 1, 0, 0, 0},
        {"2099-12-31T23:59:59", true, 2099, 12, 31, 23, 59, 59},
        {"2100-02-29T00:00:00", false},
        {"2023-02-29T12:00:00", false},
        {"2026-04-31T12:00:00", false},
        {"2026-13-01T12:00:00", false},
        {"2026-06-21T24:00:00", false},
        {"2026-06-21T10:60:00", false},
        {"2026-06-21T10:58:60", false},
        {"1979-12-31T23:59:59", false},
        {"2026-06-21 10:58:30", false},
        {"2026-06-21T10:58:30Z", false},
        {"2026-06-21T10:58", false},
        {"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        gpskit::DriveSpec spec = gpskit::SampleCardDrive();
        const gpskit::DriveSpec before = spec;
        EXPECT_EQ(gpskit::SetDriveStart(r.text, &spec), r.taken);
        if (!r.taken) {
            EXPECT_EQ(spec.year, before.year);
            EXPECT_EQ(spec.month, before.month);
            EXPECT_EQ(spec.day, before.day);
            EXPECT_EQ(spec.hour, before.hour);
            EXPECT_EQ(spec.minute, before.minute);
            EXPECT_EQ(spec.second, before.second);
            continue;
        }
        EXPECT_EQ(spec.year, r.year);
        EXPECT_EQ(spec.month, r.month);
        EXPECT_EQ(spec.day, r.day);
        EXPECT_EQ(spec.hour, r.hour);
        EXPECT_EQ(spec.minute, r.minute);
        EXPECT_EQ(spec.second, r.second);
    }
    EXPECT_FALSE(gpskit::SetDriveStart(nullptr, nullptr));
}

// The sample drive's road beside a card reads back as written; anything but lines of two
// numbers, or fewer than two points, leaves the drive's own line.
TEST(GpsKitStart, TheDriveRoadBesideTheCard) {
    const std::vector<gpskit::LonLat> road = {{116.52157306, 47.13935361}, {116.5215, 47.14}};
    std::vector<gpskit::LonLat> back;
    ASSERT_TRUE(gpskit::ParseDriveRoad(gpskit::DriveRoadText(road), &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0].lon, 116.52157306);
    EXPECT_DOUBLE_EQ(back[1].lat, 47.14);
    for (const char* text : {"", "116.5 47.1\n", "116.5 47.1\n116.6\n", "116.5 47.1\nx y\n",
                             "116.5 47.1\n116.6 47.2 3\n"}) {
        SCOPED_TRACE(text);
        std::vector<gpskit::LonLat> kept = {{1, 2}};
        EXPECT_FALSE(gpskit::ParseDriveRoad(text, &kept));
        ASSERT_EQ(kept.size(), 1u);
    }
    // No file beside the card: the drive's own legs.
    const gpskit::DriveSpec plain = gpskit::SampleCardDriveOf("/nonexistent/card");
    EXPECT_EQ(plain.polyline.size(), gpskit::SampleCardDrive().polyline.size());
}

// The drive card's receiver holds its position while the car stands (at the start and at the
// road's end) and wanders with the noise again as soon as the car moves.
TEST(GpsKitStart, TheDriveCardsReceiverHoldsItsPositionWhileTheCarStands) {
    const std::vector<gpskit::LonLat> road = {{116.5, 47.1}, {116.5, 47.104}};
    gpskit::DriveSpec spec = gpskit::DriveCardDrive(road);
    const std::vector<gpskit::DriveFix> fixes = gpskit::MakeDrive(spec);
    ASSERT_GT(fixes.size(), size_t(gpskit::DRIVE_CARD_STAND_SECONDS + 40));
    auto same = [&](size_t a, size_t b) {
        return fixes[a].record.lonDeg == fixes[b].record.lonDeg &&
               fixes[a].record.latDeg == fixes[b].record.latDeg;
    };
    for (size_t i = 1; i < size_t(gpskit::DRIVE_CARD_STAND_SECONDS); ++i)
        EXPECT_TRUE(same(0, i)) << i;
    const size_t last = fixes.size() - 1;
    ASSERT_EQ(fixes[last].truth.speedKmh, 0);
    ASSERT_EQ(fixes[last - 5].truth.speedKmh, 0);
    EXPECT_TRUE(same(last - 5, last));
    // Moving, no two fixes alike; without the hold the standing ones wander too.
    int alike = 0;
    for (size_t i = gpskit::DRIVE_CARD_STAND_SECONDS + 1; i < 40; ++i)
        alike += same(i - 1, i);
    EXPECT_EQ(alike, 0);
    spec.holdWhileStanding = false;
    const std::vector<gpskit::DriveFix> wandering = gpskit::MakeDrive(spec);
    EXPECT_NE(wandering[0].record.lonDeg, wandering[1].record.lonDeg);
}

} // namespace test_gps_kit_start
