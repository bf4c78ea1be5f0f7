// Stroke records and direction runs of short inputs: each stroke of the 80 x 120 frame measured,
// resampled in steps of 5, smoothed, cut into eight direction sectors and merged into runs, for
// the look-alike rules to tell apart what the templates confuse.
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Path length that one resampled direction stands for, in frame units.
constexpr int32_t kStep = 5;
constexpr int32_t kMaxSegments = 400;
// At 5 units a sample this covers 4000 units of path; Resample drops whatever comes after.
constexpr int32_t kMaxResampled = 800;
constexpr int32_t kMaxSectorRuns = 400;

// First and last code of each sector; east runs across 0 (61..63 are -3..-1 here).
constexpr int32_t kSectorFirst[8] = {-3, 4, 13, 20, 29, 36, 45, 52};
// Sectors on the axes hold 7 codes and the diagonal ones 9, which makes 64 without gaps. A change
// here must also reach kSectorFirst and the limits 61 and 3 written out in HwrDirectionSector and
// SectorOf.
constexpr int32_t kSectorLast[8] = {3, 12, 19, 28, 35, 44, 51, 60};

// The thresholds must descend, and n of them yield n + 1 codes. With `steep`, r = 500 fails 3053,
// 1011 and 599 and passes 419 at index 3, so the code is 16 - 3 = 13.
int32_t Below(int32_t r, const int32_t* from, int32_t n, int32_t first, int32_t step) {
    // Codes first, first + step, ... from the highest threshold down; the last one otherwise.
    for (int32_t i = 0; i < n; ++i)
        if (r >= from[i]) return first + step * i;
    return first + step * n;
}

// Clamps at the top only. A negative value would wrap, so callers pass sums of absolute values or
// lengths.
uint8_t Cap(int32_t v) {
    return uint8_t(std::min(v, 255));
}

// Codes -> sector and the two boundary distances.
void SectorOf(int32_t code, int32_t* sector, int32_t* low, int32_t* high) {
    int32_t s = HwrDirectionSector(code);
    // Each distance is 1 at its own edge of the sector, and the two add up to 8 on an axis and 10
    // on a diagonal. Code 62 becomes -2, which gives low 2 and high 6.
    int32_t u = (s == 0 && code >= 61) ? code - 64 : code;
    *sector = s;
    *low = u - (kSectorFirst[s] - 1);
    *high = (kSectorLast[s] + 1) - u;
}

// Record and segments of stroke points [a, b); the previous stroke's end for the pen-up move.
int32_t MeasureStroke(const int8_t (*p)[2], int32_t a, int32_t b, int32_t prevX, int32_t prevY,
                      HwrStrokeRecord* r, uint8_t* dir, uint16_t* len) {
    // Reads p[a] at once, so the range must hold at least one point; HwrDescribeStrokes skips
    // empty strokes before calling.
    int32_t minX = p[a][0], maxX = minX, minY = p[a][1], maxY = minY;
    int32_t left = 0, right = 0, up = 0, down = 0, path = 0, segments = 0;
    for (int32_t i = a; i < b; ++i) {
        int32_t x = p[i][0], y = p[i][1];
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        if (i == a) continue;
        int32_t dx = x - p[i - 1][0], dy = y - p[i - 1][1];
        // Points the frame's map folded together carry no direction: left out.
        if (dx == 0 && dy == 0) continue;
        (dx < 0 ? left : right) += std::abs(dx);
        (dy < 0 ? up : down) += std::abs(dy);
        int32_t l = HwrApproxLength(dx, dy);
        // Capped at each step so that the cast to uint16_t in the record cannot wrap.
        path = std::min(path + l, 65535);
        // Segments past the limit still count in the extents and the path, but their directions
        // never reach the resampling.
        if (segments < kMaxSegments) {
            // Frame y grows downwards while HwrDirection64 takes up as positive, hence the minus;
            // the record's directions swap their y operands for the same reason.
            dir[segments] = uint8_t(HwrDirection64(dx, -dy));
            len[segments] = uint16_t(l);
            ++segments;
        }
    }
    // For the first stroke prevX and prevY are 0, so its pen-up move is measured from the frame's
    // origin.
    int32_t fx = p[a][0], fy = p[a][1], lx = p[b - 1][0], ly = p[b - 1][1];
    *r = HwrStrokeRecord{uint8_t(minX),
                         uint8_t(maxX),
                         uint8_t(minY),
                         uint8_t(maxY),
                         Cap(left),
                         Cap(right),
                         Cap(up),
                         Cap(down),
                         uint8_t(HwrDirection64(fx - prevX, prevY - fy)),
                         Cap(HwrApproxLength(fx - prevX, fy - prevY)),
                         uint8_t(HwrDirection64(lx - fx, fy - ly)),
                         Cap(HwrApproxLength(lx - fx, ly - fy)),
                         uint16_t(path),
                         uint8_t(fx),
                         uint8_t(fy),
                         uint8_t(lx),
                         uint8_t(ly)};
    if (segments == 0) {
        // A dot: the zero vector's direction, no length.
        dir[0] = 48;
        len[0] = 0;
        segments = 1;
    }
    // At least 1, which lets Resample read entry 0 unchecked.
    return segments;
}

// Emits one direction per 5 units of path; `carry` is the length not yet emitted and `p` its
// direction. Segments of direction 0, length 12 and direction 8, length 6 give 0, 0 with 2 left
// over, then a blend of 2 units of 0 and 3 of 8, which is 4. The last 3 units give 8.
int32_t Resample(const uint8_t* dir, const uint16_t* len, int32_t segments, uint8_t* out) {
    int32_t n = 0;
    auto emit = [&](int32_t d) {
        if (n < kMaxResampled) out[n++] = uint8_t(d);
    };
    int32_t carry = len[0], p = dir[0];
    for (; carry >= kStep; carry -= kStep)
        emit(dir[0]);
    for (int32_t i = 1; i < segments; ++i) {
        int32_t d = dir[i], l = len[i], old = carry;
        carry += l;
        // With 64 codes to a turn, 8 is 45 degrees. Sharper turns are not blended, since the mix
        // would be a direction that was never drawn.
        if (HwrAngularDistance(p, d) > 8) {
            p = d; // a corner: the remainder goes with the new direction
        } else if (carry >= kStep) {
            emit(HwrBlendDirection(p, old, d, kStep - old));
            carry -= kStep;
            p = d;
        } else {
            p = HwrBlendDirection(p, old, d, carry);
        }
        for (; carry >= kStep; carry -= kStep)
            emit(p);
    }
    // A remainder of 3 or more rounds up to a sample. With fewer than two samples it is emitted
    // whatever its length, so out[0] is set before it is copied below.
    if (n < 2 || carry >= 3) emit(p);
    // One or two samples become two equal ones, so a very short stroke has a single direction; a
    // dot ends up as 48, 48.
    if (n < 3) {
        out[1] = out[0];
        n = 2;
    }
    return n;
}

} // namespace

// Works in place and leaves both ends as they are. A value near both neighbours becomes the mean
// of the two, so 0, 6, 4 turns the 6 into 2. Near only one neighbour it is averaged with that one,
// and near neither it stays, which keeps corners sharp.
void HwrSmoothDirections(uint8_t* d, int32_t n) {
    int32_t before = d[0]; // the unsmoothed neighbour
    for (int32_t i = 1; i + 1 < n; ++i) {
        int32_t b = before, c = d[i], next = d[i + 1];
        before = c;
        if (HwrAngularDistance(b, c) > 8) {
            if (HwrAngularDistance(c, next) < 9) c = HwrBlendDirection(c, 5, next, 5);
        } else if (HwrAngularDistance(c, next) < 9) {
            c = HwrBlendDirection(b, 5, next, 5);
        } else {
            c = HwrBlendDirection(b, 5, c, 5);
        }
        d[i] = uint8_t(c);
    }
}

namespace {

// Sector runs of the smoothed directions with their boundary sums; the count of runs.
int32_t SectorRuns(const uint8_t* d, int32_t n, HwrDirectionWork& w) {
    int32_t runs = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t s, low, high;
        SectorOf(d[i], &s, &low, &high);
        // Only the last run can grow. The low and high sums grow with every sample, so they stay
        // small only for a run that is both short and close to the boundary.
        if (runs > 0 && w.sector[runs - 1] == s) {
            ++w.sectorCount[runs - 1];
            w.sectorLow[runs - 1] = uint16_t(w.sectorLow[runs - 1] + low);
            w.sectorHigh[runs - 1] = uint16_t(w.sectorHigh[runs - 1] + high);
        } else if (runs < kMaxSectorRuns) {
            w.sector[runs] = uint8_t(s);
            w.sectorCount[runs] = 1;
            w.sectorLow[runs] = uint16_t(low);
            w.sectorHigh[runs] = uint16_t(high);
            ++runs;
        }
    }
    // A short start takes the sector of the first run that counts.
    if (runs > 0 && w.sectorCount[0] < 2) {
        // Stops at the first run of two or more samples, or at the last run if there is none.
        // Counts 1, 1, 4 in sectors 0, 1, 2 become three runs of sector 2.
        int32_t j = 0;
        while (j < runs - 1 && w.sectorCount[j] < 2)
            ++j;
        for (int32_t i = 0; i < j; ++i)
            w.sector[i] = w.sector[j];
    }
    // A neighbour-sector run close to the boundary between two runs of one sector joins them.
    for (int32_t i = 1; i + 1 < runs; ++i) {
        int32_t s = w.sector[i - 1];
        if (w.sector[i + 1] != s) continue;
        // Sector s + 1 touches s at its low edge and s - 1 at its high edge, so each case tests
        // its own sum. Codes 4 and 5 between two runs of sector 0 sum to 1 + 2 = 3 and are
        // relabelled 0.
        if (w.sector[i] == (s + 1) % 8 && w.sectorLow[i] < 5) w.sector[i] = uint8_t(s);
        if (w.sector[i] == (s + 7) % 8 && w.sectorHigh[i] < 5) w.sector[i] = uint8_t(s);
    }
    // Relabelled runs keep their own entries, so neighbours may now share a sector;
    // HwrDescribeStrokes merges them.
    return runs;
}
} // namespace

int32_t HwrDirection64(int32_t dx, int32_t dy) {
    // Halving both keeps the slope roughly and the product below small. The larger one stays at
    // 100 or more, so a long vector never shrinks to the zero vector.
    while (dx < -200 || dx > 200 || dy < -200 || dy > 200)
        dx /= 2, dy /= 2;
    if (dx == 0 && dy == 0) return 48;
    if (dx == 0) return dy > 0 ? 16 : 48;
    if (dy == 0) return dx > 0 ? 0 : 32;
    // Slope times 150, so 45 degrees is 150. The sign of dx is lost in the division; the tables
    // answer for the right half and the left is turned afterwards.
    int32_t r = 150 * dy / dx, code;
    static const int32_t steep[] = {3053, 1011, 599, 419, 317, 250, 202, 165};
    static const int32_t rising[] = {136, 111, 90, 71, 54, 38, 22, 7};
    static const int32_t falling[] = {-21, -37, -53, -70, -89, -110, -135};
    static const int32_t plunging[] = {-164, -201, -249, -316, -418, -598, -1010, -3052};
    if (r > 150)
        code = Below(r, steep, 8, 16, -1);
    else if (r >= 1)
        code = Below(r, rising, 8, 8, -1);
    else if (r > -150)
        code = r > -7 ? 0 : Below(r, falling, 7, 63, -1);
    else
        code = Below(r, plunging, 8, 56, -1);
    // Half a turn for vectors to the left. For dx = -3, dy = 3, r is -150, the table gives 56, and
    // the result is 24, up and to the left.
    if (dx < 0) code = code > 32 ? code - 32 : code + 32;
    return code;
}

int32_t HwrAngularDistance(int32_t a, int32_t b) {
    int32_t d = std::abs(a - b);
    // The shorter way round: 62 and 2 differ by 60, which is a distance of 4.
    return d > 32 ? 64 - d : d;
}

// The weights pull towards their own direction. Returning early on a zero weight also avoids a
// division by zero.
int32_t HwrBlendDirection(int32_t d1, int32_t w1, int32_t d2, int32_t w2) {
    if (w1 == 0) return d2;
    if (w2 == 0) return d1;
    int32_t a = HwrAngularDistance(d1, d2);
    // Tells whether the short way from d1 to d2 runs upwards through the codes, possibly across 0.
    // Blending 62 and 2 equally gives 62 + 4 * 5 / 10 = 64, which wraps to 0.
    bool d2Above = d1 <= d2 ? d2 - d1 <= 32 : d1 - d2 > 32;
    int32_t r = d2Above ? d1 + a * w2 / (w1 + w2) : d2 + a * w1 / (w1 + w2);
    return r % 64;
}

int32_t HwrDirectionSector(int32_t code) {
    code &= 63;
    if (code >= 61 || code <= 3) return 0;
    for (int32_t s = 1; s < 8; ++s)
        if (code <= kSectorLast[s]) return s;
    return 0;
}

void HwrDescribeStrokes(HandwritingState* state) {
    // Cleared before the checks, so an input that is turned away leaves no records of the previous
    // one.
    state->strokeRecordCount = 0;
    state->runCount = 0;
    state->runStart[0] = 0;
    if (!state->framePointsValid || state->shape.strokeCount > 6) return;
    HwrDirectionWork& w = state->directionWork;
    const int8_t(*p)[2] = state->framePoints;
    int32_t prevX = 0, prevY = 0, strokes = 0, runs = 0;
    int32_t i = 0;
    while (i < state->pointCount && strokes < 6) {
        int32_t a = i;
        // An x of -1 marks a pen-up: with y 0 it ends the input, with another y it only ends the
        // stroke.
        while (i < state->pointCount && p[i][0] != -1)
            ++i;
        int32_t b = i;
        bool end = i >= state->pointCount || p[i][1] == 0;
        ++i;
        if (b == a) {
            if (end) break;
            continue;
        }
        HwrStrokeRecord& r = state->strokeRecords[strokes];
        int32_t segments =
            MeasureStroke(p, a, b, prevX, prevY, &r, w.segmentDirection, w.segmentLength);
        prevX = r.lastX, prevY = r.lastY;
        int32_t n = Resample(w.segmentDirection, w.segmentLength, segments, w.resampled);
        HwrSmoothDirections(w.resampled, n);
        int32_t sectorRuns = SectorRuns(w.resampled, n, w);
        // Merged runs; a short south-east run between south-west and south joins the south.
        int32_t carried = 0;
        // Merging stops at this stroke's first run, so equal directions of two strokes stay apart.
        int32_t first = runs;
        for (int32_t k = 0; k < sectorRuns; ++k) {
            int32_t s = w.sector[k], count = w.sectorCount[k] + carried;
            carried = 0;
            if (runs > first && state->runDirection[runs - 1] == s) {
                state->runLength[runs - 1] = uint16_t(state->runLength[runs - 1] + count);
            } else if (s == 7 && count < 6 && k > 0 && k + 1 < sectorRuns && w.sector[k - 1] == 5 &&
                       w.sector[k + 1] == 6) {
                // Held over for the next run, so no length is lost: 5 x 4, 7 x 2, 6 x 8 becomes 5
                // x 4, 6 x 10.
                carried = count;
            } else if (runs < HWR_MAX_DIRECTION_RUNS) {
                state->runDirection[runs] = uint8_t(s);
                state->runLength[runs] = uint16_t(count);
                ++runs;
            }
        }
        ++strokes;
        // The entry after the last stroke closes it, so a stroke's runs lie between its own start
        // and the next one.
        state->runStart[strokes] = uint16_t(runs);
        if (end) break;
    }
    state->strokeRecordCount = int16_t(strokes);
    state->runCount = int16_t(runs);
}

// Both outputs need room for HWR_STROKE_RUNS entries; longer strokes are cut there. An unknown
// stroke gives 0 and writes nothing.
int32_t HwrStrokeRuns(const HandwritingState* state, int32_t stroke, uint8_t* bits,
                      uint16_t* lengths) {
    if (stroke < 0 || stroke >= state->strokeRecordCount) return 0;
    int32_t a = state->runStart[stroke], b = state->runStart[stroke + 1];
    int32_t n = std::min(b - a, HWR_STROKE_RUNS);
    for (int32_t i = 0; i < n; ++i) {
        // One bit per sector, so a single mask can test for several directions.
        bits[i] = uint8_t(1u << state->runDirection[a + i]);
        lengths[i] = state->runLength[a + i];
    }
    return n;
}
