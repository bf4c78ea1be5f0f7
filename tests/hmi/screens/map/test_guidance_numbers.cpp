// What the guidance displays say in numbers and words: distances in Chinese number words, the
// digits of the remaining distance and the manoeuvre distance, the time left and the clock.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/mainsettings.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/maneuver_box.h"
#include "locate/gps/fix_handler.h"

namespace test_guidance_numbers {

TEST(DistanceWords, Table) {
    struct Case {
        int32_t metres;
        std::u16string words;
    } cases[] = {
        {0, u"米"},
        {15, u"十五米"},
        {10, u"十米"},
        {42, u"四十二米"},
        {305, u"三百零五米"},
        {350, u"三百五十米"},
        {999, u"九百九十九米"},
        {1000, u"一公里"},
        {1500, u"一点五公里"},
        {2005, u"二公里"}, // the tenths come from the hundreds of metres only
        {12345, u"十二点三公里"},
        {110000, u"一百一十公里"},
        {305000, u"三百零五公里"},
        {1005000, u"一千零五公里"},
        {1200000, u"一千二百公里"},
        {1050000, u"一千零五十公里"},
        {1205000, u"一千二百零五公里"},
        {9999999, u"九千九百九十九点九公里"},
        {10000000, u"九千九百九十九点九公里"}, // 10,000 km and more are clamped
        {INT_MAX, u"九千九百九十九点九公里"},
        {-1, u""}, // search rows hold -1 until their distance is known
        {INT_MIN, u""},
    };
    for (const Case& c : cases) {
        char16_t out[32];
        for (char16_t& ch : out)
            ch = u'x';
        FormatDistanceWords(out, c.metres);
        EXPECT_EQ(std::u16string(out), c.words) << c.metres;
    }
}

// The digits the panels draw for a value in a unit, with a decimal point before the last one.
struct Digits {
    std::vector<int32_t> digits;
    bool point;
};
Digits Shown(double value, const char16_t* unit) {
    int32_t d[12];
    bool point = false;
    const int32_t n = DistanceDigits(value, unit, d, &point);
    return {std::vector<int32_t>(d, d + n), point};
}

TEST(DistanceDigits, MetresAndKilometres) {
    struct Case {
        double value;
        const char16_t* unit;
        std::vector<int32_t> digits;
        bool point;
    } cases[] = {
        {999, u"m", {9, 9, 9}, false},
        {305, u"m", {3, 0, 5}, false},
        {5, u"m", {5}, false},
        {0, u"m", {0}, false},
        {1.0, u"km", {1, 0}, true},      // 1000 m
        {99.96, u"km", {9, 9, 9}, true}, // 99.9, never rounded up to 100.0
        {100.4, u"km", {1, 0, 0}, false},
        {12345.6, u"km", {1, 2, 3, 4, 5}, false},
        {-3, u"m", {0}, false},
        {1e12, u"km", {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}, false}, // saturated, not wrapped
        {5, u"Ft", {}, false},                                // feet and yards draw no digits
    };
    for (const Case& c : cases) {
        const Digits d = Shown(c.value, c.unit);
        EXPECT_EQ(d.digits, c.digits) << c.value;
        EXPECT_EQ(d.point, c.point) << c.value;
    }
}

TEST(RemainingTime, FieldsOrPlaceholder) {
    struct Case {
        int32_t seconds, route, standing;
        int32_t digits, hours, minutes;
    } cases[] = {
        {30, 1, 0, 1, 0, 1}, // with a route at least a minute: 00:01
        {3 * 3600 + 5 * 60 + 59, 1, 0, 1, 3, 5},
        {99 * 3600 + 59 * 60, 1, 0, 1, 99, 59},
        {100 * 3600, 1, 0, 0, 100, 0}, // --:--
        {INT_MAX, 1, 0, 0, INT_MAX / 3600, INT_MAX / 60 % 60},
        {5000, 0, 0, 1, 0, 0},  // without a route nothing is left
        {5000, 1, 1, 0, 1, 23}, // a standing car with a fix: --:--
    };
    for (const Case& c : cases) {
        int32_t h = -1, m = -1;
        EXPECT_EQ(RemainingTimeFields(c.seconds, c.route, c.standing, &h, &m), c.digits)
            << c.seconds;
        EXPECT_EQ(h, c.hours) << c.seconds;
        EXPECT_EQ(m, c.minutes) << c.seconds;
    }
}

TEST(RemainingTime, EstimateSaturatesAtATinySpeed) {
    const double saved = g_AverageSpeedKmh;
    struct Case {
        double speed, km;
        const char16_t* unit;
        int32_t seconds;
    } cases[] = {
        {60, 30, u"km", 1800},
        {60, 500, u"m", 30}, // metres are taken as kilometres / 1000
        {0, 30, u"km", 777}, // without a speed the route's own time
        {1e-9, 30, u"km", INT_MAX},
    };
    for (const Case& c : cases) {
        g_AverageSpeedKmh = c.speed;
        EXPECT_EQ(EstimateRemainingTime(c.km, 777, c.unit), c.seconds) << c.speed;
    }
    g_AverageSpeedKmh = saved;
    int32_t h = 0, m = 0;
    EXPECT_EQ(RemainingTimeFields(INT_MAX, 1, 0, &h, &m), 0) << "shows --:--";
}

TEST(ClockReadout, GpsTimeIsShownInChinaTime) {
    MainSettings settings{};
    MainSettings* saved = g_MainSettings;
    g_MainSettings = &settings;
    const uint32_t savedTime = g_CurrentGpsFix.utcTime;
    struct Case {
        uint32_t utc;
        int32_t hours, minutes;
    } cases[] = {{173000, 1, 30}, {0, 8, 0}, {155959, 23, 59}, {235900, 7, 59}};
    for (const Case& c : cases) {
        g_CurrentGpsFix.utcTime = c.utc;
        int32_t h = -1, m = -1;
        ClockHoursMinutes(&h, &m);
        EXPECT_EQ(h, c.hours) << c.utc;
        EXPECT_EQ(m, c.minutes) << c.utc;
    }
    g_CurrentGpsFix.utcTime = savedTime;
    g_MainSettings = saved;
}

TEST(ManeuverBox, DistanceShownAgainstTheDestination) {
    struct Case {
        double metres, straight, shown;
    } cases[] = {
        {6000, 5000, 0},    // far beyond where the destination lies: 0
        {6000, 5600, 6000}, // within 500 m of it: shown
        {4000, 100, 4000},  // up to 5 km always shown
        {0.5, 100, 0},      // (int) d <= 0
        {-20, 100, 0},      // passed
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxDistance(c.metres, c.straight), c.shown) << c.metres;
}

} // namespace test_guidance_numbers
