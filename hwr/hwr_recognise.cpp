// The recogniser's interface: state set-up, the point copy, the candidate list and the steps of
// one recognition from the points to the result record.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"

#include "port/win_window.h"

#include <algorithm>
#include <cstring>

// Memory handed to HwrInit must hold at least this many bytes, since HwrInit clears that much.
int32_t HwrStateSize() {
    return int32_t(sizeof(HandwritingState));
}

// Only the pointer is kept, so the model must outlive its use by the state.
void HwrBindModel(HandwritingState* state, const HwrModel* model) {
    state->model = model;
    state->quantisers[0] = HwrQuantiseCentred32;
    state->quantisers[1] = HwrQuantiseStarting32;
    state->quantisers[2] = HwrQuantiseCentred8;
    state->quantisers[3] = HwrQuantiseCoarse8;
}

int32_t HwrInit(HandwritingState* state, void* store, int32_t, int32_t) {
    // Must come first: it wipes the whole state, and the non-zero defaults are set on top of it.
    std::memset(state, 0, sizeof *state);
    state->threshold = HWR_NO_THRESHOLD;
    state->pendingClass = -1;
    state->pendingSample = -1;
    HwrSetBoxGeometry(state, win::GetSystemMetrics(win::SM_CXSCREEN));
    HwrBindModel(state, HwrBuiltinModel());
    state->maxResults = 10;
    state->learning = 1;
    // 33 is bits 32 and 1, which HwrSetRange turns into variant 4, modeMask 8 and halfWidth 1.
    HwrSetRange(state, 33, 511);
    HwrAttachUserSampleStore(state, store);
    return 0;
}

// The order of the tests decides between competing flags: 16 wins over the rest, and bit 8 without
// bit 4 wins over 32, so flags 40 give variant 1 while 44 give variant 4.
int32_t HwrSetRange(HandwritingState* state, uint16_t flags, uint16_t rangeMask) {
    bool chinese = (rangeMask & (HWR_RANGE_HANZI | HWR_RANGE_HANZI2)) != 0;
    uint16_t gains = 0;
    if (flags & 16) {
        state->variant = 3, state->modeMask = 12;
        gains = HWR_RANGE_TRAD | HWR_RANGE_EXT1 | HWR_RANGE_EXT2 | HWR_RANGE_TRAD2;
    } else if ((flags & 12) == 8) {
        state->variant = 1, state->modeMask = 8;
    } else if (flags & 32) {
        state->variant = 4, state->modeMask = 8;
        gains = HWR_RANGE_TRAD;
    } else if ((flags & 12) == 12) {
        state->variant = 2, state->modeMask = 12;
        gains = HWR_RANGE_TRAD | HWR_RANGE_TRAD2;
    } else if ((flags & 12) == 4) {
        state->variant = 0, state->modeMask = 4;
        gains = HWR_RANGE_TRAD | HWR_RANGE_TRAD2;
    } else {
        state->variant = 1, state->modeMask = 8;
    }
    state->flags = flags;
    state->halfWidth = flags & 1;
    // The gains widen a mask that already asks for hanzi; a mask of letters or kana alone stays as
    // passed.
    state->rangeMask = uint16_t(chinese ? rangeMask | gains : rangeMask);
    // The first matching script sets the factor, so a mixed mask takes the largest. Row cutting
    // treats 5 and above as Chinese or kana.
    if (chinese)
        state->widthFactor = 32;
    else if (rangeMask & (HWR_RANGE_KATAKANA | HWR_RANGE_HIRAGANA))
        state->widthFactor = 6;
    else if (rangeMask & (HWR_RANGE_UPPER | HWR_RANGE_LOWER))
        state->widthFactor = 4;
    else
        state->widthFactor = 2;
    return 0;
}

int32_t HwrExit(HandwritingState*) {
    return 0;
}

// Returns the previous limit, or 0 when n is out of range and the old limit stays.
int32_t HwrSetMaxCandidates(HandwritingState* state, int32_t n) {
    if (n < 1 || n > HWR_RESULT_DETAILS) return 0;
    int32_t previous = state->maxResults;
    state->maxResults = int16_t(n);
    return previous;
}

// Reads x, y pairs up to the pair -2, -2, which the input must contain unless the buffer fills
// first. Returns false when no entry before the end mark is a real point.
bool HwrCopyPoints(HandwritingState* state, const int16_t* points) {
    int32_t n = 0, lastX = -1, lastY = -1;
    for (int32_t i = 0;; ++i) {
        int32_t x = points[2 * i], y = points[2 * i + 1];
        if (x == -2 && y == -2) break;
        // Repeats of the last stored entry are dropped, separators included; starting from -1, -1
        // also skips separators at the front.
        if (x == lastX && y == lastY) continue;
        if (n == HWR_MAX_POINT_ENTRIES) {
            // Cut at the last complete stroke when the cut falls right after a separator.
            if (state->points[n - 2][0] == -1 && state->points[n - 2][1] == -1) --n;
            break;
        }
        state->points[n][0] = int16_t(x);
        state->points[n][1] = int16_t(y);
        lastX = x;
        lastY = y;
        ++n;
    }
    state->pointCount = n;
    if (n == 0) return false;
    // The end mark replaces the last entry instead of following it. A stroke closed by a separator
    // loses nothing: (5, 5), (9, 9), (-1, -1) becomes (5, 5), (9, 9), (-1, 0). Without that
    // separator the last point gives way.
    state->points[n - 1][0] = -1;
    state->points[n - 1][1] = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (state->points[i][0] != -1 || (state->points[i][1] != -1 && state->points[i][1] != 0))
            return true;
    return false;
}

bool HwrExtractFeatures(HandwritingState* state, const int16_t* points) {
    // Emptied before HwrNormalise, which tests the count and could otherwise take an earlier
    // character's candidates for a decision of the rules.
    state->candidateCount = 0;
    state->threshold = HWR_NO_THRESHOLD;
    if (state->model == nullptr || !HwrCopyPoints(state, points) || !HwrNormalise(state))
        return false;
    HwrComputeFeatures(state);
    return true;
}

// Keeps the list sorted by rising score, lower being better, with one entry per pair of code and
// class. The class, kind and sample come from the pending fields, which the caller sets first.
// When the list is full, the score must be below the threshold so that p stays inside the array;
// AddHwrCandidate checks this.
void InsertHwrCandidate(HandwritingState* state, uint16_t code, int32_t score) {
    HwrCandidate* c = state->candidates;
    int32_t n = state->candidateCount, klass = state->pendingClass;
    int32_t p = 0;
    // Equal scores are passed over, so the earlier entry stays ahead, and a pair already listed
    // with an equal or better score ends the call.
    for (; p < n && score >= c[p].score; ++p)
        if (c[p].code == code && c[p].classIndex == klass) return;
    // From here on the same pair can only have a worse score, and it is the one to give way.
    int32_t same = -1;
    for (int32_t j = p; j < n && same < 0; ++j)
        if (c[j].code == code && c[j].classIndex == klass) same = j;
    int32_t end;
    if (same >= 0) {
        end = same; // overwritten by the shift
    } else if (n < HWR_CANDIDATES) {
        end = n++;
    } else {
        end = HWR_CANDIDATES - 1; // the last entry drops out
    }
    // Shifting from the back frees place p. With scores 10, 20, 30, a new 15 for the pair at 30
    // gives 10, 15, 20.
    for (int32_t j = end; j > p; --j)
        c[j] = c[j - 1];
    c[p] = HwrCandidate{code, int16_t(score), int16_t(klass), state->pendingKind,
                        state->pendingSample};
    state->candidateCount = int16_t(n);
    // A full list admits only scores better than its last one; until then the threshold turns
    // nothing further away.
    state->threshold = int16_t(n < HWR_CANDIDATES ? HWR_NO_THRESHOLD : c[HWR_CANDIDATES - 1].score);
}

void AddHwrCandidate(HandwritingState* state, uint16_t code, uint16_t kind, int32_t score) {
    // One shared bit between kind and rangeMask is enough to pass.
    if ((kind & state->rangeMask) == 0 || score >= state->threshold) return;
    state->pendingKind = kind;
    InsertHwrCandidate(state, code, score);
}

namespace {
// Keeps the first entry of each code, in order.
void KeepFirstOfEachCode(HandwritingState* state) {
    // Compacts in place: n never passes i, so no entry is overwritten before it is read. Codes 5,
    // 7, 5 become 5, 7.
    HwrCandidate* c = state->candidates;
    int32_t n = 0;
    for (int32_t i = 0; i < state->candidateCount; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < n && !seen; ++j)
            seen = c[j].code == c[i].code;
        if (!seen) c[n++] = c[i];
    }
    state->candidateCount = int16_t(n);
}

void OnlyCandidate(HandwritingState* state, uint16_t code, uint16_t kind, int16_t score) {
    state->candidates[0] = HwrCandidate{code, score, -1, kind, -1};
    state->candidateCount = 1;
}

bool IsAsciiLetterOrDigit(uint16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

void RemoveDuplicateHwrCandidates(HandwritingState* state) {
    for (int32_t i = 0; i < state->candidateCount; ++i)
        state->candidates[i].classIndex = -1;
    KeepFirstOfEachCode(state);
}

// Works on the points HwrCopyPoints left in the state. When HwrNormalise returns false the
// templates are skipped, and the count covers whatever its rules put in the list.
int32_t RecogniseCharacter(HandwritingState* state) {
    state->pendingSample = -1;
    state->pendingClass = -1;
    state->threshold = HWR_NO_THRESHOLD;
    state->candidateCount = 0;
    if (state->model != nullptr && HwrNormalise(state)) {
        HwrComputeFeatures(state);
        HwrMatchTemplates(state);
    }
    return state->candidateCount;
}

void FinishHwrCandidates(HandwritingState* state) {
    HwrOrderCaseAndScript(state);
    state->sizeFromRow = false;
    HwrCandidate* c = state->candidates;
    // 0x3005 is the repeat mark 々: it becomes the hanzi recognised before it. In second place it
    // moves to the front only with a score below 361.
    if (state->lastCharacter != 0 && state->candidateCount > 0) {
        if (c[0].code == 0x3005) {
            c[0].code = state->lastCharacter;
            c[0].kind = HWR_RANGE_HANZI;
        } else if (state->candidateCount > 1 && c[1].code == 0x3005 && c[1].score < 361) {
            std::swap(c[0], c[1]);
            c[0].code = state->lastCharacter;
            c[0].kind = HWR_RANGE_HANZI;
        }
    }
    int32_t n = 0;
    for (int32_t i = 0; i < state->candidateCount && n < HWR_RESULT_DETAILS; ++i) {
        HwrCandidate e = c[i];
        // Entries that cannot be shown as text drop out, among them the ideographic space 0x3000
        // and repeat marks that were not resolved above.
        if ((e.kind & HWR_RANGE_GESTURE) || e.code == 0xFFFF || e.code == 0x3000 ||
            e.code == 0x3005)
            continue;
        const uint16_t letters = HWR_RANGE_UPPER | HWR_RANGE_LOWER | HWR_RANGE_DIGIT;
        if (!state->halfWidth && e.code < 0x8000 && (e.kind & (letters | HWR_RANGE_SYMBOL))) {
            if (e.kind & letters) {
                // The full-width forms lie at a fixed distance from ASCII: 'A' is 0x41, and 0x41 +
                // 0xFEE0 = 0xFF21.
                if (IsAsciiLetterOrDigit(e.code)) e.code = uint16_t(e.code + 0xFEE0);
            } else if (e.code < 128) {
                e.code = HwrFullWidthSymbol(e.code);
            }
        }
        c[n++] = e;
    }
    state->candidateCount = int16_t(n);
}

// Leaves at least one candidate: matching, conversion to codes and the rules come first, and an
// empty list then gets a fallback with score 1000.
void HwrListCandidates(HandwritingState* state) {
    RecogniseCharacter(state);

    // Template classes become codes; a class without a code drops out.
    HwrCandidate* c = state->candidates;
    int32_t n = 0;
    for (int32_t i = 0; i < state->candidateCount; ++i) {
        HwrCandidate e = c[i];
        if (e.classIndex >= 0) {
            // Classes from kHwrGroupStart[6] on use variant 1 whatever HwrSetRange chose.
            int32_t variant = e.classIndex >= kHwrGroupStart[6] ? 1 : state->variant;
            e.code = HwrClassCode(state->model, e.classIndex, variant);
            if (e.code == 0) continue;
        }
        c[n++] = e;
    }
    state->candidateCount = int16_t(n);
    // Different classes can share one code; the entry nearest the front is kept.
    KeepFirstOfEachCode(state);
    HwrLookAlikeFirstSet(state);

    bool chinese = (state->rangeMask & (HWR_RANGE_HANZI | HWR_RANGE_HANZI2)) != 0;
    if (state->candidateCount > 0) {
        for (int32_t i = 0; i < state->candidateCount; ++i)
            c[i].classIndex = -1;
        HwrLookAlikeSecondSet(state);
        RemoveDuplicateHwrCandidates(state);
        state->candidateCount = std::min(state->candidateCount, state->maxResults);
    } else if (!chinese) {
        // 0xFF1F is the full-width question mark.
        OnlyCandidate(state, 0xFF1F, HWR_RANGE_SYMBOL, 1000);
    } else {
        OnlyCandidate(state, 0x9F44, HWR_RANGE_HANZI, 1000);
    }
}

// Returns the key code when gestures are allowed and the first candidate is a gesture with a key,
// and that candidate is then the sole one. Otherwise it returns 0 and the list is prepared as
// text.
uint16_t HwrFinishCandidates(HandwritingState* state, bool gestures) {
    HwrCandidate* c = state->candidates;
    bool chinese = (state->rangeMask & (HWR_RANGE_HANZI | HWR_RANGE_HANZI2)) != 0;
    uint16_t key = gestures && state->candidateCount > 0 && (c[0].kind == HWR_RANGE_GESTURE)
                       ? HwrGestureKeyCode(c[0].code)
                       : 0;
    if (key != 0) {
        c[0].code = key;
        state->candidateCount = 1;
    } else {
        FinishHwrCandidates(state);
        // Finishing can create equal codes, for instance when a resolved repeat mark matches a
        // hanzi already listed, so duplicates are removed again.
        RemoveDuplicateHwrCandidates(state);
        // Filtering may have emptied the list even though HwrListCandidates filled it.
        if (state->candidateCount == 0 && chinese) {
            uint16_t kind =
                (state->rangeMask & HWR_RANGE_LOWER) ? HWR_RANGE_HANZI2 : HWR_RANGE_HANZI;
            OnlyCandidate(state, 0x9F44, kind, 40);
        }
    }
    // Carried over to the next character for its repeat mark; a first candidate other than a
    // hanzi, or an empty list, clears it.
    state->lastCharacter =
        state->candidateCount > 0 && (c[0].kind & (HWR_RANGE_HANZI | HWR_RANGE_HANZI2)) ? c[0].code
                                                                                        : 0;
    return key;
}

// The returned record lives inside the state and is overwritten by the next recognition, so the
// caller must copy what it wants to keep.
HwrResult* HwrRecognize(HandwritingState* state, uint16_t rangeMask, uint16_t flags,
                        const int16_t* points) {
    // The range comes first because matching, the choice of codes and the fallbacks depend on the
    // mask and variant it sets.
    HwrSetRange(state, flags, rangeMask);
    HwrResult& result = state->result;
    result.count = 0;
    if (points == nullptr || !HwrCopyPoints(state, points)) {
        // This early return leaves lastCharacter as it was, so empty input does not break a
        // following repeat mark.
        state->candidateCount = 0;
        state->shape.strokeCount = 0;
        return &result; // no point at all: nothing to recognise
    }
    HwrListCandidates(state);
    state->shape.strokeCount = 0;
    HwrFinishCandidates(state, true);
    HwrCandidate* c = state->candidates;
    int32_t count = std::min<int32_t>(state->candidateCount, state->maxResults);
    result.count = uint16_t(count);
    for (int32_t i = 0; i < count; ++i) {
        result.codes[i] = c[i].code;
        if (i < HWR_RESULT_DETAILS) {
            result.kinds[i] = c[i].kind;
            result.sampleIndexes[i] = c[i].sampleIndex;
            result.scores[i] = c[i].score;
        }
    }
    // The results are already copied, so the working list is emptied and its threshold opened for
    // the next use.
    state->candidateCount = 0;
    state->threshold = HWR_NO_THRESHOLD;
    state->shape.strokeCount = 0;
    return &result;
}
