// The recogniser's public calls: set-up, range and flags, the point copy, and whole
// recognitions on models the kit writes (the built-in projection, templates taken from chosen
// inputs): repeat mark, gestures, half and full width, codes that drop out, the fallbacks,
// repeatability and independent states.
#include "tests/hwr/hwr_test_models.h"

#include "port/port_core.h"

#include <gtest/gtest.h>

namespace test_hwr_recognise {
using hwr_test_support::Line;
using hwr_test_support::ModelOf;
using hwr_test_support::PackedOf;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestModel;
using hwr_test_support::TestState;

// Copies the codes out, so that a list can be kept and compared after further calls on the same
// state.
std::vector<uint16_t> Codes(const HwrResult* r) {
    return std::vector<uint16_t>(r->codes, r->codes + r->count);
}

TEST(HwrInterface, StateSizeAndSetUp) {
    EXPECT_GT(HwrStateSize(), 0);
    EXPECT_LT(HwrStateSize(), 1 << 20);
    // The screen size is shared by the whole process, so the old one is kept here and put back
    // below. The checks in between are EXPECTs, which do not leave the test early and so cannot
    // skip that step.
    int w, h;
    port::core::ScreenSize(&w, &h);
    port::core::SetScreenSize(480, 800); // portrait: A 60, B 70
    // The state has to be built between the two size changes, since its set-up takes the box from
    // the current width. A width of 801 would give A 90 and B 110, so the checks below can tell
    // which of the two was used.
    TestState t;
    port::core::SetScreenSize(801, 480); // later changes do not follow
    EXPECT_EQ(t->box.a, 60);
    EXPECT_EQ(t->box.b, 70);
    port::core::SetScreenSize(w, h);
    EXPECT_EQ(t->maxResults, 10);
    EXPECT_EQ(t->learning, 1);
    EXPECT_EQ(t->rangeMask, 511 | HWR_RANGE_TRAD);
    EXPECT_EQ(t->variant, 4);
    EXPECT_NE(t->model, nullptr);
    EXPECT_EQ(HwrExit(t.state), 0);
}

TEST(HwrInterface, FlagsChooseVariantModeAndRange) {
    struct Case {
        // Flags 17 and 16 differ in halfWidth alone, which follows the lowest bit, and flags 0 act
        // like 8. With a Chinese bit the range may grow by an amount that depends on the flags:
        // for 16, 511 | 0x3A00 = 0x3BFF, for 33 only 0x200 is added, and for 8 nothing.
        uint16_t flags, range;
        uint16_t variant, mode, rangeAfter, widthFactor, halfWidth;
    } cases[] = {
        {17, 511, 3, 12, 0x3BFF, 32, 1},
        {16, 511, 3, 12, 0x3BFF, 32, 0},
        {8, 511, 1, 8, 511, 32, 0},
        {33, 511, 4, 8, 511 | 0x200, 32, 1},
        {12, 0x100, 2, 12, 0x100 | 0x200 | 0x2000, 32, 0},
        {4, 0x1, 0, 4, 0x1 | 0x200 | 0x2000, 32, 0},
        {0, 511, 1, 8, 511, 32, 0},
        {16, 0x20, 3, 12, 0x20, 2, 0}, // no Chinese bit: the range gains nothing
        {16, 0x8, 3, 12, 0x8, 6, 0},
        {16, 0x4, 3, 12, 0x4, 4, 0},
    };
    for (const Case& c : cases) {
        TestState t;
        HwrSetRange(t.state, c.flags, c.range);
        EXPECT_EQ(t->variant, c.variant) << c.flags;
        EXPECT_EQ(t->modeMask, c.mode) << c.flags;
        EXPECT_EQ(t->rangeMask, c.rangeAfter) << c.flags << " " << c.range;
        EXPECT_EQ(t->widthFactor, c.widthFactor) << c.range;
        EXPECT_EQ(t->halfWidth, c.halfWidth) << c.flags;
    }
}

TEST(HwrInterface, MaximumCandidates) {
    TestState t;
    // The steps share one state, so their order matters. An accepted number returns the one it
    // replaces, first 10 and then 1; a refused one (0, 30 or -1) returns 0 and leaves the setting
    // as it was.
    struct {
        int32_t n, returned, after;
    } steps[] = {{0, 0, 10}, {30, 0, 10}, {1, 10, 1}, {29, 1, 29}, {-1, 0, 29}};
    for (auto s : steps) {
        EXPECT_EQ(HwrSetMaxCandidates(t.state, s.n), s.returned) << s.n;
        EXPECT_EQ(t->maxResults, s.after) << s.n;
    }
}

// Separators are kept in this list, unlike in GridPoints of the normalising tests, because the
// cases below check them too.
std::vector<std::pair<int16_t, int16_t>> Copied(const HandwritingState* s) {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (int32_t i = 0; i < s->pointCount; ++i)
        out.emplace_back(s->points[i][0], s->points[i][1]);
    return out;
}

// The input is a flat list of x, y pairs in which (-1, -1) ends a stroke and (-2, -2) ends the
// input. In the copy, the last entry becomes (-1, 0) whatever stood there, which is why a last
// stroke without its separator loses (6, 6).
TEST(HwrPointCopy, RepeatsAndSeparators) {
    struct Case {
        const char* what;
        std::vector<int16_t> in;
        std::vector<std::pair<int16_t, int16_t>> out;
    } cases[] = {
        {"a repeated point counts once",
         {5, 5, 5, 5, 6, 6, -1, -1, -2, -2},
         {{5, 5}, {6, 6}, {-1, 0}}},
        {"a leading separator is ignored",
         {-1, -1, 5, 5, 6, 6, -1, -1, -2, -2},
         {{5, 5}, {6, 6}, {-1, 0}}},
        {"doubled separators count once",
         {5, 5, -1, -1, -1, -1, 7, 7, -1, -1, -2, -2},
         {{5, 5}, {-1, -1}, {7, 7}, {-1, 0}}},
        {"an unended last stroke loses its last point", {5, 5, 6, 6, -2, -2}, {{5, 5}, {-1, 0}}},
    };
    for (const Case& c : cases) {
        TestState t;
        EXPECT_TRUE(HwrCopyPoints(t.state, c.in.data())) << c.what;
        EXPECT_EQ(Copied(t.state), c.out) << c.what;
    }
}

TEST(HwrPointCopy, LongInputsAreCutAtAThousandEntries) {
    // One stroke of 1,200 points: cut at 1,000, the last kept entry becoming the end.
    std::vector<int16_t> one;
    // Neighbouring points always differ, so none is dropped as a repeat and the entries can be
    // counted by index: point 998 is (98, 3).
    for (int16_t i = 0; i < 1200; ++i)
        one.insert(one.end(), {int16_t(i % 300), int16_t(i / 300)});
    one.insert(one.end(), {-1, -1, -2, -2});
    TestState t;
    ASSERT_TRUE(HwrCopyPoints(t.state, one.data()));
    EXPECT_EQ(t->pointCount, 1000);
    EXPECT_EQ(t->points[998][0], 998 % 300);
    // Point 999 would have y 999 / 300 = 3, so the 0 shows that the end mark replaced it.
    EXPECT_EQ(t->points[999][1], 0);
    // 998 points and a separator, then a new stroke: the cut falls right after the separator,
    // and the input ends with the last complete stroke.
    std::vector<int16_t> two;
    for (int16_t i = 0; i < 998; ++i)
        two.insert(two.end(), {int16_t(i % 300), int16_t(i / 300)});
    two.insert(two.end(), {-1, -1, 50, 50, 60, 60, -1, -1, -2, -2});
    TestState u;
    ASSERT_TRUE(HwrCopyPoints(u.state, two.data()));
    // The points and the separator make 999 entries, so only (50, 50) would still fit. That
    // unfinished stroke is left out, and the separator at index 998 becomes the end mark.
    EXPECT_EQ(u->pointCount, 999);
    EXPECT_EQ(u->points[997][0], 997 % 300);
    EXPECT_EQ(u->points[998][0], -1);
    EXPECT_EQ(u->points[998][1], 0);
}

TEST(HwrRecognition, NoPointAtAllGivesAnEmptyResult) {
    std::vector<std::vector<int16_t>> inputs = {
        {-2, -2}, {-1, -1, -2, -2}, {-1, -1, -1, -1, -1, -1, -2, -2}, {-1, 0, -2, -2}};
    for (const auto& in : inputs) {
        TestState t;
        const HwrResult* r = HwrRecognize(t.state, 511, 17, in.data());
        // Even without a point the caller gets a result to read, with a count of 0, and not a null
        // pointer.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->count, 0) << in.size();
    }
}

// These inputs serve both as the templates of the models below and as the writing to recognise, so
// the matching class should come out first.
const std::vector<int16_t> kRen = PenInput({Line(60, 20, 20, 100), Line(60, 20, 110, 100)});
const std::vector<int16_t> kRepeat = PenInput({Line(20, 30, 60, 30), Line(60, 30, 40, 100)});
// A stroke leftwards with a hook down: a flat line would be "一" by the few-stroke rules.
const std::vector<int16_t> kBackspace = PenInput({Stroke{{200, 60}, {40, 60}, {40, 100}}});
const std::vector<int16_t> kLetterA =
    PenInput({Line(60, 10, 20, 110), Line(60, 10, 100, 110), Line(35, 70, 85, 70)});

TEST(HwrRecognition, TheRepeatMarkRepeatsTheLastChineseCharacter) {
    // The model is declared before the state and so is destroyed after it, which keeps the bound
    // pointer valid for the state's whole life.
    TestModel m = ModelOf({{3, u'人', kRen}, {4, 0x3005, kRepeat}}, {{0, {0, 10}}});
    TestState t;
    HwrBindModel(t.state, m.model.get());
    // This call must come before any Chinese character is read on this state, as there is nothing
    // to repeat yet. The same strokes after kRen give a different answer, because the state
    // remembers the last character.
    std::vector<uint16_t> first = Codes(HwrRecognize(t.state, 511, 17, kRepeat.data()));
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x3005), 0); // filtered after start-up
    const HwrResult* ren = HwrRecognize(t.state, 511, 17, kRen.data());
    ASSERT_GE(ren->count, 1);
    EXPECT_EQ(ren->codes[0], u'人');
    const HwrResult* again = HwrRecognize(t.state, 511, 17, kRepeat.data());
    ASSERT_GE(again->count, 1);
    EXPECT_EQ(again->codes[0], u'人');
    // The kind is that of the repeated character, so the caller sees an ordinary Chinese result.
    EXPECT_EQ(again->kinds[0], HWR_RANGE_HANZI);
}

TEST(HwrRecognition, GesturesLettersAndCodesThatDropOut) {
    // One model serves all four cases, and each case binds it to a fresh state, so neither the
    // candidate limit nor the last character carries over.
    TestModel m = ModelOf({{21379, 8, kBackspace}, // a gesture
                           {21076, 'A', kLetterA}, // a capital
                           {20988, 0, kRen}},      // a symbol class without a code
                          {{11, {2, 3}}, {8, {0, 0, 1}}, {6, {0, 1}}});
    struct Case {
        const char* what;
        const std::vector<int16_t>* input;
        uint16_t flags;
        // Only the first entry is compared. For flags 16 it is the full-width form, 'A' + 0xFEE0 =
        // 0xFF21.
        std::vector<uint16_t> first;
        uint16_t kind;
        int32_t maxResults;
    } cases[] = {
        {"the back-space gesture gives its key code alone",
         &kBackspace,
         17,
         {0x0E08},
         HWR_RANGE_GESTURE,
         10},
        {"flags 17 keep A half-width", &kLetterA, 17, {'A'}, HWR_RANGE_UPPER | HWR_RANGE_LOWER, 10},
        {"flags 16 make it full-width",
         &kLetterA,
         16,
         {0xFF21},
         HWR_RANGE_UPPER | HWR_RANGE_LOWER,
         10},
        // The best class has no code and drops out (a 0 would end the panel's list); with
        // one template candidate allowed, the Chinese fallback is all that is left.
        {"a class without a code drops out", &kRen, 17, {0x9F44}, HWR_RANGE_HANZI, 1},
    };
    for (const Case& c : cases) {
        TestState t;
        HwrBindModel(t.state, m.model.get());
        HwrSetMaxCandidates(t.state, c.maxResults);
        const HwrResult* r = HwrRecognize(t.state, 511, c.flags, c.input->data());
        ASSERT_GE(r->count, 1) << c.what;
        // The gesture must be the only result, whereas the other cases may have more candidates
        // after the first.
        if (c.first[0] == 0x0E08) {
            EXPECT_EQ(r->count, 1) << c.what;
        }
        EXPECT_EQ(r->codes[0], c.first[0]) << c.what;
        EXPECT_EQ(r->kinds[0], c.kind) << c.what;
        // A 0 must not turn up at a later place either, not just at the first.
        for (int32_t i = 0; i < r->count; ++i)
            EXPECT_NE(r->codes[i], 0) << c.what;
    }
}

TEST(HwrRecognition, EightStrokesWithSymbolsOnlyGiveAQuestionMark) {
    std::vector<Stroke> eight;
    // Eight short strokes, 20 pixels apart, the last one from (150, 10) to (152, 40).
    for (int16_t i = 0; i < 8; ++i)
        eight.push_back({{int16_t(10 + 20 * i), 10}, {int16_t(12 + 20 * i), 40}});
    TestState t;
    // The temporary from PenInput lives until the end of this statement, which is long enough for
    // the call but not for a pointer kept beyond it.
    const HwrResult* r = HwrRecognize(t.state, HWR_RANGE_SYMBOL, 17, PenInput(eight).data());
    ASSERT_EQ(r->count, 1);
    // The code is the full-width question mark, although flags 17 keep a letter such as A
    // half-width.
    EXPECT_EQ(r->codes[0], 0xFF1F);
    EXPECT_EQ(r->kinds[0], HWR_RANGE_SYMBOL);
}

// Inputs of a few strokes, different enough to give different lists.
std::vector<std::vector<int16_t>> SomeInputs() {
    std::vector<std::vector<int16_t>> in;
    for (int16_t k = 0; k < 12; ++k) {
        std::vector<Stroke> strokes;
        // Input k has k % 5 + 1 strokes, so one to five. For k 7 there are three, and the first
        // runs from (59, 10) to (100, 20).
        for (int16_t s = 0; s <= k % 5; ++s)
            strokes.push_back(Line(10 + 7 * k, 10 + 15 * s, 100 - 3 * s, 20 + 11 * ((k + s) % 7)));
        in.push_back(PenInput(strokes));
    }
    return in;
}

TEST(HwrRecognition, AnInputGivesOneResultWhateverCameBefore) {
    std::vector<std::vector<int16_t>> inputs = SomeInputs();
    // The same inputs run upwards on one state and downwards on another, so nearly every input has
    // different predecessors in the two runs.
    TestState forward, backward, other;
    std::vector<std::vector<uint16_t>> a(inputs.size()), b(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        a[i] = Codes(HwrRecognize(forward.state, 511, 17, inputs[i].data()));
        // Another state working in between changes nothing.
        HwrRecognize(other.state, 511, 17, inputs[inputs.size() - 1 - i].data());
    }
    // The index is unsigned, so it is tested before it is lowered: the loop runs from 11 down to
    // 0, whereas a test for i >= 0 would never end.
    for (size_t i = inputs.size(); i-- > 0;)
        b[i] = Codes(HwrRecognize(backward.state, 511, 17, inputs[i].data()));
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Two empty lists would also be equal, so the comparison below means something only if
        // there are candidates.
        EXPECT_FALSE(a[i].empty());
        EXPECT_EQ(a[i], b[i]) << i;
        // A second pass on the first state, which has by now seen all twelve inputs, must give the
        // same lists again.
        EXPECT_EQ(Codes(HwrRecognize(forward.state, 511, 17, inputs[i].data())), a[i]) << i;
    }
}

} // namespace test_hwr_recognise
