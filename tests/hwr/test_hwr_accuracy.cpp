// The built-in model on writings it was never trained on, as the handwriting panel calls it
// (range 511, flags 17) and uses the result (the first 10 usable codes): every level-1
// character written (C) from its medians as they are, (V) three times within the training
// variations, (N) three times more carelessly (wider variations, hooks, strokes joined or
// swapped, shaky lines). The figures are written to hwr_accuracy.txt in the test's folder of the
// build tree, wherever the program is started from.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/build_paths.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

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

constexpr int32_t kSets = 3, kBands = 4;
const char* const kSetNames[kSets] = {"C", "V", "N"};
const char* const kBandNames[kBands] = {"1-5", "6-10", "11-15", "16+"};

int32_t BandOf(size_t strokes) {
    return strokes <= 5 ? 0 : strokes <= 10 ? 1 : strokes <= 15 ? 2 : 3;
}

// What the panel keeps of a result.
bool Usable(uint16_t c) {
    return (c >= 33 && c <= 126) || (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007;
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

TEST(HwrAccuracy, LevelOneCharactersWrittenAnewComeFirst) {
    std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    const HwrModel* model = HwrBuiltinModel();
    ASSERT_NE(model, nullptr);
    std::vector<uint16_t> chars = LevelOneCharacters(model);
    ASSERT_EQ(chars.size(), 3755u);

    Tally sets[kSets], bands[kSets][kBands];
    int32_t gestures = 0, kanaAhead = 0, kanaFirst[kSets] = {};
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    for (size_t i = 0; i < chars.size(); ++i) {
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, chars[i], &medians)) << chars[i];
        int32_t band = BandOf(medians.strokes.size());
        for (int32_t set = 0; set < kSets; ++set) {
            for (int32_t k = 0; k < (set == 0 ? 1 : 3); ++k) {
                std::vector<int16_t> pen =
                    set == 0   ? SimulatePen(medians, kPenArea, PenStyle::Clean, 0)
                    : set == 1 ? SimulatePen(medians, kPenArea, PenStyle::Writer,
                                             PenSeed(PenSeedSet::HeldOut, chars[i], k))
                               : SimulatePen(medians, kPenArea, PenStyle::Careless,
                                             PenSeed(PenSeedSet::Noisy, chars[i], k));
                const HwrResult* r = HwrRecognize(state, 511, 17, pen.data());
                gestures += r->count == 1 && HwrIsGestureKey(r->codes[0]);
                if (r->count > 0 && IsKana(r->codes[0])) {
                    ++kanaFirst[set];
                    // The look-alike rules put カ, オ and チ right ahead of 力, 才 and 千.
                    if (set < 2 && (r->count < 2 || r->codes[1] != chars[i])) ++kanaAhead;
                }
                Tally t;
                t.inputs = 1;
                int32_t kept = 0, rank = -1;
                for (int32_t j = 0; j < r->count && kept < 10; ++j)
                    if (Usable(r->codes[j])) {
                        if (r->codes[j] == chars[i] && rank < 0) rank = kept;
                        ++kept;
                    }
                t.top1 += rank == 0;
                t.top10 += rank >= 0;
                int32_t strokes = int32_t(std::min<size_t>(medians.strokes.size(), 24));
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
        for (int32_t s = 0; s < kSets; ++s) {
            for (int32_t b = 0; b < kBands; ++b)
                std::fprintf(f, "| %s | %s | %d | %.1f | %.1f | %.1f |\n", kSetNames[s],
                             kBandNames[b], bands[s][b].inputs, bands[s][b].Top1(),
                             bands[s][b].Top10(), bands[s][b].Miss());
            std::fprintf(f, "| %s | all | %d | %.1f | %.1f | %.1f |\n", kSetNames[s],
                         sets[s].inputs, sets[s].Top1(), sets[s].Top10(), sets[s].Miss());
        }
        std::fprintf(
            f, "\nkana first (of all codes, before the panel keeps its own): C %d, V %d, N %d\n",
            kanaFirst[0], kanaFirst[1], kanaFirst[2]);
    }
    if (out != nullptr) std::fclose(out);

    // No Chinese writing is taken for an editing gesture; a plain or usual writing gets a kana
    // first only where a look-alike rule places it right ahead of the character.
    EXPECT_EQ(gestures, 0);
    EXPECT_EQ(kanaAhead, 0);
    // The goal on C and V is top-1 85 % and top-10 97 %.
    EXPECT_GE(sets[0].Top1(), 85.0);
    EXPECT_GE(sets[0].Top10(), 97.0);
    EXPECT_GE(sets[1].Top1(), 85.0);
    EXPECT_GE(sets[1].Top10(), 97.0);
}

// The kit's symbols, digits, letters and gestures written anew (three held-out writings of
// each writing of the stroke table), read back within their own set's range and as the panel
// calls (511). The model was trained on renderings of the same shapes: the figures measure
// the engine and model against the simulator, not real handwriting. Letters written alike in
// both cases count as read when either case comes back, as the size of one writing cannot
// tell them apart; the figures go to hwr_accuracy_sets.txt.
TEST(HwrAccuracy, KitSymbolsDigitsLettersAndGesturesReadBack) {
    std::vector<KitWriting> writings = KitWritings();
    ASSERT_EQ(writings.size(), size_t(69 + 19 + 117 + 5 + 111 + 75));
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    struct Set {
        const char* name;
        int32_t group;
        uint16_t range;
        int32_t inputs = 0, top1[2] = {}, top3[2] = {};
    } sets[] = {{"symbols", 6, 0x40},  {"digits", 7, 0x20},   {"letters", 8, 0x6},
                {"hiragana", 9, 0x10}, {"katakana", 10, 0x8}, {"gestures", 11, 0x80}};
    auto same = [](uint16_t got, uint16_t want) {
        if (got == want) return true;
        if (HwrFindInCodeList(kHwrSameCaseUpper, want) >= 0) return got == want + 32;
        if (HwrFindInCodeList(kHwrSameCaseLower, want) >= 0) return got + 32 == want;
        return false;
    };
    for (const KitWriting& w : writings) {
        HanziMedians m;
        ASSERT_TRUE(ReadKitMedians(w.variant, &m)) << std::hex << w.variant;
        Set* set = nullptr;
        for (Set& s : sets)
            if (s.group == w.group) set = &s;
        ASSERT_NE(set, nullptr);
        for (int32_t k = 0; k < 3; ++k) {
            std::vector<int16_t> pen = SimulatePen(m, kPenArea, PenStyle::Writer,
                                                   PenSeed(PenSeedSet::HeldOut, w.variant, k));
            ++set->inputs;
            for (int32_t mode = 0; mode < 2; ++mode) {
                const HwrResult* r =
                    HwrRecognize(state, mode == 0 ? set->range : 511, 17, pen.data());
                int32_t rank = -1;
                if (w.group == 11) {
                    rank = r->count == 1 && r->codes[0] == HwrGestureKeyCode(w.code) ? 0 : -1;
                } else {
                    for (int32_t j = 0; j < r->count && j < 3 && rank < 0; ++j)
                        if (same(r->codes[j], w.code)) rank = j;
                }
                set->top1[mode] += rank == 0;
                set->top3[mode] += rank >= 0;
            }
        }
    }
    FILE* out = std::fopen(ReportPath("hwr_accuracy_sets.txt").c_str(), "w");
    for (FILE* f : {stdout, out}) {
        if (f == nullptr) continue;
        std::fprintf(f, "| set | inputs | own range top-1 %% | top-3 %% | range 511 top-1 %% | "
                        "top-3 %% |\n|---|---|---|---|---|---|\n");
        for (const Set& s : sets)
            std::fprintf(f, "| %s | %d | %.1f | %.1f | %.1f | %.1f |\n", s.name, s.inputs,
                         100.0 * s.top1[0] / s.inputs, 100.0 * s.top3[0] / s.inputs,
                         100.0 * s.top1[1] / s.inputs, 100.0 * s.top3[1] / s.inputs);
    }
    if (out != nullptr) std::fclose(out);
    for (const Set& s : sets)
        EXPECT_GE(100.0 * s.top3[0] / s.inputs, 80.0) << s.name;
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
            uint16_t first = 0;
            for (int32_t j = 0; j < r->count && first == 0; ++j)
                if (Usable(r->codes[j])) first = r->codes[j];
            EXPECT_EQ(first, c) << "writing " << k;
        }
    }
}

} // namespace test_hwr_accuracy
