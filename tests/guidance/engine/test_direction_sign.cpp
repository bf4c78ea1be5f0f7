// Direction signs split into their names, and the names a link's sign shows.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/direction_sign.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace test_direction_sign {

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

// The kit writes a one-way ramp's sign whole and a two-way road's one part per direction; the
// names come out by the direction driven.
TEST_F(LinkNameTest, NamesByDirection) {
    Build("../../guidance/junction/nets/exit_signs");
    auto place = [&](const char* osm) { return roads_.places.at(osm); };
    const LinkAt xy = Between('X', 'Y'), yw = Between('Y', 'W'), wy = Between('W', 'Y');
    const struct {
        LinkAt link;
        int32_t wantDirections;
        std::u16string names;
    } cases[] = {
        {xy, 1, place("Buchs") + u"," + place("Sevelen")},
        {xy, 0, u"13"},
        {yw, 1, place("Schaan")},
        {wy, 1, place("Vaduz")},
        {yw, 0, u""}, // no ref on that sign
    };
    for (const auto& c : cases) {
        char16_t out[64];
        const int32_t bytes = BuildLinkNameText(c.wantDirections, c.link.cell, c.link.link,
                                                c.link.direction, out, sizeof out);
        EXPECT_EQ(std::u16string(out), c.names) << c.wantDirections;
        EXPECT_EQ(bytes, int32_t(2 * c.names.size()));
    }
    // Cut to the room, never ending on the separator.
    char16_t out[4];
    EXPECT_EQ(BuildLinkNameText(1, xy.cell, xy.link, 0, out, sizeof out), 4);
    EXPECT_EQ(std::u16string(out), place("Buchs"));
    char16_t two[2];
    EXPECT_EQ(BuildLinkNameText(1, xy.cell, xy.link, 0, two, sizeof two), 2);
    EXPECT_EQ(two[0], place("Buchs")[0]);
    EXPECT_EQ(two[1], 0);
}

// A motorway junction's ref and a toll booth's name are their node texts; a plain node has none.
TEST_F(LinkNameTest, NodeTexts) {
    Build("../../guidance/junction/nets/exit_signs");
    // The node drawn as a letter (in the first cell that has it).
    auto node = [&](char letter, uint32_t* cell, int32_t* number) {
        for (const CompiledCell& c : roads_.cells) {
            RoadView hv;
            if (hv.Open(c.id, 6) != 0) continue;
            for (int32_t n = 1; n <= hv.u.nodeCount; ++n) {
                RoadNodeInfo info{};
                if (ReadRoadNode(hv.u, n, &info) && LetterAt(info.x, info.y) == letter) {
                    *cell = uint32_t(c.id), *number = n;
                    return;
                }
            }
        }
        ADD_FAILURE() << "no node " << letter;
    };
    const std::u16string toll = roads_.places.at("Mautstelle");
    struct Case {
        char letter;
        const char16_t* text;
        uint32_t cell = 0;
        int32_t node = 0;
    } cases[] = {{'X', u"12"}, {'T', toll.c_str()}, {'Y', nullptr}};
    for (Case& c : cases)
        node(c.letter, &c.cell, &c.node);
    for (const Case& c : cases) {
        RouteLinkEntry entry{};
        ASSERT_EQ(GetRouteLinkEntry(c.cell, c.node, &entry), 0) << c.letter;
        char16_t text[20] = {};
        void* got = CopyRouteLinkText(entry, text, sizeof text);
        if (c.text == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_EQ(std::u16string(text), c.text);
        }
    }
}

} // namespace test_direction_sign
