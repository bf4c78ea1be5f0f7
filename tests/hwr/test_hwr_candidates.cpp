// The candidate list: insertion order, duplicates, a full list and the acceptance threshold.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

namespace test_hwr_candidates {
using hwr_test_support::TestState;

struct Entry {
    uint16_t code;
    int16_t score;
    int16_t klass;
};

// Empties the list and inserts the entries in order. The class, kind and sample of a candidate
// travel through the pending fields of the state, not as arguments, so they must be set before
// each insertion; the last entry's class stays pending afterwards.
void Fill(HandwritingState* s, const std::vector<Entry>& entries) {
    s->candidateCount = 0;
    s->threshold = HWR_NO_THRESHOLD;
    s->pendingKind = HWR_RANGE_HANZI;
    s->pendingSample = -1;
    for (const Entry& e : entries) {
        s->pendingClass = e.klass;
        InsertHwrCandidate(s, e.code, e.score);
    }
}

// Leaves out kind and sample, so comparisons through this list don't cover them.
std::vector<Entry> List(const HandwritingState* s) {
    std::vector<Entry> out;
    for (int32_t i = 0; i < s->candidateCount; ++i)
        out.push_back({s->candidates[i].code, s->candidates[i].score, s->candidates[i].classIndex});
    return out;
}

// Lets EXPECT_EQ compare whole vectors of entries.
bool operator==(const Entry& a, const Entry& b) {
    return a.code == b.code && a.score == b.score && a.klass == b.klass;
}

// Lower scores are better and come first. In the moved-up case c enters again at 350: it goes
// between a (300) and b (400), and its old entry at 500 disappears.
TEST(HwrCandidateList, InsertionCases) {
    struct Case {
        const char* what;
        std::vector<Entry> before;
        Entry added;
        std::vector<Entry> after;
    } cases[] = {
        {"an equal score goes after",
         {{'a', 300, 1}, {'b', 400, 2}},
         {'c', 300, 3},
         {{'a', 300, 1}, {'c', 300, 3}, {'b', 400, 2}}},
        {"a better score goes first",
         {{'a', 300, 1}},
         {'c', 250, 3},
         {{'c', 250, 3}, {'a', 300, 1}}},
        {"same code and class ahead: unchanged",
         {{'a', 300, 1}, {'b', 400, 2}},
         {'a', 350, 1},
         {{'a', 300, 1}, {'b', 400, 2}}},
        {"same code and class behind: moved up, the list does not grow",
         {{'a', 300, 1}, {'b', 400, 2}, {'c', 500, 3}},
         {'c', 350, 3},
         {{'a', 300, 1}, {'c', 350, 3}, {'b', 400, 2}}},
        {"same code, other class: a second entry",
         {{'a', 300, 1}},
         {'a', 310, 2},
         {{'a', 300, 1}, {'a', 310, 2}}},
    };
    for (const Case& c : cases) {
        TestState t;
        std::vector<Entry> all = c.before;
        all.push_back(c.added);
        Fill(t.state, all);
        EXPECT_EQ(List(t.state), c.after) << c.what;
        // With fewer than 40 entries there is no 40th score, so the threshold stays unset.
        EXPECT_EQ(t->threshold, HWR_NO_THRESHOLD) << c.what;
    }
}

TEST(HwrCandidateList, AFullListDropsItsLastAndTheThresholdIsThe40thScore) {
    TestState t;
    std::vector<Entry> forty;
    // Scores run from 300 to 690 in steps of 10, already in order.
    for (int16_t i = 0; i < 40; ++i)
        forty.push_back({uint16_t(0x4E00 + i), int16_t(300 + 10 * i), i});
    Fill(t.state, forty);
    ASSERT_EQ(t->candidateCount, 40);
    EXPECT_EQ(t->threshold, 690);
    // A class no entry has, so the next insertion is a new candidate and not a move of an existing
    // one.
    t->pendingClass = 99;
    // 305 falls between 300 and 310, so x takes index 1 and the rest shift down by one, pushing
    // 690 off the end.
    InsertHwrCandidate(t.state, 'x', 305);
    EXPECT_EQ(t->candidateCount, 40);
    EXPECT_EQ(t->candidates[1].code, 'x');
    EXPECT_EQ(t->candidates[39].score, 680); // 690 dropped out
    EXPECT_EQ(t->threshold, 680);
    InsertHwrCandidate(t.state, 'y', 700); // behind everything: nothing kept
    EXPECT_EQ(t->candidates[39].score, 680);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_NE(t->candidates[i].code, 'y');
}

TEST(HwrCandidateList, AddTestsRangeAndThreshold) {
    TestState t;
    t->rangeMask = HWR_RANGE_HANZI | HWR_RANGE_DIGIT;
    Fill(t.state, {});
    // Set after Fill, which resets the threshold even when given no entries.
    t->threshold = 500;
    AddHwrCandidate(t.state, 'A', HWR_RANGE_UPPER, 100); // not in the range
    AddHwrCandidate(t.state, '2', HWR_RANGE_DIGIT, 500); // not below the threshold
    // The test is strict: 499 passes under a threshold of 500, where 500 itself did not.
    AddHwrCandidate(t.state, '1', HWR_RANGE_DIGIT, 499);
    ASSERT_EQ(t->candidateCount, 1);
    EXPECT_EQ(t->candidates[0].code, '1');
    // Fill left the Hanzi kind pending, so the digit kind here shows that the argument of the add
    // call is what gets stored.
    EXPECT_EQ(t->candidates[0].kind, HWR_RANGE_DIGIT);
}

TEST(HwrCandidateList, RemovingDuplicatesKeepsTheFirstOfEachCode) {
    TestState t;
    // The repeated codes carry different classes, otherwise insertion itself would have merged
    // them.
    Fill(t.state, {{'a', 300, 1}, {'b', 310, 2}, {'a', 320, 3}, {'c', 330, 4}, {'b', 340, 5}});
    RemoveDuplicateHwrCandidates(t.state);
    // The class becomes -1 even for c, which had no duplicate, so class indexes can't be read from
    // the list after this call. Scores and order are kept.
    EXPECT_EQ(List(t.state), (std::vector<Entry>{{'a', 300, -1}, {'b', 310, -1}, {'c', 330, -1}}));
}

} // namespace test_hwr_candidates
