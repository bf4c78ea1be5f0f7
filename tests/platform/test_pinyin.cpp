#include "platform/pinyin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace test_pinyin {

struct MatchCase {
    const char16_t* text;
    const char16_t* keyword;
    int32_t mode;
    int32_t expected;
};

TEST(KeywordMatch, Cases) {
    const MatchCase cases[] = {
        {u"北京西站", u"BJ", 2, 1},
        {u"北京西站", u"bj", 2, 0}, // initials of Chinese names are upper case
        {u"北京西站", u"XZ", 2, 1},
        {u"北京西站", u"BX", 2, 0}, // not consecutive
        {u"北京西站", u"BJXZ", 2, 1},
        {u"北京西站", u"BJXZA", 2, 0}, // keyword longer than the text
        {u"重庆", u"ZQ", 2, 1},        // 重 reads CHONG2 and ZHONG4
        {u"重庆", u"CQ", 2, 1},
        {u"北京", u"京", 2, 1}, // not ASCII: substring
        {u"北京", u"南", 2, 0},
        {u"北京", u"", 2, 1},
        {u"北京", nullptr, 1, 1},
        {u"北京", u"BJ", 0, 0}, // substring mode takes the letters as they are
        {u"Shell Station", u"ll S", 0, 1},
        {u"Shell Station", u"She", 1, 1}, // ASCII characters are their own initials
        {u"北京", u"BJ", 7, 1},           // unknown mode
        {u"银行", u"YH", 2, 1},           // 行 reads HANG and XING
        {u"银行", u"YX", 2, 1},
        {u"\u25CB一", u"LY", 2, 1}, // the circle reads LING
        {u"\u3000北京", u"BJ", 2, 1},
        {u"\u3000北京", u"\u3000", 2, 1},
        {nullptr, u"BJ", 2, 0},
    };
    for (const MatchCase& c : cases) {
        std::u16string text = c.text ? c.text : u"(null)";
        EXPECT_EQ(KeywordMatch(c.text, c.keyword, c.mode), c.expected)
            << "case " << (&c - cases) << " mode " << c.mode;
    }
}

TEST(KeywordMatch, CommonPlaceNames) {
    const struct {
        const char16_t* name;
        const char16_t* initials;
    } names[] = {
        {u"上海虹桥火车站", u"SHHQHCZ"},
        {u"广州白云机场", u"GZBYJC"},
        {u"深圳湾公园", u"SZWGY"},
        {u"天安门广场", u"TAMGC"},
        {u"南京路步行街", u"NJLBXJ"},
        {u"杭州西湖", u"HZXH"},
        {u"成都", u"CD"},
        {u"长沙", u"CS"},
        {u"长城", u"CC"},
        {u"厦门", u"XM"},
        {u"中关村大街", u"ZGCDJ"},
        {u"人民医院", u"RMYY"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(KeywordMatch(n.name, n.initials, 2), 1) << std::u16string(n.initials).size();
        // Every consecutive piece of two initials matches too.
        std::u16string all = n.initials;
        for (size_t i = 0; i + 2 <= all.size(); ++i)
            EXPECT_EQ(KeywordMatch(n.name, all.substr(i, 2).c_str(), 2), 1);
    }
    EXPECT_EQ(KeywordMatch(u"长城", u"ZC", 2), 1); // 长 reads CHANG and ZHANG
    EXPECT_EQ(KeywordMatch(u"成都", u"CX", 2), 0);
}

// Readings the dictionaries keep beside kMandarin's: the modern reading of a rare character and
// the second reading of a place name; the older readings still match.
TEST(KeywordMatch, ReadingsOfEveryDictionary) {
    const struct {
        const char16_t* name;
        const char16_t* initials;
    } cases[] = {
        {u"洪洞县", u"HTX"},                   // 洞 tóng in 洪洞
        {u"洪洞县", u"HDX"}, {u"曝光", u"BG"}, // 曝 bào
        {u"曝晒", u"PS"},    {u"吐蕃", u"TB"}, // 蕃 bō
        {u"吐蕃", u"TF"},    {u"川芎", u"CX"}, // 芎 xiōng
        {u"川芎", u"CQ"},    {u"菹", u"Z"},    // 菹 zū
        {u"菹", u"J"},       {u"尢", u"W"},    // 尢 wāng
        {u"尢", u"Y"},       {u"碌碡", u"LZ"}, // 碡 zhou
        {u"碌碡", u"LD"},    {u"豆豉", u"DC"}, // 豉 chǐ
        {u"豆豉", u"DS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeywordMatch(c.name, c.initials, 2), 1) << "case " << (&c - cases);
    EXPECT_EQ(KeywordMatch(u"洪洞县", u"HXX", 2), 0);
}

TEST(KeywordMatch, LongTextsAndKeywords) {
    // 100 characters: 99 x 北 then 京; keywords of 40 initials fit exactly or miss by one.
    std::u16string text(99, u'北');
    text += u'京';
    std::u16string hit(39, u'B');
    hit += u'J';
    EXPECT_EQ(KeywordMatch(text.c_str(), hit.c_str(), 2), 1);
    std::u16string miss(38, u'B');
    miss += u"JJ";
    EXPECT_EQ(KeywordMatch(text.c_str(), miss.c_str(), 2), 0);
    std::u16string tooLong(101, u'B');
    EXPECT_EQ(KeywordMatch(text.c_str(), tooLong.c_str(), 2), 0);
    // A text of 1,000 characters of five initials each still matches at its end.
    std::u16string wide(1000, u'行');
    wide += u"北京";
    EXPECT_EQ(KeywordMatch(wide.c_str(), u"XHBJ", 2), 1);
    EXPECT_EQ(KeywordMatch(wide.c_str(), u"XHBJX", 2), 0);
}

TEST(GetPinyinInitials, Cases) {
    char out[6];
    EXPECT_EQ(GetPinyinInitials(u'行', out), 2);
    EXPECT_STREQ(out, "HX");
    EXPECT_EQ(GetPinyinInitials(u'A', out), 1);
    EXPECT_STREQ(out, "A");
    EXPECT_EQ(GetPinyinInitials(u'a', out), 1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(GetPinyinInitials(0x3000, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetPinyinInitials(0x07, out), 1); // a control code has an empty reading
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetPinyinInitials(u'中', out), 1);
    EXPECT_STREQ(out, "Z");
    EXPECT_EQ(GetPinyinInitials(u'重', out), 3); // chóng, zhòng, and the dictionary's tóng
    EXPECT_STREQ(out, "CTZ");
    EXPECT_EQ(GetPinyinInitials(0x25CB, out), 1);
    EXPECT_STREQ(out, "L");
}

bool HasSyllable(char16_t code, const char* syllable) {
    int16_t entry = PinyinCodeTable[code];
    if (entry == PINYIN_NO_READING) return false;
    if (entry >= 0) return std::strcmp(PinyinSyllableTable[entry], syllable) == 0;
    for (int16_t i = 1; i <= PinyinPolyphoneTable[-entry]; ++i)
        if (std::strcmp(PinyinSyllableTable[PinyinPolyphoneTable[-entry + i]], syllable) == 0)
            return true;
    return false;
}

TEST(PinyinTables, Layout) {
    EXPECT_STREQ(PinyinSyllableTable[256], "A1");
    EXPECT_STREQ(PinyinSyllableTable[int{'Q'}], "Q");
    EXPECT_STREQ(PinyinSyllableTable[200], "");
    EXPECT_STREQ(PinyinSyllableTable[PinyinSyllableCount - 1], "ZUO5");
    for (int32_t i = 257; i < PinyinSyllableCount; ++i)
        ASSERT_LT(std::strcmp(PinyinSyllableTable[i - 1], PinyinSyllableTable[i]), 0) << i;
    // 中 lists ZHONG1 and ZHONG4; 国 has the one reading GUO2.
    int16_t zhong = PinyinCodeTable[u'中'];
    ASSERT_LT(zhong, 0);
    ASSERT_EQ(PinyinPolyphoneTable[-zhong], 2);
    EXPECT_STREQ(PinyinSyllableTable[PinyinPolyphoneTable[-zhong + 1]], "ZHONG1");
    EXPECT_STREQ(PinyinSyllableTable[PinyinPolyphoneTable[-zhong + 2]], "ZHONG4");
    ASSERT_GE(PinyinCodeTable[u'国'], 256);
    EXPECT_STREQ(PinyinSyllableTable[PinyinCodeTable[u'国']], "GUO2");
    EXPECT_TRUE(HasSyllable(u'绿', "LV4")) << "u-umlaut is V";
    EXPECT_TRUE(HasSyllable(u'行', "XING2"));
    EXPECT_TRUE(HasSyllable(u'了', "LE5")) << "no tone mark is tone 5";
    // Every polyphone list lies inside the table and names syllables.
    for (int32_t code = 0; code < 65536; ++code) {
        int16_t entry = PinyinCodeTable[code];
        if (entry == PINYIN_NO_READING) continue;
        if (entry >= 0) {
            ASSERT_LT(entry, PinyinSyllableCount);
            continue;
        }
        ASSERT_LT(-entry, PinyinPolyphoneLength);
        int16_t count = PinyinPolyphoneTable[-entry];
        ASSERT_GE(count, 2);
        ASSERT_LE(-entry + count, PinyinPolyphoneLength - 1);
        for (int16_t i = 1; i <= count; ++i)
            ASSERT_GE(PinyinPolyphoneTable[-entry + i], 256);
    }
    EXPECT_EQ(PinyinCodeTable[0x9FA5], PINYIN_NO_READING);
    EXPECT_EQ(PinyinCodeTable[0x4DFF], PINYIN_NO_READING);
}

TEST(FindWideAt, Cases) {
    const char16_t* hay = u"abcabc";
    EXPECT_EQ(FindWideAt(u"abc", hay, 6, 0), 1);
    EXPECT_EQ(FindWideAt(u"abc", hay, 6, 3), 1);
    EXPECT_EQ(FindWideAt(u"abc", hay, 6, 4), 0);
    EXPECT_EQ(FindWideAt(u"abc", hay, 5, 1), 0); // only as far as the given length
    EXPECT_EQ(FindWideAt(u"", hay, 6, 6), 1);
    EXPECT_EQ(FindWideAt(u"", hay, 6, 7), 0);
    EXPECT_EQ(FindWideAt(u"abcabcd", hay, 6, 0), 0);
}

TEST(InitialsCoverKeyword, PackedLists) {
    // 北 {B}, 京 {J}, 行 {H, X}
    const uint8_t lists[] = {1, 'B', 1, 'J', 2, 'H', 'X'};
    EXPECT_EQ(InitialsCoverKeyword(lists, "BJX", 3), 1);
    EXPECT_EQ(InitialsCoverKeyword(lists, "BJH", 3), 1);
    EXPECT_EQ(InitialsCoverKeyword(lists, "BJZ", 3), 0);
    EXPECT_EQ(InitialsCoverKeyword(lists, "", 0), 1);
}

SearchResultRecord Named(const char16_t* name) {
    SearchResultRecord r{};
    std::memcpy(r.name, name, std::char_traits<char16_t>::length(name) * 2);
    return r;
}

TEST(FilterResultsByKeyword, KeepsMatchesInOrder) {
    SearchResultRecord records[] = {Named(u"北京西站"), Named(u"上海站"), Named(u"北京南站"),
                                    Named(u"广州")};
    records[2].head[0] = 7;
    EXPECT_EQ(FilterResultsByKeyword(u"", records, 4), 4);
    EXPECT_EQ(std::u16string(records[1].name), u"上海站");
    EXPECT_EQ(FilterResultsByKeyword(u"BJ", records, 4), 2);
    EXPECT_EQ(std::u16string(records[0].name), u"北京西站");
    EXPECT_EQ(std::u16string(records[1].name), u"北京南站");
    EXPECT_EQ(records[1].head[0], 7);
    EXPECT_EQ(FilterResultsByKeyword(u"BJ", records, 0), 0);
    // A full 32-unit name without a terminator is read to its end and no further.
    SearchResultRecord full[2] = {};
    for (char16_t& unit : full[0].name)
        unit = u'北';
    full[0].tail[0] = 'J';
    EXPECT_EQ(FilterResultsByKeyword(u"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBJ", full, 1), 0);
}

} // namespace test_pinyin
