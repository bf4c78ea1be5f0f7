// The alternatives screen's texts, the criterion an alternative stands for and the map centre a
// fitted view keeps aside.
#include "hmi/screens/route/route_alternatives.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_route_alternatives {

// Builds the string from the terminator the formatter writes, so a text left unterminated would
// show up as trailing garbage.
std::u16string Distance(uint32_t metres) {
    char16_t out[24];
    FormatAlternativeDistance(metres, out, 24);
    return out;
}

std::u16string Time(uint32_t seconds) {
    char16_t out[24];
    FormatAlternativeTime(seconds, out, 24);
    return out;
}

TEST(RouteAlternativeTexts, LengthsAndTimes) {
    // Below 1000 the unit is m, and values under 100 get a tenth (50 gives 50.0m). Kilometres keep
    // one decimal up to 99999 and none from 100000 on. Digits are cut, not rounded: 99999 reads
    // 99.9km, not 100.0km.
    const struct {
        uint32_t metres;
        const char16_t* text;
    } lengths[] = {
        {950, u"950m"},     {12340, u"12.3km"}, {123456, u"123km"}, {1000, u"1.0km"},
        {99999, u"99.9km"}, {100000, u"100km"}, {999, u"999m"},     {50, u"50.0m"},
    };
    for (const auto& c : lengths)
        EXPECT_EQ(Distance(c.metres), c.text) << c.metres;
    // Hours and minutes with the seconds dropped, so 599 gives 00:09, but never less than one
    // minute: 0 and 59 both give 00:01.
    const struct {
        uint32_t seconds;
        const char16_t* text;
    } times[] = {
        {30, u"00:01"},
        {0, u"00:01"},
        {59, u"00:01"},
        {60, u"00:01"},
        {599, u"00:09"},
        {600, u"00:10"},
        {3600 * 9 + 61, u"09:01"},
        {3600 * 12 + 60 * 5, u"12:05"},
        {3600 * 10 + 60 * 45, u"10:45"},
    };
    for (const auto& c : times)
        EXPECT_EQ(Time(c.seconds), c.text) << c.seconds;
    // A short buffer is cut, never overrun.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // The capacity counts the terminator: 3 leaves room for "12" and the zero, and small[3] keeps
    // its marker.
    FormatAlternativeDistance(123456, small, 3);
    EXPECT_EQ(std::u16string(small), u"12");
    EXPECT_EQ(small[3], u'x');
}

TEST(RouteAlternativeCriteria, EachIndexPlansItsCriterionAndBack) {
    auto params = std::make_unique<EngineParams>();
    // The params live only as long as this test, so the global pointer is put back at the end.
    EngineParams* saved = g_EngineParams;
    g_EngineParams = params.get();
    // Indexes outside 0 to 3 fall back to criterion 1 and therefore read back as 0. Only index 2
    // sets the toll flag.
    const struct {
        int32_t index;
        uint32_t criterion, toll;
        int32_t back;
    } cases[] = {{0, 1, 0, 0}, {1, 8, 0, 1},  {2, 16, 1, 2},
                 {3, 2, 0, 3}, {-1, 1, 0, 0}, {4, 1, 0, 0}};
    for (const auto& c : cases) {
        // 7 is a result no case expects, so a call that left the flag untouched would fail.
        params->routeRequest.tollFlag = 7;
        SetRouteCriterionByIndex(c.index);
        EXPECT_EQ(params->routeRequest.criterion, c.criterion) << c.index;
        EXPECT_EQ(params->routeRequest.tollFlag, c.toll) << c.index;
        EXPECT_EQ(GetRouteCriterionIndex(), c.back) << c.index;
    }
    // Criteria no alternative plans (4, 32) read as the last one.
    params->routeRequest.criterion = 32;
    EXPECT_EQ(GetRouteCriterionIndex(), 3);
    g_EngineParams = saved;
}

TEST(RouteAlternativeView, TheKeptCentreComesBackOnceAndOnlyWhenWhole) {
    auto settings = std::make_unique<MainSettings>();
    MainSettings* saved = g_MainSettings;
    g_MainSettings = settings.get();
    settings->MapCentreX = 100;
    settings->MapCentreY = 200;
    SaveMapCenter();
    // Overwritten so that the restore has something visible to undo.
    settings->MapCentreX = 5;
    settings->MapCentreY = 6;
    RestoreMapCenter();
    EXPECT_EQ(settings->MapCentreX, 100);
    EXPECT_EQ(settings->MapCentreY, 200);
    settings->MapCentreX = 7;
    RestoreMapCenter(); // cleared by the first
    EXPECT_EQ(settings->MapCentreX, 7);
    // A centre with a zero word is not kept.
    settings->MapCentreX = 0;
    // Only X is zero here, which is enough to refuse the pair. Had it been kept, the restore below
    // would turn X from 8 back to 0.
    settings->MapCentreY = 300;
    SaveMapCenter();
    settings->MapCentreX = 8;
    RestoreMapCenter();
    EXPECT_EQ(settings->MapCentreX, 8);
    EXPECT_EQ(settings->MapCentreY, 300);
    g_MainSettings = saved;
}

} // namespace test_route_alternatives
