// The built-in model on writings it was never trained on, as the handwriting panel calls it
// (range 511, flags 17) and uses the result (the first 10 usable codes): every level-1
// character written in each held-out set of tools/hwrkit/hwr_sets.h: (C) its medians as they
// are, (V) three times within the training writer's variations, (R) the same with one stroke
// written end to start, (O) with neighbours swapped or a stroke moved, (H) three times by
// another writer with habits of its own, (HR) that writer with one stroke reversed, (N) three
// times carelessly. The figures are written to hwr_accuracy.txt in the test's folder of the
// build tree, wherever the program is started from.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/build_paths.h"
#include "tools/hwrkit/hwr_sets.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace test_hwr_accuracy {

// Beside the test in the build tree (ctest's working folder), never in the clone.
std::string ReportPath(const char* name) {
    return NaviBinaryDir() + "/tests/hwr/" + name;
}

struct Tally {
    int32_t inputs = 0, top1 = 0, top10 = 0, rangeMiss = 0;
    Tally& operator+=(const Tally& o) {
        inputs += o.inputs, top1 += o.top1, top10 += o.top10, rangeMiss += o.rangeMiss;
        return *this;
    }
    double Top1() const { return inputs ? 100.0 * top1 / inputs : 0; }
    double Top10() const { return inputs ? 100.0 * top10 / inputs : 0; }
    double Miss() const { return inputs ? 100.0 * rangeMiss / inputs : 0; }
};

constexpr int32_t kBands = 4;
const char* const kBandNames[kBands] = {"1-5", "6-10", "11-15", "16+"};

int32_t BandOf(size_t strokes) {
    return strokes <= 5 ? 0 : strokes <= 10 ? 1 : strokes <= 15 ? 2 : 3;
}

bool IsKana(uint16_t c) {
    return c >= 0x3041 && c <= 0x30FE;
}

// The level-1 characters: the main codes of group 0, each once.
std::vector<uint16_t> LevelOneCharacters(const HwrModel* model) {
    std::vector<uint16_t> codes;
    std::vector<bool> seen(65536, false);
    for (int32_t c = 0; c < kHwrGroupStart[1]; ++c) {
        uint16_t code = model->mainCodes[c];
        if (code != 0 && !seen[code]) seen[code] = true, codes.push_back(code);
    }
    return codes;
}

struct State {
    std::unique_ptr<uint8_t[]> memory{new uint8_t[size_t(HwrStateSize())]};
    HandwritingState* get() { return reinterpret_cast<HandwritingState*>(memory.get()); }
};

TEST(HwrAccuracy, LevelOneCharactersWrittenAnewComeFirst) {
    std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    const HwrModel* model = HwrBuiltinModel();
    ASSERT_NE(model, nullptr);
    const std::vector<uint16_t> chars = LevelOneCharacters(model);
    ASSERT_EQ(chars.size(), 3755u);

    Tally sets[kHwrSetCount], bands[kHwrSetCount][kBands];
    int32_t gestures = 0, kanaAhead = 0, kanaFirst[kHwrSetCount] = {};
    State memory;
    HandwritingState* state = memory.get();
    HwrInit(state, nullptr, 0, 0);
    for (const uint16_t c : chars) {
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, c, &medians)) << CodeUtf8(c);
        const int32_t band = BandOf(medians.strokes.size());
        for (int32_t set = 0; set < kHwrSetCount; ++set) {
            for (int32_t k = 0; k < (HwrSet(set) == HwrSet::Clean ? 1 : 3); ++k) {
                std::vector<int16_t> pen = HwrSetPen(medians, c, HwrSet(set), k);
                const HwrResult* r = HwrRecognize(state, 511, 17, pen.data());
                gestures += r->count == 1 && HwrIsGestureKey(r->codes[0]);
                if (r->count > 0 && IsKana(r->codes[0])) {
                    ++kanaFirst[set];
                    // The look-alike rules put カ, オ and チ right ahead of 力, 才 and 千.
                    if (set <= int32_t(HwrSet::Writer) && (r->count < 2 || r->codes[1] != c))
                        ++kanaAhead;
                }
                Tally t;
                t.inputs = 1;
                const int32_t rank = HwrPanelRank(r, c);
                t.top1 += rank == 0;
                t.top10 += rank >= 0;
                const int32_t strokes = int32_t(std::min<size_t>(medians.strokes.size(), 24));
                t.rangeMiss += strokes < state->lowerStrokes || strokes > state->upperStrokes;
                sets[set] += t;
                bands[set][band] += t;
            }
        }
    }

    FILE* out = std::fopen(ReportPath("hwr_accuracy.txt").c_str(), "w");
    for (FILE* f : {stdout, out}) {
        if (f == nullptr) continue;
        std::fprintf(
            f, "| set | strokes | inputs | top-1 %% | top-10 %% | stroke range misses %% |\n");
        std::fprintf(f, "|---|---|---|---|---|---|\n");
        for (int32_t s = 0; s < kHwrSetCount; ++s) {
            const char* name = HwrSetName(HwrSet(s));
            for (int32_t b = 0; b < kBands; ++b)
                std::fprintf(f, "| %s | %s | %d | %.1f | %.1f | %.1f |\n", name, kBandNames[b],
                             bands[s][b].inputs, bands[s][b].Top1(), bands[s][b].Top10(),
                             bands[s][b].Miss());
            std::fprintf(f, "| %s | all | %d | %.1f | %.1f | %.1f |\n", name, sets[s].inputs,
                         sets[s].Top1(), sets[s].Top10(), sets[s].Miss());
        }
        std::fprintf(f, "\nkana first (of all codes, before the panel keeps its own):");
        for (int32_t s = 0; s < kHwrSetCount; ++s)
            std::fprintf(f, " %s %d", HwrSetName(HwrSet(s)), kanaFirst[s]);
        std::fprintf(f, "\n");
    }
    if (out != nullptr) std::fclose(out);

    // No Chinese writing is taken for an editing gesture; a plain or usual writing gets a kana
    // first only where a look-alike rule places it right ahead of the character.
    EXPECT_EQ(gestures, 0);
    EXPECT_EQ(kanaAhead, 0);
    const int32_t C = int32_t(HwrSet::Clean), V = int32_t(HwrSet::Writer),
                  R = int32_t(HwrSet::Reversed), H = int32_t(HwrSet::OtherHand),
                  HR = int32_t(HwrSet::HandReversed), O = int32_t(HwrSet::Reordered);
    EXPECT_GE(sets[C].Top1(), 99.0);
    EXPECT_GE(sets[V].Top1(), 98.0);
    EXPECT_GE(sets[O].Top1(), 97.0);
    // Another writer: 97 % first. One stroke reversed: 90 % first in every stroke band, above
    // the peer's best band (zinnia, on the same pen points: docs/handwriting.md).
    EXPECT_GE(sets[H].Top1(), 97.0);
    for (int32_t s : {R, HR})
        for (int32_t b = 0; b < kBands; ++b)
            EXPECT_GE(bands[s][b].Top1(), 90.0) << HwrSetName(HwrSet(s)) << " " << kBandNames[b];
    for (int32_t s = 0; s < kHwrSetCount; ++s)
        EXPECT_GE(sets[s].Top10(), s == int32_t(HwrSet::Careless) ? 85.0 : 99.0)
            << HwrSetName(HwrSet(s));
}

// The orders people use besides the standard's (the medians' order, stroke indexes into it),
// written by the other writer: each comes first, and so do the few-stroke characters that a
// writer expects to come first.
TEST(HwrAccuracy, CommonOtherOrdersAndFewStrokeCharactersComeFirst) {
    std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    struct Order {
        char16_t c;
        std::vector<int32_t> order; // empty: the medians' own
        const char* what;
    } orders[] = {
        {u'北', {1, 0, 2, 3, 4}, "the short bar before the upright"},
        {u'北', {3, 4, 0, 1, 2}, "the right half first"},
        {u'北', {0, 1, 2, 4, 3}, "the hooked stroke before the slant"},
        {u'必', {3, 0, 1, 2, 4}, "the long slant first"},
        {u'必', {0, 1, 2, 4, 3}, "the long slant last"},
        {u'必', {2, 1, 0, 3, 4}, "the top dot first"},
        {u'方', {0, 1, 3, 2}, "the slant before the hooked turn"},
        {u'火', {2, 3, 0, 1}, "the two long strokes first"},
        {u'火', {0, 2, 1, 3}, "the long slant between the dots"},
        {u'里', {0, 1, 2, 3, 5, 4, 6}, "the middle bar before the upright"},
        {u'里', {0, 1, 2, 4, 3, 5, 6}, "the upright before the box is closed"},
        {u'心', {}, ""},
        {u'目', {}, ""},
        {u'月', {}, ""},
        {u'与', {}, ""},
    };
    State memory;
    HandwritingState* state = memory.get();
    HwrInit(state, nullptr, 0, 0);
    for (const Order& o : orders) {
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, o.c, &medians));
        if (!o.order.empty()) {
            ASSERT_EQ(o.order.size(), medians.strokes.size()) << CodeUtf8(o.c);
            HanziMedians other = medians;
            for (size_t i = 0; i < o.order.size(); ++i)
                other.strokes[i] = medians.strokes[size_t(o.order[i])];
            medians = other;
        }
        int32_t firsts = 0;
        std::string got;
        for (int32_t k = 0; k < 5; ++k) {
            const uint64_t seed = PenSeed(PenSeedSet::OtherHand, o.c, 100 + k);
            std::vector<int16_t> pen = SimulatePen(medians, kPenArea, PenStyle::Hand, seed);
            const HwrResult* r = HwrRecognize(state, 511, 17, pen.data());
            firsts += HwrPanelRank(r, o.c) == 0;
            got += r->count > 0 ? CodeUtf8(r->codes[0]) : std::string("-");
        }
        EXPECT_GE(firsts, 4) << CodeUtf8(o.c) << " " << o.what << ": " << got;
    }
}

// The pen is lifted for a dot: every kit writing of a mark or letter with a dot keeps the dot a
// stroke of its own (a dot run into its line made "!" and "i" an upright line, read as 1 or l).
TEST(HwrAccuracy, TheKitWritesEveryDotApart) {
    int32_t seen = 0;
    for (const KitWriting& w : KitWritings()) {
        if (w.group < 6 || w.group > 8 ||
            std::u16string(u"!?:;ij").find(w.code) == std::u16string::npos)
            continue;
        HanziMedians m;
        ASSERT_TRUE(ReadKitMedians(w.variant, &m));
        int32_t dots = 0;
        for (const auto& s : m.strokes) {
            int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
            for (auto [x, y] : s)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                y1 = std::max(y1, y);
            dots += x1 - x0 <= 100 && y1 - y0 <= 100; // a tenth of the 1024 box
        }
        EXPECT_GE(m.strokes.size(), 2u) << CodeUtf8(w.code) << " " << std::hex << w.variant;
        EXPECT_GE(dots, 1) << CodeUtf8(w.code) << " " << std::hex << w.variant;
        ++seen;
    }
    EXPECT_GE(seen, 12); // the usual and the font's forms of the six
}

// The kit's symbols, digits, letters, kana and gestures written anew: three writings of every
// writing of the stroke table in each of V, R and H (the usual forms people write and the
// font's), read as the panel reads (511, its first usable code) and within their own set's
// range. A letter written alike in both cases counts either way; as the panel reads, a shape no
// recogniser can tell from another in one writing (0 O o, 1 l I |, - _ 一, + 十, x X, I 工, the
// comma and the apostrophe) counts too, and symbols outside the panel's codes count only in
// their own range. A gesture counts when its key code alone comes back. The figures go to
// hwr_accuracy_sets.txt.
TEST(HwrAccuracy, KitSymbolsDigitsLettersAndGesturesReadBack) {
    std::vector<KitWriting> writings = KitWritings();
    ASSERT_EQ(writings.size(), size_t(69 + 19 + 117 + 5 + 111 + 75));
    State memory;
    HandwritingState* state = memory.get();
    HwrInit(state, nullptr, 0, 0);
    struct Row {
        const char* name;
        uint16_t range;
        double panelGoal, ownGoal; // top-1 %, -1 for none
        int32_t inputs = 0, panel = 0, alike = 0, own = 0, own3 = 0;
    } rows[] = {{"digits", 0x20, 95, 95},
                {"capitals", 0x6, 95, 95},
                {"small letters", 0x6, 95.5, 95},
                {"ASCII punctuation", 0x40, 91.5, 92},
                {"other ASCII symbols", 0x40, 85, 85},
                {"symbols outside ASCII", 0x40, -1, 20},
                {"hiragana", 0x10, -1, 95},
                {"katakana", 0x8, -1, 95},
                {"gestures", 0x80, 90, 95}};
    auto rowOf = [&](const KitWriting& w) -> Row& {
        switch (w.group) {
        case 7:
            return rows[0];
        case 8:
            return rows[w.code < 'a' ? 1 : 2];
        case 6:
            return rows[HwrIsAsciiPunctuation(w.code) ? 3 : w.code < 128 ? 4 : 5];
        case 9:
            return rows[6];
        case 10:
            return rows[7];
        default:
            return rows[8];
        }
    };
    for (const KitWriting& w : writings) {
        HanziMedians m;
        ASSERT_TRUE(ReadKitMedians(w.variant, &m)) << std::hex << w.variant;
        Row& row = rowOf(w);
        for (HwrSet set : {HwrSet::Writer, HwrSet::Reversed, HwrSet::OtherHand})
            for (int32_t k = 0; k < 3; ++k) {
                std::vector<int16_t> pen = HwrSetPen(m, w.variant, set, k);
                ++row.inputs;
                const HwrResult* r = HwrRecognize(state, 511, 17, pen.data());
                if (w.group == 11) {
                    const bool key = r->count == 1 && r->codes[0] == HwrGestureKeyCode(w.code);
                    row.panel += key, row.alike += key;
                } else {
                    const uint16_t first = HwrPanelFirst(r);
                    row.panel += HwrSameLetter(first, w.code);
                    row.alike += HwrSameLetter(first, w.code) || HwrSameShape(first, w.code);
                }
                r = HwrRecognize(state, row.range, 17, pen.data());
                int32_t rank = -1;
                if (w.group == 11) {
                    rank = r->count == 1 && r->codes[0] == HwrGestureKeyCode(w.code) ? 0 : -1;
                } else {
                    // The form the rules put first counts as the mark (a dot's ‧, a wide
                    // line's _, a tick's comma).
                    for (int32_t j = 0; j < r->count && j < 3 && rank < 0; ++j)
                        if (HwrSameLetter(r->codes[j], w.code) || HwrRulesForm(r->codes[j], w.code))
                            rank = j;
                }
                row.own += rank == 0;
                row.own3 += rank >= 0;
            }
    }
    auto pct = [](int32_t a, int32_t b) { return b > 0 ? 100.0 * a / b : 0.0; };
    FILE* out = std::fopen(ReportPath("hwr_accuracy_sets.txt").c_str(), "w");
    for (FILE* f : {stdout, out}) {
        if (f == nullptr) continue;
        std::fprintf(f,
                     "| set | inputs | as the panel top-1 %% | same shape counted %% | own range "
                     "top-1 %% | top-3 %% |\n|---|---|---|---|---|---|\n");
        for (const Row& r : rows)
            std::fprintf(f, "| %s | %d | %.1f | %.1f | %.1f | %.1f |\n", r.name, r.inputs,
                         pct(r.panel, r.inputs), pct(r.alike, r.inputs), pct(r.own, r.inputs),
                         pct(r.own3, r.inputs));
    }
    if (out != nullptr) std::fclose(out);
    for (const Row& r : rows) {
        if (r.panelGoal >= 0) {
            EXPECT_GE(pct(r.alike, r.inputs), r.panelGoal) << r.name;
        }
        EXPECT_GE(pct(r.own, r.inputs), r.ownGoal) << r.name;
    }
}

// As the handwriting panel will call it: held-out writings of 北 and 京 come first.
TEST(HwrAccuracy, HeldOutWritingsOfBeiAndJingComeFirstThroughThePanelsCall) {
    std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    ASSERT_EQ(HwrInit(state, nullptr, 0, 0), 0);
    for (uint16_t c : {u'北', u'京'}) {
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, c, &medians));
        for (int32_t k = 0; k < 3; ++k) {
            std::vector<int16_t> pen = SimulatePen(medians, kPenArea, PenStyle::Writer,
                                                   PenSeed(PenSeedSet::HeldOut, c, k));
            const HwrResult* r = HwrRecognize(state, 511, 17, pen.data());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(HwrPanelFirst(r), c) << "writing " << k;
        }
    }
}

} // namespace test_hwr_accuracy
