// The name rules of the line, station and place searches: numbers in either form, the note
// of a line name, the KMP search.
#include "search/transit/transit_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace test_transit_text {

std::u16string Swap(const std::u16string& text, int32_t capacity = 80) {
    char16_t out[200] = {};
    int32_t n = SwapNumberForm(text.c_str(), out, capacity);
    return n == 0 ? u"<none>" : std::u16string(out);
}

TEST(TransitText, SwapNumberFormConvertsTheFirstRunEitherWay) {
    struct Case {
        std::u16string text, swapped;
    } cases[] = {
        {u"5路", u"五路"},      {u"五路", u"5路"},      {u"15路", u"十五路"},
        {u"十五", u"15"},       {u"25路", u"二十五路"}, {u"二十五路", u"25路"},
        {u"20", u"二十"},       {u"10", u"十"},         {u"十", u"10"},
        {u"二十", u"20"},       {u"123", u"一二三"},    {u"一二三", u"123"},
        {u"零三", u"03"},       {u"K5路", u"K五路"},    {u"005", u"五"},
        {u"二三", u"<none>"}, // two numerals without 十, not from 零: refused, run removed
        {u"1十", u"<none>"},  // mixed digits and numerals: no run
        {u"路", u"<none>"},     {u"0", u"<none>"},      {u"00", u"<none>"},
        {u"十十", u"<none>"},   {u"零十", u"<none>"},   {u"十零", u"<none>"},
        {u"三十十", u"<none>"}, {u"5路8", u"五路8"}, // only the first run
    };
    for (const Case& c : cases)
        EXPECT_EQ(Swap(c.text), c.swapped) << std::string(c.text.begin(), c.text.end()).size();
}

TEST(TransitText, SwapNumberFormNeverWritesPastItsCapacity) {
    // 25 becomes 二十五: one character longer. A capacity that only fits the original text is
    // no conversion, and the bytes after the capacity stay as they were.
    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(SwapNumberForm(u"25路", out, 4), 0);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(SwapNumberForm(u"25路", out, 5), 3);
    EXPECT_EQ(std::u16string(out), u"二十五路");
    EXPECT_EQ(out[5], u'#');
    // A run of 80 digits does not fit the 80-character work buffers: no run.
    std::u16string longRun(80, u'7');
    char16_t big[300] = {};
    EXPECT_EQ(SwapNumberForm(longRun.c_str(), big, 300), 0);
    EXPECT_EQ(SwapNumberForm(longRun.substr(1).c_str(), big, 300), 79);
}

TEST(TransitText, DigitsAndNumeralsRoundTripFrom1To99) {
    for (int n = 1; n <= 99; ++n) {
        std::string s = std::to_string(n);
        std::u16string digits(s.begin(), s.end());
        char16_t chinese[80] = {}, back[80] = {};
        int32_t k = DigitsToChineseNumber(digits.c_str(), chinese);
        ASSERT_GT(k, 0) << n;
        ASSERT_EQ(ChineseNumberToDigits(chinese, back), int32_t(digits.size())) << n;
        EXPECT_EQ(std::u16string(back), digits) << n;
    }
}

TEST(TransitText, FindSubstringAgreesWithStdFind) {
    std::mt19937 random(7);
    const char16_t alphabet[] = u"ab五路";
    for (int round = 0; round < 3000; ++round) {
        std::u16string text, pattern;
        int tn = int(random() % 90), pn = 1 + int(random() % 70);
        for (int i = 0; i < tn; ++i)
            text += alphabet[random() % 4];
        for (int i = 0; i < pn; ++i)
            pattern += alphabet[random() % 2];
        int start = tn == 0 ? 0 : int(random() % (tn + 1));
        size_t expected = text.find(pattern.substr(0, 64), size_t(start));
        int32_t got = FindSubstring(pattern.c_str(), text.c_str(), int32_t(text.size()), start);
        EXPECT_EQ(got, expected == std::u16string::npos ? -1 : int32_t(expected))
            << "round " << round;
    }
    // A pattern of 70 characters is matched on its first 64.
    std::u16string text(64, u'x');
    std::u16string pattern = text + u"yyyyyy";
    EXPECT_EQ(FindSubstring(pattern.c_str(), text.c_str(), 64, 0), 0);
}

TEST(TransitText, TheNoteOfALineName) {
    struct Case {
        std::u16string name;
        int32_t note;
    } cases[] = {
        {u"5路(夜班)", 2},    {u"5路", -1},   {u"(夜班)", 0},
        {u"5路(A(B))", 2},    {u"5路(夜", 2}, // an '(' before any ')'
        {u"5路（夜班）", -1},                 // full-width parentheses are not a note
        {u"5路)", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNoteStart(c.name.c_str()), c.note);
}

TEST(TransitText, TheLineRule) {
    struct Case {
        std::u16string query, name;
        int matches;
    } cases[] = {
        {u"5路", u"五路", 1},
        {u"五路", u"5路", 1},
        {u"十五", u"15路", 1},
        {u"15", u"十五路", 1},
        {u"夜班", u"5路(夜班)", 0}, // only inside the note
        {u"5", u"5路(夜班)", 1},
        {u"夜班", u"(夜班)", 1}, // a note from the start
        {u"", u"任何", 1},
        {u"25", u"二十五路", 1},
        {u"2", u"二十五路", 1},
        {u"1十", u"十路", 0},
        {u"25路", u"二十五路(夜班)", 1},
        {u"夜", u"5路（夜班）", 1}, // full-width: no note, found anywhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitLineMatches(c.query.c_str(), c.name.c_str()), c.matches);
    EXPECT_EQ(TransitLineMatches(nullptr, u"5路"), 1);
}

TEST(TransitText, StationAndPlaceRules) {
    EXPECT_EQ(TransitStationMatches(u"", u"站A"), 1);
    EXPECT_EQ(TransitStationMatches(u"站", u"站A"), 1);
    EXPECT_EQ(TransitStationMatches(u"5", u"五站"), 0); // no numeral conversion
    EXPECT_EQ(TransitPlaceMatches(u"", u"市政府"), 0);  // the place query must be given
    EXPECT_EQ(TransitPlaceMatches(u"政府", u"市政府"), 1);
}

TEST(TransitText, SameLineNumber) {
    struct Case {
        const char16_t *a, *b;
        int32_t same;
    } cases[] = {
        {u"5路", u"五路(夜班)", 1}, {u"15", u"十五", 1}, {u"2", u"20", 0},     {u"", u"5路", 1},
        {nullptr, u"5", 1},         {u"5", nullptr, 0},  {u"5路", u"北线", 1}, // no number in b
        {u"5路", u"(8)", 0}, // a note from the first character is not cut off
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameLineNumber(c.a, c.b), c.same);
}

TEST(TransitText, LengthCompareAndNumerals) {
    EXPECT_EQ(StrLenW16(nullptr), 0);
    EXPECT_EQ(StrLenW16(u"五路"), 2);
    EXPECT_EQ(StrCmpW16(nullptr, u""), -1);
    EXPECT_EQ(StrCmpW16(u"", nullptr), 1);
    EXPECT_EQ(StrCmpW16(u"", u"a"), -1);
    EXPECT_EQ(StrCmpW16(u"ab", u"ab"), 0);
    EXPECT_EQ(StrCmpW16(u"b", u"ab"), 1);
    char16_t d = u'?';
    EXPECT_EQ(ChineseNumeralToDigit(u'十', &d), 10);
    EXPECT_EQ(d, u'1');
    EXPECT_EQ(ChineseNumeralToDigit(u'路', &d), 11);
    EXPECT_EQ(d, u'1'); // untouched
    DigitToChineseNumeral(u'x', &d);
    EXPECT_EQ(d, u'1');
    DigitToChineseNumeral(u'7', &d);
    EXPECT_EQ(d, u'七');
}

} // namespace test_transit_text
