// Turn classes refined by the neighbouring branches, the fork sign, the need for an instruction
// and the heading helpers, on branch lists whose angles are set by hand (no side test is needed
// when no two branches lie within 5 degrees and none turns back past the entry).
#include "guidance/junction/junction_branches.h"
#include "guidance/road_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace test_turn_refinement {

struct Arm {
    int16_t angle;
    uint32_t oneWay = 0; // 2: runs towards the junction (direction bit 0)
    uint32_t kind = 1;
};

// The entry first (180 degrees), then the arms in order; classes from the angles.
std::vector<JunctionBranch> Junction(std::initializer_list<Arm> arms) {
    std::vector<JunctionBranch> out;
    JunctionBranch entry;
    std::memset(&entry, 0, sizeof entry);
    entry.turnAngle = 180;
    entry.turnClass = entry.finalClass = 4;
    entry.s.wordB = 1u | 100u << 4;
    out.push_back(entry);
    for (const Arm& a : arms) {
        JunctionBranch b;
        std::memset(&b, 0, sizeof b);
        b.turnAngle = a.angle;
        b.turnClass = b.finalClass = uint32_t(ClassifyTurnAngle(a.angle));
        b.s.wordB = (a.kind & 0xFu) | 100u << 4;
        b.s.wordC = a.oneWay << 3;
        out.push_back(b);
    }
    return out;
}

TEST(TurnRefinement, ChosenBranchAgainstItsNeighbours) {
    struct Case {
        std::vector<JunctionBranch> junction; // the chosen branch at place 1
        uint32_t finalClass;
        uint16_t ambiguity;
        const char* why;
    } const cases[] = {
        {Junction({{90}, {0}, {270}}), 5, 0, "a plain crossroads, left"},
        {Junction({{270}, {0}, {90}}), 2, 0, "a plain crossroads, right"},
        {Junction({{60}, {0}, {120}}), 5, 1, "two left branches at 60 and 120, the first taken"},
        {Junction({{90}, {0}, {130}}), 5, 0, "the same with 90 and 130: a clear left turn"},
        {Junction({{20}, {340}}), 6, 0, "the left exit of a Y fork"},
        {Junction({{340}, {20}}), 1, 0, "the right exit of a Y fork"},
        {Junction({{300}, {0}}), 2, 0, "right at a fork beside a straight road"},
        {Junction({{0}, {300}}), 6, 0, "straight on beside a right branch: keep left"},
        // A slight left with another left branch less than 90 degrees further on: straight
        // on up to 20 degrees, undecided (its own class) above.
        {Junction({{15}, {30}, {270}}), 0, 1, "slight left next to a slight left branch"},
        {Junction({{15}, {60}, {270}}), 6, 0, "slight left, the next left 45 degrees on"},
        {Junction({{35}, {40}, {270}}), 6, 1, "slight left beside a close left branch"},
        // Slight right: below 340 it stays, from 340 on it counts as straight on (the
        // neighbours on its side are not looked at).
        {Junction({{345}, {330}, {90}}), 0, 1, "slight right close to another"},
        {Junction({{140}, {100}, {270}}), 5, 1, "an ordinary left beside another left"},
        {Junction({{150}, {100}, {270}, {0}}), 5, 1, "the leftmost ordinary left at 150"},
        {Junction({{152}, {100}, {270}, {0}}), 4, 1, "the leftmost ordinary left past 150"},
        {Junction({{205}, {270}, {0}}), 3, 1, "the rightmost ordinary right below 210"},
        {Junction({{312}, {270}}), 1, 1, "an ordinary right past 310 that is leftmost"},
        {Junction({{270}, {280}, {0}}), 2, 1, "two right branches within 20 degrees"},
    };
    for (const Case& c : cases) {
        std::vector<JunctionBranch> j = c.junction;
        uint16_t ambiguity = 9;
        ASSERT_EQ(RefineTurnClass(j.data(), int32_t(j.size()), 1, &ambiguity), 0) << c.why;
        EXPECT_EQ(j[1].finalClass, c.finalClass) << c.why;
        EXPECT_EQ(ambiguity, c.ambiguity) << c.why;
    }
}

TEST(TurnRefinement, SidePosition) {
    struct Case {
        std::vector<JunctionBranch> junction;
        int32_t side;
    } const cases[] = {
        {Junction({{90}, {0}, {270}}), -1},
        {Junction({{270}, {0}, {90}}), 1},
        {Junction({{0}, {90}, {270}}), 0},
        {Junction({{0}}), -1}, // alone: both, which counts as the leftmost
    };
    for (const Case& c : cases)
        EXPECT_EQ(BranchSidePosition(c.junction.data(), int32_t(c.junction.size()), 1), c.side)
            << c.junction[1].turnAngle;
}

TEST(TurnRefinement, ForkSign) {
    struct Case {
        int16_t chosen, other;
        uint16_t code; // even: the left-hand exit taken
    } const cases[] = {
        {20, 340, 2}, {340, 20, 3}, {0, 300, 0}, {0, 60, 1}, {300, 0, 5}, {60, 0, 4}, {5, 15, 3},
    };
    for (const Case& c : cases) {
        std::vector<JunctionBranch> j = Junction({{c.chosen}, {c.other}});
        UpcomingManeuver m;
        std::memset(&m, 0, sizeof m);
        ASSERT_EQ(AnalyseForkSign(j.data(), 3, 1, &m), 0);
        EXPECT_EQ(m.forkSignCode, c.code) << c.chosen << " " << c.other;
        EXPECT_EQ((m.info.subtypeWord >> 23) & 0xFFu, c.code);
        EXPECT_EQ(m.info.subtypeWord >> 31, 1u);
        EXPECT_EQ(m.exitCount, 2u);
    }
    std::vector<JunctionBranch> four = Junction({{20}, {340}, {90}});
    UpcomingManeuver m{};
    EXPECT_EQ(AnalyseForkSign(four.data(), 4, 1, &m), -1);
}

TEST(TurnRefinement, InstructionNeeded) {
    struct Case {
        std::vector<JunctionBranch> junction;
        int32_t ambiguity;
        int32_t result;
        const char* why;
    } const cases[] = {
        // The only other road is a one-way street coming towards the junction at 120.
        {Junction({{0}, {120, 2}}), 0, -1, "straight past a one-way street coming in"},
        {Junction({{0}, {120}}), 0, -1, "straight past a street more than 70 degrees off"},
        {Junction({{0}, {60}}), 0, 0, "straight past a road 60 degrees off"},
        {Junction({{0}, {200}}), 0, -1, "straight with the other road turning back"},
        {Junction({{90}, {0}}), 0, 0, "a left turn off an unnamed road"},
        {Junction({{0}, {90, 0, 6}}), 0, -1, "straight on the ordinary road past a side road"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            NeedsJunctionInstruction(c.ambiguity, c.junction.data(), int32_t(c.junction.size()), 1),
            c.result)
            << c.why;
}

TEST(TurnRefinement, HeadingsAndAngles) {
    struct Case {
        int32_t a, b, bisector;
    } const cases[] = {
        {350, 10, 0},   {10, 350, 0},  {0, 90, 45}, {359, 1, 0}, {90, 270, 180},
        {270, 90, 180}, {358, 1, 359}, {1, 358, 0}, // d = 3 and -3: the halving truncates toward
                                                    // zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(BisectHeading(c.a, c.b), c.bisector) << c.a << " " << c.b;
    EXPECT_EQ(AngleDifference(350, 10), 20);
    EXPECT_EQ(AngleDifference(10, 190), 180);
    const char16_t text[] = u"A*B*C";
    EXPECT_EQ(CountSignParts(text, 0, 1), 2);
    EXPECT_EQ(CountSignParts(text, 0, 0), 0);
}

} // namespace test_turn_refinement
