// The map-text helpers in both encodings: UTF-16 as the card holds its texts, and GBK bytes as
// map data with narrow texts would.
#include "guidance/map_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_map_text {

// "北京路" in GBK.
const char kGbk[] = "\xB1\xB1\xBE\xA9\xC2\xB7";

TEST(MapText, CopyLimitsAndTerminates) {
    // Wide sizes halve into units, rounding down: 3 bytes leave room for the terminator only.
    const struct {
        int32_t size;
        const char16_t* expect;
    } wideCases[] = {{3, u""}, {4, u"北"}, {7, u"北京"}, {100, u"北京路"}};
    for (const auto& c : wideCases) {
        char16_t out[32];
        std::memset(out, 0x55, sizeof out);
        char16_t* end = static_cast<char16_t*>(MapTextCopyAs(0, out, u"北京路", c.size));
        EXPECT_EQ(*end, 0);
        EXPECT_EQ(std::u16string(out, size_t(end - out)), c.expect) << c.size;
    }
    const struct {
        int32_t size;
        const char* expect;
    } narrowCases[] = {{1, ""}, {3, "\xB1\xB1"}, {4, "\xB1\xB1\xBE"}, {100, kGbk}};
    for (const auto& c : narrowCases) {
        char out[32];
        std::memset(out, 0x55, sizeof out);
        char* end = static_cast<char*>(MapTextCopyAs(1, out, kGbk, c.size));
        EXPECT_EQ(*end, 0);
        EXPECT_EQ(std::string(out, size_t(end - out)), c.expect) << c.size;
    }
    // A limit of 0 writes nothing.
    char16_t out[2] = {0x5555, 0x5555};
    EXPECT_EQ(MapTextCopyAs(0, out, u"x", 1), out);
    EXPECT_EQ(out[0], 0x5555);
}

TEST(MapText, LengthEmptyCompareFind) {
    EXPECT_EQ(MapTextByteLengthAs(0, u"北京路"), 6);
    EXPECT_EQ(MapTextByteLengthAs(1, kGbk), 6);
    EXPECT_EQ(MapTextIsEmptyAs(0, u""), 1);
    EXPECT_EQ(MapTextIsEmptyAs(1, kGbk), 0);
    EXPECT_EQ(MapTextIsEmptyAs(0, nullptr), 1);
    // Wide units compare unsigned, narrow bytes signed: a GBK lead byte sorts below ASCII.
    EXPECT_GT(MapTextCompareAs(0, u"\x4E00", u"A"), 0);
    EXPECT_LT(MapTextCompareAs(1, kGbk, "A"), 0);
    EXPECT_EQ(MapTextCompareAs(0, u"A*B", u"A*B"), 0);
    EXPECT_LT(MapTextCompareAs(0, u"A", u"AB"), 0);
    const char16_t sign[] = u"G2*S1";
    EXPECT_EQ(static_cast<const char16_t*>(MapTextFindCharAs(0, sign, '*')), sign + 2);
    EXPECT_EQ(static_cast<const char16_t*>(MapTextFindCharAs(0, sign, '#')), sign + 5);
    EXPECT_EQ(static_cast<const char*>(MapTextFindCharAs(1, kGbk, 0xBE)), kGbk + 2);
}

TEST(MapText, ToWideAndWideHelpers) {
    char16_t out[16];
    EXPECT_EQ(std::u16string(MapTextToWideAs(1, kGbk, out)), u"北京路");
    EXPECT_EQ(std::u16string(MapTextToWideAs(0, u"长安街", out)), u"长安街");
    EXPECT_EQ(std::u16string(MapTextToWideAs(0, nullptr, out)), u"");
    char16_t cat[8] = u"A";
    EXPECT_EQ(std::u16string(MapTextCatAs(0, cat, u"BC") == cat ? cat : u"?"), u"ABC");

    char16_t buf[8] = u"ab";
    EXPECT_EQ(WideCharCount(buf), 2);
    EXPECT_EQ(WideCharCount(nullptr), 0);
    EXPECT_EQ(WideStrCat(nullptr, u"x"), nullptr);
    EXPECT_EQ(std::u16string(WideStrCat(buf, nullptr)), u"ab");
    EXPECT_EQ(std::u16string(WideStrCopy(buf, u"xyz")), u"xyz");
    EXPECT_EQ(std::u16string(WideStrCopy(buf, nullptr)), u"xyz"); // untouched
    EXPECT_EQ(std::u16string(WideStrCatBounded(buf, u"1234", 6)), u"xyz12");
    EXPECT_EQ(std::u16string(WideStrCopyBounded(buf, u"12345678", 4)), u"123");
}

} // namespace test_map_text
