// The GPS status screen's arithmetic and its satellite count, on the shared table as the NMEA
// receiver fills it.
#include "hmi/screens/map/gps_status_screen.h"

#include "core/config.h"
#include "core/navcontext.h"
#include "locate/gps/nmea_receiver.h"

#include <gtest/gtest.h>

#include <string>

namespace test_gps_status_screen {

// SetUp points g_EngineParams here, so a test sets the number of satellites in the fix by writing
// gpsFix.satellites. Being static, it outlives each fixture object.
static EngineParams s_Params;

// Only the first count signals are used, so count must not exceed the 12 slots.
struct Table {
    int16_t signals[12];
    int16_t count;
};

// Clears the whole shared table first, so no entry of a longer earlier case survives behind a
// shorter one.
void Fill(const Table& t) {
    g_GpsSatellites = {};
    g_GpsSatellites.count = t.count;
    for (int16_t i = 0; i < t.count; ++i)
        g_GpsSatellites.entries[i] = {int16_t(i + 1), 45, int16_t(i * 30), t.signals[i]};
}

class SatelliteCount : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_EngineParams;
        option_ = g_NaviConfig.GpsStatusOption;
        s_Params = {};
        g_EngineParams = &s_Params;
    }
    // The engine pointer and the option get their saved values back, while the satellite table is
    // left empty rather than restored.
    void TearDown() override {
        g_EngineParams = saved_;
        g_NaviConfig.GpsStatusOption = option_;
        g_GpsSatellites = {};
    }
    EngineParams* saved_ = nullptr;
    int32_t option_ = 0;
};

TEST_F(SatelliteCount, CountsSignalsOrUnderOptionOneTheSatellitesInView) {
    struct Case {
        int32_t option, fixSatellites;
        Table table;
        int32_t count;
        int16_t kept[6]; // signals after the count
    } cases[] = {
        {0, 2, {{30, 0, 25, 40, 0, 12}, 6}, 4, {30, 0, 25, 40, 0, 12}},
        // Option 1 with two in the fix: the six in view count, only the first two received keep
        // their signal.
        {1, 2, {{30, 0, 25, 40, 18, 12}, 6}, 6, {30, 0, 25, 0, 0, 0}},
        {1, 0, {{30, 22, 0, 0, 0, 0}, 6}, 6, {0, 0, 0, 0, 0, 0}},
        // Three or more in the fix: the ordinary count, nothing zeroed.
        {1, 3, {{30, 0, 25, 40, 18, 12}, 6}, 5, {30, 0, 25, 40, 18, 12}},
        {0, 0, {{}, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        g_NaviConfig.GpsStatusOption = c.option;
        s_Params.gpsFix.satellites = int16_t(c.fixSatellites);
        // Each case needs a fresh fill because the counting itself can zero signals in the shared
        // table.
        Fill(c.table);
        char16_t text[64] = {};
        EXPECT_EQ(FormatSatelliteCount(text, 1), c.count) << c.option << " " << c.fixSatellites;
        EXPECT_EQ(g_SatellitesWithSignal, c.count);
        // The expected text holds a single digit, so a case counting ten or more would need
        // another comparison.
        EXPECT_EQ(std::u16string(text), u"卫星颗数:" + std::u16string(1, u'0' + c.count));
        for (int i = 0; i < c.table.count; ++i)
            EXPECT_EQ(g_GpsSatellites.entries[i].signal, c.kept[i]) << i;
    }
    // These last checks run on what the final case left behind, option 0 and an empty table. A row
    // added after it would change the expected zeros. With 0 as second argument the label is left
    // out.
    char16_t bare[16] = {};
    FormatSatelliteCount(bare, 0);
    EXPECT_EQ(std::u16string(bare), u"0");
    EXPECT_EQ(FormatSatelliteCount(nullptr, 0), 0) << "the positioning step passes no text";
}

// The input reads as hhmmss and eight hours are added modulo 24: 163005 gives 16 + 8 = 24, hence
// 0:30:05.
TEST(GpsStatusTime, UtcIsShownInChinaTime) {
    struct Case {
        uint32_t utc;
        int32_t h, m, s;
    } cases[] = {
        {163005, 0, 30, 5}, {235959, 7, 59, 59}, {0, 8, 0, 0},
        {120000, 20, 0, 0}, {95960, 17, 59, 0}, // 60 seconds wrap to 0 as the receiver's overflow
                                                // would
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten fails.
        int32_t h = -1, m = -1, s = -1;
        GpsStatusTimeOfFix(c.utc, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.utc;
        EXPECT_EQ(m, c.m) << c.utc;
        EXPECT_EQ(s, c.s) << c.utc;
    }
}

// The input is knots times 3600: 3600 is 1.852 km/h, shown as 1.8 where rounding would give 1.9.
TEST(GpsStatusSpeed, KnotsToTruncatedTenthsOfKmh) {
    struct Case {
        uint32_t speed;
        int32_t whole, tenths;
    } cases[] = {{36000, 18, 5}, {0, 0, 0}, {3600, 1, 8}, {194400, 100, 0}};
    for (const Case& c : cases) {
        int32_t w = -1, t = -1;
        GpsStatusSpeed(c.speed, &w, &t);
        EXPECT_EQ(w, c.whole) << c.speed;
        EXPECT_EQ(t, c.tenths) << c.speed;
    }
}

// The centre is (235, 195) and the radius 135 times the cosine of the elevation. The offsets are
// truncated before they are applied: at 60/45 y is 195 - 47 = 148, whereas truncating 147.3 would
// give 147.
TEST(GpsStatusSky, NorthUpEastRightZenithInTheMiddle) {
    struct Case {
        int32_t elevation, azimuth, x, y;
    } cases[] = {
        {90, 0, 235, 195},  {0, 0, 235, 60},    {0, 90, 370, 195}, {0, 180, 235, 330},
        {0, 270, 100, 195}, {60, 45, 282, 148}, // r = 67.5: 47.7 each way, truncated
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        GpsStatusSkyPoint(c.elevation, c.azimuth, &x, &y);
        EXPECT_EQ(x, c.x) << c.elevation << "/" << c.azimuth;
        EXPECT_EQ(y, c.y) << c.elevation << "/" << c.azimuth;
    }
}

} // namespace test_gps_status_screen
