// libFuzzer target of the handwriting recogniser: any pen input (i16 pairs, ended here by
// (-2, -2)) under any range and flags, on one state as the panel keeps it. Seeds: writings of
// the pen simulator and hand-made edge inputs.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/hwrkit/pen_simulator.h"

#include <memory>
#include <vector>

namespace fuzz_hwr_recognize {

FuzzBytes Seed(uint16_t range, uint16_t flags, const std::vector<int16_t>& points) {
    FuzzBytes b = {uint8_t(range), uint8_t(range >> 8), uint8_t(flags), uint8_t(flags >> 8)};
    for (int16_t v : points) {
        if (v == -2) break; // the target ends the input itself
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return b;
}

HandwritingState* State() {
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    static HandwritingState* state = [] {
        auto* s = reinterpret_cast<HandwritingState*>(memory.get());
        HwrInit(s, nullptr, 0, 0);
        return s;
    }();
    return state;
}

} // namespace fuzz_hwr_recognize

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the pen's strokes come from the screen, not from a card");
    using fuzz_hwr_recognize::Seed;
    std::string dir = HanziDataDir();
    const uint16_t chars[] = {u'北', u'京', u'一', u'鼎', u'人', u'齉'};
    for (uint16_t c : chars) {
        HanziMedians m;
        if (dir.empty() || !ReadHanziMedians(dir, c, &m)) continue;
        FuzzSeed("pen_" + std::to_string(c), Seed(511, 17,
                                                  SimulatePen(m, kPenArea, PenStyle::Careless,
                                                              PenSeed(PenSeedSet::Noisy, c, 0))));
    }
    FuzzSeed("dot", Seed(511, 17, {40, 40, -1, -1}));
    FuzzSeed("extremes",
             Seed(0x3BFF, 16, {-32768, -32768, 32767, 32767, -1, -1, 0, 32767, -1, -1}));
    FuzzSeed("symbols_only", Seed(0x40, 17, {1, 1, 2, 9, -1, -1, 5, 1, 6, 9, -1, -1, 9, 1, 9, 9}));
    std::vector<int16_t> many;
    for (int16_t i = 0; i < 1100; ++i)
        many.insert(many.end(), {int16_t(i % 97), int16_t(i % 41)});
    FuzzSeed("long", Seed(511, 17, many));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint16_t range = uint16_t(data[0] | data[1] << 8), flags = uint16_t(data[2] | data[3] << 8);
    std::vector<int16_t> points;
    // Whole (x, y) pairs only: the end mark must be a pair of its own, as the panel writes it.
    for (size_t i = 4; i + 3 < size; i += 4)
        for (size_t k = i; k < i + 4; k += 2)
            points.push_back(int16_t(data[k] | data[k + 1] << 8));
    points.insert(points.end(), {-2, -2});
    HandwritingState* s = fuzz_hwr_recognize::State();
    const HwrResult* r = HwrRecognize(s, range, flags, points.data());
    if (r == nullptr || r->count > HWR_RESULT_DETAILS) __builtin_trap();
    return 0;
}
