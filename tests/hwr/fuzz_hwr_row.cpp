// libFuzzer target of row recognition: arbitrary strokes added to a row in pieces under any
// range and flags, then the row recognised. The result stays within its 1,024 values and the
// row within its caps.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/fuzz/fuzz_support.h"

#include <memory>
#include <vector>

namespace fuzz_hwr_row {

FuzzBytes Seed(uint16_t range, uint16_t flags, const std::vector<int16_t>& points) {
    FuzzBytes b = {uint8_t(range), uint8_t(range >> 8), uint8_t(flags), uint8_t(flags >> 8)};
    for (int16_t v : points) {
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

void Check(const HandwritingState* s, const HwrResult* r) {
    if (r == nullptr || r->count > HWR_RESULT_CODES || s->row.strokeCount > HWR_ROW_STROKES ||
        s->row.pointCount > HWR_ROW_ENTRIES || s->row.cacheCount > HWR_ROW_CACHE)
        __builtin_trap();
}

} // namespace fuzz_hwr_row

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the pen's strokes come from the screen, not from a card");
    using fuzz_hwr_row::Seed;
    // Two characters apart, then a piece marker (-3, -3) and a third.
    FuzzSeed("row", Seed(511, 17, {20, 60, 120, 60, -1,  -1, 70,  10, 70, 110,
                                   -1, -1, -3,  -3, 400, 60, 500, 60, -1, -1}));
    FuzzSeed("gesture", Seed(0x80, 17, {200, 60, 40, 60, 40, 100, -1, -1}));
    std::vector<int16_t> many;
    for (int16_t i = 0; i < 300; ++i)
        many.insert(many.end(), {int16_t(i * 13), 10, int16_t(i * 13 + 5), 40, -1, -1});
    FuzzSeed("many", Seed(0x3BFF, 16, many));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint16_t range = uint16_t(data[0] | data[1] << 8), flags = uint16_t(data[2] | data[3] << 8);
    HandwritingState* s = fuzz_hwr_row::State();
    // (-3, -3) ends one call's strokes; each call's list ends with (-2, -2).
    std::vector<int16_t> piece;
    for (size_t i = 4; i + 3 < size; i += 4) {
        int16_t x = int16_t(data[i] | data[i + 1] << 8),
                y = int16_t(data[i + 2] | data[i + 3] << 8);
        if (x == -3 && y == -3) {
            piece.insert(piece.end(), {-2, -2});
            fuzz_hwr_row::Check(s, HwrAddRowStrokes(s, range, flags, piece.data()));
            piece.clear();
            continue;
        }
        piece.insert(piece.end(), {x, y});
    }
    piece.insert(piece.end(), {-2, -2});
    fuzz_hwr_row::Check(s, HwrAddRowStrokes(s, range, flags, piece.data()));
    fuzz_hwr_row::Check(s, HwrRecognizeRow(s, range, flags));
    return 0;
}
