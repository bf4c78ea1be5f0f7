// Road stretches: short links that simply continue a road merge into one stretch.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/road_stretch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_road_stretch {

class RoadStretchTest : public GuidanceNetTest {
public:
    RoadStretchInfo From(char a, char b, int32_t* result = nullptr) {
        const LinkAt l = Between(a, b);
        RoadStretchInfo s;
        std::memset(&s, 0, sizeof s);
        const int32_t rc = BuildJunctionInfo(&s, l.cell, l.link, l.direction, nullptr);
        if (result != nullptr) *result = rc;
        return s;
    }
};

TEST_F(RoadStretchTest, ShortLinksMergeUpToSixPieces) {
    Build("../../guidance/junction/nets/stretches");
    // Seven short links: six pieces.
    int32_t rc = -9;
    RoadStretchInfo s = From('A', 'B', &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(s.pieceCount, 6);
    EXPECT_EQ(StretchKind(s), 1u);
    EXPECT_NEAR(double(StretchLength(s)), 48, 3);
    RouteLinkEntry node{};
    ASSERT_EQ(GetRouteLinkEntry(s.end0Node.cell, int32_t(s.end0Node.node), &node), 0);
    EXPECT_EQ(LetterAt(NodeX(node), NodeY(node)), 'G'); // direction 0: the far end in end0Node
    // Under 50 m the longer link still joins; it becomes the dominant piece.
    s = From('D', 'E');
    EXPECT_EQ(s.pieceCount, 5); // D-E .. G-H and H-I
    EXPECT_EQ(StretchDominant(s), 4u);
    EXPECT_NEAR(double(StretchLength(s)), 4 * 8 + 80, 4);
    // Westwards from H to the dead end at A: six pieces again, the far end in end1Node.
    s = From('H', 'G');
    EXPECT_EQ(s.pieceCount, 6);
    EXPECT_EQ(StretchDirection(s), 1u);
    ASSERT_EQ(GetRouteLinkEntry(s.end1Node.cell, int32_t(s.end1Node.node), &node), 0);
    EXPECT_EQ(LetterAt(NodeX(node), NodeY(node)), 'B');
    // A node of three links ends a stretch, a dead end too.
    EXPECT_EQ(From('J', 'I').pieceCount, 1);
    EXPECT_EQ(From('B', 'A').pieceCount, 1);
    // A first link over 50 m ends the stretch at once; its headings are its own.
    const LinkAt ih = Between('I', 'H');
    RoadStretchInfo h = From('I', 'H');
    EXPECT_EQ(h.pieceCount, 1);
    RoadLinkInfo info;
    ASSERT_EQ(GetRoadLinkInfo(ih.cell, ih.link, &info), 0);
    EXPECT_EQ(h.heading0, info.heading0);
    EXPECT_EQ(h.heading1, info.heading1);
    EXPECT_EQ(StretchDirection(h), uint32_t(ih.direction));
}

TEST_F(RoadStretchTest, BadArguments) {
    Build("../../guidance/junction/nets/stretches");
    const LinkAt ab = Between('A', 'B');
    RoadStretchInfo s{};
    EXPECT_EQ(BuildJunctionInfo(nullptr, ab.cell, ab.link, 0, nullptr), -1);
    EXPECT_EQ(BuildJunctionInfo(&s, ab.cell, 0, 0, nullptr), -1);
    EXPECT_EQ(BuildJunctionInfo(&s, ab.cell, 999, 0, nullptr), -1);
    EXPECT_NE(BuildJunctionInfo(&s, ab.cell + 77, ab.link, 0, nullptr), 0);
}

TEST(StretchHeadings, GroupsOfCellsPullTheHeadings) {
    struct Case {
        int16_t first0, first1, second0, second1;
        uint16_t firstLength, secondLength;
        int16_t heading0, heading1;
    } const cases[] = {
        {10, 190, 350, 170, 100, 100, 0, 180}, // across north: 0, not 180
        {10, 190, 350, 170, 100, 300, 355, 175},
        {90, 270, 90, 270, 50, 50, 90, 270},
        {0, 180, 90, 270, 100, 0, 0, 180}, // a piece of no length pulls nothing
    };
    for (const Case& c : cases) {
        RoadStretchInfo s;
        std::memset(&s, 0, sizeof s);
        s.pieceCount = 2;
        s.pieces[0] = StretchPiece{1, 1, c.firstLength, c.first0, c.first1};
        s.pieces[1] = StretchPiece{2, 1, c.secondLength, c.second0, c.second1};
        CombineStretchHeadings(&s);
        EXPECT_EQ(s.heading0, c.heading0) << c.first0 << " " << c.second0;
        EXPECT_EQ(s.heading1, c.heading1) << c.first1 << " " << c.second1;
    }
}

} // namespace test_road_stretch
