// Conflict resolution and cell layouts: the greedy choice, the second chance, the improvement
// rounds and the hiding, checked on small cases and against brute force on seeded random
// candidate sets; the layout as the label pass reads it back.
#include "tests/render/label_fixture.h"

#include "render/labels/cell_layouts.h"
#include "render/labels/label_cache.h"
#include "render/render_result.h"

#include <map>
#include <random>
#include <set>
#include <vector>

namespace test_cell_layouts {

using Box = std::vector<LabelRect>; // one candidate's rectangles

class Resolution : public LabelWorkTest {
public:
    // A point label of class id (its identity here) with candidates at anchors 1, 2, ...
    void Add(uint32_t id, int32_t rank, const std::vector<Box>& candidates) {
        LabelEngine* e = engine_;
        const uint16_t index = e->labelCount;
        const uint16_t text = e->textUsed;
        e->text[e->textUsed++] = char16_t(u'a' + id % 26);
        e->text[e->textUsed++] = 0;
        EnginePoints(e)[e->pointCount] = {int32_t(id), int32_t(id * 10), 0};
        LabelRecord l{id,
                      0,
                      e->pointCount++,
                      text,
                      e->candidateCount,
                      MakeLabelFlags(LABEL_KIND_POINT, 1, rank, 15, int32_t(candidates.size()))};
        EngineLabels(e)[e->labelCount++] = l;
        std::vector<LabelCandidate> cands;
        for (size_t i = 0; i < candidates.size(); ++i) {
            LabelCandidate c{};
            c.firstRect = e->rectCount;
            for (const LabelRect& r : candidates[i])
                EngineRects(e)[e->rectCount++] = r;
            c.candFlags = MakeCandidateFlags(int32_t(candidates[i].size()), int32_t(i + 1));
            c.labelIndex = index;
            cands.push_back(c);
        }
        ASSERT_EQ(AddLabelCandidates(e, int32_t(cands.size()), cands.data()), 0);
    }
    struct Shown {
        int32_t anchor;
        int32_t rank;
    };
    // The stored layout's point labels by id.
    std::map<uint32_t, Shown> Layout(int32_t* duplicates = nullptr) {
        std::map<uint32_t, Shown> out;
        EXPECT_EQ(OpenCellLabels(&nav_, uint32_t(cell_), &view_, LABEL_KIND_POINT), 0);
        LabelItem item;
        while (NextCellLabel(&nav_, &item) == 0) {
            EXPECT_EQ(item.flags & 1, 0u); // hidden labels are not stored
            EXPECT_EQ(item.x, int32_t(item.classId));
            EXPECT_EQ(item.text[0], char16_t(u'a' + item.classId % 26));
            if (out.count(item.classId) != 0 && duplicates != nullptr) ++*duplicates;
            out[item.classId] = {int32_t((item.flags >> 8) & 0xF),
                                 int32_t((item.flags >> 12) & 0xF)};
        }
        return out;
    }
};

LabelRect R(int16_t l, int16_t t, int16_t r, int16_t b) {
    return {l, t, r, b};
}

TEST_F(Resolution, TheCasesOfTheChoice) {
    OpenWork();
    // Two rank-3 labels whose only candidates overlap: the later index is hidden.
    Add(1, 3, {{R(0, 0, 10, 10)}});
    Add(2, 3, {{R(5, 5, 15, 15)}});
    // A rank-1 name over a rank-4 name: the rank-4 one is hidden.
    Add(3, 4, {{R(100, 0, 110, 10)}});
    Add(4, 1, {{R(105, 0, 115, 10)}});
    // A label with a free second position moves there; nothing is hidden.
    Add(5, 3, {{R(200, 0, 210, 10)}});
    Add(6, 3, {{R(205, 0, 215, 10)}, {R(230, 0, 240, 10)}});
    // A label without candidates is never shown.
    Add(7, 1, {});
    ASSERT_EQ(ResolveCellLabels(engine_), 0);
    const auto shown = Layout();
    EXPECT_EQ(shown.count(1), 1u);
    EXPECT_EQ(shown.count(2), 0u);
    EXPECT_EQ(shown.count(3), 0u);
    EXPECT_EQ(shown.count(4), 1u);
    ASSERT_EQ(shown.count(5), 1u);
    ASSERT_EQ(shown.count(6), 1u);
    EXPECT_EQ(shown.at(6).anchor, 2);
    EXPECT_EQ(shown.count(7), 0u);
    EXPECT_EQ(shown.at(4).rank, 1);
}

TEST_F(Resolution, LayoutBytesAndTheCacheKey) {
    OpenWork();
    EXPECT_EQ(CellLayoutBytes(1, 1, 1, 3, 9), 2u * (2 * 10 + 3 * 8 + 3 * 6 + 9));
    LabelCacheKey a, b;
    ViewTransform v = view_;
    v.angle = 3;
    MakeLabelCacheKey(7, &view_, &a);
    MakeLabelCacheKey(7, &v, &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    v.angle = 5;
    MakeLabelCacheKey(7, &v, &b);
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(b.angle, 5);
    // Not cached: nothing to open.
    EXPECT_EQ(OpenCellLabels(&nav_, 12345, &view_, LABEL_KIND_POINT), -1);
    LabelItem item;
    EXPECT_EQ(NextCellLabel(&nav_, &item), -1);
}

// Seeded random candidate sets against brute force: no label twice; two visible labels overlap
// only where a conflict list was full.
TEST_F(Resolution, RandomSetsAgainstBruteForce) {
    OpenWork();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const bool dense = seed % 4 == 0;
        const int32_t labels = dense ? 300 : 40 + int32_t(rng() % 60);
        const int32_t span = dense ? 120 : 320;
        engine_->candidateCount = engine_->labelCount = engine_->pointCount = 0;
        engine_->rectCount = engine_->textUsed = 0;
        std::vector<std::vector<Box>> sets;
        for (int32_t l = 0; l < labels; ++l) {
            std::vector<Box> cands;
            const int32_t n = dense ? 1 + int32_t(rng() % 7) : 1 + int32_t(rng() % 4);
            for (int32_t c = 0; c < n; ++c) {
                const int16_t x = int16_t(rng() % uint32_t(span)), y = int16_t(rng() % 180);
                const int16_t w = int16_t(8 + rng() % 40), h = int16_t(8 + rng() % 14);
                Box box{R(x, y, int16_t(x + w), int16_t(y + h))};
                if (rng() % 3 == 0) box.push_back(R(int16_t(x - 4), int16_t(y - 12), x, y));
                cands.push_back(box);
            }
            sets.push_back(cands);
            Add(uint32_t(l + 1), 1 + int32_t(rng() % 4), cands);
        }
        ASSERT_EQ(ResolveCellLabels(engine_), 0) << seed;
        int32_t duplicates = 0;
        const auto shown = Layout(&duplicates);
        EXPECT_EQ(duplicates, 0) << seed;
        EXPECT_FALSE(shown.empty()) << seed;
        // Labels whose links may be missing: a candidate of theirs has a full list, or linked
        // one that has (a full earlier candidate ends the scan of a new one).
        std::set<int32_t> fullLabels;
        for (int32_t c = 0; c < engine_->candidateCount; ++c) {
            const LabelCandidate& cand = Candidate(c);
            bool full = CandidateConflictCount(cand) >= 20;
            for (int32_t k = 0; k < CandidateConflictCount(cand); ++k)
                full = full || CandidateConflictCount(Candidate(cand.conflicts[k])) >= 20;
            if (full) fullLabels.insert(int32_t(cand.labelIndex) + 1);
        }
        auto overlap = [](const Box& a, const Box& b) {
            for (const LabelRect& x : a)
                for (const LabelRect& y : b)
                    if (RectsOverlap(x, y)) return true;
            return false;
        };
        for (auto i = shown.begin(); i != shown.end(); ++i)
            for (auto j = std::next(i); j != shown.end(); ++j) {
                const Box& a = sets[i->first - 1][size_t(i->second.anchor - 1)];
                const Box& b = sets[j->first - 1][size_t(j->second.anchor - 1)];
                if (!overlap(a, b)) continue;
                EXPECT_TRUE(fullLabels.count(int32_t(i->first)) ||
                            fullLabels.count(int32_t(j->first)))
                    << "seed " << seed << ": " << i->first << " and " << j->first;
            }
    }
}

} // namespace test_cell_layouts
