// The hidden-page codes of the name search: which texts are codes or their beginnings (no
// "nothing found" notice for those), with the built-in engineering code and a configured one.
#include "hmi/screens/search/name_search_screen.h"

#include "core/config.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_name_search_codes {

class NameSearchCodes : public ::testing::Test {
protected:
    void SetUp() override { saved_ = g_NaviConfig; }
    void TearDown() override { g_NaviConfig = saved_; }
    static void Configure(const char* code) {
        std::memset(g_NaviConfig.EngineeringAccessCode, 0,
                    sizeof g_NaviConfig.EngineeringAccessCode);
        std::strncpy(g_NaviConfig.EngineeringAccessCode, code, CONFIG_ACCESS_CODE_CHARS);
    }
    NaviConfig saved_{};
};

TEST_F(NameSearchCodes, CodesAndTheirBeginningsAreNotOrdinaryKeywords) {
    struct Case {
        const char* configured;
        const char16_t* text;
        int32_t ordinary;
    } cases[] = {
        {"", u"*", 0},
        {"", u"*93", 0},
        {"", u"*930#", 0},
        {"", u"*930#1", 1},
        {"", u"*1", 1},
        {"", u"G", 0},
        {"", u"GGGGGG", 0},
        {"", u"GGGGGGG", 1},
        {"", u"GGH", 1},
        {"", u"GH", 1},
        {"", u"T", 0}, // a lone T also without the file
        {"", u"TT", 1},
        {"", u"TTTTTT", 1}, // the map-information file is not read
        {"", u"BJHL", 1},
        {"", u"北京", 1},
        {"", u"", 1},
        {"*12#", u"*1", 0},
        {"*12#", u"*12#", 0},
        {"*12#", u"*9", 1},
        {"*12#", u"*930#", 1},       // the built-in code is an ordinary keyword then
        {"12345678", u"1234567", 0}, // a long configured code: all its beginnings
        {"12345678", u"12345678", 0},
    };
    for (const Case& c : cases) {
        Configure(c.configured);
        EXPECT_EQ(IsOrdinaryKeyword(c.text), c.ordinary)
            << "configured '" << c.configured << "', text of "
            << std::char_traits<char16_t>::length(c.text);
    }
}

TEST_F(NameSearchCodes, AnEmptyConfigurationKeepsTheBuiltInCode) {
    Configure("");
    EXPECT_EQ(std::u16string(EngineeringAccessCode()), u"*930#");
    Configure("#88*");
    EXPECT_EQ(std::u16string(EngineeringAccessCode()), u"#88*");
    // The entry's eight characters fill the field without a terminator.
    std::memcpy(g_NaviConfig.EngineeringAccessCode, "ABCDEFGH", 8);
    EXPECT_EQ(std::u16string(EngineeringAccessCode()), u"ABCDEFGH");
}

} // namespace test_name_search_codes
