// Measuring the written character in pixels, its size and shape classes against the writing
// box, and the piecewise linear maps onto the 64 grid and the 80 x 120 frame, centred on the
// ink centroid.
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstdlib>

// Picks a and b from w in four steps and derives the other lengths from them in integer
// arithmetic, so fractions are cut: w = 1024 gives b = 110, height 132, width3 33 and height3 39.
void HwrSetBoxGeometry(HandwritingState* state, int32_t w) {
    int32_t a, b;
    if (w < 321) {
        a = 40, b = 50;
    } else if (w <= 640) {
        a = 60, b = 70;
    } else if (w <= 800) {
        a = 75, b = 88;
    } else {
        a = 90, b = 110;
    }
    HwrBoxGeometry& g = state->box;
    int32_t width = b, height = 6 * b / 5;
    g.a = int16_t(a);
    g.b = int16_t(b);
    g.width = int16_t(width);
    g.height = int16_t(height);
    g.width3 = int16_t(3 * width / 10);
    g.height3 = int16_t(3 * height / 10);
    g.halfWidth = int16_t(width / 2);
    g.halfHeight = int16_t(height / 2);
    // Subtracting the cut three tenths makes both parts add up to the width: 88 splits into 26 and
    // 62, where 7 * 88 / 10 would give 61.
    g.widthRest = int16_t(width - 3 * width / 10);
    g.heightRest = int16_t(height - 3 * height / 10);
    g.b25 = int16_t(b / 25);
    g.b6 = int16_t(std::max(1, 6 * b / 100));
    g.b12 = int16_t(std::max(1, 12 * b / 100));
    g.b15 = int16_t(15 * b / 100);
    g.b5 = int16_t(b / 5);
    g.b3 = int16_t(3 * b / 10);
    g.b2 = int16_t(b / 2);
    g.a20 = int16_t(a / 20);
    g.a15 = int16_t(a / 15);
    g.a8 = int16_t(a / 8);
    g.a5 = int16_t(a / 5);
    g.a4 = int16_t(a / 4);
    g.a3 = int16_t(a / 3);
    g.a2 = int16_t(a / 2);
    g.a56 = int16_t(5 * a / 6);
    g.a3x = int16_t(3 * a);
    g.rowGap1 = int16_t(a / 8);
    g.rowGap2 = int16_t(a / 8);
}

namespace {
bool IsSeparator(const int16_t* p) {
    return p[0] == -1 && p[1] == -1;
}
bool IsEndMark(const int16_t* p) {
    return p[0] == -1 && p[1] == 0;
}

// Strokes, bounding box, the jumps removed, the centroid. False when the buffer holds no point.
bool Measure(HandwritingState* state) {
    HwrShape& s = state->shape;
    int32_t strokes = 0;
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false, previous = false;
    int64_t sumX = 0, sumY = 0, total = 0;
    int32_t px = 0, py = 0;
    for (int32_t i = 0; i < state->pointCount; ++i) {
        int16_t* p = state->points[i];
        if (IsSeparator(p)) {
            ++strokes;
            // The first point of a stroke has no predecessor, so the pen-up move adds no length
            // and is not tested as a jump.
            previous = false;
            continue;
        }
        if (IsEndMark(p)) {
            ++strokes;
            break;
        }
        int32_t x = p[0], y = p[1];
        if (previous) {
            // Length is the larger axis difference: from (0, 0) to (3, 4) counts 4.
            int32_t len = std::max(std::abs(x - px), std::abs(y - py));
            if (len >= 256) {
                // A jump: the far point takes the near one's place, the stroke stays.
                p[0] = int16_t(px);
                // The change is made in state->points, so MapPoints later reads the replaced point
                // too; the next point is again compared with the near one.
                p[1] = int16_t(py);
                x = px;
                y = py;
            } else if (len > 0) {
                // The sum of both ends is twice the midpoint, weighted by length; dividing by 2 *
                // total undoes it. One line from x = 0 to 10 adds 100, and 100 / 20 gives 5.
                sumX += int64_t(px + x) * len;
                sumY += int64_t(py + y) * len;
                total += len;
            }
        }
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        px = x;
        py = y;
        previous = true;
    }
    if (!any) return false;
    s.strokeCount = int16_t(std::min(strokes, int32_t(INT16_MAX)));
    s.minX = int16_t(minX);
    s.maxX = int16_t(maxX);
    s.minY = int16_t(minY);
    s.maxY = int16_t(maxY);
    s.width = maxX - minX;
    s.height = maxY - minY;
    s.totalLength = total;
    if (total == 0) {
        // Only single points: the box centre splits the maps.
        s.centroidX = minX + s.width / 2;
        s.centroidY = minY + s.height / 2;
    } else {
        // Clamping into the box keeps the offsets cx and cy in HwrNormalise between zero and the
        // ink's size.
        s.centroidX = int32_t(std::clamp<int64_t>(sumX / (2 * total), minX, maxX));
        s.centroidY = int32_t(std::clamp<int64_t>(sumY / (2 * total), minY, maxY));
    }
    return true;
}

void Classify(HandwritingState* state) {
    const HwrBoxGeometry& g = state->box;
    HwrShape& s = state->shape;
    // With b = 110, class 0 needs a width below 55 and a height below 66, class 1 at most 77 and
    // 93; one side over its limit is enough for class 2.
    if (s.width < g.halfWidth && s.height < g.halfHeight)
        s.sizeClass = 0;
    else if (s.width <= g.widthRest && s.height <= g.heightRest)
        s.sizeClass = 1;
    else
        s.sizeClass = 2;
    bool wide = s.width >= g.width3, tall = s.height >= g.height3;
    // 0 is wide and tall, 1 neither, 2 only tall, 3 only wide.
    s.shapeClass = int16_t(wide ? (tall ? 0 : 3) : (tall ? 2 : 1));
}

// Entries a..b take u..v, rounded; a single entry takes u; a reversed range writes nothing.
void Fill(uint8_t* table, int32_t a, int32_t b, int32_t u, int32_t v) {
    int32_t n = b - a;
    if (n < 0) return;
    // A single entry is handled apart because n is the divisor below.
    if (n == 0) {
        table[a] = uint8_t(u);
        return;
    }
    // Adding n / 2 before dividing rounds to nearest: 0..4 onto 0..31 gives 0, 8, 16, 23, 31.
    for (int32_t i = 0; i <= n; ++i)
        table[a + i] = uint8_t(u + (n / 2 + i * (v - u)) / n);
}

// The tables must have been filled for the same shift. Measure's box covers the points up to the
// end mark, so the indexes stay within the filled entries.
void MapPoints(HandwritingState* state, int32_t shift, bool frame) {
    const HwrShape& s = state->shape;
    for (int32_t i = 0; i < state->pointCount; ++i) {
        const int16_t* p = state->points[i];
        int32_t x, y;
        if (IsSeparator(p)) {
            x = frame ? -1 : 255;
            y = frame ? -1 : 255;
        } else if (IsEndMark(p)) {
            x = frame ? -1 : 255;
            y = 0;
        } else {
            x = state->mapX[(p[0] - s.minX) >> shift];
            y = state->mapY[(p[1] - s.minY) >> shift];
        }
        // Frame values reach 120, which fits int8_t and leaves -1 free for the marks; the grid
        // uses 255, above its highest value 63.
        if (frame) {
            state->framePoints[i][0] = int8_t(x);
            state->framePoints[i][1] = int8_t(y);
        } else {
            state->gridPoints[i][0] = uint8_t(x);
            state->gridPoints[i][1] = uint8_t(y);
        }
        if (IsEndMark(p)) return;
    }
}
} // namespace

bool HwrNormalise(HandwritingState* state) {
    // Cleared before the first return, so a failed call leaves no frame or stroke records of an
    // earlier character marked as current.
    state->framePointsValid = false;
    state->strokeRecordCount = 0;
    state->runCount = 0;
    if (!Measure(state)) return false;
    Classify(state);
    HwrShape& s = state->shape;
    if (s.strokeCount <= 3) HwrFewStrokeRules(state);
    if (state->candidateCount > 0 && s.width <= 5 && s.totalLength <= 5 && s.strokeCount < 3)
        return false; // a small mark the rules decided

    // Sides under 3 count as 2, for the proportions and the shift only; this also keeps the
    // divisors below from being zero.
    int32_t w = s.width < 3 ? 2 : s.width;
    int32_t h = s.height < 3 ? 2 : s.height;
    int32_t xLow = 0, xHigh = 63, yLow = 0, yHigh = 63;
    // Ink more than three times as long as wide keeps a margin on the short axis: 100 by 20 gives
    // m = 40 * 32 / 100 = 12 and rows 12 to 51. The cap of 25 leaves a flat line rows 25 to 38.
    if (w > 3 * h) {
        int32_t m = std::min((w - 3 * h) * 32 / w, 25);
        yLow = m;
        yHigh = 63 - m;
    } else if (h > 3 * w) {
        int32_t m = std::min((h - 3 * w) * 32 / h, 25);
        xLow = m;
        xHigh = 63 - m;
    }
    // Halves the coordinates until the longer side is below 256, which bounds the table indexes:
    // 600 takes shift 2 and becomes 150.
    int32_t shift = 0;
    while ((std::max(w, h) >> shift) >= 256)
        ++shift;
    int32_t cx = (s.centroidX - s.minX) >> shift, cy = (s.centroidY - s.minY) >> shift;
    int32_t wide = s.width >> shift, high = s.height >> shift;
    // Both halves meet at the centroid with 31. The order matters when cx is 0: the first call
    // writes xLow there and the second replaces it with 31, so a lone dot lands on (31, 31).
    Fill(state->mapX, 0, cx, xLow, 31);
    Fill(state->mapX, cx, wide, 31, xHigh);
    Fill(state->mapY, 0, cy, yLow, 31);
    Fill(state->mapY, cy, high, 31, yHigh);
    MapPoints(state, shift, false);

    // The frame reuses mapX and mapY, so the grid points must be finished before this refill.
    if ((state->rangeMask & 0xFF) != 0 && s.strokeCount <= 6) {
        Fill(state->mapX, 0, cx, 0, 40);
        Fill(state->mapX, cx, wide, 40, 80);
        Fill(state->mapY, 0, cy, 0, 60);
        Fill(state->mapY, cy, high, 60, 120);
        MapPoints(state, shift, true);
        state->framePointsValid = true;
        HwrDescribeStrokes(state);
    }
    return true;
}
