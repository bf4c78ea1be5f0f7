// The template stage on models the kit writes, with templates at chosen distances: which
// classes are compared, the coarse and refinement thresholds against a plain reading of the
// rules, the handicap and bonus of less frequent classes, the room of the match list, the
// scores and the confusable-pair check of the speech and water radicals.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_hwr_matcher {
using hwr_test_support::TestModel;
using hwr_test_support::TestState;

struct Query {
    uint8_t packed[HWR_PACKED];
};

Query Uniform(uint8_t byte) {
    Query q;
    std::memset(q.packed, byte, sizeof q.packed);
    return q;
}

// Sets the query and the stroke range, then runs the template stage.
void Match(HandwritingState* s, const HwrModel* model, uint16_t range, const Query& q,
           uint16_t lower, uint16_t upper, int16_t strokes = 5) {
    HwrBindModel(s, model);
    s->rangeMask = range;
    s->candidateCount = 0;
    s->threshold = HWR_NO_THRESHOLD;
    s->pendingClass = -1;
    s->pendingSample = -1;
    std::memcpy(s->packed, q.packed, HWR_PACKED);
    s->lowerStrokes = lower;
    s->upperStrokes = upper;
    s->shape.strokeCount = strokes;
    s->polylineEntries = HWR_POLYLINE; // no confusable-pair check unless a test sets a polyline
    HwrMatchTemplates(s);
}

int32_t Nibbles(uint8_t a, uint8_t b) {
    return std::abs((a >> 4) - (b >> 4)) + std::abs((a & 15) - (b & 15));
}

TEST(HwrMatcher, DigitsOnlyWithTwoStrokesComparesTheSevenTwoStrokeDigits) {
    HwrModelSpec spec = InertHwrModelSpec();
    SetHwrGroupStrokes(spec, 7, {12, 7}); // 21,057, 21,069, 21,076
    TestModel m(spec);
    ASSERT_NE(m.model, nullptr);
    TestState t;
    Match(t.state, m.model.get(), HWR_RANGE_DIGIT, Uniform(0x88), 2, 30);
    ASSERT_EQ(t->match.runCount, 1);
    EXPECT_EQ(t->match.runFirst[0], 21069);
    EXPECT_EQ(t->match.runLength[0], 7);
    // Fewer than 61 matches: no refinement removes any.
    EXPECT_EQ(t->match.matchCount, 7);
    EXPECT_EQ(t->match.recordCount, 7);
}

TEST(HwrMatcher, ALessFrequentClassNeedsEightLessCoarseDistanceAndCarriesItsBonus) {
    HwrModelSpec spec = InertHwrModelSpec();
    SetHwrGroupStrokes(spec, 0, {0, 0, 20});
    SetHwrGroupStrokes(spec, 1, {0, 0, 20});
    Query q = Uniform(0x88);
    uint8_t frequent[HWR_PACKED], rare[HWR_PACKED];
    std::memcpy(frequent, q.packed, HWR_PACKED);
    std::memcpy(rare, q.packed, HWR_PACKED);
    frequent[0] = 0xD8; // coarse distance 5
    frequent[1] = 0x8D; // and 5 more: 10
    rare[0] = 0x98;     // coarse distance 1
    rare[7] = 0x87;     // and 1 more: 2, plus the handicap 8
    SetHwrTemplate(spec, 7, frequent);
    SetHwrTemplate(spec, 4110, rare);
    TestModel m(spec);
    TestState t;
    Match(t.state, m.model.get(), HWR_RANGE_HANZI | HWR_RANGE_HANZI2, q, 3, 3);
    const HwrMatchWork& w = t->match;
    ASSERT_GE(w.recordCount, 2);
    EXPECT_EQ(w.recordClass[0], 7);
    EXPECT_EQ(w.recordDistance[0], 10);
    EXPECT_EQ(w.recordClass[1], 4110);
    EXPECT_EQ(w.recordDistance[1], 10);
    // Scores: 2 x 10, and 2 x 10 + 16; the best is raised to 250.
    ASSERT_GE(t->candidateCount, 2);
    EXPECT_EQ(t->candidates[0].classIndex, 7);
    EXPECT_EQ(t->candidates[0].score, 250);
    EXPECT_EQ(t->candidates[1].classIndex, 4110);
    EXPECT_EQ(t->candidates[1].score, 266);
}

TEST(HwrMatcher, ChunksMetAtDistanceZeroKeepNoMoreThanTheListHolds) {
    // Every Chinese class equal to the query: each chunk's quota is met at distance 0.
    HwrModelSpec spec = InertHwrModelSpec();
    Query q = Uniform(0x5A);
    for (int32_t c = 0; c < kHwrGroupStart[6]; ++c)
        SetHwrTemplate(spec, c, q.packed);
    TestModel m(spec);
    TestState t;
    Match(t.state, m.model.get(), 0x3BFF, q, 22, 30);
    EXPECT_EQ(t->match.matchCount, HWR_MATCH_ROOM);
    EXPECT_EQ(t->match.recordCount, HWR_RECORDS);
    // With the maximum result count of 10, ten of the sixty enter the list.
    EXPECT_EQ(t->candidateCount, 10);
    EXPECT_EQ(t->candidates[0].score, 250);
}

// The rules read plainly: selection in chunks, the coarse histogram threshold, five
// refinements, the exchange sort.
std::vector<std::pair<int32_t, int32_t>>
Reference(const HwrModel* m, const Query& q, const std::vector<std::pair<int32_t, int32_t>>& runs) {
    std::vector<int32_t> classes;
    for (auto [first, n] : runs)
        for (int32_t c = first; c < first + n; ++c)
            classes.push_back(c);
    int32_t total = int32_t(classes.size()), chunks = (total + 4095) / 4096, quota = 2048 / chunks;
    int32_t T = 255;
    std::vector<std::pair<int32_t, int32_t>> matches; // distance, class
    for (int32_t start = 0; start < total; start += 4096) {
        int32_t end = std::min(total, start + 4096);
        std::vector<int32_t> acc;
        for (int32_t i = start; i < end; ++i) {
            int32_t d = 0;
            for (int32_t k = 0; k < 8; ++k)
                d += Nibbles(q.packed[k], m->templates[k][classes[size_t(i)]]);
            acc.push_back(d);
        }
        std::vector<int32_t> sorted = acc;
        std::sort(sorted.begin(), sorted.end());
        int32_t d = int32_t(sorted.size()) >= quota ? sorted[size_t(quota - 1)] : 241;
        T = std::min(T, d - 1);
        for (int32_t i = start; i < end; ++i) {
            int32_t c = classes[size_t(i)];
            if (acc[size_t(i - start)] <= T)
                matches.emplace_back(acc[size_t(i - start)] + (c >= 4108 && c < 20988 ? 8 : 0), c);
        }
    }
    for (int32_t pass = 0; pass < 5; ++pass) {
        std::vector<int32_t> acc;
        for (auto [d, c] : matches) {
            int32_t a = 0;
            for (int32_t k = 8 + 8 * pass; k < 16 + 8 * pass; ++k)
                a += Nibbles(q.packed[k], m->templates[k][c]);
            acc.push_back(a);
        }
        if (matches.size() < 61) {
            for (size_t i = 0; i < matches.size(); ++i)
                matches[i].first += acc[i];
            continue;
        }
        std::vector<int32_t> sorted = acc;
        std::sort(sorted.begin(), sorted.end());
        int32_t target = std::max(int32_t(matches.size()) / 2, 60);
        T += sorted[size_t(target - 1)] - 1;
        std::vector<std::pair<int32_t, int32_t>> kept;
        for (size_t i = 0; i < matches.size(); ++i)
            if (matches[i].first + acc[i] <= T)
                kept.emplace_back(matches[i].first + acc[i], matches[i].second);
        matches = kept;
    }
    for (size_t i = 0; i < matches.size(); ++i)
        for (size_t j = i + 1; j < matches.size(); ++j)
            if (matches[j].first < matches[i].first) std::swap(matches[i], matches[j]);
    if (matches.size() > 60) matches.resize(60);
    // Scoring orders the records by score (twice the distance and the group's bonus), then class.
    auto score = [](std::pair<int32_t, int32_t> m) {
        int32_t c = m.second;
        return 2 * m.first + (c < 4108 ? 0 : c < 7197 ? 16 : c < 9974 ? 4 : c < 16275 ? 32 : 40);
    };
    std::stable_sort(matches.begin(), matches.end(), [&](auto a, auto b) {
        return score(a) != score(b) ? score(a) < score(b) : a.second < b.second;
    });
    return matches;
}

TEST(HwrMatcher, KeptSetAndOrderFollowTheRulesStepByStep) {
    HwrModelSpec spec = InertHwrModelSpec();
    SetHwrGroupStrokes(spec, 0, {0, 0, 0, 0, 4108});
    SetHwrGroupStrokes(spec, 1, {0, 0, 0, 0, 3089});
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    Query q;
    for (uint8_t& b : q.packed)
        b = uint8_t(next());
    for (int32_t c = 0; c < kHwrGroupStart[2]; ++c) {
        uint8_t t[HWR_PACKED];
        // Templates near the query, at random distances.
        for (int32_t k = 0; k < HWR_PACKED; ++k) {
            int32_t hi = std::clamp(int32_t(q.packed[k] >> 4) + int32_t(next() % 7) - 3, 0, 15);
            int32_t lo = std::clamp(int32_t(q.packed[k] & 15) + int32_t(next() % 7) - 3, 0, 15);
            t[k] = uint8_t(hi << 4 | lo);
        }
        SetHwrTemplate(spec, c, t);
    }
    TestModel m(spec);
    TestState t;
    HwrSetMaxCandidates(t.state, 29);
    Match(t.state, m.model.get(), HWR_RANGE_HANZI | HWR_RANGE_HANZI2, q, 5, 5);
    auto want = Reference(m.model.get(), q, {{0, 4108}, {4108, 3089}});
    const HwrMatchWork& w = t->match;
    ASSERT_EQ(size_t(w.recordCount), want.size());
    for (int32_t i = 0; i < w.recordCount; ++i) {
        EXPECT_EQ(w.recordClass[i], want[size_t(i)].second) << i;
        EXPECT_EQ(w.recordDistance[i], want[size_t(i)].first) << i;
    }
}

// The first three simplified strokes on the 64 grid.
void SetPolyline(HandwritingState* s,
                 const std::vector<std::vector<std::pair<int8_t, int8_t>>>& strokes) {
    s->polylineEntries = 0;
    for (const auto& stroke : strokes) {
        for (auto [x, y] : stroke) {
            s->polyline[s->polylineEntries][0] = x;
            s->polyline[s->polylineEntries][1] = y;
            ++s->polylineEntries;
        }
        s->polyline[s->polylineEntries][0] = -1;
        s->polyline[s->polylineEntries][1] = -1;
        ++s->polylineEntries;
    }
}

TEST(HwrMatcher, ALongStraightFirstStrokeGainsTheWaterPartnerOnly) {
    constexpr int32_t kWaterClass = 100, kSpeechClass = 200; // 汁 and 計
    HwrModelSpec spec = InertHwrModelSpec();
    SetHwrGroupStrokes(spec, 0, {0, 0, 0, 0, 300});
    Query zhi = Uniform(0x44), ji = Uniform(0xBB);
    SetHwrTemplate(spec, kWaterClass, zhi.packed);
    SetHwrTemplate(spec, kSpeechClass, ji.packed);
    SetHwrClassCode(spec, kWaterClass, u'汁');
    SetHwrClassCode(spec, kSpeechClass, u'計');
    spec.water = {kWaterClass};
    spec.speech = {kSpeechClass};
    TestModel m(spec);
    // A vertical first stroke 4 wide from row 10 to row 50, one segment; two more strokes.
    // One template candidate (the best) enters the list, so a second one is the partner.
    auto run = [&](const Query& q, int32_t maxResults, const HwrModel* model) {
        auto t = std::make_unique<TestState>();
        HandwritingState* s = t->state;
        HwrSetMaxCandidates(s, maxResults);
        Match(s, model, HWR_RANGE_HANZI, q, 5, 5);
        s->candidateCount = 0;
        s->threshold = HWR_NO_THRESHOLD;
        SetPolyline(s, {{{20, 10}, {24, 50}}, {{30, 20}, {50, 20}}, {{30, 40}, {50, 40}}});
        HwrMatchTemplates(s);
        return t;
    };
    auto water = run(zhi, 1, m.model.get());
    ASSERT_EQ(water->state->candidateCount, 1);
    EXPECT_EQ(water->state->candidates[0].classIndex, kWaterClass);

    auto speech = run(ji, 1, m.model.get());
    ASSERT_EQ(speech->state->candidateCount, 2);
    EXPECT_EQ(speech->state->candidates[0].classIndex, kWaterClass);
    EXPECT_EQ(speech->state->candidates[1].classIndex, kSpeechClass);
    EXPECT_EQ(speech->state->candidates[0].score + 1, speech->state->candidates[1].score);

    // 汁 written close to 計 and already a candidate: nothing is added and the order stays.
    Query near = Uniform(0xBA);
    SetHwrTemplate(spec, kWaterClass, near.packed);
    TestModel close(spec);
    auto both = run(ji, 2, close.model.get());
    ASSERT_EQ(both->state->candidateCount, 2);
    EXPECT_EQ(both->state->candidates[0].classIndex, kSpeechClass);
    EXPECT_EQ(both->state->candidates[1].classIndex, kWaterClass);
}

TEST(HwrMatcher, TheSpeechAndWaterTestsReadTheSecondStroke) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<int8_t, int8_t>>> strokes;
        int16_t strokeCount;
        bool speech, water;
    } cases[] = {
        {"long straight first stroke",
         {{{20, 10}, {24, 50}}, {{30, 20}, {50, 20}}, {{30, 40}, {50, 40}}},
         5,
         false,
         true},
        {"low first stroke",
         {{{10, 20}, {20, 40}}, {{30, 20}, {50, 20}}, {{30, 40}, {50, 40}}},
         3,
         false,
         false},
        // A dot, then a stroke rising 14, falling 20 and ending in a tail of 8 east: speech.
        {"speech-like second stroke",
         {{{10, 5}, {12, 7}}, {{5, 20}, {15, 10}, {15, 30}, {23, 30}}, {{30, 40}, {50, 40}}},
         3,
         true,
         false},
        // Rising 9, falling 20, no tail: the water side.
        {"water-like second stroke",
         {{{10, 5}, {12, 7}}, {{5, 20}, {12, 13}, {12, 33}}, {{30, 40}, {50, 40}}},
         3,
         false,
         true},
        // Four strokes: the third must reach above row 19 for speech.
        {"speech needs a high third stroke",
         {{{10, 5}, {12, 7}}, {{5, 20}, {15, 10}, {15, 30}, {23, 30}}, {{30, 40}, {50, 40}}},
         4,
         false,
         false},
    };
    for (const Case& c : cases) {
        TestState t;
        SetPolyline(t.state, c.strokes);
        t->shape.strokeCount = c.strokeCount;
        EXPECT_EQ(HwrSpeechTest(t.state), c.speech) << c.what;
        EXPECT_EQ(HwrWaterTest(t.state), c.water) << c.what;
    }
}

} // namespace test_hwr_matcher
