#include "platform/utf16text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf16Text, CopyWideTextIsBoundedAndClears) {
    char16_t dest[8];
    std::fill(std::begin(dest), std::end(dest), u'z');
    EXPECT_EQ(CopyWideText(u"abcdef", dest, 8), 6); // three units and the terminator
    EXPECT_EQ(std::u16string(dest, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(dest[4], u'z'); // only destBytes are cleared

    std::fill(std::begin(dest), std::end(dest), u'z');
    EXPECT_EQ(CopyWideText(u"", dest, 8), 0);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(CopyWideText(u"ab", dest, 16), 4);
    EXPECT_EQ(std::u16string(dest), u"ab");

    struct Case {
        const char16_t* source;
        char16_t* dest;
        int32_t bytes;
    };
    alignas(2) char raw[20] = {};
    char16_t* odd = reinterpret_cast<char16_t*>(raw + 1);
    const Case refused[] = {{nullptr, dest, 8},  {u"ab", nullptr, 8}, {u"ab", dest, 0},
                            {u"ab", dest, 2049}, {u"ab", odd, 8},     {u"ab", dest, -2}};
    for (const Case& c : refused) {
        std::fill(std::begin(dest), std::end(dest), u'z');
        EXPECT_EQ(CopyWideText(c.source, c.dest, c.bytes), 0) << c.bytes;
        EXPECT_EQ(dest[0], u'z') << c.bytes;
    }
}

TEST(Utf16Text, ByteLengthsAndByteComparison) {
    EXPECT_EQ(WideByteLength(u"abc"), 6);
    EXPECT_EQ(WideByteLength(nullptr), 0);
    EXPECT_EQ(CompareWideBytes(u"ab", u"ab"), 0);
    EXPECT_EQ(CompareWideBytes(u"ab", u"abc"), -2);
    EXPECT_EQ(CompareWideBytes(u"", u"a"), -2);
    EXPECT_EQ(CompareWideBytes(nullptr, nullptr), 0);
    // Bytes in memory order: the low byte of a unit comes first.
    EXPECT_EQ(CompareWideBytes(u"\u0102", u"\u0201"), 2 - 1);
    EXPECT_EQ(CompareWideBytes(u"ac", u"ab"), 1);
}

TEST(Utf16Text, Searches) {
    EXPECT_EQ(WideKmpSearch(u"ab", u"aab", 3, 0), 1);
    EXPECT_EQ(WideKmpSearch(u"ab", u"aab", 3, 2), -1);
    EXPECT_EQ(WideKmpSearch(u"", u"aab", 3, 0), -1);
    EXPECT_EQ(WideStrFind(u"\u5317\u4EAC\u897F\u7AD9", u"\u897F\u7AD9"), 2);
    EXPECT_EQ(WideStrFind(u"abc", u"abcd"), -1);
    EXPECT_EQ(WideStrFind(nullptr, u"a"), -1);
    // Only the first 64 units of a pattern are searched for.
    std::u16string pattern(64, u'p');
    std::u16string text = u"xx" + pattern + u"q";
    EXPECT_EQ(WideStrFind(text.c_str(), (pattern + u"zzz").c_str()), 2);
    EXPECT_EQ(StrFind("hello world", "o w"), 4);
    EXPECT_EQ(StrFind("hello", "z"), -1);
    EXPECT_EQ(StrFind(nullptr, "z"), -1);
}

namespace test_utf16text {

int32_t Score(const void* name, const void* keyword, int wide, int mode) {
    int32_t score = -7;
    int matched = MatchSearchKeyword(name, keyword, wide, mode, &score);
    EXPECT_EQ(matched != 0, score != kKeywordNoMatchScore);
    return score;
}

TEST(Utf16Text, KeywordRankWideOrdered) {
    // 北京西站 with 京站: positions 2 and 4, rank 2 + 2 + 4 + (4 - 2 + 100).
    const char16_t* name = u"\u5317\u4EAC\u897F\u7AD9";
    int32_t score = 0;
    EXPECT_EQ(MatchSearchKeyword(name, u"\u4EAC\u7AD9", 1, 0, &score), 1);
    EXPECT_EQ(score, 4 + 110 * 256);
    // Adjacent characters add no gap penalty: 1 + 1 + 2.
    EXPECT_EQ(Score(name, u"\u5317\u4EAC", 1, 0), 4 + 4 * 256);
    // Order matters in mode 0 and not in mode 1 (200 per character after the first).
    EXPECT_EQ(Score(name, u"\u7AD9\u4EAC", 1, 0), kKeywordNoMatchScore);
    EXPECT_EQ(Score(name, u"\u7AD9\u4EAC", 1, 1), 4 + 200 * 256);
    EXPECT_EQ(Score(name, u"", 1, 0), 4);
    EXPECT_EQ(MatchSearchKeyword(name, u"\u4E1C", 1, 0, nullptr), 0);
}

TEST(Utf16Text, KeywordRankNarrowWithSegments) {
    struct Case {
        const char* name;
        const char* keyword;
        int mode;
        int32_t score;
    };
    const Case cases[] = {
        {"abcd", "bd", 0, 2 + 2 + 4 + (4 - 2 + 100)},
        {"abcd", "ab", 0, 1 + 1 + 2},
        {"abcd", "", 0, 0},
        {"abcd", "e", 0, kKeywordNoMatchScore},
        {"abcd", "db", 0, kKeywordNoMatchScore},
        // c lies in the second segment: matching starts again after the TAB at index 2.
        {"ab\tcd", "c", 0, (4 - 2) + 4},
        // a matches in the first segment, then d is met past the TAB: start again with a,
        // which the second segment lacks.
        {"ab\tcd", "ad", 0, kKeywordNoMatchScore},
        // The rank of the first segment stays when matching starts again.
        {"ab\tac", "ac", 0, (1 + 1) + (4 - 2 + 4) + (5 - 2)},
        // Any order: p is the segment start; 200 for every character after the first.
        {"abcd", "db", 1, 0 + 0 + 200},
        {"ab\tcd", "dc", 1, (3 - 2 + 3) + (3 - 2 + 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Score(c.name, c.keyword, 0, c.mode), c.score)
            << c.name << " / " << c.keyword << " mode " << c.mode;
}

TEST(Utf16Text, KeywordItems) {
    // "a b" cd with a blank as separator: the items a b and cd.
    const char* list = "\"a b\" cd";
    EXPECT_EQ(CountKeywordItems(list, ' '), 2);
    char item[32];
    EXPECT_EQ(GetKeywordItem(list, ' ', 0, item), 3);
    EXPECT_STREQ(item, "a b");
    EXPECT_EQ(GetKeywordItem(list, ' ', 1, item), 2);
    EXPECT_STREQ(item, "cd");
    EXPECT_EQ(GetKeywordItem(list, ' ', 2, item), -1);
    EXPECT_STREQ(item, "");

    struct Case {
        const char* list;
        int32_t count;
    };
    const Case cases[] = {{"", 0},     {"   ", 0}, {"ab", 1},     {"  ab  cd ", 2},
                          {"ab c", 2}, {"\"x", 1}, {"\"\" a", 2}, {"a,b", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CountKeywordItems(c.list, ' '), c.count) << c.list;
    EXPECT_EQ(CountKeywordItems(nullptr, ' '), 0);
    EXPECT_EQ(GetKeywordItem("ab c", ' ', 1, item), 1);
    EXPECT_STREQ(item, "c");

    char16_t wide[32];
    EXPECT_EQ(CountKeywordItemsWide(u"\u5317\u4EAC,\"\u897F,\u7AD9\"", u','), 2);
    EXPECT_EQ(GetKeywordItemWide(u"\u5317\u4EAC,\"\u897F,\u7AD9\"", u',', 1, wide), 3);
    EXPECT_EQ(std::u16string(wide), u"\u897F,\u7AD9");
}

TEST(Utf16Text, MatchSearchKeywordsNeedsEveryItem) {
    const char* list = "\"a b\" cd";
    EXPECT_EQ(MatchSearchKeywords("xx a b yy cd", list, 0, ' '), 1);
    EXPECT_EQ(MatchSearchKeywords("xx ab cd", list, 0, ' '), 0);
    EXPECT_EQ(MatchSearchKeywords("a b", list, 0, ' '), 0);
    EXPECT_EQ(MatchSearchKeywords("anything", "   ", 0, ' '), 1);  // no item
    EXPECT_EQ(MatchSearchKeywords("anything", "\"\"", 0, ' '), 1); // only an empty item
    const char16_t* name = u"\u5317\u4EAC\u897F\u7AD9";
    EXPECT_EQ(MatchSearchKeywords(name, u"\u7AD9 \u5317", 1, ' '), 1);
    EXPECT_EQ(MatchSearchKeywords(name, u"\u7AD9 \u4E1C", 1, ' '), 0);
    // The wide separator is the byte widened as a signed value.
    EXPECT_EQ(MatchSearchKeywords(name, u"\u7AD9\uFFB0\u5317", 1, char(0xB0)), 1);
    // An item longer than the work area is cut to 127 bytes.
    std::string longItem(200, 'k');
    EXPECT_EQ(MatchSearchKeywords((std::string(127, 'k') + "!").c_str(), longItem.c_str(), 0, ' '),
              1);
}

TEST(Utf16Text, SimplifiedTraditionalConversion) {
    char16_t text[] = u"\u56FD\u53D1"; // 国发
    EXPECT_EQ(WideToTraditional(text), 2);
    EXPECT_EQ(std::u16string(text), u"\u570B\u767C"); // 國發
    char16_t hair[] = u"\u9AEE";                      // 髮
    EXPECT_EQ(WideToSimplified(hair), 1);
    EXPECT_EQ(std::u16string(hair), u"\u53D1");
    char16_t back[] = u"\u540E"; // 后 -> 後
    EXPECT_EQ(WideToTraditional(back), 1);
    EXPECT_EQ(std::u16string(back), u"\u5F8C");
    char16_t latin[] = u"Ab1\u570B";
    EXPECT_EQ(WideToTraditional(latin), 0);
    EXPECT_EQ(std::u16string(latin), u"Ab1\u570B");
    EXPECT_EQ(WideToSimplified(latin), 1);
    EXPECT_EQ(std::u16string(latin), u"Ab1\u56FD");
    EXPECT_EQ(WideToSimplified(nullptr), 0);
}

// Words a traditional-script unit shows: each character takes its most used form, in the Taiwan
// standard shape, and a character that is itself the usual form stays.
TEST(Utf16Text, WordsTakeTheUsualTraditionalForms) {
    const struct {
        const char16_t* simplified;
        const char16_t* traditional;
    } words[] = {
        {u"前方2公里", u"前方2公里"}, // every distance on the screen
        {u"里程", u"里程"},           {u"三里屯", u"三里屯"}, {u"钟楼", u"鐘樓"},
        {u"岩石", u"岩石"},           {u"群岛", u"群島"},     {u"托盘", u"托盤"},
        {u"签名", u"簽名"},           {u"瀑布", u"瀑布"},     {u"干部", u"幹部"},
        {u"为了", u"為了"},           {u"众人", u"眾人"},     {u"伪造", u"偽造"},
        {u"启动", u"啟動"},           {u"湿地", u"濕地"},     {u"起床", u"起床"},
        {u"山峰", u"山峰"},           {u"台北", u"臺北"},     {u"国发", u"國發"},
        {u"后面", u"後面"},
    };
    for (const auto& w : words) {
        std::u16string text = w.simplified;
        WideToTraditional(text.data());
        EXPECT_EQ(text, w.traditional) << "word " << (&w - words);
        // And back: each traditional form gives its simplified character.
        WideToSimplified(text.data());
        EXPECT_EQ(text, w.simplified) << "word " << (&w - words);
    }
}

TEST(Utf16Text, PairTablesAreSortedAndEveryKeyIsFound) {
    struct Table {
        const CharPair* pairs;
        int32_t count;
    };
    for (Table t : {Table{SimplifiedTraditionalPairs, SimplifiedTraditionalPairCount},
                    Table{TraditionalSimplifiedPairs, TraditionalSimplifiedPairCount}}) {
        ASSERT_GT(t.count, 2000);
        for (int32_t i = 0; i < t.count; ++i) {
            if (i > 0) {
                ASSERT_LT(t.pairs[i - 1].key, t.pairs[i].key);
            }
            ASSERT_NE(t.pairs[i].value, 0);
            ASSERT_NE(t.pairs[i].value, t.pairs[i].key);
            ASSERT_EQ(LookupCharPair(t.pairs[i].key, t.pairs, t.count), t.pairs[i].value);
            // A code between two keys is absent.
            if (i > 0 && t.pairs[i].key - t.pairs[i - 1].key > 1) {
                ASSERT_EQ(LookupCharPair(uint16_t(t.pairs[i].key - 1), t.pairs, t.count), 0);
            }
        }
        EXPECT_EQ(LookupCharPair(u'A', t.pairs, t.count), 0);
        EXPECT_EQ(LookupCharPair(0xFFFF, t.pairs, t.count), 0);
    }
}

TEST(Utf16Text, LookupCharPairSmallTables) {
    const CharPair pairs[] = {{10, 100}, {20, 200}, {30, 300}};
    EXPECT_EQ(LookupCharPair(10, pairs, 3), 100);
    EXPECT_EQ(LookupCharPair(30, pairs, 3), 300);
    EXPECT_EQ(LookupCharPair(20, pairs, 2), 200);
    EXPECT_EQ(LookupCharPair(10, pairs, 1), 100);
    EXPECT_EQ(LookupCharPair(15, pairs, 3), 0);
    EXPECT_EQ(LookupCharPair(10, pairs, 0), 0);
    EXPECT_EQ(LookupCharPair(10, nullptr, 3), 0);
}

} // namespace test_utf16text
