/*
 * Gathers the pen points of one character in a fixed array, where negative pairs mark stroke and
 * ink ends, and turns them into candidate codes. ResetInk opens an ink, the add functions fill it,
 * and EndInk has to close it before RecognizeStrokes, because entries behind the count may still
 * hold an earlier ink. StartHandwritingEngine supplies the state without which there are no
 * candidates.
 */
#include "hmi/handwriting_ink.h"

#include "hwr/hwr.h"
#include "platform/fileio.h"

#include <cstdlib>
#include <cstring>

InkBuffer g_Ink;
HandwritingState* g_HwrState;
HwrRecognizeFn g_HwrRecognizeSlot = HwrRecognize;

namespace {

constexpr int32_t kDropWithinPixels = 5;
constexpr int32_t kMaxStateBytes = 1 << 20;
// The codes RecognizeStrokes hands out: the recogniser's record is its own and is not written.
uint16_t s_Codes[HWR_RESULT_CODES];

void Store(int32_t at, int16_t x, int16_t y) {
    g_Ink.points[at] = {x, y};
}

} // namespace

void ResetInk() {
    g_Ink.count = 0;
    g_Ink.moveCounter = 0;
    // The count stays 0, so the first stored point overwrites this mark.
    Store(0, -2, -2);
}

int32_t AddInkPoint(int16_t x, int16_t y) {
    if (g_Ink.count >= INK_POINT_LIMIT) {
        Store(INK_POINT_LIMIT, -1, -1);
        Store(INK_POINT_LIMIT + 1, -2, -2);
        return 0;
    }
    // Marks are negative and skip this test, and so does the first point after a stroke end. After
    // (100, 100), a point at (105, 95) is dropped and one at (106, 100) is stored.
    if (x >= 0 && y >= 0 && g_Ink.count > 0) {
        const InkPoint& last = g_Ink.points[g_Ink.count - 1];
        if (last.x >= 0 && std::abs(x - last.x) <= kDropWithinPixels &&
            std::abs(y - last.y) <= kDropWithinPixels)
            return 0;
    }
    Store(g_Ink.count++, x, y);
    return 1;
}

int32_t AddInkMove(int16_t x, int16_t y, int32_t divisor) {
    // Skipped moves count too: a divisor of 3 lets moves 0, 3 and 6 through.
    const uint32_t move = g_Ink.moveCounter++;
    if (divisor > 0 && move % uint32_t(divisor) != 0) return 0;
    return AddInkPoint(x, y);
}

void EndInkStroke() {
    AddInkPoint(-1, -1);
}

void EndInk() {
    AddInkPoint(-2, -2);
}

int32_t BuildHwrPoints(int16_t* out) {
    int32_t pairs = 0, strokes = 0;
    // Stopping at 511 pairs leaves the last pair of `out` free for the ink end.
    for (int32_t i = 0; i < INK_POINT_SLOTS && pairs < HWR_POINT_VALUES / 2 - 1; ++i) {
        const InkPoint p = g_Ink.points[i];
        out[2 * pairs] = p.x;
        out[2 * pairs + 1] = p.y;
        if (p.x == -2 && p.y == -2) return pairs;
        ++pairs;
        if (p.x == -1 && p.y == -1 && ++strokes == HWR_STROKE_LIMIT) break;
    }
    out[2 * pairs] = -2;
    out[2 * pairs + 1] = -2;
    return pairs;
}

const uint16_t* RecognizeStrokes() {
    int16_t points[HWR_POINT_VALUES] = {};
    if (BuildHwrPoints(points) == 0 || g_HwrState == nullptr) return nullptr;
    if (g_HwrRecognizeSlot == nullptr) return nullptr;
    const HwrResult* result = g_HwrRecognizeSlot(g_HwrState, 511, 17, points);
    if (result == nullptr) return nullptr;
    // One slot is held back for the terminating 0.
    const int32_t count = result->count >= HWR_RESULT_CODES ? HWR_RESULT_CODES - 1 : result->count;
    std::memcpy(s_Codes, result->codes, sizeof(uint16_t) * size_t(count));
    s_Codes[count] = 0;
    return s_Codes;
}

bool IsUsableCandidate(uint16_t code) {
    return (code >= 33 && code <= 126) || (code >= 0x4E00 && code <= 0x9FA5) || code == 0x3007;
}

int32_t KeepUsableCandidates(const uint16_t* codes, uint16_t* out, int32_t max) {
    int32_t kept = 0;
    // A written gesture comes back as its key code alone: no character, though the space's and
    // the "16" gesture's lie in the ideograph block (刀 0x5200, 匀 0x5300). Among other
    // candidates those codes are the characters.
    if (codes != nullptr && HwrIsGestureKey(codes[0]) && codes[1] == 0) return 0;
    for (const uint16_t* c = codes; c != nullptr && *c != 0 && kept < max; ++c)
        if (IsUsableCandidate(*c)) out[kept++] = *c;
    return kept;
}

int32_t StartHandwritingEngine() {
    if (g_HwrState != nullptr) return 1;
    const int32_t size = HwrStateSize();
    if (size >= 1 && size < kMaxStateBytes) {
        g_HwrState = static_cast<HandwritingState*>(PlainMalloc(uint32_t(size)));
        if (g_HwrState != nullptr) HwrInit(g_HwrState, nullptr, 0, 0);
    }
    // The answer is 1 even without a state; RecognizeStrokes then returns null.
    return 1;
}

void StopHandwritingEngine() {
    if (g_HwrState == nullptr) return;
    HwrExit(g_HwrState);
    PlainFree(g_HwrState);
    // A null pointer makes a second stop harmless and lets the engine start again.
    g_HwrState = nullptr;
}
