#include "platform/textenc.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace test_textenc {

// What iconv makes of one GBK pair; 0 when it has no single UTF-16 unit for it.
char16_t IconvDecode(iconv_t cd, uint8_t lead, uint8_t trail) {
    char in[2] = {char(lead), char(trail)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || sizeof out - ol != 2) return 0;
    return char16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8);
}

std::string IconvEncode(iconv_t cd, char16_t unit) {
    char in[2] = {char(unit & 0xFF), char(unit >> 8)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return {};
    return std::string(out, sizeof out - ol);
}

bool InUserDefinedArea(int lead, int trail) {
    return (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1) || (lead >= 0xF8 && trail >= 0xA1) ||
           (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0);
}

std::u16string Decode(const std::string& gbk) {
    char16_t wide[64];
    return GbkToUnicode(gbk.c_str(), wide);
}

std::string Encode(const std::u16string& text) {
    char narrow[128];
    return UnicodeToGbk(text.c_str(), narrow);
}

// Every two-byte code of code page 936 against iconv: equal wherever iconv decodes it;
// private use for the user-defined areas and the codes iconv leaves vacant; "?" for trail 0x7F.
TEST(TextEnc, GbkToUnicodeMatchesIconvOverTheWholeRange) {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    ASSERT_NE(cd, iconv_t(-1));
    int fromIconv = 0, userDefined = 0, vacant = 0;
    char16_t lastPrivate = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            char16_t got = Decode({char(lead), char(trail)})[0];
            SCOPED_TRACE(testing::Message() << std::hex << lead << trail);
            if (trail == 0x7F) {
                EXPECT_EQ(got, u'?');
                continue;
            }
            char16_t expected = IconvDecode(cd, uint8_t(lead), uint8_t(trail));
            if (expected != 0) {
                ASSERT_EQ(got, expected);
                ++fromIconv;
            } else if (InUserDefinedArea(lead, trail)) {
                ASSERT_GE(got, 0xE000);
                ASSERT_LE(got, 0xE765);
                ++userDefined;
            } else {
                // Vacant codes take U+E766.. in code order.
                ASSERT_EQ(got, vacant == 0 ? 0xE766 : lastPrivate + 1);
                lastPrivate = got;
                ++vacant;
            }
        }
    }
    iconv_close(cd);
    EXPECT_EQ(fromIconv + userDefined + vacant, 126 * 190);
    EXPECT_EQ(userDefined, 1894);
    EXPECT_EQ(vacant, 255);
}

TEST(TextEnc, UserDefinedAreasMapToPrivateUseInOrder) {
    EXPECT_EQ(Decode("\xAA\xA1")[0], 0xE000);
    EXPECT_EQ(Decode("\xAF\xFE")[0], 0xE000 + 6 * 94 - 1);
    EXPECT_EQ(Decode("\xF8\xA1")[0], 0xE234);
    EXPECT_EQ(Decode("\xFE\xFE")[0], 0xE4C5);
    EXPECT_EQ(Decode("\xA1\x40")[0], 0xE4C6);
    EXPECT_EQ(Decode("\xA1\x80")[0], 0xE4C6 + 63); // the column after the missing 0x7F
    EXPECT_EQ(Decode("\xA7\xA0")[0], 0xE765);
}

TEST(TextEnc, UnicodeToGbkMatchesIconvForEveryCjkCodePoint) {
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    ASSERT_NE(cd, iconv_t(-1));
    for (char16_t u = 0x4E00; u <= 0x9FA5; ++u) {
        std::string expected = IconvEncode(cd, u);
        ASSERT_EQ(expected.size(), 2u) << std::hex << int(u);
        ASSERT_EQ(Encode(std::u16string(1, u)), expected) << std::hex << int(u);
        // And back again.
        ASSERT_EQ(Decode(expected), std::u16string(1, u)) << std::hex << int(u);
    }
    iconv_close(cd);
}

TEST(TextEnc, GbkToUnicodeEdgeCases) {
    EXPECT_EQ(Decode("\xB0\xA1"
                     "A"),
              u"\u554A"
              u"A");
    EXPECT_EQ(Decode("\x81\x7F"), u"?");
    EXPECT_EQ(Decode("\x80"), u"?");
    // A lone lead byte at the end gives "?" and ends the text there.
    EXPECT_EQ(Decode("ab\xB0"), u"ab?");
    // A trail byte outside 0x40..0xFE: both bytes give one "?".
    EXPECT_EQ(Decode("\xB0\x30"
                     "x"),
              u"?x");
    EXPECT_EQ(Decode("\xFF\xA1"
                     "x"),
              u"?x");
    EXPECT_EQ(Decode(""), u"");
    char16_t wide[4] = {u'z', u'z', u'z', u'z'};
    EXPECT_EQ(GbkToUnicode(nullptr, wide), wide);
    EXPECT_EQ(wide[0], 0);
    for (int b = 1; b < 0x80; ++b)
        EXPECT_EQ(Decode(std::string(1, char(b)))[0], char16_t(b));
}

// A path that does not fit is refused whole: cut, it would name another file.
TEST(TextEnc, APathFitsItsBufferOrIsRefused) {
    const struct {
        const char* narrow;
        size_t capacity;
        int ok;
        const char16_t* wide;
    } cases[] = {
        {"\xB5\xD8\xCD\xBC\\a.map", 16, 1, u"\u5730\u56FE\\a.map"},
        {"abc", 4, 1, u"abc"},
        {"abcd", 4, 0, nullptr},
        // Two bytes make one unit, but the bound is on the bytes: the caller's buffer is sized so.
        {"\xB5\xD8\xCD\xBC", 4, 0, nullptr},
        {"", 4, 0, nullptr},
        {nullptr, 4, 0, nullptr},
    };
    for (const auto& c : cases) {
        char16_t wide[16] = {u'z'};
        EXPECT_EQ(GbkPathToWide(c.narrow, wide, c.capacity), c.ok) << c.capacity;
        if (c.ok) {
            EXPECT_EQ(std::u16string(wide), c.wide);
        }
    }
}

TEST(TextEnc, UnicodeToGbkCopiesLowUnitsAndDropsTheRest) {
    EXPECT_EQ(Encode(u"\u554A\u00E9\u3000"), "\xB0\xA1\xE9");
    EXPECT_EQ(Encode(u"A\u0080\u00FF"), "A\x80\xFF");
    EXPECT_EQ(Encode(u"\u4DFF\u9FA6\uE000x"), "x");
    EXPECT_EQ(Encode(u""), "");
    char narrow[4] = "zzz";
    EXPECT_EQ(UnicodeToGbk(nullptr, narrow), narrow);
    EXPECT_EQ(narrow[0], 0);
}

} // namespace test_textenc
