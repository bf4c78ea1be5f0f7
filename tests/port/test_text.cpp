// Code-page conversions of the stand-in (code page 936 and UTF-8 on iconv).
#include "port/win_text.h"
#include "port/win_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace test_text {

// Checks conversions between UTF-16 and the narrow code pages, through the Windows-style calls and
// through the port's own helpers. ToWide and ToNarrow make the usual two calls: one with a null
// buffer to learn the length, and one to fill a string of that size, skipped when the length is 0.
// They pass explicit lengths, so no terminator is counted. Other tests call the API directly where
// the terminator, a short buffer or an error code matters, and the last one converts on four
// threads at once.
std::u16string ToWide(win::UINT codePage, const std::string& bytes, win::DWORD flags = 0) {
    int n = win::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0)
        win::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                 out.data(), n);
    return out;
}

// Passes no default character, so a character the page lacks comes out as the converter's own '?'.
std::string ToNarrow(win::UINT codePage, const std::u16string& text) {
    int n = win::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
        win::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                 out.data(), n, nullptr, nullptr);
    return out;
}

struct Pair {
    const char* gbk;
    const char16_t* wide;
};

TEST(TextTest, GbkAndUtf16KnownPairsBothWaysOnEveryNarrowPage) {
    const Pair pairs[] = {
        {"abc", u"abc"},
        {"\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},                                 // zhong wen
        {"\\Storage Card\\\xB5\xBC\xBA\xBD", u"\\Storage Card\\\u5BFC\u822A"}, // dao hang
        {"\x95\x5C.txt", u"\u661E.txt"}, // trail byte equal to '\'
        {"\x80", u"\u20AC"},             // code page 936 has the euro sign at 0x80
    };
    // The ANSI and OEM pages must behave like page 936 here, so each pair has to give the same
    // result on all three.
    for (win::UINT page : {win::CP_ACP, win::CP_OEMCP, win::CP_GBK}) {
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.gbk);
            EXPECT_EQ(ToWide(page, p.gbk), std::u16string(p.wide));
            EXPECT_EQ(ToNarrow(page, p.wide), std::string(p.gbk));
        }
    }
}

TEST(TextTest, EveryMappedDoubleByteCodeRoundTrips) {
    int mapped = 0;
    // Lead bytes 0x81 to 0xFE with trail bytes 0x40 to 0xFE, less 0x7F, make 126 * 190 = 23,940
    // codes to try.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string wide = ToWide(win::CP_GBK, code);
            if (wide == u"?" || wide.size() != 1) continue; // user-defined areas are unmapped
            ++mapped;
            // ASSERT stops at the first mismatch; a broken table would otherwise report thousands.
            ASSERT_EQ(ToNarrow(win::CP_GBK, wide), code) << std::hex << lead << " " << trail;
        }
    }
    // Guards the skip above: a converter that mapped nothing would pass over every code and never
    // reach the round-trip check.
    EXPECT_GT(mapped, 21000); // GBK maps 21,886 characters
}

TEST(TextTest, Utf8AndSurrogates) {
    EXPECT_EQ(ToWide(win::CP_UTF8, "\xE4\xB8\xAD"), u"\u4E2D");
    EXPECT_EQ(ToWide(win::CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(ToNarrow(win::CP_UTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A high surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the 'a' after
    // it is kept. The array has no terminator, so its length is passed.
    const char16_t lone[] = {0xD800, u'a'};
    EXPECT_EQ(ToNarrow(win::CP_UTF8, std::u16string(lone, 2)), "\xEF\xBF\xBD"
                                                               "a");
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(ToWide(win::CP_UTF8, "a\xFF"
                                   "b"),
              u"a\uFFFDb");
}

TEST(TextTest, TerminatorCountsAndBufferSizes) {
    // -1 converts up to and including the terminator.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_GBK, 0, "\xD6\xD0z", -1, nullptr, 0), 3);
    // Filled with ones, so that the zero in the last place must have been written by the call.
    char16_t wide[3] = {1, 1, 1};
    ASSERT_EQ(win::MultiByteToWideChar(win::CP_GBK, 0, "\xD6\xD0z", -1, wide, 3), 3);
    EXPECT_EQ(wide[0], 0x4E2D);
    EXPECT_EQ(wide[1], u'z');
    EXPECT_EQ(wide[2], 0);

    char16_t small[2];
    // Three units are needed and two are offered. The result is 0 with an error, not a count of
    // what would have fitted.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_GBK, 0, "\xD6\xD0z", -1, small, 2), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    // Two bytes for the Chinese character, one for 'z' and one for the terminator make 4; the
    // buffer of 3 below is one short.
    EXPECT_EQ(
        win::WideCharToMultiByte(win::CP_GBK, 0, u"\u4E2Dz", -1, nullptr, 0, nullptr, nullptr), 4);
    char narrow[3];
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_GBK, 0, u"\u4E2Dz", -1, narrow, 3, nullptr, nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}

TEST(TextTest, BadArgumentsAndUnknownPagesFail) {
    char16_t wide[4];
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_GBK, 0, nullptr, -1, wide, 4), 0);
    // A length of 0 is a bad argument, not a request for an empty result.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_GBK, 0, "a", 0, wide, 4), 0);
    EXPECT_EQ(win::MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::BOOL used = 0;
    // UTF-8 can express every character, so asking for a default character or a used flag is
    // refused.
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"a", 1, nullptr, 0, "?", &used), 0);
}

TEST(TextTest, InvalidGbkIsReplacedOrRefused) {
    EXPECT_EQ(ToWide(win::CP_GBK, "a\x81"), u"a?"); // lead byte cut off at the end
    EXPECT_EQ(ToWide(win::CP_GBK, "a\xFF"
                                  "b"),
              u"a?b");
    char16_t wide[8];
    // The same cut-off lead byte that became '?' above now makes the whole call fail, because the
    // flag forbids replacement.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_GBK, win::MB_ERR_INVALID_CHARS, "a\x81", 2, wide, 8),
              0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
}

TEST(TextTest, CharactersOutsideGbkTakeTheDefaultCharacter) {
    const char16_t thai[] = u"a\u0E01b";
    char out[8] = {};
    win::BOOL used = 0;
    // Length -1 includes the terminator: 'a', '*', 'b' and zero are 4 bytes.
    int n = win::WideCharToMultiByte(win::CP_GBK, 0, thai, -1, out, sizeof(out), "*", &used);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "a*b");
    EXPECT_EQ(used, 1);
    n = win::WideCharToMultiByte(win::CP_GBK, 0, u"ab", -1, out, sizeof(out), nullptr, &used);
    EXPECT_EQ(n, 3);
    // The flag was 1 from the call before, so the function has to clear it when nothing was
    // replaced.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(ToNarrow(win::CP_GBK, thai), "a?b");
}

TEST(TextTest, HostHelpers) {
    // The last byte, 0x5C, is the second half of a character, while the two earlier 0x5C bytes are
    // real backslashes. Scanning byte by byte would confuse them.
    EXPECT_EQ(port::GbkToUtf8("\\\xB5\xBC\xBA\xBD\\\x95\x5C"),
              "\\\xE5\xAF\xBC\xE8\x88\xAA\\\xE6\x98\x9E");
    EXPECT_EQ(port::Utf8ToGbk("\xE5\xAF\xBC\xE8\x88\xAA"), "\xB5\xBC\xBA\xBD");
    EXPECT_EQ(port::Utf16ToUtf8(u"\u5BFC/x"), "\xE5\xAF\xBC/x");
    // The cast picks the pointer overload; a null pointer gives an empty string.
    EXPECT_EQ(port::Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(port::Utf8ToUtf16("\xE5\xAF\xBC"), u"\u5BFC");
    EXPECT_EQ(port::GbkToUtf16("\xD6\xD0"), u"\u4E2D");
    EXPECT_EQ(port::Utf16ToGbk(u"\u4E2D\u0E01"), "\xD6\xD0?");
}

// The kit's and the tests' one UTF-16 to UTF-8 encoder: a surrogate pair is one four-byte
// character, a lone half is no character.
TEST(TextTest, Utf8JoinsSurrogatePairs) {
    // Here a lone half becomes '?', unlike WideCharToMultiByte above, which writes U+FFFD. The
    // ASCII row passes its length, 19, because the zero inside would end a plain literal early.
    const struct {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"\U00020000", "\xF0\xA0\x80\x80"}, // CJK extension B, first
        {u"\u4E0A\U0002A6A5\u8DEF", "\xE4\xB8\x8A\xF0\xAA\x9A\xA5\xE8\xB7\xAF"},
        {u"\U0001F697", "\xF0\x9F\x9A\x97"}, // outside the CJK planes
        {u"a\xD840"
         u"b",
         "a?b"},            // a high half alone
        {u"a\xDC00", "a?"}, // a low half alone, at the end
        // Plain ASCII as it is, a zero and DEL among it; the first unit past it goes the whole
        // way through the converter.
        {std::u16string(u"VehicleState 1 -2\0\x7F", 19),
         std::string("VehicleState 1 -2\0\x7F", 19)},
        {u"\x80", "\xC2\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port::Utf16ToUtf8(c.wide), c.utf8);
        // A '?' in the result marks a lost half, which cannot be turned back, so only the other
        // rows are checked in reverse.
        if (c.utf8.find('?') == std::string::npos) {
            EXPECT_EQ(port::Utf8ToUtf16(c.utf8), c.wide);
        }
    }
}

TEST(TextTest, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // The threads only count mismatches; the one check is made on the main thread, after all have
    // been joined.
    std::atomic<int> wrong{0};
    // An iconv descriptor carries state between calls, so threads sharing one without a lock would
    // spoil each other's output. 8,000 conversions in all give that a chance to show.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (port::GbkToUtf16("\xD6\xD0\xCE\xC4") != u"\u4E2D\u6587") ++wrong;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace test_text
