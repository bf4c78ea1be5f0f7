// What the settings pages compute: the sound slider over its 427 steps for the configured
// volume ranges (a range below 427 has no whole step and must not divide by zero), the day and
// night page's half-hour steps, its time texts and its night flag against Python's datetime,
// the over-speed limits wrapping within their ranges, the route criterion cycle, the speech
// voices' speakers and the map content page's category list.
#include "hmi/screens/menus/settings/day_night_screen.h"
#include "hmi/screens/menus/settings/map_content_screen.h"
#include "hmi/screens/menus/settings/route_preference_screen.h"
#include "hmi/screens/menus/settings/sound_screens.h"
#include "hmi/screens/menus/settings/speed_alarm_screen.h"
#include "search/district_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_settings_arithmetic {

// Checks the pure calculations behind the settings pages, mostly as tables of inputs and expected
// results. The slider tests turn pen positions into volumes and volumes into knob positions, for
// ranges wider and narrower than the track and for empty ones. The day and night tests step the
// schedule's times and compare the night flag with a precomputed table of local minutes. The rest
// covers values that wrap or cycle and a category list that is trimmed in place.
SliderRange Range(uint32_t min, uint32_t max) {
    // The knob travels from x 221 over SLIDER_STEPS pixels to 648, one pixel a step, while the pen
    // is taken from 219 to 650, slightly past both ends.
    return {min, max, 221, SLIDER_STEPS, 219, 650};
}

TEST(SoundSlider, PenOnTheTrackByRange) {
    // x: 219 and 221 are the lowest; 222 one step; 647 one step short; 648 and 650 the highest.
    const struct {
        // A wide range moves in whole steps: 65535 / 427 is 153, so 426 steps give 65178, and the
        // remainder is made up only at the end, where x 648 gives the highest volume itself. A
        // narrow range multiplies first: 214 steps of 0..100 give 214 x 100 / 427 = 50.
        uint32_t min, max;
        int32_t x;
        uint32_t volume;
    } cases[] = {
        {0, 65535, 219, 0},     {0, 65535, 221, 0},     {0, 65535, 222, 153},
        {0, 65535, 647, 65178}, {0, 65535, 648, 65535}, {0, 65535, 650, 65535},
        {0, 427, 222, 1},       {0, 427, 647, 426},     {0, 427, 648, 427},
        {10, 437, 300, 89},     {0, 100, 221, 0},       {0, 100, 222, 0}, // 1 x 100 / 427
        {0, 100, 435, 50},      {0, 100, 647, 99},      {0, 100, 648, 100},
        {0, 0, 219, 0},         {0, 0, 400, 0},         {0, 0, 650, 0},
        {500, 500, 400, 500},   {500, 500, 650, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderTapVolume(Range(c.min, c.max), c.x), c.volume)
            << c.min << ".." << c.max << " x " << c.x;
}

TEST(SoundSlider, KnobPlacedByVolumeWithinItsRange) {
    const struct {
        // The highest volume needs a limit of its own: 65535 / 153 is 428, one more than the 427
        // steps of the track, yet the knob has to stop at 648. An empty range leaves the knob at
        // the start whatever the volume is.
        uint32_t min, max, volume;
        int32_t x;
    } cases[] = {
        {0, 65535, 0, 221},   {0, 65535, 65535, 648},
        {0, 65535, 153, 222}, {0, 65535, 32767, 435}, // 32767 / 153 = 214 steps
        {0, 427, 200, 421},   {0, 100, 50, 434},      // 50 x 427 / 100 = 213
        {0, 100, 100, 648},   {0, 100, 200, 648},     // above the highest: at the end
        {0, 0, 0, 221},       {0, 0, 7, 221},
        {300, 300, 300, 221}, {100, 527, 50, 221}, // below the lowest: at the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderKnobX(Range(c.min, c.max), c.volume), c.x)
            << c.min << ".." << c.max << " v " << c.volume;
}

TEST(SoundSlider, DragFollowsThePenWithinTheRange) {
    // A drag may leave the track: x 100 and x 900 lie outside the pen's range and give the lowest
    // and the highest volume.
    EXPECT_EQ(SliderDragVolume(Range(0, 65535), 100), 0u);
    EXPECT_EQ(SliderDragVolume(Range(0, 65535), 435), 214u * 153);
    EXPECT_EQ(SliderDragVolume(Range(0, 65535), 900), 65535u);
    EXPECT_EQ(SliderDragVolume(Range(0, 100), 435), 50u);
    EXPECT_EQ(SliderDragVolume(Range(0, 0), 435), 0u);
}

TEST(SoundSlider, PortraitRangeMapsTheStepsOntoItsOwnWidth) {
    // Here the track is 400 pixels wide from x 30, so 427 steps share fewer pixels and a round
    // trip can lose one: step 214 is drawn at 30 + 200 = 230, and a tap on 230 gives 200 x 427 /
    // 400 = 213.
    const SliderRange r{0, 427, 30, 400, 28, 432};
    EXPECT_EQ(SliderKnobX(r, 0), 30);
    EXPECT_EQ(SliderKnobX(r, 427), 430);
    EXPECT_EQ(SliderKnobX(r, 214), 30 + 214 * 400 / 427);
    EXPECT_EQ(SliderTapVolume(r, 430), 427u);
    EXPECT_EQ(SliderTapVolume(r, 230), 213u); // 200 pixels: 213 steps
}

TEST(VoiceChoice, SpeakerOfEachVoice) {
    // Voices outside 0 to 3 fall back to speaker 3, the one of voice 0.
    const int32_t speakers[][2] = {{0, 3}, {1, 15}, {2, 14}, {3, 22}, {4, 3}, {-1, 3}};
    for (const auto& s : speakers)
        EXPECT_EQ(SpeakerOfVoice(s[0]), s[1]) << s[0];
}

std::string Text(ClockTime t) {
    char16_t out[6];
    FormatClockTime(t, out);
    // Takes exactly the five characters of hh:mm; they are plain ASCII, so narrowing each unit
    // loses nothing.
    return std::string(out, out + 5);
}

TEST(DayNightTimes, HalfHourStepsStopAtTheirLimits) {
    // The start moves between 00:00 and 12:00 and the end between 12:00 and 23:30, so the start
    // can never pass the end. A step at a limit returns the same time and does not wrap.
    const struct {
        ClockTime (*step)(ClockTime);
        ClockTime from;
        const char* to;
    } cases[] = {
        {StartLater, {11, 0}, "11:30"},  {StartLater, {11, 30}, "12:00"},
        {StartLater, {12, 0}, "12:00"},  {StartEarlier, {0, 30}, "00:00"},
        {StartEarlier, {0, 0}, "00:00"}, {StartEarlier, {7, 0}, "06:30"},
        {EndEarlier, {13, 0}, "12:30"},  {EndEarlier, {12, 30}, "12:00"},
        {EndEarlier, {12, 0}, "12:00"},  {EndLater, {23, 0}, "23:30"},
        {EndLater, {23, 30}, "23:30"},   {EndLater, {19, 30}, "20:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.step(c.from)), c.to) << Text(c.from);
}

// The local minute of each UTC minute (hh:mm:59), as Python's datetime computes UTC + 8 h.
constexpr int32_t kLocalMinute[24 * 60] = {
#include "tests/hmi/screens/menus/settings/local_minutes.inc"
};

TEST(DayNightTimes, NightFlagForEveryScheduleAndMinuteMatchesDatetime) {
    int32_t checked = 0;
    for (int32_t start = 0; start <= 12 * 60; start += 30)
        for (int32_t end = 12 * 60; end <= 23 * 60 + 30; end += 30) {
            const ClockTime s{int16_t(start / 60), int16_t(start % 60)};
            const ClockTime e{int16_t(end / 60), int16_t(end % 60)};
            for (int32_t m = 0; m < 24 * 60; ++m) {
                // The 59 seconds show that a started minute counts as that minute: m = 659 gives
                // 105959, which is 18:59 local and still day when the end is 19:00.
                const uint32_t hhmmss = uint32_t(m / 60 * 10000 + m % 60 * 100 + 59);
                const int32_t local = kLocalMinute[m];
                // Day includes the start minute and excludes the end minute. With both at 12:00 no
                // minute is day, so the flag is expected to be 1 throughout.
                const uint8_t expected = start <= local && local < end ? 0 : 1;
                if (NightAtUtc(hhmmss, s, e) != expected) {
                    ADD_FAILURE() << Text(s) << "-" << Text(e) << " UTC " << hhmmss;
                    // Stops at the first mismatch, since one wrong rule could otherwise report
                    // hundreds of thousands of failures.
                    return;
                }
                ++checked;
            }
        }
    // 25 starts, 24 ends and 1,440 minutes make 864,000 checks; the count proves that the loops
    // covered the whole grid.
    EXPECT_EQ(checked, 25 * 24 * 1440);
}

TEST(DayNightTimes, ElevenUtcIsSevenInTheEveningAndNight) {
    EXPECT_EQ(NightAtUtc(110000, {7, 0}, {19, 0}), 1);
    EXPECT_EQ(NightAtUtc(105959, {7, 0}, {19, 0}), 0);
    EXPECT_EQ(NightAtUtc(230000, {7, 0}, {19, 0}), 0); // 07:00 local
}

TEST(SpeedAlarm, LimitsWrapWithinTheirGroups) {
    // Steps are 5 and each group has its own range: 60 to 150 for group 1, 40 to 120 for group 2
    // and 40 to 90 for group 3. A step past one end lands on the other end.
    const struct {
        int32_t group, limit;
        bool up;
        int32_t next;
    } cases[] = {
        {1, 150, true, 60},  {1, 60, false, 150}, {1, 120, true, 125}, {2, 120, true, 40},
        {2, 40, false, 120}, {3, 90, true, 40},   {3, 40, false, 90},  {3, 60, false, 55},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedLimitStep(c.group, c.limit, c.up), c.next) << c.group << " " << c.limit;
    // Repeated steps go through every value of the range.
    int32_t limit = 60, steps = 0;
    // The body has to run before the test, because the limit starts at the value that ends the
    // loop. The bound of 100 stops a cycle that never returns to 60; the expected count is 90 / 5
    // + 1 = 19.
    do {
        limit = SpeedLimitStep(1, limit, true);
        ++steps;
    } while (limit != 60 && steps < 100);
    EXPECT_EQ(steps, (150 - 60) / 5 + 1);
}

TEST(RouteOptions, CriterionCycle) {
    std::vector<uint32_t> forward{1};
    for (int i = 0; i < 4; ++i)
        forward.push_back(NextCriterion(forward.back()));
    EXPECT_EQ(forward, (std::vector<uint32_t>{1, 2, 8, 16, 1}));
    std::vector<uint32_t> backward{1};
    for (int i = 0; i < 4; ++i)
        backward.push_back(PreviousCriterion(backward.back()));
    EXPECT_EQ(backward, (std::vector<uint32_t>{1, 16, 8, 2, 1}));
    // Criterion 4 is not part of the cycle, and the two directions are not each other's inverse
    // for it: forward gives 8, backward gives 1.
    EXPECT_EQ(NextCriterion(4), 8u);
    EXPECT_EQ(PreviousCriterion(4), 1u);
    EXPECT_EQ(std::u16string(CriterionText(16)), u"最少收费");
    EXPECT_EQ(std::u16string(CriterionText(3)), u"");
}

SearchListItem Item(uint32_t code, const std::u16string& name) {
    SearchListItem item{};
    item.code = code;
    // At most 31 units are copied into the zeroed item, which leaves the name terminated.
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        item.name[i] = name[i];
    return item;
}

std::vector<uint32_t> Codes(const SearchListItem* items, int32_t n) {
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < n; ++i)
        codes.push_back(items[i].code);
    return codes;
}

TEST(MapContentList, DropsKindsTheMapDoesNotDrawAndSwapsTheLastTwo) {
    std::vector<SearchListItem> items = {
        Item(1, u"餐饮"),     Item(2, u"道路"),     Item(3, u"隧道"),
        Item(1924, u"汽车"),  Item(5, u"购物"),     Item(6, u"其它"),
        Item(7, u"其它场所"), Item(8, u"其它饭店"), // only a whole name is dropped
        Item(9, u"银行"),
    };
    const int32_t n = TrimContentCategories(items.data(), int32_t(items.size()), nullptr);
    // Five of the nine entries go, leaving 1, 5, 8, 9 in their old order; the swap of the last two
    // then gives 1, 5, 9, 8.
    EXPECT_EQ(Codes(items.data(), n), (std::vector<uint32_t>{1, 5, 9, 8}));
    EXPECT_EQ(items[n].code, 0u); // freed slots cleared
}

TEST(MapContentList, AJ05MapListsOneCategoryFewer) {
    std::vector<SearchListItem> items;
    for (uint32_t k = 0; k < 40; ++k)
        items.push_back(Item(100 + k, u"类"));
    // Copied before the first call, because trimming works in place and both calls must start from
    // the same list.
    std::vector<SearchListItem> plain = items;
    const int32_t n = TrimContentCategories(items.data(), 40, "J05 2026");
    const int32_t m = TrimContentCategories(plain.data(), 40, "J06 2026");
    ASSERT_EQ(n, 39);
    ASSERT_EQ(m, 40);
    // The 30th from the end (after the swap) is the one left out.
    std::vector<uint32_t> expected = Codes(plain.data(), m);
    // The expected list comes from the J06 result, which already has the swap. Index 40 - 30 = 10
    // holds code 110, so that is the entry missing from the J05 list.
    expected.erase(expected.begin() + (40 - 30));
    EXPECT_EQ(Codes(items.data(), n), expected);
    // Fewer than 30 left: nothing more is dropped.
    std::vector<SearchListItem> few(items.begin(), items.begin() + 29);
    EXPECT_EQ(TrimContentCategories(few.data(), 29, "J05"), 29);
}

} // namespace test_settings_arithmetic
