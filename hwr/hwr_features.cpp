// Direction features of the 64 grid (scan lines and zones), their projection to 96 bytes, and
// the range of stroke counts from each stroke's simplified polyline.
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Turns the grid points of one character into a feature vector, a packed copy of it and a range of
// likely stroke counts. HwrComputeFeatures runs the whole chain, and the grid, the raw counters
// and the simplification buffers all live in the HandwritingState, so the order of its steps
// matters. Strokes are drawn into the grid as direction bits, counted along model-defined lines
// and projected through the model's tables. Separately, each stroke is reduced to its corner
// points, whose numbers give the stroke range. That branch looks at the first 37 strokes at most,
// while drawing takes them all.
constexpr int32_t kMaxStrokesLooked = 37;

// Turns a code found for dx > 0 round for dx < 0 on a circle of n codes.
int32_t TurnHalf(int32_t code, int32_t half) {
    // The codes passed in lie within a quarter turn of 0, so a code equal to half does not occur.
    // With half 16, code 4 becomes 20 and code 28 becomes 12.
    return code > half ? code - half : code + half;
}

// The code of r among ascending limits: the first limit that r stays below picks codes[i].
int32_t Below(int32_t r, const int32_t* limits, const int32_t* codes, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (r < limits[i]) return codes[i];
    return codes[n];
}
} // namespace

int32_t HwrQuantiseCentred32(int32_t dx, int32_t dy) {
    if (dx == 0) return dy > 0 ? 8 : 24;
    if (dy == 0) return dx > 0 ? 0 : 16;
    // The slope scaled by 128 replaces an angle. Each limit is 128 times the tangent of a sector
    // edge, and sectors are 11.25 degrees wide and centred on their direction. For (10, 10) r is
    // 128, below 156, so the code is 4; (-10, -10) has the same r and is turned to 20.
    int32_t r = 128 * dy / dx, code;
    if (r >= 0) {
        static const int32_t limits[] = {13, 39, 68, 105, 156, 240, 422, 1300};
        static const int32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        code = Below(r, limits, codes, 8);
    } else {
        // Because r is an integer, these limits sit one nearer zero than the positive ones to keep
        // both sides symmetrical: r = 13 gives 1 and r = -13 gives 31.
        static const int32_t limits[] = {-1299, -421, -239, -155, -104, -67, -38, -12};
        static const int32_t codes[] = {24, 25, 26, 27, 28, 29, 30, 31, 0};
        code = Below(r, limits, codes, 8);
    }
    return dx > 0 ? code : TurnHalf(code, 16);
}

int32_t HwrQuantiseStarting32(int32_t dx, int32_t dy) {
    if (dx == 0) return dy > 0 ? 8 : 24;
    if (dy == 0) return dx > 0 ? 0 : 16;
    int32_t r = 128 * dy / dx, code;
    // A very flat downward slope such as (200, -1) truncates to r = 0 and so takes code 0, not 31.
    if (r >= 0) {
        // Here sector k starts at k times 11.25 degrees instead of being centred there, so 128,
        // the slope of 45 degrees, is itself a limit and opens sector 4.
        static const int32_t limits[] = {26, 53, 85, 128, 192, 309, 643};
        static const int32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7};
        code = Below(r, limits, codes, 7);
    } else {
        static const int32_t limits[] = {-642, -308, -191, -127, -84, -52, -25};
        static const int32_t codes[] = {24, 25, 26, 27, 28, 29, 30, 31};
        code = Below(r, limits, codes, 7);
    }
    return dx > 0 ? code : TurnHalf(code, 16);
}

int32_t HwrQuantiseCentred8(int32_t dx, int32_t dy) {
    if (dx == 0) return dy > 0 ? 2 : 6;
    if (dy == 0) return dx > 0 ? 0 : 4;
    int32_t r = 128 * dy / dx;
    // 53 and 309 are 128 times the tangents of 22.5 and 67.5 degrees, which makes eight equal
    // sectors centred on their directions.
    static const int32_t limits[] = {-309, -53, 53, 309};
    static const int32_t codes[] = {6, 7, 0, 1, 2};
    int32_t code = Below(r, limits, codes, 4);
    return dx > 0 ? code : TurnHalf(code, 4);
}

// Sectors are unequal and use comparisons only: 0 and 4 span about 90 degrees each, while the
// steep directions are split at the vertical, so (1, 10) gives 1 and (-1, 10) gives 2. Opposite
// movements differ by 4; no movement gives 6.
int32_t HwrQuantiseCoarse8(int32_t dx, int32_t dy) {
    if (dx > 0) {
        if (dy >= dx) return 1;
        if (dy < 0 && -dy >= 2 * dx) return 6;
        if (dy < 0 && -dy >= dx) return 7;
        return 0;
    }
    if (dx < 0) {
        int32_t a = -dx;
        if (dy >= 0 && dy >= 2 * a) return 2;
        if (dy >= a) return 3;
        if (dy < 0 && -dy >= a) return 5;
        return 4;
    }
    return dy > 0 ? 1 : (dy < 0 ? 5 : 6);
}

int32_t HwrQuantisePair8(int32_t dx, int32_t dy) {
    // Halving bounds the product below to 30,000. It can also shrink a small component to 0, as
    // (1, 300) becomes (0, 150), so the zero tests must come after this loop or the division could
    // fail.
    while (dx > 200 || dx < -200 || dy > 200 || dy < -200) {
        dx /= 2;
        dy /= 2;
    }
    if (dx == 0) return dy > 0 ? 2 : 6; // no movement: 6
    if (dy == 0) return dx > 0 ? 0 : 4;
    int32_t r = 150 * dy / dx;
    static const int32_t limits[] = {-362, -62, 62, 362};
    static const int32_t codes[] = {6, 7, 0, 1, 2};
    int32_t code = Below(r, limits, codes, 4);
    return dx > 0 ? code : TurnHalf(code, 4);
}

int32_t HwrApproxLength(int32_t dx, int32_t dy) {
    static const int32_t t[11] = {100, 101, 102, 104, 108, 112, 117, 122, 128, 135, 141};
    int32_t a = std::abs(dx), b = std::abs(dy);
    int32_t d = std::max(a, b), m = std::min(a, b);
    if (d < 3) return d;
    // The smaller side as a percentage of the larger selects a length factor, interpolated between
    // table steps of ten. For (30, 40) p is 75, the factor is halfway between 122 and 128, and 125
    // * 40 / 100 gives 50.
    int32_t p = 100 * m / d;
    if (p < 11) return d;
    int32_t k = p / 10, f = p % 10;
    // Equal sides give k = 10, where t[k + 1] would read past the table.
    if (k >= 10) return 141 * d / 100;
    return ((t[k] * (10 - f) + t[k + 1] * f) / 10) * d / 100;
}

void HwrStrokeRange(const int32_t* pointsPerStroke, int32_t strokes, uint16_t* lower,
                    uint16_t* upper) {
    int32_t s = std::min(strokes, kMaxStrokesLooked);
    int32_t m = 0, u = 0;
    for (int32_t k = 0; k < s; ++k) {
        // The clamp keeps the table index within 0 to 49 however many points a stroke kept.
        int32_t n = std::clamp(pointsPerStroke[k], 0, 49);
        m += kHwrMinStrokes[n];
        u += kHwrMaxStrokes[n];
    }
    int32_t lo;
    if (s <= 1)
        lo = s;
    else if (s <= 4)
        lo = s - 1;
    else
        lo = m > s + 1 ? m : m - 1;
    lo = std::min(lo, 22);
    // The range spans at least three counts above the lower end, and short inputs get one more.
    // With 3 strokes lo is 2; if u is 4, up becomes 5 and then 6.
    int32_t up = u < lo + 3 ? lo + 3 : u + 1;
    if (s <= 5 && up <= 15) ++up;
    *lower = uint16_t(lo);
    *upper = uint16_t(up);
}

// Marks each cell with the direction in which the line leaves it. Bit n stands for n times 45
// degrees, counter-clockwise from rightwards; rows grow downwards, so positive dy means down,
// unlike in the quantisers. The end cell stays unmarked unless extra is 1, since the next segment
// starts there.
void HwrDrawSegment(uint8_t* grid, int32_t row, int32_t col, int32_t dx, int32_t dy,
                    int32_t extra) {
    if (dx == 0 && dy == 0) return;
    int32_t adx = std::abs(dx), ady = std::abs(dy);
    int32_t straightRow, straightCol, diagRow, diagCol, straightBit, diagBit, major, minor;
    if (ady > adx) {
        straightRow = dy > 0 ? 1 : -1;
        straightCol = 0;
        straightBit = dy > 0 ? 64 : 4;
        diagRow = straightRow;
        diagCol = dx >= 0 ? 1 : -1;
        diagBit = dy > 0 ? (dx >= 0 ? 128 : 32) : (dx >= 0 ? 2 : 8);
        major = ady;
        minor = adx;
    } else {
        straightRow = 0;
        straightCol = dx > 0 ? 1 : -1;
        straightBit = dx > 0 ? 1 : 16;
        diagRow = dy > 0 ? 1 : -1;
        diagCol = straightCol;
        diagBit = dx > 0 ? (dy > 0 ? 128 : 2) : (dy > 0 ? 32 : 8);
        major = adx;
        minor = ady;
    }
    // Bresenham stepping: for dx = 4, dy = 1 the error runs -2, 0, -6, -4, so only the second step
    // is diagonal. A purely horizontal or vertical line never reaches the diagonal branch.
    int32_t error = 2 * minor - major;
    for (int32_t k = 0; k < major + extra; ++k) {
        // A line that leaves the grid is dropped from there on, even if it would come back.
        if (row < 0 || row > 63 || col < 0 || col > 63) return;
        uint8_t& cell = grid[64 * row + col];
        if (error < 0) {
            cell |= uint8_t(straightBit);
            row += straightRow;
            col += straightCol;
            error += 2 * minor;
        } else {
            cell |= uint8_t(diagBit);
            row += diagRow;
            col += diagCol;
            error += 2 * minor - 2 * major;
        }
    }
}

void HwrScanFeatures(const HwrModel* model, const uint8_t* grid, uint8_t* raw) {
    for (int32_t e = 0; e < 56; ++e) {
        const HwrScanEntry& s = model->scan[e];
        uint8_t* counters = raw + 16 * s.group;
        for (int32_t l = 0; l < s.lines; ++l) {
            int32_t cell = s.startCell + l * s.lineStep;
            int32_t length = s.firstLength + l * s.lengthStep, k = 0;
            // The length test must come first, because after the last step the cell index may lie
            // outside the grid.
            while (k < length && grid[cell] == 0)
                cell += s.cellStep, ++k;
            if (k == length) continue;
            // The cell where the first inked run begins feeds counters 0 to 7, and the second run
            // feeds 8 to 15. A cell crossed in several directions counts once for each.
            for (int32_t b = 0; b < 8; ++b)
                counters[b] += (grid[cell] >> b) & 1;
            while (k < length && grid[cell] != 0)
                cell += s.cellStep, ++k;
            while (k < length && grid[cell] == 0)
                cell += s.cellStep, ++k;
            if (k == length) continue;
            for (int32_t b = 0; b < 8; ++b)
                counters[8 + b] += (grid[cell] >> b) & 1;
        }
    }
}

void HwrZoneFeatures(const HwrModel* model, const uint8_t* grid, uint8_t* raw) {
    for (int32_t z = 0; z < 32; ++z) {
        const HwrZoneEntry& e = model->zones[z];
        uint8_t* counters = raw + HWR_SCAN_FEATURES + 8 * z;
        for (int32_t l = 0; l < 8; ++l) {
            int32_t cell = e.startCell + l * e.lineStep, seen = 0;
            // ORing the line means a direction counts once per line however often it occurs, so a
            // zone counter reaches at most 8. Once all eight bits are set, further cells cannot
            // change the result.
            for (int32_t k = 0; k < 32 && seen != 0xFF; ++k, cell += e.cellStep)
                seen |= grid[cell];
            for (int32_t b = 0; b < 8; ++b)
                counters[b] += (seen >> b) & 1;
        }
    }
}

void HwrProjectFeatures(const HwrModel* model, const uint8_t* raw, uint8_t* out) {
    int32_t sum[HWR_FEATURES];
    for (int32_t j = 0; j < HWR_FEATURES; ++j)
        sum[j] = model->bias[j];
    for (int32_t d = 0; d < HWR_RAW_FEATURES; ++d) {
        // Counts above 16 are treated as 16, and zero is skipped because the product tables start
        // at a count of 1.
        int32_t q = std::min<int32_t>(raw[d], 16);
        if (q == 0) continue;
        const uint8_t* row =
            d < HWR_PROJECTION_LOW_ROWS
                ? model->projectionLow + d * HWR_FEATURES
                : model->projectionHigh + (d - HWR_PROJECTION_LOW_ROWS) * HWR_FEATURES;
        // The projection rows hold indexes into this count's product table, so a lookup replaces
        // each multiplication.
        const int16_t* product = model->product[q - 1];
        for (int32_t j = 0; j < HWR_FEATURES; ++j)
            sum[j] += product[row[j]];
    }
    // The result is stored with 128 as its zero point: a sum of 512 gives 130, and -40,000 is
    // clamped to give 0.
    for (int32_t j = 0; j < HWR_FEATURES; ++j)
        out[j] = uint8_t(std::clamp(sum[j] / 256, -128, 127) + 128);
}

void HwrPackFeatures(const uint8_t* features, uint8_t* packed) {
    // Keeps the upper four bits of each feature, the even one in the high half: 0xA7 and 0x3C pack
    // to 0xA3.
    for (int32_t k = 0; k < HWR_PACKED; ++k)
        packed[k] = uint8_t((features[2 * k] & 0xF0) | (features[2 * k + 1] >> 4));
}

namespace {
// One pass of the simplification: from `in` (n points) into `out`; the kept count.
int32_t SimplifyPass(const uint8_t (*in)[2], int32_t n, uint8_t (*out)[2], int32_t tolerance,
                     HwrQuantiser quantise) {
    // The last kept point is provisional: it slides forward while the direction holds and becomes
    // fixed when a new direction adds a point. (0,0), (5,0), (10,0), (10,5) with tolerance 2
    // therefore keeps (0,0), (10,0), (10,5).
    out[0][0] = in[0][0];
    out[0][1] = in[0][1];
    int32_t m = 1, lastDirection = -1;
    for (int32_t i = 1; i < n; ++i) {
        int32_t dx = in[i][0] - out[m - 1][0];
        int32_t dy = out[m - 1][1] - in[i][1]; // upwards positive
        if (std::abs(dx) + std::abs(dy) <= tolerance) continue;
        int32_t d = quantise(dx, dy);
        if (d != lastDirection) {
            ++m;
            lastDirection = d;
        }
        out[m - 1][0] = in[i][0];
        out[m - 1][1] = in[i][1];
    }
    // The stroke's true end always replaces the last kept point, even within the tolerance; a
    // stroke that never moved far enough still gets two points.
    if (m == 1) ++m;
    out[m - 1][0] = in[n - 1][0];
    out[m - 1][1] = in[n - 1][1];
    return m;
}

// Simplifies the stroke in simplifyA (n points); the kept points end in simplifyA too.
int32_t SimplifyStroke(HandwritingState* state, int32_t n) {
    // The tolerance grows with each pass, so small jitter goes before larger bends are judged.
    // Strokes of one or two points are left as they are.
    static const int32_t tolerance[4] = {2, 3, 4, 5};
    for (int32_t pass = 0; pass < 4 && n >= 3; ++pass) {
        n = SimplifyPass(state->simplifyA, n, state->simplifyB, tolerance[pass],
                         state->quantisers[pass]);
        std::memcpy(state->simplifyA, state->simplifyB, size_t(n) * 2);
    }
    return n;
}

void AddPolyline(HandwritingState* state, int32_t x, int32_t y) {
    if (state->polylineEntries < HWR_POLYLINE) {
        state->polyline[state->polylineEntries][0] = int8_t(x);
        state->polyline[state->polylineEntries][1] = int8_t(y);
    }
    // The count continues past the capacity, so it can exceed the number of entries stored.
    ++state->polylineEntries;
}

bool IsGridSeparator(const uint8_t* p) {
    return p[0] == 255 && p[1] == 255;
}
bool IsGridEnd(const uint8_t* p) {
    return p[0] == 255 && p[1] == 0;
}

void SimplifyAll(HandwritingState* state) {
    int32_t perStroke[kMaxStrokesLooked];
    int32_t strokes = 0, n = 0, total = 0;
    state->polylineEntries = 0;
    for (int32_t i = 0; i < state->pointCount && strokes < kMaxStrokesLooked; ++i) {
        const uint8_t* p = state->gridPoints[i];
        bool end = IsGridEnd(p);
        if (!end && !IsGridSeparator(p)) {
            state->simplifyA[n][0] = p[0];
            state->simplifyA[n][1] = p[1];
            ++n;
            continue;
        }
        // A stroke is handled only when its separator or the end mark arrives; an empty one still
        // counts as a stroke, with no points.
        int32_t kept = n > 0 ? SimplifyStroke(state, n) : 0;
        if (strokes < 3) {
            for (int32_t k = 0; k < kept; ++k)
                AddPolyline(state, state->simplifyA[k][0], state->simplifyA[k][1]);
            AddPolyline(state, -1, -1);
        }
        perStroke[strokes++] = kept;
        total += kept;
        n = 0;
        if (end) break;
    }
    state->rangeStrokes = uint16_t(strokes);
    state->simplifiedPoints = uint16_t(std::min(total, 127));
    HwrStrokeRange(perStroke, strokes, &state->lowerStrokes, &state->upperStrokes);
    // With fewer than three strokes in the shape, the estimate is replaced by a wide range that
    // starts at the actual count.
    if (state->shape.strokeCount < 3) {
        state->lowerStrokes = uint16_t(std::max<int32_t>(state->shape.strokeCount, 1));
        state->upperStrokes = 30;
    }
}

// Draws every stroke's segments (pen-down) or the moves between strokes (pen-up).
void DrawStrokes(HandwritingState* state, bool penUp) {
    int32_t px = -1, py = -1;
    bool inStroke = false;
    for (int32_t i = 0; i < state->pointCount; ++i) {
        const uint8_t* p = state->gridPoints[i];
        if (IsGridEnd(p)) return;
        if (IsGridSeparator(p)) {
            inStroke = false;
            continue;
        }
        int32_t x = p[0], y = p[1];
        if (penUp) {
            // px and py survive a separator, so this joins the end of one stroke to the start of
            // the next; before the first stroke px is -1 and nothing is drawn.
            if (!inStroke && px >= 0) HwrDrawSegment(state->grid, py, px, x - px, y - py, 0);
        } else if (inStroke) {
            // Only the final segment of a stroke marks its end cell. A stroke of a single point
            // draws nothing here, but still anchors the pen-up moves.
            bool last = i + 1 >= state->pointCount || IsGridEnd(state->gridPoints[i + 1]) ||
                        IsGridSeparator(state->gridPoints[i + 1]);
            HwrDrawSegment(state->grid, py, px, x - px, y - py, last ? 1 : 0);
        }
        inStroke = true;
        px = x;
        py = y;
    }
}
} // namespace

void HwrComputeFeatures(HandwritingState* state) {
    SimplifyAll(state);
    std::memset(state->grid, 0, sizeof state->grid);
    DrawStrokes(state, false);
    std::memset(state->raw, 0, sizeof state->raw);
    HwrScanFeatures(state->model, state->grid, state->raw);
    // The moves are added over the ink without clearing the grid, so the zones see both. Drawing
    // them before the scan would let moves count as stroke crossings.
    DrawStrokes(state, true);
    HwrZoneFeatures(state->model, state->grid, state->raw);
    HwrProjectFeatures(state->model, state->raw, state->features);
    HwrPackFeatures(state->features, state->packed);
}
