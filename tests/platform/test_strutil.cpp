/*
 * Checks the narrow and wide string helpers on null, empty and ordinary text. Each test feeds
 * literals or small stack buffers to the helpers and compares the return value, the buffer or
 * both. Buffers carry over between steps within a test, so the order of calls matters. Filling
 * them with a marker such as x shows which units a copy left alone.
 */
#include "platform/strutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_strutil {

TEST(StrUtil, NullTextsReadAsEmpty) {
    EXPECT_EQ(IsNarrowEmpty(nullptr), 1);
    EXPECT_EQ(IsNarrowEmpty(""), 1);
    EXPECT_EQ(IsNarrowEmpty("a"), 0);
    EXPECT_EQ(IsWideEmpty(nullptr), 1);
    EXPECT_EQ(IsWideEmptyAlias(u""), 1);
    EXPECT_EQ(IsWideEmpty(u"a"), 0);
    EXPECT_EQ(GetNarrowLength(nullptr), 0);
    // Length is in bytes: a two-byte character and z make 3.
    EXPECT_EQ(GetNarrowLength("\xB0\xA1z"), 3);
    EXPECT_EQ(GetWideLength(nullptr), 0);
    EXPECT_EQ(GetWideLengthAlias(u"abc"), 3);
}

TEST(StrUtil, CopyAndAppend) {
    char n[16] = "old";
    EXPECT_EQ(CopyNarrow(nullptr, "x"), nullptr);
    EXPECT_EQ(CopyNarrow(n, nullptr), n);
    // A null source clears the old text, whereas appending null below leaves it alone.
    EXPECT_STREQ(n, "");
    EXPECT_STREQ(CopyNarrow(n, "ab"), "ab");
    EXPECT_STREQ(AppendNarrow(n, "cd"), "abcd");
    EXPECT_STREQ(AppendNarrow(n, nullptr), "abcd");
    EXPECT_EQ(AppendNarrow(nullptr, "x"), nullptr);

    char16_t w[16] = u"old";
    EXPECT_EQ(CopyWide(nullptr, u"x"), nullptr);
    CopyWide(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"");
    CopyWideAlias(w, u"ab");
    AppendWide(w, u"cd");
    AppendWideAlias(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"abcd");
}

TEST(StrUtil, CopyNarrowNPadsAndMayLeaveNoTerminator) {
    char d[6];
    std::memset(d, 'x', sizeof d);
    CopyNarrowN(d, "ab", 4);
    // Two letters and two zeros fill the count of 4; the fifth byte keeps its x.
    EXPECT_EQ(std::string(d, 5), std::string("ab\0\0x", 5));
    std::memset(d, 'x', sizeof d);
    CopyNarrowN(d, "abcdef", 3);
    EXPECT_EQ(std::string(d, 4), "abcx");
    std::memset(d, 'x', sizeof d);
    CopyNarrowN(d, "ab", 0);
    CopyNarrowN(d, nullptr, 3);
    // Neither a zero count nor a null source writes anything here.
    EXPECT_EQ(d[0], 'x');
}

TEST(StrUtil, CopyWideNWritesExactlyNUnits) {
    char16_t d[5] = {u'x', u'x', u'x', u'x', u'x'};
    CopyWideN(d, u"ab", 4);
    EXPECT_EQ(std::u16string(d, 5), std::u16string(u"ab\0\0x", 5));
    char16_t e[3] = {u'x', u'x', u'x'};
    CopyWideN(e, u"ab", 1);
    EXPECT_EQ(std::u16string(e, 3), u"axx");
    CopyWideN(e, u"ab", 0);
    EXPECT_EQ(e[0], u'a');
}

TEST(StrUtil, Compare) {
    const char* same = "q";
    EXPECT_EQ(CompareNarrow(same, same), 0);
    EXPECT_EQ(CompareNarrow(nullptr, nullptr), 0);
    EXPECT_EQ(CompareNarrow(nullptr, ""), -1);
    EXPECT_EQ(CompareNarrow("", nullptr), 1);
    EXPECT_EQ(CompareNarrow("a", "b"), -1);
    EXPECT_EQ(CompareNarrow("b", "a"), 1);
    EXPECT_EQ(CompareNarrow("ab", "ab"), 0);
    EXPECT_EQ(CompareNarrow("ab", "a"), 1);
    EXPECT_EQ(CompareNarrow("\xB0", "a"), 1); // unsigned bytes

    EXPECT_EQ(CompareWide(nullptr, nullptr), 0);
    EXPECT_EQ(CompareWide(nullptr, u""), -1);
    EXPECT_EQ(CompareWideAlias(u"", nullptr), 1);
    EXPECT_EQ(CompareWide(u"ab", u"ab"), 0);
    // The wide compare returns the difference of the first unequal units, 'c' - 'a' = 2, where the
    // narrow one gives only -1, 0 or 1.
    EXPECT_EQ(CompareWide(u"ac", u"aa"), 2);
    EXPECT_EQ(CompareWide(u"a", u"ab"), -int(u'b'));
    EXPECT_GT(CompareWide(u"\u9000", u"a"), 0);
}

TEST(StrUtil, TruncateAndWiden) {
    char n[8];
    // Capacity 4 includes the terminator, so d is cut. U+554B keeps only its low byte 0x4B, which
    // is K.
    EXPECT_STREQ(TruncateWideToNarrow(u"a\u554Bcd", n, 4), "aKc");
    EXPECT_EQ(TruncateWideToNarrow(u"a", n, 0), nullptr);
    EXPECT_EQ(TruncateWideToNarrow(nullptr, n, 4), nullptr);

    char16_t w[8];
    // The byte is widened as a signed value, so 0xB0 becomes 0xFFB0.
    EXPECT_EQ(std::u16string(WidenNarrow("\xB0z", w, 8)), u"\uFFB0z");
    EXPECT_EQ(std::u16string(WidenNarrow("abcdef", w, 3)), u"ab");
    EXPECT_EQ(WidenNarrow("a", w, 0), nullptr);
    EXPECT_EQ(WidenNarrow(nullptr, w, 4), nullptr);
}

TEST(StrUtil, ToUpper) {
    char n[] = "abZ1\xE9";
    EXPECT_STREQ(ToUpperNarrow(n), "ABZ1\xE9");
    EXPECT_EQ(ToUpperNarrow(nullptr), nullptr);
    char16_t w[] = u"ab\u00E9\u00F7\u554A";
    // U+00E9 drops by 0x20 to U+00C9, but the division sign U+00F7 within the same range must
    // stay.
    EXPECT_EQ(std::u16string(ToUpperWide(w)), u"AB\u00C9\u00F7\u554A");
    EXPECT_EQ(ToUpperWideAlias(nullptr), nullptr);
}

} // namespace test_strutil
