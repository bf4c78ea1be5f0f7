// The candidate score and the sense a matching round gives a piece.
#include "tests/locate/engine/engine_fixture.h"
#include "tests/locate/match/match_fixture.h"

#include "locate/match/candidate_score.h"
#include "locate/match/match_round.h"

namespace test_score {

class ScoreTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // 47 and 32 units per metre: 39 on average.
        // Piece 0 on the current link, piece 1 on another.
        ctx_->nearLinks[0] = LinkSlot{5, 0, 0, 900};
        ctx_->nearLinks[1] = LinkSlot{6, 0, 0, 900};
        ctx_->nearLinkCount = 2;
        ctx_->currentLink = ctx_->nearLinks[0];
        ctx_->match.pieces[0] = LinkPiece{0, 0, 0, 1, 0, 0, 10, 0};
        ctx_->match.pieces[1] = LinkPiece{0, 1, 0, 1, 0, 0, 10, 0};
        ctx_->lastPieceIndex = 1;
    }
    double Score(int32_t diff, double distance, int32_t routeSide, int32_t piece) {
        return CandidateScore(&nav_, diff, distance, routeSide, 1, piece);
    }
};

TEST_F(ScoreTest, ScoresFollowTheStateAndTheCodes) {
    struct Case {
        const char* what;
        int32_t state, fixQuality, originValid, junctionMode;
        int32_t diff;
        double distance;
        int32_t routeSide, piece;
        double expected;
    } cases[] = {
        {"junction, valid origin: heading tripled", 1, 0, 1, 0, 0, 0, -1, 1, 0.2 + 3.0},
        {"junction, no origin: distance tripled", 1, 0, 0, 0, 0, 0, -1, 1, 0.6 + 1.0},
        {"acquiring", 4, 0, 0, 0, 0, 0, -1, 1, 0.6 + 1.0},
        {"acquiring on the route: no route bonus", 4, 0, 0, 0, 0, 0, 1, 1, 1.6},
        {"candidate", 12, 0, 0, 0, 0, 0, -1, 1, 1.6},
        {"candidate on the route the route's way", 12, 0, 0, 0, 0, 0, 1, 1, 1.6 + 0.16},
        {"lost, on the route the other way", 0, 0, 0, 0, 0, 0, 0, 1, 1.6},
        {"following, another link", 8, 0, 0, 0, 0, 0, -1, 1, 1.6},
        {"following, the current link counts double", 8, 0, 0, 0, 0, 0, -1, 0, 3.2},
        {"following in junction mode: nothing doubled", 8, 0, 0, 1, 0, 0, -1, 0, 0.2 + 3.0},
        {"60 degrees adds half the heading weight", 12, 0, 0, 0, 60, 0, -1, 1, 0.6 + 0.5},
        {"10 m away", 12, 0, 0, 0, 0, 390, -1, 1, 6.0 / 20 + 1.0},
        {"few satellites", 12, 1, 0, 0, 0, 0, -1, 1, 0.6 + 0.8},
        {"slow", 12, 3, 0, 0, 0, 0, -1, 1, 0.6 + 0.2},
        {"heading code 4: the heading does not count", 12, 4, 0, 0, 90, 0, -1, 1, 0.6},
        {"state 5: nothing tripled", 5, 0, 0, 0, 0, 0, -1, 1, 0.2 + 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->matchState = c.state;
        ctx_->fixQuality = c.fixQuality;
        ctx_->match.originValid = int16_t(c.originValid);
        ctx_->junctionMode = int16_t(c.junctionMode);
        EXPECT_NEAR(Score(c.diff, c.distance, c.routeSide, c.piece), c.expected, 1e-12);
    }
    // A piece without a link scores 0.
    ctx_->match.pieces[1].slot = -1;
    EXPECT_EQ(Score(0, 0, -1, 1), 0.0);
}

TEST_F(ScoreTest, TheJunctionBonusNeedsATurnTowardTheBranch) {
    ctx_->matchState = MATCH_AT_JUNCTION;
    ctx_->match.originValid = 1;
    ctx_->match.junction[0] = JunctionBranch{6, 1, 0, 900, 1}; // piece 1 turns left
    ctx_->match.junctionCount = 1;
    SensorHistory& h = ctx_->filter.fusion.history;
    struct Case {
        std::vector<double> turns;
        uint16_t side;
        int32_t entryNearEnd;
        double bonus;
    } cases[] = {
        {{}, 1, 0, 0.0},                    // no sensor ring: no bonus
        {{1.0, 1.5, 2.5}, 1, 0, 0.3},       // exactly 5 degrees to the left
        {{1.0, 1.5, 2.4}, 1, 0, 0.0},       // just short
        {{-3, -3}, 2, 0, 0.3},              // right turn, right branch
        {{-3, -3}, 1, 0, 0.0},              // right turn, left branch
        {{9, 1, 1, 1, 1, 1}, 1, 0, 0.3},    // the newest five only: 5
        {{-9, 1, 1, 1, 1, 0.9}, 1, 0, 0.0}, // 4.9
        {{3, 3}, 1, 1, 0.0},                // the entry was taken near the end
    };
    double plain = 0.2 + 3.0;
    for (const Case& c : cases) {
        h.count = int16_t(c.turns.size());
        for (size_t i = 0; i < c.turns.size(); ++i)
            h.entries[i].turn = c.turns[i];
        ctx_->match.junction[0].side = c.side;
        ctx_->match.entryNearEnd = c.entryNearEnd;
        EXPECT_NEAR(Score(0, 0, -1, 1), plain + c.bonus, 1e-12) << c.turns.size();
    }
    // No junction entry for the piece's link: no bonus.
    ctx_->match.junction[0].link = 7;
    EXPECT_NEAR(Score(0, 0, -1, 1), plain, 1e-12);
}

TEST_F(ScoreTest, PieceDirectionTakesTheSensesTheCodeAllows) {
    ctx_->stepHeading = 10;
    struct Case {
        int32_t pieceHeading, code, lastDirection; // lastDirection -1: no result stored
        int32_t expected, diff;
    } cases[] = {
        {20, 1, -1, 1, 10}, {200, 1, -1, -1, 0}, {200, 2, -1, 0, 10}, {20, 2, -1, -1, 0},
        {20, 3, -1, -1, 0}, {20, 0, -1, 1, 10},  {200, 0, -1, 0, 10}, {100, 0, -1, 1, 90 - 90},
        {69, 0, -1, 1, 59}, {70, 0, -1, -1, 0},
    };
    ctx_->headingLimit = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pieceHeading) + "/" + std::to_string(c.code));
        ctx_->lastResultIndex = -1;
        int16_t diff = -1;
        int32_t d = PieceDirection(&nav_, 10, c.pieceHeading, c.code, &diff);
        if (c.pieceHeading == 100) {
            // 90 degrees both ways: neither is below the limit.
            EXPECT_EQ(d, -1);
            continue;
        }
        EXPECT_EQ(d, c.expected);
        if (d != -1) {
            EXPECT_EQ(diff, c.diff);
        }
    }
    // A two-way piece open both ways: the first of a round takes the smaller difference (along
    // on a tie), later ones the sense of the last stored result.
    ctx_->headingLimit = 120;
    int16_t diff = 0;
    ctx_->lastResultIndex = -1;
    EXPECT_EQ(PieceDirection(&nav_, 10, 100, 0, &diff), 1); // 90 / 90: along
    EXPECT_EQ(PieceDirection(&nav_, 10, 110, 0, &diff), 0); // 100 / 80
    EXPECT_EQ(diff, 80);
    ctx_->lastResultIndex = 0;
    ctx_->match.results[0].direction = 1;
    EXPECT_EQ(PieceDirection(&nav_, 10, 110, 0, &diff), 1);
    EXPECT_EQ(diff, 100);
    ctx_->match.results[0].direction = 0;
    EXPECT_EQ(PieceDirection(&nav_, 10, 90, 0, &diff), 0);
    EXPECT_EQ(diff, 100);
    // A full result table answers -1 for a two-way piece.
    ctx_->lastResultIndex = RESULT_SLOTS - 1;
    EXPECT_EQ(PieceDirection(&nav_, 10, 10, 0, &diff), -1);
    EXPECT_EQ(PieceDirection(&nav_, 10, 10, 1, &diff), 1);
}

TEST_F(ScoreTest, AHintAcceptsOnlyItsOwnSense) {
    ctx_->headingLimit = 60;
    struct Case {
        int32_t pieceHeading, code, hint, expected;
    } cases[] = {
        {10, 0, 1, 1},  {10, 0, 0, -1},  {190, 0, 0, 0}, {190, 0, 1, -1},
        {10, 1, 1, 1},  {10, 1, 0, -1},  {190, 2, 0, 0}, {190, 2, 1, -1},
        {10, 3, 1, -1}, {10, 0, -1, -1}, {10, 0, 2, -1},
    };
    for (const Case& c : cases) {
        int16_t diff = -1;
        EXPECT_EQ(PieceDirectionWithHint(&nav_, 10, c.pieceHeading, c.code, c.hint, &diff),
                  c.expected)
            << c.pieceHeading << " code " << c.code << " hint " << c.hint;
    }
}

} // namespace test_score
