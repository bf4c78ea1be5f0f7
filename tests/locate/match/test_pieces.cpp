// Straight pieces of a link and the projection onto a run of shape points.
#include "tests/locate/engine/engine_fixture.h"
#include "tests/locate/match/match_fixture.h"

#include "locate/engine/link_pieces.h"

#include <cmath>

namespace test_pieces {

// Checks how a link's shape is cut into straight pieces, and how a car position is projected onto
// shape points and onto the nearest piece. The first tests build their points by hand with Walk
// and cut them through Split, which appends to the context's piece list; lastPieceIndex is the
// list's last used index, so -1 means empty and loops reset it before each cut. The last test
// takes links from the fixture's map and runs collecting and searching together.
class PiecesTest : public PositioningContextTest {
protected:
    void SetUp() override { PositioningContextTest::SetUp(); }
    int32_t Split(const std::vector<LinkPoint>& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return SplitLinkIntoPieces(&nav_, 3, int32_t(p.size()), p.data(), 0, int32_t(p.size()) - 1,
                                   x0, y0, x1, y1);
    }
};

// Points along a heading (mathematical degrees) from (x, y), step units apart.
void Walk(std::vector<LinkPoint>* p, double heading, int32_t steps, double step) {
    // A copy, because push_back may move the vector's storage. Each point is computed from this
    // start, not from the one before, so rounding to whole units does not add up along the run.
    // The vector must already hold a point.
    LinkPoint last = p->back();
    for (int32_t i = 1; i <= steps; ++i)
        p->push_back({int32_t(std::lround(last.x + i * step * std::cos(heading * M_PI / 180))),
                      int32_t(std::lround(last.y + i * step * std::sin(heading * M_PI / 180)))});
}

// Half of the largest power of two an int32_t holds, so even the box's width, 2^30, does not
// overflow.
constexpr int32_t kBig = 1 << 29;

TEST_F(PiecesTest, StraightLinkIsOnePieceWithTheChordsHeading) {
    for (double heading : {0.0, 37.0, 90.0, 200.0, 301.0}) {
        SCOPED_TRACE(heading);
        std::vector<LinkPoint> p{{1000000, 2000000}};
        Walk(&p, heading, 6, 500);
        ctx_->lastPieceIndex = -1;
        ASSERT_EQ(Split(p, -kBig, -kBig, kBig, kBig), 1);
        ASSERT_EQ(ctx_->lastPieceIndex, 0);
        const LinkPiece& piece = ctx_->match.pieces[0];
        EXPECT_EQ(piece.slot, 3);
        EXPECT_EQ(piece.firstPoint, 0);
        EXPECT_EQ(piece.lastPoint, 6);
        EXPECT_NEAR(piece.heading, heading, 1.0);
        EXPECT_EQ(piece.x0, p[0].x);
        EXPECT_EQ(piece.y1, p[6].y);
    }
}

TEST_F(PiecesTest, ABendCutsTwoPiecesThatShareTheBendPoint) {
    // Each walk adds four points, so the bend is point 4: the last of one piece and the first of
    // the next. A turn of 4 degrees stays within one piece, 10 degrees already cuts.
    struct Case {
        double turn;
        int32_t pieces;
    } cases[] = {{30, 2}, {-30, 2}, {4, 1}, {10, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        std::vector<LinkPoint> p{{0, 0}};
        Walk(&p, 20, 4, 400);
        Walk(&p, 20 + c.turn, 4, 400);
        ctx_->lastPieceIndex = -1;
        Split(p, -kBig, -kBig, kBig, kBig);
        ASSERT_EQ(ctx_->lastPieceIndex + 1, c.pieces);
        if (c.pieces == 2) {
            EXPECT_EQ(ctx_->match.pieces[0].lastPoint, 4);
            EXPECT_EQ(ctx_->match.pieces[1].firstPoint, 4);
            EXPECT_NEAR(ctx_->match.pieces[0].heading, 20, 1);
            // The added 360 keeps the expected heading positive, since fmod keeps the sign: a turn
            // of -30 gives 350, where 20 - 30 would give -10.
            EXPECT_NEAR(ctx_->match.pieces[1].heading, std::fmod(380 + c.turn, 360), 1);
        }
    }
}

TEST_F(PiecesTest, APieceOutsideTheBoxIsDroppedButTheNextStartsAtTheSplit) {
    // East 4 x 400, then north 4 x 400: the box holds only the northern run.
    std::vector<LinkPoint> p{{0, 0}};
    Walk(&p, 0, 4, 400);
    Walk(&p, 90, 4, 400);
    // The eastern run lies at y = 0, below the box. The northern one climbs x = 1600 from y = 0 to
    // 1600 and crosses it; its piece still begins at point 4, outside the box, so pieces are kept
    // whole and not clipped.
    Split(p, 1500, 500, 1700, 1700);
    ASSERT_EQ(ctx_->lastPieceIndex, 0);
    EXPECT_EQ(ctx_->match.pieces[0].firstPoint, 4);
    EXPECT_EQ(ctx_->match.pieces[0].lastPoint, 8);
    EXPECT_EQ(ctx_->match.pieces[0].heading, 90);
}

TEST_F(PiecesTest, TheHundredAndFirstPieceIsDropped) {
    // A zigzag: every segment turns by 60 degrees.
    std::vector<LinkPoint> p{{0, 0}};
    for (int32_t i = 0; i < 110; ++i)
        Walk(&p, i % 2 == 0 ? 30 : -30, 1, 300);
    ASSERT_LE(p.size(), size_t(LINK_SHAPE_POINTS));
    // 110 segments make 110 pieces, one each, so a piece's index equals its first point. The last
    // slot holding its own index shows that the earliest pieces stay and the later ones are
    // dropped.
    Split(p, -kBig, -kBig, kBig, kBig);
    EXPECT_EQ(ctx_->lastPieceIndex, PIECE_SLOTS - 1);
    EXPECT_EQ(ctx_->match.pieces[PIECE_SLOTS - 1].firstPoint, PIECE_SLOTS - 1);
    // A single point makes first and last both 0, which leaves no segment to cut.
    EXPECT_EQ(Split(std::vector<LinkPoint>{{0, 0}}, -kBig, -kBig, kBig, kBig), 0);
}

TEST_F(PiecesTest, ProjectionTakesTheNearestSegmentAndTheEarlierOnATie) {
    // A U open to the south: (500, 500) lies 500 units from every arm.
    std::vector<LinkPoint> v{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    struct Case {
        int32_t px, py;
        int32_t fx, fy;
        // Kind 3 with inside 1 is a foot within a segment; kinds 1 and 2 with inside 0 are feet
        // held at a start or an end point. For kind 2 the segment is the index of that end point:
        // the car at (1300, -400) gets 3, though the segments run from 0 to 2.
        uint16_t segment, kind, inside;
        double distance;
    } cases[] = {
        {500, 500, 0, 500, 0, 3, 1, 500.0},    // the tie: the first arm
        {600, 800, 600, 1000, 1, 3, 1, 200.0}, // the second arm
        {900, 300, 1000, 300, 2, 3, 1, 100.0}, // the third
        {-300, 1400, 0, 1000, 1, 2, 0, 500.0}, // beyond the corner: the first arm's end
        {-300, -400, 0, 0, 0, 1, 0, 500.0},    // beyond the first point
        {1300, -400, 1000, 0, 3, 2, 0, 500.0}, // beyond the last point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        // Start values that no case expects, so an output left unwritten fails the checks.
        int32_t fx = -1, fy = -1;
        uint16_t segment = 99, kind = 99, inside = 99;
        double d = -1;
        ASSERT_EQ(ProjectOntoPolyline(&nav_, 4, v.data(), 0, 3, c.px, c.py, &fx, &fy, &segment,
                                      &kind, &d, &inside),
                  1);
        EXPECT_EQ(fx, c.fx);
        EXPECT_EQ(fy, c.fy);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(inside, c.inside);
        EXPECT_NEAR(d, c.distance, 1e-9);
    }
    // A refused call still clears inside, and the other outputs may be null.
    uint16_t inside = 7;
    EXPECT_EQ(ProjectOntoPolyline(&nav_, 3, v.data(), 0, 3, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &inside),
              0); // count <= last
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(ProjectOntoPolyline(&nav_, 3, v.data(), 1, 1, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              0); // no segment
}

class FixturePiecesTest : public MatchFixtureTest {};

TEST_F(FixturePiecesTest, CardLinksCutIntoPiecesAndTheNearestIsFound) {
    NearLinks({1001, 1002, 1003});
    LinkPoint bend = Shape(1002)[2];
    // The order given to NearLinks sets the slots, so perSlot below counts 1001, 1002 and 1003 in
    // turn.
    CollectLinkPieces(&nav_, bend.x - 20000, bend.y - 20000, bend.x + 20000, bend.y + 20000);
    // 1001 and 1003 one piece each (a 4-degree bend stays in its piece), 1002 two.
    ASSERT_EQ(ctx_->lastPieceIndex, 3);
    int32_t perSlot[3] = {};
    for (int32_t i = 0; i <= ctx_->lastPieceIndex; ++i)
        ++perSlot[ctx_->match.pieces[i].slot];
    EXPECT_EQ(perSlot[0], 1);
    EXPECT_EQ(perSlot[1], 2);
    EXPECT_EQ(perSlot[2], 1);

    // 300 units north of 1002's second piece.
    std::vector<LinkPoint> s = Shape(1002);
    // Midway between points 3 and 4, so the foot falls inside segment 3.
    int32_t x = (s[3].x + s[4].x) / 2, y = (s[3].y + s[4].y) / 2 + 300;
    int32_t fx = 0, fy = 0, link = 0, level2 = 0, segment = 0, along = 0, side = 0, nibble = 0;
    uint32_t cell = 0;
    ASSERT_EQ(NearestPieceWithin(&nav_, x, y, &fx, &fy, &link, &level2, &segment, &along, &side,
                                 &cell, &nibble),
              1);
    EXPECT_EQ(link, Way(1002).link);
    EXPECT_EQ(cell, Way(1002).cell);
    EXPECT_EQ(segment, 3);
    EXPECT_EQ(along, 1);
    EXPECT_EQ(side, 65535);
    EXPECT_EQ(nibble, 7); // residential
    // The car is 300 units away, so a limit of 100 leaves no piece in reach. The variables still
    // hold the first answer, which proves that a miss overwrites cell and nibble.
    ctx_->maxMatchDistance = 100;
    EXPECT_EQ(NearestPieceWithin(&nav_, x, y, &fx, &fy, &link, &level2, &segment, &along, &side,
                                 &cell, &nibble),
              0);
    EXPECT_EQ(cell, 0xFFFFFFFFu);
    EXPECT_EQ(nibble, 65535);
}

} // namespace test_pieces
