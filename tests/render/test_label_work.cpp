// The label work arrays: class ranks, the splitting of long names, the conflict graph between
// candidates, and the point labels' candidates around their symbols.
#include "tests/render/label_fixture.h"

#include "render/labels/point_labels.h"
#include "render/render_result.h"

#include <string>
#include <vector>

namespace test_label_work {

TEST(LabelText, SplitsLongNamesAtSensiblePlaces) {
    struct Case {
        std::u16string name, expected; // empty expected: stays on one line
    } cases[] = {
        {u"五个汉字名", u""},                           // width 10
        {u"六个汉字的名", u"六个汉\n字的名"},           // width 12: 3 + 3
        {u"七个汉字的名字", u"七个汉\n字的名字"},       // width 14: 3 + 4
        {u"汉字 Abcdefgh", u"汉字\nAbcdefgh"},          // the space is dropped
        {u"四个汉字 Abcdef", u"四个汉\n字 Abcdef"},     // after the third character
        {u"Long Name (North)", u"Long Name\n(North)"},  // the parenthesis starts the line
        {u"Alpha Beta Gamma", u"Alpha Beta\nGamma"},    // a word is not cut
        {u"Abcdefghijklmnop", u""},                     // one word: nowhere to break
        {u"Ab  Cdefghijklmn", u"Ab \nCdefghijklmn"},    // the last space breaks; the rest skipped
        {u"Abcdefg hij)k", u"Abcdefg\nhij)k"},          // a word run that ends before the end
        {u"汉汉汉汉)abcdefgh", u"汉汉汉汉)\nabcdefgh"}, // ")" stays on the first line
    };
    for (const Case& c : cases) {
        char16_t out[64] = {};
        const int32_t split = SplitLabelText(c.name.c_str(), 5, out, 64);
        if (c.expected.empty()) {
            EXPECT_EQ(split, 0) << std::string(c.name.begin(), c.name.end());
        } else {
            EXPECT_EQ(split, 1);
            EXPECT_EQ(std::u16string(out), c.expected);
        }
    }
    // No room for the line break: stays whole.
    char16_t small[8];
    EXPECT_EQ(SplitLabelText(u"六个汉字的名", 5, small, 7), 0);
}

TEST(LabelText, TrimAndFind) {
    char16_t text[16] = u"  ab c  ";
    TrimSpaces(text);
    EXPECT_EQ(std::u16string(text), u"ab c");
    EXPECT_EQ(FindWideChar(text, u'c'), text + 3);
    EXPECT_EQ(FindWideChar(text, 0), text + 4);
    EXPECT_EQ(FindWideChar(text, u'x'), nullptr);
}

int32_t RankHook(int32_t classCode) {
    return classCode == 1901 ? 3 : -1;
}

TEST_F(LabelWorkTest, ClassRanksFromTheTableOrTheHook) {
    OpenWork();
    struct Case {
        int32_t classCode, rank;
    } cases[] = {{49, 1},   {53, 1},   {54, 4},   {55, 4},   {58, 3},   {59, 2},    {66, 1},
                 {1110, 4}, {1201, 2}, {1311, 2}, {1405, 3}, {1406, 4}, {1418, 4},  {1510, 1},
                 {1514, 3}, {1515, 4}, {1901, 1}, {1913, 4}, {1926, 3}, {2203, 1},  {2205, 2},
                 {2280, 1}, {2281, 4}, {2407, 4}, {2504, 3}, {2505, 4}, {70000, 4}, {-5, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(LabelClassRank(engine_, c.classCode), c.rank) << c.classCode;
    LabelEngineSetOption(&nav_, LABEL_OPTION_CLASS_RANK, reinterpret_cast<uintptr_t>(&RankHook));
    EXPECT_EQ(LabelClassRank(engine_, 1901), 3);
    EXPECT_EQ(LabelClassRank(engine_, 1902), 2); // a negative answer falls back to the table
}

// A candidate of one rectangle, its rectangle appended to the engine's array.
LabelCandidate OneRect(LabelEngine* e, int16_t l, int16_t t, int16_t r, int16_t b) {
    LabelCandidate c{};
    c.firstRect = e->rectCount;
    EngineRects(e)[e->rectCount++] = {l, t, r, b};
    c.candFlags = MakeCandidateFlags(1, 15);
    return c;
}

TEST_F(LabelWorkTest, ConflictGraphLinksOverlapsBothWays) {
    OpenWork();
    // A touching edge counts as overlap; a gap of one pixel does not.
    LabelCandidate a = OneRect(engine_, 0, 0, 10, 10);
    ASSERT_EQ(AddLabelCandidates(engine_, 1, &a), 0);
    LabelCandidate two[2] = {OneRect(engine_, 10, 5, 20, 8), OneRect(engine_, 11, 0, 30, 30)};
    ASSERT_EQ(AddLabelCandidates(engine_, 2, two), 0);
    ASSERT_EQ(engine_->candidateCount, 3);
    // 1 overlaps 0 and its sibling 2; 2 overlaps only its sibling; 0 learns of 1.
    EXPECT_EQ(CandidateConflictCount(Candidate(0)), 1);
    EXPECT_EQ(Candidate(0).conflicts[0], 1);
    EXPECT_EQ(CandidateConflictCount(Candidate(1)), 2);
    EXPECT_EQ(Candidate(1).conflicts[0], 0);
    EXPECT_EQ(Candidate(1).conflicts[1], 2);
    EXPECT_EQ(CandidateConflictCount(Candidate(2)), 1);
    EXPECT_EQ(Candidate(2).conflicts[0], 1);
    // A candidate without rectangles overlaps nothing.
    LabelCandidate empty{};
    EXPECT_EQ(CandidatesOverlap(engine_, &empty, &Candidate(0)), 0);
}

TEST_F(LabelWorkTest, TheTwentyFirstConflictIsNotLinked) {
    OpenWork();
    LabelCandidate big = OneRect(engine_, 0, 0, 100, 100);
    ASSERT_EQ(AddLabelCandidates(engine_, 1, &big), 0);
    for (int16_t i = 0; i < 20; ++i) {
        LabelCandidate c = OneRect(engine_, int16_t(i * 4), 0, int16_t(i * 4 + 1), 1);
        ASSERT_EQ(AddLabelCandidates(engine_, 1, &c), 0);
    }
    ASSERT_EQ(CandidateConflictCount(Candidate(0)), 20);
    // The 21st overlaps candidate 0 and candidate 1; 0 is full: the scan stops there, so the
    // new candidate holds 0 and nothing after it, and 0's list is unchanged.
    LabelCandidate late = OneRect(engine_, 0, 0, 2, 2);
    ASSERT_EQ(AddLabelCandidates(engine_, 1, &late), 0);
    const LabelCandidate& added = Candidate(21);
    EXPECT_EQ(CandidateConflictCount(added), 1);
    EXPECT_EQ(added.conflicts[0], 0);
    EXPECT_EQ(CandidateConflictCount(Candidate(0)), 20);
    EXPECT_EQ(Candidate(0).conflicts[19], 20);
    EXPECT_EQ(CandidateConflictCount(Candidate(1)), 1); // only 0, not the late one
}

TEST_F(LabelWorkTest, CandidateArrayRefusesWhenItWouldFill) {
    OpenWork();
    engine_->candidateCount = LABEL_MAX_CANDIDATES - 2;
    LabelCandidate two[2] = {OneRect(engine_, 0, 0, 1, 1), OneRect(engine_, 5, 5, 6, 6)};
    EXPECT_EQ(AddLabelCandidates(engine_, 2, two), LABEL_NO_MEMORY);
    EXPECT_EQ(engine_->candidateCount, LABEL_MAX_CANDIDATES - 2);
    engine_->candidateCount = 0;
    EXPECT_EQ(AddLabelCandidates(engine_, 0, two), 0);
    EXPECT_EQ(engine_->candidateCount, 0);
}

TEST(PointLabelGeometry, AnchorBoxesAroundTheSymbol) {
    // Symbol 16 x 16, text 40 x 20, point (100, 100).
    struct Case {
        int32_t position, left, top;
    } cases[] = {{1, 52, 72},  {2, 80, 72},  {3, 108, 72}, {4, 52, 90},  {5, 80, 90},
                 {6, 108, 90}, {7, 52, 108}, {8, 80, 108}, {9, 108, 108}};
    for (const Case& c : cases) {
        int32_t left = -1, top = -1;
        AnchorTextBox(100, 100, 40, 20, 16, 16, c.position, &left, &top);
        EXPECT_EQ(left, c.left) << c.position;
        EXPECT_EQ(top, c.top) << c.position;
    }
    int32_t left = -7, top = -7;
    AnchorTextBox(100, 100, 40, 20, 16, 16, 0, &left, &top);
    EXPECT_EQ(left, -7);
    EXPECT_EQ(TextPixelWidth(20, u"ab汉", 99), 40);
    EXPECT_EQ(TextPixelWidth(20, u"ab汉", 2), 20);
    EXPECT_EQ(TextPixelWidth(20, u"", 9), 0);
    int32_t w = 0, h = 0;
    TextBoxSize(16, u"abcd\n汉字汉", 8, &w, &h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
}

// Adds one point name at screen (sx, sy) of the test's view.
int32_t AddAt(LabelWorkTest& t, int32_t sx, int32_t sy, uint32_t classCode, int32_t rule,
              const char16_t* name, int32_t rank = 3) {
    int32_t x = 0, y = 0;
    t.World(sx, sy, &x, &y);
    LabelInput in{classCode, 0, x, y, name, uint32_t(rule) << 8 | uint32_t(rank) << 12};
    return AddLabel(&t.nav_, LABEL_KIND_POINT, &in);
}

TEST_F(LabelWorkTest, PointLabelCandidatesAroundTheSymbol) {
    OpenWork(10000, 2);
    FixSizes(16, 20, 0);
    // "abcdefgh": 8 half-width characters of 20 pixels: 80 x 20.
    ASSERT_EQ(AddAt(*this, 160, 96, 2230, 15, u"abcdefgh"), 0); // a road class
    ASSERT_EQ(engine_->labelCount, 1);
    EXPECT_EQ(LabelCandidateCountOf(Label(0).flags), 4);
    const int32_t order[4] = {8, 2, 6, 4};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(CandidateAnchor(Candidate(i)), order[i]);
    // Position 8: the symbol and the text box, each grown by 1.
    const LabelCandidate& below = Candidate(0);
    ASSERT_EQ(CandidateRectCount(below), 2);
    int32_t sx = 0, sy = 0;
    const LabelPoint& p = EnginePoints(engine_)[Label(0).pointIndex];
    MapWorldToScreen(&view_, p.x, p.y, &sx, &sy);
    const LabelRect& sym = Rect(int32_t(below.firstRect));
    const LabelRect& text = Rect(int32_t(below.firstRect) + 1);
    EXPECT_EQ(sym.left, sx - 9);
    EXPECT_EQ(sym.bottom, sy + 9);
    EXPECT_EQ(text.left, sx - 40 - 1);
    EXPECT_EQ(text.top, sy + 8 - 1);
    EXPECT_EQ(text.right, sx + 40 + 1);
    EXPECT_EQ(text.bottom, sy + 8 + 20 + 1);
    // Position 6: one rectangle over both.
    const LabelCandidate& right = Candidate(2);
    ASSERT_EQ(CandidateRectCount(right), 1);
    const LabelRect& merged = Rect(int32_t(right.firstRect));
    EXPECT_EQ(merged.left, sx - 9);
    EXPECT_EQ(merged.top, sy - 10 - 1);
    EXPECT_EQ(merged.right, sx + 8 + 80 + 1);
    EXPECT_EQ(merged.bottom, sy + 10 + 1);
    // The four of one label exclude each other.
    EXPECT_EQ(CandidateConflictCount(Candidate(0)), 3);

    // A POI keeps two: right and left when both fit.
    ASSERT_EQ(AddAt(*this, 100, 60, 1501, 15, u"Hotel"), 0);
    EXPECT_EQ(LabelCandidateCountOf(Label(1).flags), 2);
    EXPECT_EQ(CandidateAnchor(Candidate(Label(1).firstCandidate)), 6);
    EXPECT_EQ(CandidateAnchor(Candidate(Label(1).firstCandidate + 1)), 4);
}

TEST_F(LabelWorkTest, PointLabelsAtTheCellEdge) {
    // A level-1 cell is smaller than the view: find a screen point near its west edge.
    OpenWork(10000, 1);
    FixSizes(16, 20, 0);
    int32_t x0, y0, x1, y1;
    CellRect(cell_, &x0, &y0, &x1, &y1);
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    MapWorldToScreen(&view_, x0, (y0 + y1) / 2, &sx, &sy);
    MapWorldToScreen(&view_, x1, (y0 + y1) / 2, &ex, &ey);
    ASSERT_GT(ex - sx, 60) << "the cell is too small on screen for this test";
    const int32_t nearWest = sx + 3;
    // Rule 5 crossing the west edge: recorded, no candidate.
    ASSERT_EQ(AddAt(*this, nearWest, sy, 1501, 5, u"abcdef"), 0);
    EXPECT_EQ(LabelCandidateCountOf(Label(0).flags), 0);
    // Symbol only: always its one candidate.
    ASSERT_EQ(AddAt(*this, nearWest, sy, 1920, 0, u"ignored"), 0);
    EXPECT_EQ(LabelCandidateCountOf(Label(1).flags), 1);
    EXPECT_EQ(CandidateAnchor(Candidate(Label(1).firstCandidate)), 0);
    EXPECT_EQ(LabelLengthOf(Label(1).flags), 0);
    // Automatic: left, below and above cross the edge, so right, then above right.
    ASSERT_EQ(AddAt(*this, nearWest, sy, 1501, 15, u"abcdef"), 0);
    EXPECT_EQ(CandidateAnchor(Candidate(Label(2).firstCandidate)), 6);
    EXPECT_EQ(CandidateAnchor(Candidate(Label(2).firstCandidate + 1)), 3);
    // A point outside the cell records nothing.
    const uint16_t points = engine_->pointCount, texts = engine_->textUsed;
    EXPECT_EQ(AddAt(*this, sx - 5, sy, 1501, 15, u"abcdef"), -1);
    EXPECT_EQ(engine_->labelCount, 3);
    EXPECT_EQ(engine_->pointCount, points);
    EXPECT_EQ(engine_->textUsed, texts);
}

TEST_F(LabelWorkTest, TwoLineNamesAndFullArrays) {
    OpenWork(10000, 2);
    FixSizes(16, 20, 1);
    // Six wide characters split 3 + 3: 60 x 40, plus the halo 62 x 42; centred (rule 5).
    ASSERT_EQ(AddAt(*this, 160, 96, 1908, 5, u"六个汉字的名"), 0);
    const char16_t* text = engine_->text + Label(0).textOffset;
    EXPECT_EQ(std::u16string(text), u"六个汉\n字的名");
    const LabelRect& r = Rect(int32_t(Candidate(0).firstRect));
    EXPECT_EQ(r.right - r.left, 62 + 2);
    EXPECT_EQ(r.bottom - r.top, 42 + 2);
    // Full point array: refused before anything is written.
    engine_->pointCount = LABEL_MAX_POINTS;
    EXPECT_EQ(AddAt(*this, 160, 96, 1501, 15, u"x"), LABEL_NO_MEMORY);
    engine_->pointCount = 1;
    // Full text area.
    engine_->textUsed = LABEL_MAX_TEXT - 3;
    EXPECT_EQ(AddAt(*this, 160, 96, 1501, 15, u"abc"), LABEL_NO_MEMORY);
    EXPECT_EQ(engine_->pointCount, 1);
    // Full rectangle array: candidates without rectangles, which conflict with nothing.
    engine_->textUsed = 100;
    engine_->rectCount = LABEL_MAX_RECTS;
    ASSERT_EQ(AddAt(*this, 160, 96, 1501, 15, u"abc"), 0);
    EXPECT_EQ(LabelCandidateCountOf(Label(1).flags), 2);
    EXPECT_EQ(CandidateRectCount(Candidate(Label(1).firstCandidate)), 0);
    // Full label array: the label is dropped.
    engine_->labelCount = LABEL_MAX_LABELS;
    EXPECT_EQ(AddAt(*this, 160, 96, 1501, 15, u"abc"), 0);
    EXPECT_EQ(engine_->labelCount, LABEL_MAX_LABELS);
}

int32_t ShieldSize(int32_t, int32_t, const char16_t*, int32_t n, int32_t* w, int32_t* h) {
    *w = 10 * n;
    *h = 12;
    return 0;
}

TEST_F(LabelWorkTest, ShieldLabelHasOneCentredCandidate) {
    OpenWork(10000, 2);
    LabelEngineSetOption(&nav_, LABEL_OPTION_MEASURE_BOX, reinterpret_cast<uintptr_t>(&ShieldSize));
    int32_t x = 0, y = 0;
    World(100, 50, &x, &y);
    LabelInput in{3264, 100, x, y, u"G15", 1u << 12};
    ASSERT_EQ(AddLabel(&nav_, LABEL_KIND_SHIELD, &in), 0);
    ASSERT_EQ(engine_->labelCount, 1);
    EXPECT_EQ(LabelKindOf(Label(0).flags), LABEL_KIND_SHIELD);
    EXPECT_EQ(LabelCandidateCountOf(Label(0).flags), 1);
    const LabelRect& r = Rect(int32_t(Candidate(0).firstRect));
    int32_t sx = 0, sy = 0;
    MapWorldToScreen(&view_, x, y, &sx, &sy);
    EXPECT_EQ(r.left, sx - 16);
    EXPECT_EQ(r.right, sx + 16);
    EXPECT_EQ(r.top, sy - 7);
    EXPECT_EQ(r.bottom, sy + 7);
    EXPECT_EQ(CandidateAnchor(Candidate(0)), 15);
}

} // namespace test_label_work
