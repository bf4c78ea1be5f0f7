// The template stage: the classes of the enabled groups in the estimated stroke-count range are
// compared coarse to fine on the packed 4-bit features (city-block distances from byte tables),
// the best 60 are scored into the candidate list, then the confusable-pair check of the speech
// and water radicals and the user samples follow.
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstring>

namespace {
// Less frequent Chinese classes: a coarse handicap, and a score bonus by group.
constexpr int32_t kRareFirst = 4108, kRareEnd = 20988;

// Fills one entry for every possible template byte, so a single lookup yields the distance of two
// features. Query 0x3A against template 0x57 gives |5 - 3| + |7 - 10| = 5; the largest entry is 15
// + 15 = 30.
void BuildNibbleTable(uint8_t* table, uint8_t query) {
    int32_t a = query >> 4, b = query & 15;
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 16; ++j)
            table[16 * i + j] = uint8_t((i > a ? i - a : a - i) + (j > b ? j - b : b - j));
}

// Stores a span of classes as runs that never straddle a chunk, which CoarseStage relies on. With
// 10 places left in a chunk, a span of 12 becomes runs of 10 and 2. Once HWR_MAX_RUNS runs are
// stored the rest is dropped, and total counts only what was stored.
void AddRun(HwrMatchWork& w, int32_t first, int32_t length, int32_t& total) {
    while (length > 0 && w.runCount < HWR_MAX_RUNS) {
        // Cut where the running total crosses a multiple of a chunk.
        int32_t room = HWR_CHUNK - total % HWR_CHUNK;
        int32_t take = std::min(length, room);
        w.runFirst[w.runCount] = first;
        w.runLength[w.runCount] = take;
        ++w.runCount;
        total += take;
        first += take;
        length -= take;
    }
}

int32_t SelectRuns(HandwritingState* state) {
    const HwrModel* m = state->model;
    HwrMatchWork& w = state->match;
    w.runCount = 0;
    int32_t total = 0;
    int32_t lower = std::max<int32_t>(state->lowerStrokes, 1), upper = state->upperStrokes;
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        int32_t limit = m->strokeLimit[g];
        // The last offset of a group is its end, so its classes have 1 to limit - 1 strokes and a
        // lower bound at the limit selects nothing.
        if ((m->groupMask[g] & state->rangeMask) == 0 || lower >= limit) continue;
        int32_t first = m->offsets[g][lower - 1];
        // The offset at index upper is the first class with upper + 1 strokes, one past the range.
        // For 3 to 5 strokes the run goes from offsets[2] to offsets[5]; with a limit of 5 the
        // index is held at 4, the group's end.
        int32_t end = m->offsets[g][std::min(upper, limit - 1)];
        if (end > first) AddRun(w, first, end - first, total);
    }
    return total;
}

// First value at which the running count of the histogram reaches target; 241 when never.
int32_t HistogramReach(const uint16_t* histogram, int32_t target) {
    int32_t running = 0;
    // Eight table entries of at most 30 add up to at most 240, so no distance lies beyond this
    // range.
    for (int32_t v = 0; v <= 240; ++v) {
        running += histogram[v];
        if (running >= target) return v;
    }
    return 241;
}

// Ranks each chunk on the first 8 of the 48 tables and keeps its nearest classes, leaving the
// other 40 tables to Refine. The total must be positive, or the division by chunks fails.
void CoarseStage(HandwritingState* state, int32_t total) {
    const HwrModel* m = state->model;
    HwrMatchWork& w = state->match;
    int32_t chunks = (total + HWR_CHUNK - 1) / HWR_CHUNK;
    int32_t quota = HWR_MATCH_ROOM / chunks;
    int32_t kept = 255;
    w.matchCount = 0;
    for (int32_t r = 0; r < w.runCount;) {
        // Collects the runs of one chunk. No run is longer than a chunk, so at least one is taken
        // and the outer loop advances.
        int32_t last = r, classes = 0;
        while (last < w.runCount && classes + w.runLength[last] <= HWR_CHUNK)
            classes += w.runLength[last++];
        std::memset(w.accumulator, 0, size_t(classes));
        for (int32_t k = 0; k < 8; ++k) {
            BuildNibbleTable(w.nibbleTable[0], state->packed[k]);
            const uint8_t* table = w.nibbleTable[0];
            uint8_t* acc = w.accumulator;
            for (int32_t q = r; q < last; ++q) {
                const uint8_t* t = m->templates[k] + w.runFirst[q];
                for (int32_t i = 0; i < w.runLength[q]; ++i)
                    acc[i] = uint8_t(acc[i] + table[t[i]]);
                acc += w.runLength[q];
            }
        }
        std::memset(w.histogram, 0, sizeof w.histogram);
        for (int32_t i = 0; i < classes; ++i)
            ++w.histogram[w.accumulator[i]];
        // The quota is met at d, so a cut at d - 1 keeps fewer classes than the quota. If 90
        // classes lie within 20 and 21 passes a quota of 100, the cut is 20. A chunk below its
        // quota gives 241, hence a cut of 240, unless an earlier chunk set a lower one.
        int32_t d = HistogramReach(w.histogram, quota);
        // Met at distance 0, the chunk threshold would wrap to 255 and keep the whole chunk:
        // only its distance-0 classes are kept, as far as the room goes.
        int32_t limit = d == 0 ? 0 : (kept = std::min(kept, d - 1));
        const uint8_t* acc = w.accumulator;
        for (int32_t q = r; q < last; ++q) {
            for (int32_t i = 0; i < w.runLength[q]; ++i) {
                if (acc[i] > limit || w.matchCount >= HWR_MATCH_ROOM) continue;
                int32_t c = w.runFirst[q] + i;
                // The handicap enters only the stored distance, after the cut was tested on the
                // raw one; it takes effect in Refine's pruning and in the sort.
                w.matchDistance[w.matchCount] =
                    uint16_t(acc[i] + (c >= kRareFirst && c < kRareEnd ? 8 : 0));
                w.matchClass[w.matchCount] = uint16_t(c);
                ++w.matchCount;
            }
            acc += w.runLength[q];
        }
        r = last;
    }
    w.keptThreshold = kept;
}

// Adds tables 8 to 47 in five passes of eight, dropping candidates between passes so that later
// passes have fewer to look up. From here the accumulator is indexed by candidate position, not by
// class.
void Refine(HandwritingState* state) {
    const HwrModel* m = state->model;
    HwrMatchWork& w = state->match;
    int32_t threshold = w.keptThreshold;
    for (int32_t pass = 0; pass < 5; ++pass) {
        int32_t base = 8 + 8 * pass;
        for (int32_t k = 0; k < 8; ++k)
            BuildNibbleTable(w.nibbleTable[k], state->packed[base + k]);
        for (int32_t i = 0; i < w.matchCount; ++i) {
            int32_t c = w.matchClass[i], sum = 0;
            for (int32_t k = 0; k < 8; ++k)
                sum += w.nibbleTable[k][m->templates[base + k][c]];
            w.accumulator[i] = uint8_t(sum);
        }
        // At 60 or fewer nothing is pruned any more, but the distances must still grow so that the
        // final ones cover all 48 tables.
        if (w.matchCount < 61) {
            for (int32_t i = 0; i < w.matchCount; ++i)
                w.matchDistance[i] += w.accumulator[i];
            continue;
        }
        std::memset(w.histogram, 0, sizeof w.histogram);
        for (int32_t i = 0; i < w.matchCount; ++i)
            ++w.histogram[w.accumulator[i]];
        // The threshold follows the running sum. With 200 candidates the target is 100; if this
        // pass reaches it at distance 35, the threshold rises by 34. The test is on the whole sum,
        // so the number of survivors may differ from the target.
        threshold += HistogramReach(w.histogram, std::max(w.matchCount / 2, 60)) - 1;
        int32_t n = 0;
        // Compacts in place: n never passes i, so no entry is overwritten before it is read.
        for (int32_t i = 0; i < w.matchCount; ++i) {
            int32_t d = w.matchDistance[i] + w.accumulator[i];
            if (d > threshold) continue;
            w.matchDistance[n] = uint16_t(d);
            w.matchClass[n] = w.matchClass[i];
            ++n;
        }
        w.matchCount = n;
    }
}

void SortAndKeep(HwrMatchWork& w) {
    for (int32_t i = 0; i < w.matchCount; ++i)
        for (int32_t j = i + 1; j < w.matchCount; ++j)
            if (w.matchDistance[j] < w.matchDistance[i]) {
                std::swap(w.matchDistance[i], w.matchDistance[j]);
                std::swap(w.matchClass[i], w.matchClass[j]);
            }
    w.recordCount = std::min(w.matchCount, HWR_RECORDS);
    for (int32_t i = 0; i < w.recordCount; ++i) {
        // The narrowing fits: 48 entries of at most 30 plus the handicap of 8 make 1448, and
        // classes stay below 21384.
        w.recordDistance[i] = int16_t(w.matchDistance[i]);
        w.recordClass[i] = int16_t(w.matchClass[i]);
    }
}

// Lower scores rank first, so this amount pushes a class back: 40 weighs as much as 20 units of
// distance.
int32_t ClassBonus(int32_t c) {
    if (c < 4108) return 0;
    if (c < 7197) return 16;
    if (c < 9974) return 4;
    if (c < 16275) return 32;
    if (c < 20988) return 40;
    return 0;
}

void ScoreRecords(HandwritingState* state) {
    HwrMatchWork& w = state->match;
    int32_t n = w.recordCount;
    for (int32_t i = 0; i < n; ++i)
        w.recordScore[i] = int16_t(2 * w.recordDistance[i] + ClassBonus(w.recordClass[i]));
    for (int32_t i = 1; i < n; ++i) { // insertion sort by score, then class
        int16_t s = w.recordScore[i], c = w.recordClass[i], d = w.recordDistance[i];
        int32_t j = i;
        for (; j > 0 && (w.recordScore[j - 1] > s ||
                         (w.recordScore[j - 1] == s && w.recordClass[j - 1] > c));
             --j) {
            w.recordScore[j] = w.recordScore[j - 1];
            w.recordClass[j] = w.recordClass[j - 1];
            w.recordDistance[j] = w.recordDistance[j - 1];
        }
        w.recordScore[j] = s;
        w.recordClass[j] = c;
        w.recordDistance[j] = d;
    }
    if (n == 0) return;
    // Lifts all scores equally so that the best is at least 250; the order is unchanged. Distance
    // 100 with class 8000 scores 204, so the offset is 46.
    int32_t offset = w.recordScore[0] < 250 ? 250 - w.recordScore[0] : 0;
    int32_t take = std::min<int32_t>(n, state->maxResults);
    for (int32_t i = 0; i < take; ++i) {
        state->pendingClass = w.recordClass[i];
        state->pendingKind = HwrClassKind(w.recordClass[i]);
        InsertHwrCandidate(state, 0, w.recordScore[i] + offset);
    }
}

// The first stroke of the polyline: box, segments and length.
struct FirstStroke {
    int32_t width, top, bottom, segments, length;
};

FirstStroke MeasureFirstStroke(const HandwritingState* state) {
    FirstStroke f{0, 0, 0, 0, 0};
    int32_t minX = 127, maxX = -1, minY = 127, maxY = -1, points = 0;
    for (int32_t i = 0; i < HWR_POLYLINE && state->polyline[i][0] != -1; ++i, ++points) {
        int32_t x = state->polyline[i][0], y = state->polyline[i][1];
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        if (i > 0)
            f.length +=
                HwrApproxLength(x - state->polyline[i - 1][0], y - state->polyline[i - 1][1]);
    }
    // Without points the box still holds its start values and would give a width of -128.
    if (points == 0) return f;
    f.width = maxX - minX;
    f.top = minY;
    f.bottom = maxY;
    f.segments = points - 1;
    return f;
}

// Start of the k-th stroke in the polyline, -1 when absent.
int32_t PolylineStroke(const HandwritingState* state, int32_t k) {
    // Skips k end marks of -1. In p p -1 p p -1 -1, stroke 1 starts at index 3, while stroke 2
    // lands on the second mark and counts as absent.
    int32_t i = 0;
    for (; k > 0 && i < HWR_POLYLINE; ++i)
        if (state->polyline[i][0] == -1) --k;
    return i < HWR_POLYLINE && state->polyline[i][0] != -1 ? i : -1;
}

// Rising, falling and tail lengths of the second stroke.
void SecondStrokeLengths(const HandwritingState* state, int32_t& rising, int32_t& falling,
                         int32_t& tail) {
    rising = falling = tail = 0;
    int32_t i = PolylineStroke(state, 1);
    if (i < 0) return;
    for (; i + 1 < HWR_POLYLINE && state->polyline[i + 1][0] != -1; ++i) {
        int32_t dx = state->polyline[i + 1][0] - state->polyline[i][0];
        int32_t dy = state->polyline[i][1] - state->polyline[i + 1][1];
        int32_t code = HwrQuantisePair8(dx, dy), len = HwrApproxLength(dx, dy);
        // Works in two phases: segments count as rising or falling until the falling length
        // reaches 15, and only later ones can count as tail. A tail above 0 therefore implies a
        // fall of at least 15.
        if (falling < 15) {
            if (code <= 2) rising += len;
            if (code == 5 || code == 6) falling += len;
        } else if (code <= 2 || code == 7) {
            tail += len;
        }
    }
}

bool LongStraightFirstStroke(const FirstStroke& f) {
    return f.width <= 6 && f.segments <= 2 && f.length >= 35 && f.top <= 15 && f.bottom >= 40;
}
bool LowFirstStroke(const FirstStroke& f) {
    return f.length >= 10 && f.bottom >= 32;
}

// If the best candidate is in one of the pair lists and the strokes look like the other radical,
// the partner class is inserted with a score just ahead of it.
void ConfusablePairCheck(HandwritingState* state) {
    if (state->candidateCount == 0 || state->polylineEntries >= HWR_POLYLINE) return;
    const HwrModel* m = state->model;
    int32_t s = state->candidates[0].score, partnerScore = s - 1;
    // At s = 0 there is no lower non-negative score, so the whole list moves up by one and the
    // partner takes 0.
    if (s <= 0) {
        for (int32_t i = 0; i < state->candidateCount; ++i)
            ++state->candidates[i].score;
        partnerScore = s;
    }
    int32_t first = state->candidates[0].classIndex;
    bool manyStrokes = state->shape.strokeCount > 2;
    auto insert = [&](int32_t partner) {
        for (int32_t i = 0; i < state->candidateCount; ++i)
            if (state->candidates[i].classIndex == partner) return;
        state->pendingClass = int16_t(partner);
        state->pendingKind = HwrClassKind(partner);
        InsertHwrCandidate(state, 0, partnerScore);
    };
    // Both lists are parallel: the same index holds the two classes of a pair.
    int32_t i = HwrFindInList(m->waterList, first);
    if (i >= 0) {
        if (manyStrokes && HwrSpeechTest(state)) insert(m->speechList[i]);
        return;
    }
    i = HwrFindInList(m->speechList, first);
    if (i >= 0 && manyStrokes && HwrWaterTest(state)) insert(m->waterList[i]);
}
} // namespace

// Never true together with HwrWaterTest for the same strokes, though both can be false, in which
// case the ranking stays as it is.
bool HwrSpeechTest(const HandwritingState* state) {
    FirstStroke f = MeasureFirstStroke(state);
    if (LongStraightFirstStroke(f) || LowFirstStroke(f)) return false;
    int32_t rising, falling, tail;
    SecondStrokeLengths(state, rising, falling, tail);
    bool weak = rising < 6 || falling < 9;
    if (weak || tail < 6) return false;
    if (state->shape.strokeCount < 4) return true;
    // A missing third stroke leaves top at 127, which fails the test.
    int32_t i = PolylineStroke(state, 2), top = 127;
    for (; i >= 0 && i < HWR_POLYLINE && state->polyline[i][0] != -1; ++i)
        top = std::min<int32_t>(top, state->polyline[i][1]);
    return top < 19;
}

bool HwrWaterTest(const HandwritingState* state) {
    FirstStroke f = MeasureFirstStroke(state);
    // Must come before the low test: a long straight stroke, with length 35 and bottom 40 or more,
    // also counts as low and would return false.
    if (LongStraightFirstStroke(f)) return true;
    if (LowFirstStroke(f)) return false;
    int32_t rising, falling, tail;
    SecondStrokeLengths(state, rising, falling, tail);
    bool weak = rising < 5 || falling < 4;
    // After a long rise the tail no longer matters. Rising 20, falling 16, tail 0 gives false,
    // while rising 10 with the same rest gives true.
    if (rising > 13) return weak;
    return tail < 5 || weak;
}

int32_t HwrMatchTemplates(HandwritingState* state) {
    HwrMatchWork& w = state->match;
    w.matchCount = 0;
    int32_t total = SelectRuns(state);
    if (total > 0) {
        CoarseStage(state, total);
        Refine(state);
        SortAndKeep(w);
    } else {
        // Clears the records of an earlier call, which ScoreRecords would otherwise insert again.
        w.recordCount = 0;
    }
    ScoreRecords(state);
    ConfusablePairCheck(state);
    int32_t n = state->candidateCount;
    // Taken after the pair check, so an inserted partner is included, and before the user samples
    // are matched.
    state->threshold = int16_t(n > 0 ? state->candidates[n - 1].score : HWR_NO_THRESHOLD);
    state->pendingClass = -1;
    HwrMatchUserSamples(state);
    state->pendingSample = -1;
    return state->candidateCount;
}
