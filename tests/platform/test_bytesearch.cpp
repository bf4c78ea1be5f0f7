/*
 * Checks a Knuth-Morris-Pratt search over counted bytes and the conversions between UTF-16 and
 * UTF-8. Three small helpers call the functions under test with buffers they own and hand back
 * plain values, so each expectation fits on one line. The search tests look at offsets, start
 * positions and degenerate input. The conversion tests look at where sequence lengths change and
 * at output that runs out of room.
 */
#include "platform/bytesearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_bytesearch {

// The buffer's length is passed explicitly. The result is an offset from the start of the buffer,
// not from `start`, and -1 means no match.
int32_t Find(const char* pattern, const std::string& buffer, int32_t start) {
    return KmpSearch(pattern, buffer.data(), int32_t(buffer.size()), start);
}

// The 'z' fill makes a missing terminator show up as extra letters in the result. `size` must not
// exceed 64 and includes the terminator.
std::string ToUtf8(const std::u16string& text, uint32_t size) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    return UnicodeToUtf8(text.c_str(), size, out);
}

std::u16string ToWide(const std::string& text, uint32_t size) {
    char16_t out[64];
    return Utf8ToUnicode(text.c_str(), size, out);
}

TEST(ByteSearch, FindsNmeaHeaders) {
    std::string carry = "$GPGGA,1,2*5A\r\n$GPRMC,3,4*6B\r\n";
    int32_t second = int32_t(carry.find("$GPRMC"));
    EXPECT_EQ(Find("$GPRMC", carry, 0), second);
    EXPECT_EQ(FindBytesKmp("$GPRMC", carry.data(), int32_t(carry.size()), 0), second);
    EXPECT_EQ(Find("$GPRMC", carry, second), second);
    EXPECT_EQ(Find("$GPRMC", carry, second + 1), -1);
    // Starting at 1 skips the "$GP" at offset 0, so the next hit is the second sentence, at 15.
    EXPECT_EQ(Find("$GP", carry, 1), second);
    // The length bounds the search even when more bytes follow in memory.
    EXPECT_EQ(KmpSearch("$GPRMC", carry.data(), second + 5, 0), -1);
}

TEST(ByteSearch, FailureTableHandlesSelfOverlap) {
    struct Case {
        const char* pattern;
        const char* buffer;
        int32_t expected;
    };
    // In "aaab" the search for "aab" fails on the third 'a' but must keep the last 'a' as already
    // matched, which gives 1 and not a miss.
    const Case cases[] = {
        {"aab", "aaab", 1},         {"abab", "abaabab", 3}, {"aaa", "aa", -1},
        {"abcabd", "abcabcabd", 3}, {"x", "x", 0},          {"\xB0\xA1", "a\xB0\xA1", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.pattern, c.buffer, 0), c.expected) << c.pattern;
}

TEST(ByteSearch, LongPatternsUseTheirFirst32Bytes) {
    std::string pattern = "0123456789abcdefghijklmnopqrstuv"
                          "WXYZWXYZ"; // 40 bytes
    // Only the first 32 of the 40 pattern bytes occur here, so a match at 2 shows that the rest is
    // not compared.
    std::string buffer = "--" + pattern.substr(0, 32) + "different tail";
    EXPECT_EQ(Find(pattern.c_str(), buffer, 0), 2);
}

TEST(ByteSearch, DegenerateArguments) {
    EXPECT_EQ(Find("", "abc", 0), -1);
    EXPECT_EQ(Find("a", "abc", 3), -1);
    EXPECT_EQ(Find("a", "abc", 5), -1);
    EXPECT_EQ(Find("a", "", 0), -1);
    EXPECT_EQ(KmpSearch(nullptr, "abc", 3, 0), -1);
    EXPECT_EQ(WideStrLen(u"\u4E2Dab"), 3);
    EXPECT_EQ(WideStrLen(nullptr), 0);
}

TEST(Utf8, EncodeOneTwoAndThreeBytes) {
    EXPECT_EQ(ToUtf8(u"\u4E2D", 64), "\xE4\xB8\xAD");
    // U+07FF is the last two-byte character, U+0800 the first with three bytes.
    EXPECT_EQ(ToUtf8(u"A\u00E9\u07FF\u0800\uFFFF", 64),
              "A\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
    // Surrogates are taken one unit at a time.
    EXPECT_EQ(ToUtf8(u"\U0001F600", 64), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(Utf8, EncodeStopsAtACharacterThatDoesNotFit) {
    EXPECT_EQ(ToUtf8(u"\u4E2D", 3), ""); // three bytes and the terminator need 4
    EXPECT_EQ(ToUtf8(u"\u4E2D", 4), "\xE4\xB8\xAD");
    EXPECT_EQ(ToUtf8(u"abcdefghij", 4), "abc");
    EXPECT_EQ(ToUtf8(u"a\u00E9", 3), "a"); // no half character
    EXPECT_EQ(ToUtf8(u"ab", 1), "");
    char untouched = 'q';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    UnicodeToUtf8(u"ab", 0, &untouched);
    EXPECT_EQ(untouched, 'q');
}

// The sums keep 16 bits: F0 9F 98 gives 0 + (0x1F << 6) + 0x18 = 0x7D8, and 0x81 << 12 is cut to
// 0x1000.
TEST(Utf8, DecodeEdgeCases) {
    EXPECT_EQ(ToWide("\xE4\xB8\xAD", 64), u"\u4E2D");
    EXPECT_EQ(ToWide("\xC3\xA9", 64), u"\u00E9");
    EXPECT_EQ(ToWide("\xE0\xA4\xB9", 64), u"\u0939");
    EXPECT_EQ(ToWide("abcdefghij", 4), u"abc");
    // A sequence cut by the end of the text ends the conversion.
    EXPECT_EQ(ToWide("a\xE4\xB8", 64), u"a");
    EXPECT_EQ(ToWide("a\xC3", 64), u"a");
    // A four-byte lead takes two continuation bytes and keeps 16 bits.
    EXPECT_EQ(ToWide("\xF0\x9F\x98", 64), u"\u07D8");
    // A stray continuation byte is a lead of the three-byte kind.
    EXPECT_EQ(ToWide("\x81\x80\x80z", 64), u"\u1000z");
    EXPECT_EQ(ToWide("", 64), u"");
    EXPECT_EQ(ToWide("abc", 1), u"");
}

} // namespace test_bytesearch
