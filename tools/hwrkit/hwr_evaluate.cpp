// hwr_evaluate: the recogniser on the held-out sets of hwr_sets.h, by stroke band, as the panel
// calls it (range 511, flags 17, its first ten usable codes), beside the peer zinnia on the same
// pen points when it is built in (Debian libzinnia-dev) and a model is named.
//   hwr_evaluate [--model BLOB] [--sets C,V,R,O,H,HR,N] [--writings K] [--every N]
//                [--zinnia MODEL] [--kit 1] [--marks 1] [--misses 1] [--threads T]
// BLOB: a model blob (default: the built-in one); K writings per character and set (default 1);
// every N-th level-1 character (default 1: all 3,755); T threads (default 3). zinnia gets each
// writing's box scaled into a square of 1,000 (tools/hwrkit/zinnia_peer.h). --kit 1: the kit's
// symbols, digits, letters and gestures instead; --marks 1: punctuation as a user writes it
// (tools/hwrkit/hwr_marks.h); --misses 1: each writing not read first.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tools/hwrkit/hwr_marks.h"
#include "tools/hwrkit/hwr_sets.h"

#ifdef NAVI_WITH_ZINNIA
#include "tools/hwrkit/zinnia_peer.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int32_t kBands = 4;
const char* const kBandNames[kBands] = {"1-5", "6-10", "11-15", "16+"};
// Upper bounds are inclusive: 5 strokes give band 0, 6 give band 1, and 16 or more give band 3.
int32_t BandOf(size_t strokes) {
    return strokes <= 5 ? 0 : strokes <= 10 ? 1 : strokes <= 15 ? 2 : 3;
}

// Counts for one set and stroke band. A first place counts in top10 as well as in top1, and the
// peer counts stay 0 when no peer runs.
struct Tally {
    int32_t inputs = 0, top1 = 0, top10 = 0, peer1 = 0, peer10 = 0;
    void Add(const Tally& o) {
        inputs += o.inputs, top1 += o.top1, top10 += o.top10, peer1 += o.peer1, peer10 += o.peer10;
    }
};

#ifdef NAVI_WITH_ZINNIA
// Place of the wanted character among the peer's first ten answers, 0 for the first and -1 when it
// is not there. The peer answers in UTF-8, so the code is converted before comparing.
int32_t PeerRank(ZinniaPeer* peer, const std::vector<int16_t>& pen, uint16_t want) {
    const std::vector<std::string> got = ZinniaClassify(peer, pen, 10);
    const auto at = std::find(got.begin(), got.end(), CodeUtf8(want));
    return at == got.end() ? -1 : int32_t(at - got.begin());
}
#endif
// The kit's writings of symbols, digits, letters and gestures: each written K times in each set,
// read as the panel reads (511, its first usable code) and within its own set's range. A letter
// written alike in both cases counts either way; a gesture counts when its key code alone comes.
void EvaluateKit(const HwrModel* model, const std::vector<HwrSet>& sets, int32_t writings) {
    // One line of the printed table. inputs is the divisor of all three shares; top1 and alike1
    // come from the panel's reading, own1 from the reading with this row's range. Capitals and
    // small letters share one range, so that reading is not told the case.
    struct Row {
        const char* name;
        uint16_t range;
        int32_t inputs = 0, top1 = 0, alike1 = 0, own1 = 0;
    } rows[] = {{"digits", 0x20},
                {"capitals", 0x6},
                {"small letters", 0x6},
                {"ASCII punctuation", 0x40},
                {"other ASCII symbols", 0x40},
                {"symbols outside ASCII", 0x40},
                {"gestures", 0x80}};
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    // HwrInit has to come before HwrBindModel: it prepares the raw memory and sets the built-in
    // model, which the bind then replaces with the chosen one.
    HwrInit(state, nullptr, 0, 0);
    HwrBindModel(state, model);
    std::vector<std::string> misses;
    for (const KitWriting& w : KitWritings()) {
        // Groups 6, 7, 8 and 11 remain; the row choice below relies on this, as it takes whatever
        // is not 6, 7 or 8 for a gesture.
        if (w.group < 6 || w.group > 11 || w.group == 9 || w.group == 10) continue;
        HanziMedians m;
        if (!ReadKitMedians(w.variant, &m)) continue;
        // Letters are split by code: 'Z' (90) lies below 'a' (97) and goes to the capitals, 'a'
        // itself to the small letters. Symbols are tested for ASCII punctuation first, then for a
        // code below 128.
        Row& row = w.group == 7   ? rows[0]
                   : w.group == 8 ? rows[w.code < 'a' ? 1 : 2]
                   : w.group == 6 ? rows[HwrIsAsciiPunctuation(w.code) ? 3
                                         : w.code < 128                ? 4
                                                                       : 5]
                                  : rows[6];
        // The clean set is written once whatever K is, the others K times: clean and two more sets
        // with K = 3 give 1 + 2 * 3 = 7 inputs for a writing.
        for (HwrSet set : sets)
            for (int32_t k = 0; k < (set == HwrSet::Clean ? 1 : writings); ++k) {
                std::vector<int16_t> pen = HwrSetPen(m, w.variant, set, k);
                ++row.inputs;
                // The same pen points are read twice, first as the panel does and then in the
                // row's range, but count as one input, so the shares can be compared.
                for (int32_t mode = 0; mode < 2; ++mode) {
                    const HwrResult* r =
                        HwrRecognize(state, mode == 0 ? 511 : row.range, 17, pen.data());
                    bool hit, alike = false;
                    // A gesture must be the sole candidate; the right key code followed by a
                    // second candidate is no hit.
                    if (w.group == 11) {
                        hit = r->count == 1 && r->codes[0] == HwrGestureKeyCode(w.code);
                        alike = hit;
                    } else {
                        // In its own range a symbol outside the panel's codes counts too.
                        const uint16_t first = mode == 0      ? HwrPanelFirst(r)
                                               : r->count > 0 ? r->codes[0]
                                                              : 0;
                        // In its own range the form the rules put first counts too.
                        hit = HwrSameLetter(first, w.code) ||
                              (mode == 1 && HwrRulesForm(first, w.code));
                        alike = hit || HwrSameShape(first, w.code);
                        // Only a panel reading that differs in shape as well is listed. One that
                        // merely has the same shape lowers the top-1 share without appearing here,
                        // and gestures are not listed at all. The number is the variant counted
                        // from the kit's first one, and "-" stands for no usable code.
                        if (mode == 0 && !alike)
                            misses.push_back(CodeUtf8(w.code) + "(" + HwrSetName(set) + "," +
                                             std::to_string(w.variant - kKitVariantFirst) + ")->" +
                                             (first ? CodeUtf8(first) : std::string("-")));
                    }
                    (mode == 0 ? row.top1 : row.own1) += hit;
                    if (mode == 0) row.alike1 += alike;
                }
            }
    }
    std::printf("\n| kit set | inputs | top-1 %% as the panel (511) | same shape counted %% | "
                "top-1 %% in its own range |\n|---|---|---|---|---|\n");
    // A row without inputs shows 0.0 instead of dividing by zero.
    auto pct = [](int32_t a, int32_t b) { return b > 0 ? 100.0 * a / b : 0.0; };
    for (const Row& r : rows)
        std::printf("| %s | %d | %.1f | %.1f | %.1f |\n", r.name, r.inputs, pct(r.top1, r.inputs),
                    pct(r.alike1, r.inputs), pct(r.own1, r.inputs));
    std::printf("\nmisses (as the panel):");
    for (const std::string& m : misses)
        std::printf(" %s", m.c_str());
    std::printf("\n");
}
// Punctuation as a user writes it on the 800-pixel head unit: each writing's first candidate as
// the panel reads (511, its first usable code) and in the symbols' own range (0x40), how many
// are the mark itself and how many the row's answer (the mark or the form the rules put first).
void EvaluateMarks(const HwrModel* model) {
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    HwrBindModel(state, model);
    // Set after HwrInit and before the first reading, so that every mark is read with the geometry
    // of the 800-pixel unit.
    HwrSetBoxGeometry(state, 800);
    int32_t n = 0, panelMark = 0, panelAnswer = 0, ownMark = 0, ownAnswer = 0;
    std::printf("| mark | written | as the panel (511) | own range (0x40) |\n|---|---|---|---|\n");
    for (const HwrMark& m : HwrMarks()) {
        const std::vector<int16_t> pen = HwrMarkPen(m);
        // The panel's code is taken out of the result before the second HwrRecognize call on the
        // same state, so nothing depends on the first result still being there.
        const uint16_t panel = HwrPanelFirst(HwrRecognize(state, 511, 17, pen.data()));
        const HwrResult* r = HwrRecognize(state, HWR_RANGE_SYMBOL, 17, pen.data());
        const uint16_t own = r->count > 0 ? r->codes[0] : 0;
        ++n;
        panelMark += panel == m.mark;
        ownMark += own == m.mark;
        // Each character of m.panel is one accepted answer, and the search asks whether the code
        // read is among them; m.own does the same for the symbols' range.
        const bool pa = m.panel.find(char16_t(panel)) != std::u16string::npos;
        const bool oa = m.own.find(char16_t(own)) != std::u16string::npos;
        panelAnswer += pa, ownAnswer += oa;
        std::printf("| %s | %s | %s%s | %s%s |\n", CodeUtf8(m.mark).c_str(), m.what,
                    panel ? CodeUtf8(panel).c_str() : "-", pa ? "" : " (not its answer)",
                    own ? CodeUtf8(own).c_str() : "-", oa ? "" : " (not its answer)");
    }
    auto pct = [n](int32_t a) { return n > 0 ? 100.0 * a / n : 0.0; };
    std::printf(
        "\n| measure | writings | the mark first %% | its answer first %% |\n|---|---|---|---|\n"
        "| as the panel (511) | %d | %.1f | %.1f |\n| own range (0x40) | %d | %.1f | %.1f |\n",
        n, pct(panelMark), pct(panelAnswer), n, pct(ownMark), pct(ownAnswer));
}
} // namespace

// Reads the options, picks the model and the sets, then runs one of three evaluations: marks, the
// kit, or by default the level-1 characters, which worker threads share out among themselves and
// whose counts are printed once all have finished.
int main(int argc, char** argv) {
    std::string modelPath, setsArg = "C,V,R,O,H,HR,N", zinniaModel;
    int32_t writings = 1, every = 1, workers = 3;
    bool kit = false, marks = false, showMisses = false;
    // Options come in pairs of name and value. Text that is no number makes atoi return 0, which
    // is raised to 1; a zero in every would divide by zero below, and no workers would leave the
    // table empty.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--model")
            modelPath = argv[i + 1];
        else if (a == "--sets")
            setsArg = argv[i + 1];
        else if (a == "--writings")
            writings = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--every")
            every = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--threads")
            workers = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--zinnia")
            zinniaModel = argv[i + 1];
        else if (a == "--kit")
            kit = std::string(argv[i + 1]) == "1";
        else if (a == "--marks")
            marks = std::string(argv[i + 1]) == "1";
        else if (a == "--misses")
            showMisses = std::string(argv[i + 1]) == "1";
        else {
            std::fprintf(stderr, "hwr_evaluate: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::string dir = HanziDataDir();
    // The marks run alone goes on without the stroke data, since its pen points come from
    // HwrMarkPen.
    if (dir.empty() && !marks) {
        std::fprintf(stderr, "hwr_evaluate: no stroke data (scripts/fetch_hanzi_writer_data.sh)\n");
        return 1;
    }
    // loaded and blob both last until main returns, after the workers are joined, so the model
    // stays readable for them even if it refers to the blob's bytes.
    static HwrModel loaded;
    std::vector<uint8_t> blob;
    const HwrModel* model = HwrBuiltinModel();
    if (!modelPath.empty()) {
        std::ifstream f(modelPath, std::ios::binary);
        blob.assign(std::istreambuf_iterator<char>(f), {});
        if (HwrReadModel(blob.data(), blob.size(), &loaded) != HWR_MODEL_OK) {
            std::fprintf(stderr, "hwr_evaluate: %s is no model blob\n", modelPath.c_str());
            return 1;
        }
        model = &loaded;
    }
    std::vector<HwrSet> sets;
    for (int32_t s = 0; s < kHwrSetCount; ++s) {
        // The commas on both sides make whole names match: ",H," is not found in ",C,HR,". The
        // sets run in the order of the enum, not of the argument, and a name that matches none is
        // passed over.
        std::string name = std::string(",") + HwrSetName(HwrSet(s)) + ",";
        if ((std::string(",") + setsArg + ",").find(name) != std::string::npos)
            sets.push_back(HwrSet(s));
    }
    // Marks win when both --marks and --kit are given, and use neither the sets nor K.
    if (marks) {
        EvaluateMarks(model);
        return 0;
    }
    if (kit) {
        EvaluateKit(model, sets, writings);
        return 0;
    }
    std::vector<uint16_t> chars;
    std::vector<bool> seen(65536, false);
    // n counts only codes that are neither 0 nor repeated, so --every 3 takes the 1st, 4th and 7th
    // distinct character whatever gaps the table has.
    for (int32_t c = 0, n = 0; c < kHwrGroupStart[1]; ++c) {
        uint16_t code = model->mainCodes[c];
        if (code == 0 || seen[code]) continue;
        seen[code] = true;
        if (n++ % every == 0) chars.push_back(code);
    }
    bool withPeer = false;
#ifdef NAVI_WITH_ZINNIA
    withPeer = !zinniaModel.empty();
#else
    if (!zinniaModel.empty()) std::fprintf(stderr, "hwr_evaluate: built without zinnia\n");
#endif
    // One flat array, four bands to a set: band 1 of the third chosen set is at 2 * 4 + 1 = 9.
    std::vector<Tally> tally(sets.size() * kBands);
    std::mutex lock;
    // The next character to take. Each fetch gives a different index, so no character is read
    // twice, and a slow character holds up only its own worker.
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Every worker has its own recogniser state, because HwrRecognize works in it; the model
        // is shared and passed as const.
        std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
        auto* state = reinterpret_cast<HandwritingState*>(memory.get());
        HwrInit(state, nullptr, 0, 0);
        HwrBindModel(state, model);
#ifdef NAVI_WITH_ZINNIA
        ZinniaPeer* peer = withPeer ? OpenZinniaPeer(zinniaModel) : nullptr;
#endif
        // Counted without a lock and added to the shared tally once, at the worker's end.
        std::vector<Tally> mine(tally.size());
        for (size_t i; (i = next++) < chars.size();) {
            HanziMedians m;
            // A character without stroke data is left out of the inputs too, so it does not lower
            // the shares.
            if (!ReadHanziMedians(dir, chars[i], &m)) continue;
            // Taken from the character's stroke data, not from the pen points, so all sets of a
            // character fall in the same band.
            const int32_t band = BandOf(m.strokes.size());
            for (size_t s = 0; s < sets.size(); ++s)
                for (int32_t k = 0; k < (sets[s] == HwrSet::Clean ? 1 : writings); ++k) {
                    std::vector<int16_t> pen = HwrSetPen(m, chars[i], sets[s], k);
                    const HwrResult* result = HwrRecognize(state, 511, 17, pen.data());
                    // 0 means read first, and a negative rank means not among the codes the panel
                    // would show; the two counts below rest on this.
                    const int32_t rank = HwrPanelRank(result, chars[i]);
                    if (showMisses && rank != 0) {
                        const uint16_t first = HwrPanelFirst(result);
                        // The mutex that guards the tally also covers this output. The order of
                        // the misses depends on the threads' timing and can change from run to
                        // run.
                        std::lock_guard<std::mutex> g(lock);
                        std::printf("miss %s %s%d -> %s\n", HwrSetName(sets[s]),
                                    CodeUtf8(chars[i]).c_str(), rank,
                                    first ? CodeUtf8(first).c_str() : "-");
                    }
                    Tally& t = mine[s * kBands + size_t(band)];
                    ++t.inputs;
                    t.top1 += rank == 0;
                    t.top10 += rank >= 0;
#ifdef NAVI_WITH_ZINNIA
                    if (peer != nullptr) {
                        const int32_t p = PeerRank(peer, pen, chars[i]);
                        t.peer1 += p == 0;
                        t.peer10 += p >= 0;
                    }
#endif
                }
        }
#ifdef NAVI_WITH_ZINNIA
        CloseZinniaPeer(peer);
#endif
        std::lock_guard<std::mutex> g(lock);
        for (size_t j = 0; j < tally.size(); ++j)
            tally[j].Add(mine[j]);
    };
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < workers; ++t)
        threads.emplace_back(work);
    // After the joins no worker is left to write, so the table below reads the tally without the
    // lock.
    for (auto& t : threads)
        t.join();
    // The peer's headings are arguments, not part of the format, so their percent signs stand
    // single while those of the format are doubled.
    std::printf("| set | strokes | inputs | top-1 %% | top-10 %%%s |\n|---|---|---|---|---%s|\n",
                withPeer ? " | zinnia top-1 % | zinnia top-10 %" : "", withPeer ? "|---|---" : "");
    auto pct = [](int32_t a, int32_t b) { return b > 0 ? 100.0 * a / b : 0.0; };
    for (size_t s = 0; s < sets.size(); ++s) {
        Tally all;
        // Runs one step past the bands: the first four steps print a band and add it to all, and
        // the fifth prints that sum, so the bands have to come first.
        for (int32_t b = 0; b <= kBands; ++b) {
            const Tally& t = b < kBands ? tally[s * kBands + size_t(b)] : all;
            if (b < kBands) all.Add(t);
            std::printf("| %s | %s | %d | %.1f | %.1f", HwrSetName(sets[s]),
                        b < kBands ? kBandNames[b] : "all", t.inputs, pct(t.top1, t.inputs),
                        pct(t.top10, t.inputs));
            if (withPeer)
                std::printf(" | %.1f | %.1f", pct(t.peer1, t.inputs), pct(t.peer10, t.inputs));
            std::printf(" |\n");
        }
    }
    return 0;
}
