// Direction signs split into their names, and the names a link's sign shows.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/direction_sign.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

std::u16string Middles(const DirectionSignParts& p) {
    std::u16string out;
    for (int32_t k = 0; k < p.middleCount; ++k)
        out += (k > 0 ? u"|" : u"") + std::u16string(p.middle[k]);
    return out;
}

TEST(DirectionSign, SplitsIntoNames) {
    const struct {
        const char16_t* text;
        uint16_t flags;
        const char16_t* first;
        const char16_t* middles; // joined by '|'
        const char16_t* last;
    } cases[] = {
        {u"F(M1,M2)*L;", 7, u"F", u"M1|M2", u"L"},
        {u"A1(苏黎世,巴塞尔)", 3, u"A1", u"苏黎世|巴塞尔", u""},
        {u"(M1)*L;", 6, u"", u"M1", u"L"},
        {u"Vaduz", 1, u"Vaduz", u"", u""},
        {u"F()*;", 1, u"F", u"", u""},
        {u"F(,M2,)", 3, u"F", u"M2", u""},               // empty names are no names
        {u"F(M1", 3, u"F", u"M1", u""},                  // unclosed brackets end with the text
        {u"F(M1)x*L", 7, u"F", u"M1", u"L"},             // what follows ')' is no name
        {u"F*L;rest", 5, u"F", u"", u"L"},               // the last name ends at ';'
        {u"(a,b,c,d,e,f,g)", 2, u"", u"a|b|c|d|e", u""}, // five middle names at most
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ(abcdefghijklmnopqrstuvwxyz)*0123456789012345678901;", 7,
         u"ABCDEFGHIJKLMNOPQRS", u"abcdefghijklmnopqrs", u"0123456789012345678"},
    };
    for (const auto& c : cases) {
        DirectionSignParts p;
        std::memset(&p, 0xEE, sizeof p);
        SCOPED_TRACE(Narrow(c.text));
        ASSERT_EQ(SplitDirectionSign(c.text, &p), 0);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(std::u16string(p.first), c.first);
        EXPECT_EQ(Middles(p), c.middles);
        EXPECT_EQ(std::u16string(p.last), c.last);
        for (int32_t k = p.middleCount; k < DIRECTION_SIGN_MIDDLE_LIMIT; ++k)
            EXPECT_EQ(p.middle[k][0], 0);
    }
}

TEST(DirectionSign, NothingToSplit) {
    DirectionSignParts p;
    const char16_t* texts[] = {nullptr, u""};
    for (const char16_t* t : texts) {
        std::memset(&p, 0xEE, sizeof p);
        EXPECT_EQ(SplitDirectionSign(t, &p), -1);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.middleCount, 0);
        EXPECT_EQ(p.first[0], 0);
    }
    EXPECT_EQ(SplitDirectionSign(u"F(M)", nullptr), -1);
}

class LinkNameTest : public GuidanceNetTest {};

TEST_F(LinkNameTest, NoSignNoName) {
    Build("crossroads");
    const LinkAt ae = Between('A', 'E');
    char16_t out[32];
    for (int32_t want = 0; want <= 1; ++want) {
        out[0] = u'x';
        EXPECT_EQ(BuildLinkNameText(want, ae.cell, ae.link, ae.direction, out, sizeof out), 0);
        EXPECT_EQ(out[0], 0);
    }
    out[0] = u'x';
    EXPECT_EQ(BuildLinkNameText(1, ae.cell, 0, 0, out, sizeof out), 0); // no such link
    EXPECT_EQ(BuildLinkNameText(1, 0, 1, 0, out, sizeof out), 0);       // no such cell
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(BuildLinkNameText(1, ae.cell, ae.link, 0, nullptr, 32), 0);
    EXPECT_EQ(BuildLinkNameText(1, ae.cell, ae.link, 0, out, 1), 0);
}

} // namespace
