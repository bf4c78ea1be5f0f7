// The few-stroke and look-alike rules: punctuation, digits and letters from the measures of one
// or two strokes before the templates; the look-alikes of the top candidate after class to code
// (read from the stroke records and direction runs); and the last ordering of capital and small
// letters, normal and small kana, and Chinese and katakana look-alikes by the writing's size.
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr uint16_t kSym = HWR_RANGE_SYMBOL, kDigit = HWR_RANGE_DIGIT, kUpper = HWR_RANGE_UPPER,
                   kLower = HWR_RANGE_LOWER, kHan = HWR_RANGE_HANZI, kHira = HWR_RANGE_HIRAGANA,
                   kKata = HWR_RANGE_KATAKANA;

// The set a code the rules add belongs to.
uint16_t KindOf(uint16_t c) {
    if (c >= 'A' && c <= 'Z') return kUpper;
    if (c >= 'a' && c <= 'z') return kLower;
    if (c >= '0' && c <= '9') return kDigit;
    if (c < 0x3000) return kSym; // ASCII and the symbols "‥", "‧", "±", "÷", "○"
    if (c == 0x3001 || c == 0x3002) return kSym;
    if (c >= 0x3041 && c <= 0x3096) return kHira;
    if (c >= 0x30A1 && c <= 0x30FA) return kKata;
    return kHan;
}

void Add(HandwritingState* st, uint16_t code, int32_t score) {
    AddHwrCandidate(st, code, KindOf(code), score);
}

// One stroke of the first three, in pixels relative to the input's box.
struct PixelStroke {
    int32_t minX, maxX, minY, maxY;
    int32_t left, right, up, down;
    int32_t earlyLeft, earlyRight, earlyUp, earlyDown;
    int32_t path, chord;
    int32_t fx, fy, lx, ly;
};

int32_t MeasurePixelStrokes(const HandwritingState* st, PixelStroke* out, int32_t max) {
    const HwrShape& sh = st->shape;
    const int32_t reach = st->box.b5;
    int32_t n = 0;
    int32_t i = 0;
    while (i < st->pointCount && n < max) {
        const int16_t(*p)[2] = st->points;
        int32_t a = i;
        while (i < st->pointCount && p[i][0] != -1)
            ++i;
        int32_t b = i++;
        if (b == a) continue;
        PixelStroke s{};
        s.fx = p[a][0] - sh.minX, s.fy = p[a][1] - sh.minY;
        s.minX = s.maxX = s.fx, s.minY = s.maxY = s.fy;
        bool early = false;
        for (int32_t k = a + 1; k < b; ++k) {
            int32_t x = p[k][0] - sh.minX, y = p[k][1] - sh.minY;
            int32_t dx = p[k][0] - p[k - 1][0], dy = p[k][1] - p[k - 1][1];
            if (!early && std::abs(x - s.fx) + std::abs(y - s.fy) >= reach) {
                early = true;
                s.earlyLeft = s.left, s.earlyRight = s.right;
                s.earlyUp = s.up, s.earlyDown = s.down;
            }
            (dx < 0 ? s.left : s.right) += std::abs(dx);
            (dy < 0 ? s.up : s.down) += std::abs(dy);
            s.path += std::min(HwrApproxLength(dx, dy), 255);
            s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
            s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
        }
        if (!early) {
            s.earlyLeft = s.left, s.earlyRight = s.right;
            s.earlyUp = s.up, s.earlyDown = s.down;
        }
        s.lx = p[b - 1][0] - sh.minX, s.ly = p[b - 1][1] - sh.minY;
        s.chord = HwrDirection64(s.lx - s.fx, s.fy - s.ly);
        out[n++] = s;
    }
    return n;
}

// The largest dot, 6B/100, but never below 6 px: the panel keeps a point only when it lies more
// than 5 px from the one before, so a dot that the pen moved on at all is 6 px across (on an
// 800 px screen 6B/100 is 5, and no dot but a single tap passed).
int32_t DotSize(const HwrBoxGeometry& g) {
    return std::max<int32_t>(g.b6, 6);
}

// How far a stroke rises as a hook does: upward movement after its start (a flick as the pen
// lands is no hook) and no more than it moved down (a stem written upwards only rises).
int32_t HookRise(const PixelStroke& k) {
    return std::min(k.up - k.earlyUp, k.down);
}

void OneStroke(HandwritingState* st, const PixelStroke& k) {
    const HwrBoxGeometry& g = st->box;
    const int32_t width = st->shape.width, height = st->shape.height;
    switch (st->shape.shapeClass) {
    case 1: {
        int32_t early = k.earlyLeft + k.earlyRight + k.earlyUp + k.earlyDown;
        if (early > g.b3) {
            if (k.earlyRight <= k.earlyLeft) {
                Add(st, ',', 300);
                Add(st, '\'', 300);
            } else {
                Add(st, '`', 300);
            }
        }
        if (k.right - k.left > g.b12 && k.up + k.down < g.b6) Add(st, '-', 250);
        // A dot drawn as a little ring ends near where it began, a tick of its size far away.
        const bool ring = width <= g.b12 && height <= g.b12 &&
                          2 * HwrApproxLength(k.lx - k.fx, k.ly - k.fy) <= k.path;
        if ((width <= DotSize(g) && height <= DotSize(g)) || ring) {
            Add(st, 0x2027, 250);
            Add(st, '.', 250);
        }
        if (k.up > g.b6) return;
        if (k.chord >= 50 && k.left <= g.b6) {
            Add(st, 0x3001, 250);
            Add(st, '`', 250);
            return;
        }
        if (k.right > width + g.b6) return;
        if (k.lx >= k.minX + g.b25) return;
        Add(st, ',', 260);
        Add(st, '\'', 260);
        return;
    }
    case 3:
        if (width <= 3 * height) return;
        if (k.up + k.down > g.b12 && (k.right + g.b6 < k.path || k.up > g.b6 || k.down > g.b6))
            return;
        Add(st, u'一', 250);
        Add(st, '-', 260);
        return;
    case 2: {
        if (width > g.b12 || height <= 8 * width) return;
        bool plumb = (k.chord == 47 || k.chord == 48) && width <= 5 && height >= 30 && k.left < 6 &&
                     k.right < 4;
        int32_t s = plumb ? 250 : 260;
        Add(st, '1', s);
        Add(st, 'l', s + 10);
        Add(st, 'I', s + 10);
        Add(st, '|', s + 40);
        return;
    }
    default: {
        if (k.chord < 49) return;
        int32_t chord = HwrApproxLength(k.lx - k.fx, k.ly - k.fy);
        if (k.path >= chord + g.b5 || k.path >= 255 || chord + g.b5 >= 255) return;
        if (k.chord < 52) {
            Add(st, '1', 270);
            Add(st, '\\', 270);
        } else {
            Add(st, '\\', 270);
            Add(st, '1', 270);
        }
    }
    }
}

void TwoStrokes(HandwritingState* st, const PixelStroke* k) {
    const HwrBoxGeometry& g = st->box;
    const int32_t width = st->shape.width, height = st->shape.height;
    const int32_t shape = st->shape.shapeClass;
    const PixelStroke* upper = &k[0];
    const PixelStroke* lower = &k[1];
    bool apart = true;
    if (k[1].maxY < k[0].minY)
        std::swap(upper, lower);
    else if (!(k[0].maxY < k[1].minY))
        apart = false;
    int32_t gap = k[1].minX - k[0].maxX;
    if (gap > 0 && width <= g.b3) {
        if (height <= width / 4 || height <= g.b12) {
            Add(st, 0x2025, 250);
            Add(st, '"', 250);
        }
        return;
    }
    if (!apart && shape == 1 && k[1].fx > k[0].fx && k[1].lx > k[0].lx) {
        Add(st, '"', k[0].chord < 48 && k[1].chord > 48 ? 440 : 400);
        return;
    }
    if ((shape != 1 && shape != 2) || !apart) return;
    int32_t hu = upper->maxY - upper->minY, hl = lower->maxY - lower->minY;
    if (hu > g.b6 && hu / 2 >= hl) {
        if (upper->right < g.b6) Add(st, '!', 250);
        return;
    }
    // Two dots are a colon also when they are taps of one point each (both heights 0).
    if (hu > hl / 2 || hl <= DotSize(g)) {
        if (upper->down < g.b12) Add(st, ':', 270);
        return;
    }
    // A semicolon's comma is short or, written large, lies below its dot by its own height at
    // least; an i's stem starts just below its dot.
    const int32_t rise = HookRise(*lower);
    if (lower->left > g.b6) {
        if (rise < g.b25 && (hl < g.b3 || lower->minY - upper->maxY >= hl))
            Add(st, ';', 250);
        else
            Add(st, rise >= g.b25 ? 'j' : 'i', 250);
    } else if (lower->left == g.b6) {
        Add(st, rise >= g.b25 ? 'j' : 'i', 250);
    } else {
        Add(st, 'i', 250);
    }
}

// --- Look-alike rules --------------------------------------------------------------------------

struct Runs {
    int32_t n = 0;
    uint8_t bits[HWR_STROKE_RUNS];
    uint16_t lengths[HWR_STROKE_RUNS];
};

constexpr uint8_t kE = 1, kNE = 2, kN = 4, kNW = 8, kW = 16, kSW = 32, kS = 64, kSE = 128;

// What the first set reads: the stroke records (only for inputs that have them) and the scores.
struct Context {
    HandwritingState* st;
    int32_t n;       // strokes of the input
    int32_t records; // stroke records built (n, or 0 when the input has none)
    uint16_t top;
    int32_t ahead;  // score just ahead of the top candidate
    int32_t topNow; // the top candidate's score: "s + k" places behind it
    int32_t size;   // size class

    const HwrStrokeRecord& R(int32_t k) const { return st->strokeRecords[k]; }
    bool Has(int32_t k) const { return k >= 0 && k < records; }
    Runs RunsOf(int32_t k) const {
        Runs r;
        if (Has(k)) r.n = HwrStrokeRuns(st, k, r.bits, r.lengths);
        return r;
    }
    // Straightness 10 p / cl.
    int32_t Straight(int32_t k) const {
        return R(k).chordLength == 0 ? 32767 : 10 * R(k).pathLength / R(k).chordLength;
    }
    void Put(uint16_t code) const { Add(st, code, ahead); }
    void Behind(uint16_t code, int32_t k) const { Add(st, code, topNow + k); }
    void Put(uint16_t code, uint16_t kind) const { AddHwrCandidate(st, code, kind, ahead); }
};

bool Is(uint16_t c, std::initializer_list<uint16_t> codes) {
    return std::find(codes.begin(), codes.end(), c) != codes.end();
}

int32_t RunTotal(const Runs& r, uint8_t bits) {
    int32_t t = 0;
    for (int32_t i = 0; i < r.n; ++i)
        if (r.bits[i] & bits) t += r.lengths[i];
    return t;
}

bool AnyRunLonger(const Runs& r, uint8_t bits, int32_t length) {
    for (int32_t i = 0; i < r.n; ++i)
        if ((r.bits[i] & bits) && r.lengths[i] > length) return true;
    return false;
}

// The first stroke satisfying the test, -1 for none.
template <typename Test>
int32_t FirstStroke(const Context& c, Test test) {
    for (int32_t k = 0; k < c.records; ++k)
        if (test(c.R(k))) return k;
    return -1;
}

// フ: a written フ turns sharply at its point furthest up and right; つ rounds it. The turn is
// the angle between the moves of 8 frame units into and out of that point.
bool RoundedTurn(const HandwritingState* st) {
    const int8_t(*p)[2] = st->framePoints;
    int32_t end = 0;
    while (end < st->pointCount && p[end][0] != -1)
        ++end;
    if (end < 3) return false;
    int32_t corner = 0;
    for (int32_t i = 1; i < end; ++i)
        if (p[i][0] - p[i][1] > p[corner][0] - p[corner][1]) corner = i;
    if (corner == 0 || corner == end - 1) return false;
    auto reach = [&](int32_t step) {
        int32_t j = corner;
        while (j + step >= 0 && j + step < end &&
               std::abs(p[j][0] - p[corner][0]) + std::abs(p[j][1] - p[corner][1]) < 8)
            j += step;
        return j;
    };
    int32_t a = reach(-1), b = reach(1);
    int32_t in = HwrDirection64(p[corner][0] - p[a][0], p[a][1] - p[corner][1]);
    int32_t out = HwrDirection64(p[b][0] - p[corner][0], p[corner][1] - p[b][1]);
    return HwrAngularDistance(in, out) < 16;
}

// "a" against "d": the stem of a "d" rises well above its bowl, so the stroke's highest point
// lies on the right and a long south run comes down from it.
bool TallStem(const Context& c) {
    const HandwritingState* st = c.st;
    const int8_t(*p)[2] = st->framePoints;
    int32_t top = -1;
    for (int32_t i = 0; i < st->pointCount && p[i][0] != -1; ++i)
        if (top < 0 || p[i][1] < p[top][1]) top = i;
    if (top < 0 || p[top][0] < 55) return false;
    return AnyRunLonger(c.RunsOf(0), kS, 15);
}

// "q" against "d": a d's bowl, whose far side is the leftmost point, lies in the lower half of
// the writing, a q's in the upper; a q written from its stem's foot starts low as a d does.
// In pixels: the frame centres the ink, which puts either bowl in its middle.
bool BowlLow(const HandwritingState* st) {
    const int16_t(*p)[2] = st->points;
    int32_t left = -1;
    for (int32_t i = 0; i < st->pointCount && p[i][0] != -1; ++i)
        if (left < 0 || p[i][0] < p[left][0]) left = i;
    return left >= 0 && 2 * (p[left][1] - st->shape.minY) > st->shape.height;
}

// ひ against "V": a "V" is one fall and one rise, nothing before or after.
bool PlainVee(const Context& c) {
    Runs r = c.RunsOf(0);
    if (r.n < 2 || r.n > 3) return false;
    return (r.bits[0] & (kSW | kS | kSE)) && (r.bits[r.n - 1] & (kN | kNE | kE));
}

void KanaRules(const Context& c) {
    const uint16_t t = c.top;
    const int32_t n = c.n;
    if (Is(t, {u'か', u'が', u'ガ'})) {
        int32_t j = FirstStroke(
            c, [](const HwrStrokeRecord& r) { return r.penUpDirection < 16 && r.minX > 20; });
        int32_t m = j < 0 ? 0 : n - j;
        if (m == 3) c.Put(u'が');
        if (m == 1 && c.Has(n - 1)) {
            Runs r = c.RunsOf(n - 1);
            if (c.R(n - 1).chordLength > 6 * RunTotal(r, kE | kNE | kN)) c.Put(u'か');
        }
    }
    auto lowMarks = [&] {
        return n >= 4 && c.Has(n - 1) && c.R(n - 1).maxY < 40 && c.R(n - 2).maxY < 40;
    };
    if (Is(t, {u'び', u'ぴ'})) {
        if (n == 2) c.Put(u'ぴ');
        if (n == 3) c.Put(u'び');
    }
    if (Is(t, {u'ぶ', u'ぷ'}) && lowMarks()) c.Put(u'ぶ');
    if (Is(t, {u'べ', u'ぺ'})) {
        if (n == 2) c.Put(u'ぺ');
        if (n == 3) c.Put(u'べ');
    }
    if (Is(t, {u'ぼ', u'ぽ'}) && lowMarks()) c.Put(u'ぼ');
    struct Voiced {
        uint16_t voiced, semi;
        int32_t semiStrokes;
    } katakana[] = {{u'バ', u'パ', 3}, {u'ビ', u'ピ', 3}, {u'ブ', u'プ', 2}, {u'ボ', u'ポ', 5}};
    for (const Voiced& v : katakana) {
        if (t != v.voiced && t != v.semi) continue;
        if (n == v.semiStrokes) c.Put(v.semi);
        if (n == v.semiStrokes + 1) c.Put(v.voiced);
    }
    if (t == u'ご' && n == 3 && c.Has(2)) {
        if (c.R(1).penUpDirection < 32 && c.R(1).minX > 30)
            c.Put(u'で');
        else if (c.R(2).firstY >= 51)
            c.Put(u'シ');
    }
    if (t == 'U' && n == 2 && c.Has(1) && c.R(1).firstY - c.R(0).lastY >= 21) {
        if (std::abs(c.R(1).lastY - c.R(0).lastY) > 40) c.Put(u'こ');
        c.Put(u'ン');
    }
    if (t == 'n' && n == 3) c.Put(u'に');
    if (t == u'ノ' && n == 2 && c.Has(1) && c.R(1).firstY - c.R(0).lastY >= 31) c.Put(';');
    if (Is(t, {'x', 'X'}) && n == 2 && c.Has(1) && c.R(1).penUpDirection < 16 &&
        c.R(0).pathLength - c.R(0).chordLength < 5 && c.R(1).pathLength - c.R(1).chordLength < 5) {
        bool small = c.size == 0;
        c.Put(small ? u'ィ' : u'イ');
        c.Put(small ? u'イ' : u'ィ');
    }
    // A 1 with a flag has next to no east run; a 7's bar spans its writing, 16 steps of the frame
    // at the very most, and smoothing at the turn often leaves 15 or fewer: so a bar of less than
    // half the width (8 steps), not of the whole, marks a 1.
    if (t == '7' && n == 1 && c.Has(0) && !AnyRunLonger(c.RunsOf(0), kE, 7)) c.Put('1');
    if (t == '\\' && c.Has(0) && AnyRunLonger(c.RunsOf(0), kNE, 15)) {
        c.Put(u'へ');
        c.Put(u'ヘ');
    }
    if (t == u'レ' && n == 1 && c.Has(0)) {
        Runs r = c.RunsOf(0);
        bool fallen = false;
        int32_t across = 0;
        for (int32_t i = 0; i < r.n && !(r.bits[i] & (kNE | kN)); ++i) {
            if (fallen && (r.bits[i] & (kE | kSE))) across += r.lengths[i];
            if ((r.bits[i] & kS) && r.lengths[i] > 20) fallen = true;
        }
        if (across >= 24) c.Put(u'し');
    }
    if (t == u'レ' && n == 2 && c.Has(1) && c.R(1).firstY - c.R(0).lastY >= 31) c.Put(u'ン');
    if (t == u'刀' && n == 2 && c.Has(1)) {
        int32_t cd = c.R(0).chordDirection;
        if (cd >= 47 && cd <= 49)
            c.Put('D');
        else if (c.R(0).minY - c.R(1).minY >= 11)
            c.Put(u'カ');
    }
    if (t == u'九' && n == 2 && c.Has(1)) {
        int32_t tk = c.R(0).chordDirection >= 50 ? 1 : 0;
        const HwrStrokeRecord &a = c.R(tk), &u = c.R(1 - tk);
        if (std::abs(u.minX - (a.minX + a.maxX) / 2) < 10) c.Put('h');
    }
    if (t == u'ゆ' && n == 3 &&
        FirstStroke(c, [](const HwrStrokeRecord& r) { return r.minY < 10 && r.maxY < 50; }) >= 0)
        c.Put(u'ウ');
    if (t == u'水' && n == 2) c.Behind(u'れ', 1);
    if (t == u'世' && n > 3 && c.Has(n - 1) && c.R(n - 1).maxX >= 71 && c.R(n - 1).maxY < 40)
        c.Put(u'ぜ');
    if (t == 'A' && n == 1 && c.Has(0)) {
        Runs r = c.RunsOf(0);
        for (int32_t i = r.n - 1; i >= 0; --i) {
            if (r.lengths[i] <= 10) continue;
            if (r.bits[i] & (kE | kNE | kSE)) break;
            if (r.bits[i] & (kNW | kW)) {
                c.Put('s');
                break;
            }
        }
    }
    if (t == u'巾' && n == 3 && c.Has(2)) {
        int32_t k = 0;
        for (int32_t i = 1; i < 3; ++i)
            if (c.R(i).minY < c.R(k).minY) k = i;
        if (c.R(k).maxY < 60) c.Put(u'ウ');
    }
    if (t == u'不' && n == 3) {
        int32_t k = FirstStroke(
            c, [](const HwrStrokeRecord& r) { return r.minY > 10 && r.maxY > 50 && r.lastX > 30; });
        if (k >= 0 && c.R(k).pathLength > c.R(k).chordLength + 10) c.Put(u'な');
    }
    auto flatLeft = [&] {
        int32_t k = FirstStroke(c, [](const HwrStrokeRecord& r) {
            return r.chordDirection < 8 || r.chordDirection > 60;
        });
        return k >= 0 && c.R(k).minX < 5;
    };
    if (t == u'け' && n == 3 && flatLeft()) c.Put(u'サ');
    if (t == u'げ' && n >= 4 && flatLeft()) c.Put(u'ザ');
    if (t == 'q' && n == 1 && c.Has(0) && c.R(0).firstY > 60 && BowlLow(c.st)) c.Put('d');
    if (t == u'へ' && n == 1) {
        // The last point of the stroke close to the input's left edge, in pixels.
        int32_t i = 0;
        while (i + 1 < c.st->pointCount && c.st->points[i + 1][0] != -1)
            ++i;
        if (c.st->points[i][0] - c.st->shape.minX < 10) c.Put('1');
    }
    if (t == u'フ' && n == 1 && c.st->framePointsValid && RoundedTurn(c.st))
        c.Put(c.size == 0 ? u'っ' : u'つ');
    if (t == 'a' && n == 1 && c.Has(0) && TallStem(c)) c.Put('d');
    if (t == u'ひ') {
        int32_t at = c.Has(0) && PlainVee(c) ? 0 : 2;
        c.Behind(c.size == 0 ? 'v' : 'V', at);
        c.Behind(c.size == 0 ? 'V' : 'v', at);
    }
}

void GeneralRules(const Context& c) {
    const uint16_t t = c.top;
    HandwritingState* st = c.st;
    if (Is(t, {u'卅', u'州'})) {
        c.Put(u'州');
        c.Behind(u'卅', 1);
    }
    if (Is(t, {u'一', '-', '_'})) {
        if (st->shape.width < st->box.width3) {
            c.Put('-');
            c.Behind('_', 1);
            c.Behind(u'一', 1);
        } else {
            c.Put(u'一');
            c.Behind('-', 1);
            c.Behind('_', 1);
        }
    }
    if (Is(t, {u'ぇ', u'え', u'之'})) {
        if (c.n != 3 && c.size == 0) {
            c.Put(u'ぇ'), c.Put(u'え'), c.Put(u'之');
        } else if (c.n != 3 && c.size == 1) {
            c.Put(u'え'), c.Put(u'ぇ'), c.Put(u'之');
        } else {
            c.Put(u'之'), c.Put(u'え'), c.Put(u'ぇ');
        }
    }
    if (Is(t, {u'夕', u'タ'})) c.Put(u'夕'), c.Put(u'タ');
    if (Is(t, {u'口', u'ロ', u'囗'})) {
        if (c.size == 0)
            c.Put(u'ロ'), c.Put(u'口');
        else
            c.Put(u'口'), c.Put(u'ロ');
        c.Put(u'囗', HWR_RANGE_HANZI2);
    }

    const int32_t n = c.n;
    bool recs = c.records == n;
    if (n == 4 && recs) {
        const auto &r0 = c.R(0), &r1 = c.R(1), &r3 = c.R(3);
        if (t == u'月' && r0.chordLength > 4 * std::abs(r3.firstY - r0.lastY)) c.Put(u'日');
        if (Is(t, {u'白', u'日', u'曰'})) {
            int32_t leanBeforeFall = 0;
            Runs r = c.RunsOf(0);
            for (int32_t i = 0; i < r.n && !((r.bits[i] & kS) && r.lengths[i] > 15); ++i)
                if (r.bits[i] & kSW) leanBeforeFall += r.lengths[i];
            if (r0.minY + 40 < r1.firstY || (r0.minY + 20 < r1.firstY && leanBeforeFall > 15))
                c.Put(u'白');
            else if (r3.maxY + 15 < r0.maxY && r3.maxY + 15 < r1.maxY)
                c.Put(u'月');
            else if (st->shape.width <= st->shape.height)
                c.Put(u'日'), c.Put(u'曰');
            else
                c.Put(u'曰'), c.Put(u'日');
        }
        bool boxed = c.Straight(3) < 12 && c.Straight(2) < 12 && c.Straight(1) >= 12;
        if (t == u'目') {
            if (boxed) c.Put(u'日');
            c.Put(u'目');
        }
        if (t == u'自' && boxed) c.Put(u'白');
        if (Is(t, {'#', u'井'})) {
            int32_t slanted = 0;
            for (int32_t k = 0; k < 4; ++k)
                slanted += c.R(k).chordDirection >= 34 && c.R(k).chordDirection <= 46;
            if (slanted == 2)
                c.Put('#'), c.Put(u'井');
            else
                c.Put(u'井'), c.Put('#');
        }
    }
    if (n == 5 && recs) {
        const auto &r0 = c.R(0), &r1 = c.R(1), &r4 = c.R(4);
        if (Is(t, {u'目', u'且', u'旦'})) {
            if ((r0.maxY + r1.maxY) / 2 + 20 < (r4.minY + r4.maxY) / 2)
                c.Put(u'旦');
            else if (r0.lastX <= r4.minX || r4.maxX <= r1.lastX)
                c.Put(u'目');
            else
                c.Put(u'且');
        }
        if (t == u'禾' && c.Straight(1) >= 13)
            c.Put((st->flags & 4) == 0 || (st->flags & 8) ? u'乐' : u'樂');
        if (t == u'自' && c.Straight(4) < 12 && c.Straight(3) < 12 && c.Straight(2) >= 12)
            c.Put(u'白');
    }
    if (n == 3 && recs) {
        if (Is(t, {0xB1, u'土', u'士'})) {
            // Written large, a "±" is the character behind it; a 土 or 士 on top stays there
            // (moving the other one up only swapped the two).
            if (c.size == 0)
                c.Put(0xB1);
            else if (t == 0xB1 && st->candidateCount > 1 &&
                     Is(st->candidates[1].code, {u'土', u'士'}))
                c.Put(st->candidates[1].code);
        }
        if (Is(t, {'I', u'工'})) {
            if (5 * st->shape.width < 4 * st->shape.height)
                c.Put('I'), c.Behind(u'工', 1);
            else
                c.Put(u'工'), c.Behind('I', 1);
        }
        if (Is(t, {u'千', u'チ'})) {
            const HwrStrokeRecord& r2 = c.R(2);
            Runs r = c.RunsOf(2);
            int32_t lastFall = -1;
            for (int32_t i = 0; i < r.n; ++i)
                if (r.bits[i] & (kS | kSE)) lastFall = i;
            int32_t tail = 0;
            for (int32_t i = lastFall + 1; lastFall >= 0 && i < r.n; ++i)
                if (r.bits[i] & kSW) tail += r.lengths[i];
            // The last stroke of チ sweeps down to the left: it starts right of where it ends.
            if (r2.chordDirection >= 33 && r2.chordDirection < 48 &&
                std::abs(r2.pathLength - r2.chordLength) > 5)
                c.Put(u'チ');
            else if (r2.firstX >= r2.lastX + 9 && r2.left >= r2.right)
                c.Put(u'チ');
            else if (r2.firstX <= r2.lastX + 3)
                c.Put(u'千');
            else if (tail >= 15)
                c.Put(u'チ');
        }
    }
    if (n == 2) {
        if (recs && Is(t, {u'二', u'ニ', u'こ', '=', u'ン'})) {
            int32_t tk = c.R(0).maxY < 71 ? 1 : 0;
            const HwrStrokeRecord &a = c.R(tk), &u = c.R(1 - tk);
            Runs r = c.RunsOf(tk);
            int32_t falling = 0;
            for (int32_t i = 0; i < r.n && !(r.bits[i] & (kE | kNE | kN)) && falling <= 15; ++i)
                if (r.bits[i] & (kSW | kS | kSE)) falling += r.lengths[i];
            if (falling > 15 && (a.chordDirection < 4 || a.chordDirection >= 49)) c.Put(u'こ');
            if (u.chordDirection < 7 || u.chordDirection > 61) {
                if (std::abs(c.R(1).chordLength - c.R(0).chordLength) < 15) c.Put('=');
                c.Put(u'二'), c.Put(u'ニ');
            } else {
                if (a.chordDirection >= 5 && a.chordDirection < 16) c.Put(u'ン');
                c.Put(u'こ');
            }
        }
        if (Is(t, {u'七', 't'})) {
            PixelStroke k[2];
            if (MeasurePixelStrokes(st, k, 2) == 2) {
                const PixelStroke& tall =
                    k[0].maxY - k[0].minY >= k[1].maxY - k[1].minY ? k[0] : k[1];
                int32_t h = tall.maxY - tall.minY, w = tall.maxX - tall.minX;
                bool seven = tall.fy - tall.minY < h / 2 && 2 * (w + 1) >= h + 1;
                if (seven)
                    c.Put(u'七'), c.Put('t');
                else
                    c.Put('t'), c.Put(u'七');
            }
        }
        if (Is(t, {u'十', '+'})) {
            if (c.size == 0)
                c.Put('+'), c.Behind(u'十', 1);
            else
                c.Put(u'十'), c.Behind('+', 1);
        }
        if (Is(t, {u'卜', u'ト'})) c.Put(c.size == 0 ? u'ト' : u'卜');
    }
    if (n >= 2) {
        for (int32_t i = 0; i < st->candidateCount; ++i)
            if (st->candidates[i].code == 0x3005 && st->candidates[i].score < 360) {
                c.Put(0x3005);
                break;
            }
    }
}

// Places `code` at `pos` inside the list: moved there when listed, inserted when not (at most
// 29 entries). The placed entry takes the score that stood at the position.
void Place(HandwritingState* st, int32_t pos, uint16_t code, uint16_t kind) {
    HwrCandidate* c = st->candidates;
    int32_t n = st->candidateCount;
    if (pos < 0 || pos >= n || (kind & st->rangeMask) == 0) return;
    int16_t score = c[pos].score;
    int32_t at = -1;
    for (int32_t i = 0; i < n && at < 0; ++i)
        if (c[i].code == code) at = i;
    if (at < 0) {
        int32_t last = std::min(n, HWR_RESULT_DETAILS - 1); // a full list loses its last
        for (int32_t i = last; i > pos; --i)
            c[i] = c[i - 1];
        st->candidateCount = int16_t(last + 1);
    } else if (at > pos) {
        for (int32_t i = at; i > pos; --i)
            c[i] = c[i - 1];
    } else {
        for (int32_t i = at; i < pos; ++i)
            c[i] = c[i + 1];
    }
    c[pos] = HwrCandidate{code, score, -1, kind, -1};
}
} // namespace

void HwrFewStrokeRules(HandwritingState* st) {
    PixelStroke k[3];
    int32_t n = MeasurePixelStrokes(st, k, 3);
    if (n != st->shape.strokeCount) return;
    if (n == 1) OneStroke(st, k[0]);
    if (n == 2) TwoStrokes(st, k);
}

void HwrLookAlikeFirstSet(HandwritingState* st) {
    if (st->candidateCount == 0) return;
    HwrCandidate* c = st->candidates;
    if (c[0].sampleIndex >= 0 || c[0].classIndex < 0) return;
    int32_t s = c[0].score, ahead = s - 1;
    if (s <= 3) {
        for (int32_t i = 0; i < st->candidateCount; ++i)
            c[i].score = int16_t(c[i].score + 3);
        ahead = s;
    }
    Context ctx{st,         st->shape.strokeCount, st->strokeRecordCount, c[0].code, ahead,
                c[0].score, st->shape.sizeClass};
    if (ctx.records != ctx.n) ctx.records = 0; // records of another input are never read
    if (st->rangeMask & (kKata | kHira)) KanaRules(ctx);
    GeneralRules(ctx);
}

void HwrLookAlikeSecondSet(HandwritingState* st) {
    if (st->candidateCount == 0) return;
    HwrCandidate* c = st->candidates;
    if (c[0].score == 0)
        for (int32_t i = 0; i < st->candidateCount; ++i)
            ++c[i].score;
    int32_t s = std::max(0, c[0].score - 1);
    const uint16_t t = c[0].code;
    const int32_t n = st->shape.strokeCount, size = st->shape.sizeClass;
    const HwrShape& sh = st->shape;
    const HwrBoxGeometry& g = st->box;
    auto put = [&](std::initializer_list<uint16_t> codes, int32_t score) {
        for (uint16_t code : codes)
            Add(st, code, score);
    };
    if (Is(t, {u'へ', u'ヘ'})) {
        if (size == 0)
            put({'^', u'へ', u'ヘ'}, s);
        else
            put({u'へ', u'ヘ', '^'}, s);
    }
    if (Is(t, {u'べ', u'ベ'})) put({u'べ', u'ベ'}, s);
    if (Is(t, {u'ぺ', u'ペ'})) put({u'ぺ', u'ペ'}, s);
    if (t == '9') put({'q'}, s + 1);
    if (t == ':') put({';'}, s + 1);
    if (Is(t, {'p', 'P'})) {
        if (n == 1)
            put({'p'}, s);
        else if (size != 0)
            put({'P', 'p'}, s);
        else
            put({'p', 'P'}, s);
    }
    if (t == '+' && n == 4) put({0xF7}, s);
    if (Is(t, {u'く', '<'}) && n == 1) {
        if (sh.height <= g.halfHeight)
            put({'<', u'く'}, s);
        else
            put({u'く', '<'}, s);
    }
    if (Is(t, {'0', 'O', 'o', 0x25CB, 0x3002}) && n == 1) {
        bool narrow = sh.width < g.halfWidth, low = sh.height < g.halfHeight;
        if (narrow && low && sh.width < g.b5 && sh.height < g.b5)
            put({0x3002, '0', 'o', 'O'}, s);
        else if (narrow && low)
            put({'o', '0', 'O', 0x3002}, s);
        else if (narrow)
            put({'0', 'O', 'o', 0x25CB}, s);
        else if (sh.width > g.width && sh.height > g.height)
            put({0x25CB, 'O', '0', 'o', 0x3002}, s);
        else
            put({'O', '0', 'o', 0x25CB, 0x3002}, s);
    }
    if (t == '|' && n == 1) put({'1'}, s);
}

void HwrOrderCaseAndScript(HandwritingState* st) {
    const int32_t boxHeight = st->box.height, h = st->shape.height;
    const bool large = st->sizeFromRow ? st->rowLarge : h > boxHeight / 2;
    const bool chineseAndKatakana = (st->rangeMask & kHan) && (st->rangeMask & kKata);
    // A comma and an apostrophe are one shape at two heights: ours, where the writing sits in
    // the writing box decides, a comma when its middle lies in the box's lower half (the
    // panel's points start at the top of its writing area). A row has no box of its own here.
    bool quoteSeen = false;
    for (int32_t i = 0; i < st->candidateCount;) {
        const HwrCandidate e = st->candidates[i];
        int32_t k;
        if (!quoteSeen && !st->sizeFromRow && (e.code == ',' || e.code == '\'')) {
            quoteSeen = true;
            bool other = false;
            for (int32_t j = i + 1; j < st->candidateCount && !other; ++j)
                other = st->candidates[j].code == (e.code == ',' ? '\'' : ',');
            if (other) {
                const bool low = st->shape.minY + st->shape.maxY >= boxHeight;
                Place(st, i, low ? ',' : '\'', kSym);
                Place(st, i + 1, low ? '\'' : ',', kSym);
                i += 2;
                continue;
            }
        }
        if ((e.kind & (kUpper | kLower)) &&
            ((k = HwrFindInCodeList(kHwrSameCaseUpper, e.code)) >= 0 ||
             (k = HwrFindInCodeList(kHwrSameCaseLower, e.code)) >= 0)) {
            uint16_t up = kHwrSameCaseUpper[k], low = kHwrSameCaseLower[k];
            Place(st, i, large ? up : low, large ? kUpper : kLower);
            Place(st, i + 1, large ? low : up, large ? kLower : kUpper);
            i += 2;
            continue;
        }
        if ((e.kind & (kHan | kKata)) && chineseAndKatakana &&
            ((k = HwrFindInCodeList(kHwrLookAlikeChinese, e.code)) >= 0 ||
             (k = HwrFindInCodeList(kHwrLookAlikeKatakana, e.code)) >= 0 ||
             (k = HwrFindInCodeList(kHwrLookAlikeSmallKatakana, e.code)) >= 0)) {
            int32_t size = st->sizeFromRow         ? st->rowSize
                           : h <= boxHeight / 3    ? 0
                           : h > 2 * boxHeight / 3 ? 2
                                                   : 1;
            uint16_t han = kHwrLookAlikeChinese[k], kata = kHwrLookAlikeKatakana[k],
                     small = kHwrLookAlikeSmallKatakana[k];
            if (han == u'口') {
                Place(st, i, size == 0 ? kata : han, size == 0 ? kKata : kHan);
                Place(st, i + 1, size == 0 ? han : kata, size == 0 ? kHan : kKata);
                i += 2;
                continue;
            }
            const uint16_t order[3][3] = {
                {small, kata, han}, {kata, han, small}, {han, kata, small}};
            for (int32_t j = 0; j < 3; ++j)
                Place(st, i + j, order[size][j], order[size][j] == han ? kHan : kKata);
            i += 3;
            continue;
        }
        const uint16_t* normal = (e.kind & kHira)   ? kHwrHiraganaWithSmall
                                 : (e.kind & kKata) ? kHwrKatakanaWithSmall
                                                    : nullptr;
        if (normal != nullptr) {
            uint16_t base = 0;
            for (int32_t j = 0; normal[j] != 0 && base == 0; ++j)
                if (normal[j] == e.code || HwrSmallKana(normal[j]) == e.code) base = normal[j];
            if (base != 0) {
                uint16_t small = HwrSmallKana(base);
                Place(st, i, large ? base : small, e.kind);
                Place(st, i + 1, large ? small : base, e.kind);
                i += 2;
                continue;
            }
        }
        ++i;
    }
}
