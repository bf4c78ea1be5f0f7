/*
 * Checks printf-style formatting into UTF-16 and narrow text, and the table that turns a style
 * into a font code and height. Two helpers format into a local buffer, expect a result of 1 and
 * return the text. One takes a GBK format, the other a UTF-16 format.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <string>

namespace test_format {

// The formatter is not told the buffer size, so the output must fit 256 units with its terminator.
template <class... A>
std::u16string Wide(const char* gbkFormat, A... args) {
    char16_t out[256];
    EXPECT_EQ(FormatWide(out, gbkFormat, args...), 1);
    return out;
}

template <class... A>
std::u16string FromWide(const char16_t* format, A... args) {
    char16_t out[256];
    EXPECT_EQ(FormatWideFromWide(out, format, args...), 1);
    return out;
}

TEST(Format, PartExamples) {
    // "%s十" with 三; the format is GBK.
    EXPECT_EQ(Wide("%s\xCA\xAE", u"\u4E09"), u"\u4E09\u5341");
    EXPECT_EQ(Wide("%04d", 7), u"0007");
    EXPECT_EQ(Wide("%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(Format, IntegerConversionsGoThroughTheRuntime) {
    EXPECT_EQ(FromWide(u"%d|%i|%u", -5, 12, 7u), u"-5|12|7");
    EXPECT_EQ(FromWide(u"%x %X %o", 255, 255, 8), u"ff FF 10");
    EXPECT_EQ(FromWide(u"[%-4d][%+d][% d]", 3, 3, 3), u"[3   ][+3][ 3]");
    EXPECT_EQ(FromWide(u"%.3d", 5), u"005");
    // The near/far/long size letters are accepted and ignored.
    EXPECT_EQ(FromWide(u"%Nd %Fd %Ld", 1, 2, 3), u"1 2 3");
    // The star takes the width from the arguments: 3 is the width and 9 the value.
    EXPECT_EQ(FromWide(u"%*d", 3, 9), u"  9");
}

TEST(Format, DoublesAndCharacters) {
    EXPECT_EQ(FromWide(u"%.2f km", 3.14159), u"3.14 km");
    // 2.25 is exact in binary, so this is a true tie and rounds to the even digit, 2.2.
    EXPECT_EQ(FromWide(u"%6.1f", 2.25), u"   2.2");
    // c: the low byte as a signed 8-bit unit; C: the low 16 bits.
    EXPECT_EQ(FromWide(u"%c%c", 'A', 0x1B0), u"A\uFFB0");
    EXPECT_EQ(FromWide(u"%hc", 0x41), u"A");
    // 0x1554A loses its upper bits and leaves 0x554A.
    EXPECT_EQ(FromWide(u"%C%lc", 0x1554A, 0x4E09), u"\u554A\u4E09");
}

TEST(Format, TextsPercentAndEnd) {
    EXPECT_EQ(FromWide(u"a%%b"), u"a%b");
    EXPECT_EQ(FromWide(u"%ls/%lS", u"x", u"y"), u"x/y");
    EXPECT_EQ(FromWide(u"%hs", "\xB0\xA1"), u"\u554A");
    // A "%" that ends the format ends the output.
    EXPECT_EQ(FromWide(u"50%"), u"50");
    EXPECT_EQ(FromWide(u""), u"");
    EXPECT_EQ(FromWide(u"%d %s %d", 1, u"\u4E2D", 2), u"1 \u4E2D 2");
    char16_t out[8] = u"zz";
    // A null format counts as empty: the old "zz" is replaced by an empty text and the result is
    // still 1.
    EXPECT_EQ(FormatWideFromWideAlias(out, nullptr), 1);
    EXPECT_EQ(out[0], 0);
}

TEST(Format, GbkFormatIsCutAt255Bytes) {
    // The 255 bytes that remain, plus the terminator, exactly fill the helper's buffer.
    std::string longFormat(300, 'a');
    EXPECT_EQ(Wide(longFormat.c_str()), std::u16string(255, u'a'));
}

TEST(Format, Narrow) {
    char out[32];
    EXPECT_EQ(FormatNarrow(out, "%s-%03d", "ab", 7), 6);
    EXPECT_STREQ(out, "ab-007");
}

TEST(Format, FontCodeOfStyle) {
    struct Case {
        int32_t style, code, height;
    };
    // Styles 3, 0 and -1 share code 20 and height 28.
    const Case cases[] = {{1, 10, 24}, {5, 5, 20},  {6, 3, 16},  {7, 2, 14},
                          {8, 1, 12},  {3, 20, 28}, {0, 20, 28}, {-1, 20, 28}};
    for (const Case& c : cases) {
        int32_t height = 0;
        EXPECT_EQ(GetFontCodeOfStyle(c.style, &height), c.code) << c.style;
        EXPECT_EQ(height, c.height) << c.style;
        EXPECT_EQ(GetFontCodeOfStyle(c.style, nullptr), c.code);
    }
}

} // namespace test_format
