// Road numbers beside names and as shields on the sample skin: the joining rule, the cut to the
// caller's room, and every shield case measured as wide as it is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_road_shields {

std::u16string Join(const char16_t* number, const char16_t* name, int32_t capacity = 64) {
    std::vector<char16_t> out(size_t(capacity) + 1, u'#');
    int32_t r = FormatRoadNumberName(number, name, out.data(), capacity);
    EXPECT_EQ(r, number != nullptr && name != nullptr ? 1 : 0);
    EXPECT_EQ(out[size_t(capacity)], u'#') << "nothing written past the room";
    return std::u16string(out.data());
}

TEST(RoadNumberName, JoinsByTheNumbersLetter) {
    struct Case {
        const char16_t* number;
        const char16_t* name;
        std::u16string want;
    } cases[] = {
        {u"G107", u"京港澳公路", u"G107京港澳公路"},
        {u"G107", u"107国道", u"G107国道"}, // the name says the number: the letter alone
        {u"s20", u"滨江路", u"s20滨江路"},
        {u"", u"长安街", u"长安街"},
        {u"X12", u"乡道", u"乡道"}, // no shield kind: the name alone
        {u"S", u"环路", u"S环路"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Join(c.number, c.name), c.want);
    EXPECT_EQ(Join(nullptr, u"路"), u"");
    EXPECT_EQ(Join(u"G1", nullptr), u"");
}

TEST(RoadNumberName, CutsToTheCallersRoom) {
    EXPECT_EQ(Join(u"G107", u"京港澳公路", 6), u"G107京");
    EXPECT_EQ(Join(u"", u"一二三四五六七八", 4), u"一二三");
    EXPECT_EQ(Join(u"G107", u"路", 1), u"");
}

TEST(RoadLabel, WithoutANumberTheNameStaysWithinTheCallersRoom) {
    // No map is open: the link has no number, the name is kept, cut to the room guidance gives.
    char16_t text[8] = {u'一', u'二', u'三', u'四', u'五', u'六', u'七', 0};
    text[7] = u'#';
    EXPECT_EQ(FormatRoadLabelText(1, 1, text, 5), 1);
    EXPECT_EQ(std::u16string(text), u"一二三四");
    EXPECT_EQ(text[7], u'#') << "nothing written past the room";
}

class RoadShields : public SampleSkinFixture {};

TEST_F(RoadShields, EveryCaseMeasuresAsWideAsItDraws) {
    UseSampleSkin(800, 480);
    // Sample skin: caps 6, letter pieces 14 (height 20), shield digits 12, compass letters 12.
    struct Case {
        const char16_t* number;
        int32_t width;
    } cases[] = {
        {u"S", 26},                   // the letter alone: left cap, letter, right cap
        {u"S203", 62},                // three digits from set C and the right cap
        {u"S20a", 44},                // a letter after the digits ends it without the right cap
        {u"G15W", 62},                // the compass letter as fourth piece, then the right cap
        {u"G107", 62},   {u"g1", 38}, // nothing after the first digit: no glyph, the right cap
        {u"G", 20},                   // no digit after the letter: it ends there
        {u"G1234", 74},               // five characters: the last two from set B
        {u"G123a", 56},               // a non-digit among them ends it without the right cap
        {u"G12345", 50},              // six characters: two digits and the right cap
        {u"X12", 0},     {u"", 0},
    };
    for (const Case& c : cases) {
        int32_t height = -1;
        const int32_t at = int32_t(&c - cases);
        EXPECT_EQ(MeasureRoadShield(c.number, &height), c.width) << "case " << at;
        if (c.width > 0) {
            EXPECT_EQ(height, 20) << "case " << at;
        }
        Fill(0x0000);
        const int16_t surface = GetDisplaySurface();
        const int32_t drawn = DrawRoadShield(100, 100, 0, 0, c.number);
        EXPECT_EQ(drawn, c.width) << "case " << at;
        // The pixels drawn stay inside the measured width.
        int32_t left = 800, right = -1;
        for (int32_t y = 100; y < 120; ++y)
            for (int32_t x = 90; x < 200; ++x)
                if (Px(x, y, surface) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (c.width == 0) {
            EXPECT_EQ(right, -1);
        } else {
            EXPECT_GE(left, 100);
            EXPECT_LT(right, 100 + c.width);
            EXPECT_GT(right, 100 + c.width - 8) << "the last piece reaches the end";
        }
    }
}

TEST_F(RoadShields, CompassLettersAndOthers) {
    UseSampleSkin(800, 480);
    for (char16_t c : {u'W', u'E', u'e', u'N', u'n', u'S', u's'})
        EXPECT_EQ(CompassLetterWidth(c), 12) << char(c);
    for (char16_t c : {u'w', u'X', u'1', u'\0'})
        EXPECT_EQ(CompassLetterWidth(c), 0) << int(c);
}

} // namespace test_road_shields
