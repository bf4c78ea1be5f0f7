// Simplified <-> traditional tables: common forms both ways, sorted tables without self pairs.
#include <gtest/gtest.h>

#include <string>

#include "platform/chinese_variants.h"
#include "platform/utf16text.h"

namespace test_chinese_variants {

// The text comes in by value because the conversion writes in place, here into the copy. It
// replaces characters without changing the length, as the string's size is not updated afterwards.
std::u16string ToTraditional(std::u16string text) {
    WideToTraditional(text.data());
    return text;
}

std::u16string ToSimplified(std::u16string text) {
    WideToSimplified(text.data());
    return text;
}

// Strictly rising keys also rule out duplicates, so each key has exactly one value. Looking up
// every key must then return the value stored beside it.
TEST(ChineseVariants, TablesAreSortedWithoutSelfPairs) {
    struct Table {
        const CharPair* pairs;
        int32_t count;
    } tables[] = {{SimplifiedTraditionalPairs, SimplifiedTraditionalPairCount},
                  {TraditionalSimplifiedPairs, TraditionalSimplifiedPairCount}};
    for (const Table& t : tables) {
        // Without a minimum count an empty table would pass, because the loop below would never
        // run.
        ASSERT_GT(t.count, 2000);
        for (int32_t i = 0; i < t.count; ++i) {
            EXPECT_NE(t.pairs[i].key, t.pairs[i].value) << i;
            // 0x4E00 is where the CJK Unified Ideographs block starts, so Latin letters and digits
            // are never keys.
            EXPECT_GE(t.pairs[i].key, 0x4E00) << i;
            if (i > 0) {
                EXPECT_LT(t.pairs[i - 1].key, t.pairs[i].key) << i;
            }
            EXPECT_EQ(LookupCharPair(t.pairs[i].key, t.pairs, t.count), t.pairs[i].value);
        }
    }
}

// Characters that are their own common form stay; the common form wins where several exist.
TEST(ChineseVariants, CommonFormsOfSingleCharacters) {
    // The two directions are not inverses of each other. Both 髮 and 發 become 发, but 发 goes back
    // only to 發; 隻 becomes 只, while 只 stays as it is.
    struct Case {
        const char16_t* simplified;
        const char16_t* traditional;
    } toTraditional[] = {
        {u"国发", u"國發"}, {u"后", u"後"}, {u"出", u"出"}, {u"当", u"當"},
        {u"台", u"臺"},     {u"只", u"只"}, {u"着", u"着"}, {u"面", u"面"},
    };
    for (const Case& c : toTraditional)
        EXPECT_EQ(ToTraditional(c.simplified), std::u16string(c.traditional));
    struct Back {
        const char16_t* traditional;
        const char16_t* simplified;
    } toSimplified[] = {
        {u"髮", u"发"}, {u"發", u"发"}, {u"著", u"著"}, {u"當", u"当"},
        {u"臺", u"台"}, {u"隻", u"只"}, {u"後", u"后"}, {u"裡", u"里"},
    };
    for (const Back& c : toSimplified)
        EXPECT_EQ(ToSimplified(c.traditional), std::u16string(c.simplified));
    // The text has to be a writable array because it is converted in place. With nothing to
    // replace, the result is 0 and the text is unchanged.
    char16_t latin[] = u"Ab1";
    EXPECT_EQ(WideToTraditional(latin), 0);
    EXPECT_EQ(std::u16string(latin), u"Ab1");
}

// Words a driver sees: place names of Hong Kong and Macao and common map words, both ways.
TEST(ChineseVariants, CommonWordsBothWays) {
    // Rows with equal columns, such as 出口 and 高速公路, check that shared characters pass through both
    // ways.
    struct Case {
        const char16_t* simplified;
        const char16_t* traditional;
    } cases[] = {
        {u"中华人民共和国", u"中華人民共和國"},
        {u"香港特别行政区", u"香港特別行政區"},
        {u"澳门", u"澳門"},
        {u"九龙城区", u"九龍城區"},
        {u"铜锣湾", u"銅鑼灣"},
        {u"荃湾", u"荃灣"},
        {u"观塘", u"觀塘"},
        {u"离岛", u"離島"},
        {u"黄大仙", u"黃大仙"},
        {u"花地玛堂区", u"花地瑪堂區"},
        {u"圣方济各堂区", u"聖方濟各堂區"},
        {u"风顺堂区", u"風順堂區"},
        {u"广东省", u"廣東省"},
        {u"出口", u"出口"},
        {u"当前位置", u"當前位置"},
        {u"高速公路", u"高速公路"},
        {u"停车场", u"停車場"},
        {u"火车站", u"火車站"},
        {u"医院", u"醫院"},
        {u"机场", u"機場"},
        {u"加油站", u"加油站"},
        {u"请在前方路口左转", u"請在前方路口左轉"},
        {u"只有一条路线", u"只有一條路線"},
        {u"导航结束", u"導航結束"},
    };
    // A word fits this list only if each of its characters survives the round trip. One with 髮
    // would not, as its simplified form comes back as 發.
    for (const Case& c : cases) {
        EXPECT_EQ(ToTraditional(c.simplified), std::u16string(c.traditional));
        EXPECT_EQ(ToSimplified(c.traditional), std::u16string(c.simplified));
    }
}

} // namespace test_chinese_variants
