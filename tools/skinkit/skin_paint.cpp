/*
 * Paints antialiased shapes into a bitmap of three-byte pixels: a coverage byte in 32nds, then a
 * 565 colour, low byte first. NewBitmap lays out an empty bitmap, and the shape builders return a
 * KitShape that holds an inside test together with the plain numbers behind it. PaintShape picks a
 * quicker route by kind, counts how many of a pixel's sixteen samples fall inside, and hands that
 * count and a colour to Cover, which merges them into the pixel. The quick routes and the inside
 * tests answer the same question, so a change to one must be made in the other. FlattenTo565 lays
 * the finished bitmap over a background colour.
 */
#include "tools/skinkit/skin_paint.h"

#include <algorithm>
#include <cmath>

// Drops the low bits of each channel without rounding: 0xFF8040 gives 31, 32 and 8, packed as
// 0xFC08.
uint16_t Rgb565(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Mixes channel by channel, with t = 0 giving a and t = 1 giving b. Clamping t lets callers pass
// positions beyond the ends, as the gradient does. Channels 0 and 255 at t = 0.5 give 127.5,
// stored as 128. Bits above the low 24 are dropped.
uint32_t MixRgb(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        float ca = float((a >> s) & 0xFF), cb = float((b >> s) & 0xFF);
        // Rounded half away from zero, as lround does, without its library call for every
        // channel of every covered pixel: the value is never below nought (t is in [0, 1]) and
        // a float, so adding the half in double is exact.
        out |= uint32_t(double(ca + (cb - ca) * t) + 0.5) << s;
    }
    return out;
}

void NewBitmap(KitBitmap* b, int32_t w, int32_t h) {
    b->w = w;
    b->h = h;
    b->px.assign(size_t(w) * h * 3, 0);
    // Coverage 32 marks an empty pixel. The zero left by assign would read as fully covered, so
    // each first byte must be set.
    for (size_t i = 0; i < b->px.size(); i += 3)
        b->px[i] = 32;
}

namespace {

// Repeats each channel's top bits in its low ones, so 31 widens to 255 and 0 stays 0. Rgb565 cuts
// those bits off again, so a colour passes through both unchanged.
uint32_t Rgb888Of(uint16_t p) {
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Puts a colour with coverage k/16 over what the pixel holds.
void Cover(KitBitmap* b, int32_t x, int32_t y, uint32_t rgb, int k) {
    // There is no range check here: PaintShape has already clipped x and y to the bitmap.
    uint8_t* p = &b->px[(size_t(y) * b->w + x) * 3];
    uint16_t old = uint16_t(p[1] | p[2] << 8);
    // The stored byte has its ends swapped: 0 means full coverage and 32 or more means none, while
    // 1 to 31 stand for themselves.
    int oldCover = p[0] == 0 ? 32 : p[0] >= 32 ? 0 : p[0];
    int cover = k * 2; // in 32nds
    // An empty pixel takes the new colour outright. Mixing there would pull the black of its
    // unused colour bytes into the shape's soft edge.
    uint32_t colour = oldCover == 0 ? rgb : MixRgb(Rgb888Of(old), rgb, float(cover) / 32.0f);
    // Joined coverage is the sum less the overlap: 16 already there and k = 8 give 16 + 16 - 8 =
    // 24. The division rounds down, so the total leans towards full.
    int total = std::min(32, oldCover + cover - oldCover * cover / 32);
    uint16_t c = Rgb565(colour);
    p[0] = uint8_t(total >= 32 ? 0 : total <= 0 ? 32 : total);
    p[1] = uint8_t(c);
    p[2] = uint8_t(c >> 8);
}

} // namespace

namespace {

// The inside tests of the shapes, kept to the very expressions of their lambdas below.
bool InRoundRect(const KitShape& s, float px, float py) {
    const float x = s.a, y = s.b, w = s.c, h = s.d, r = s.r;
    // The edges themselves count as inside.
    if (px < x || py < y || px > x + w || py > y + h) return false;
    // Takes the nearest point of the rectangle shrunk by r on all sides, then asks whether the
    // sample lies within r of it. For a 10 by 6 box at the origin with r = 2, the sample (0.5,
    // 0.5) is measured from (2, 2): 4.5 is more than 4, so it is outside. std::clamp needs its low
    // bound not above its high one, which is why RoundRectShape limits r.
    float cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

bool InCircle(const KitShape& s, float px, float py) {
    const float cx = s.a, cy = s.b, r = s.r;
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

// The x of each polygon edge that crosses the sample row py, as the even-odd test computes it.
void PolygonCrossings(const std::vector<KitPoint>& pts, float py, std::vector<float>* out) {
    out->clear();
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        // The test is strict on one side only, so a vertex shared by two edges that carry on up or
        // down is counted once. A level edge never passes it, which also keeps the division below
        // from dividing by zero.
        if ((pts[i].y > py) != (pts[j].y > py))
            out->push_back((pts[j].x - pts[i].x) * (py - pts[i].y) / (pts[j].y - pts[i].y) +
                           pts[i].x);
    }
}

// The two colours the kit names, recognised so a row asks its colour once.
struct SolidColour {
    uint32_t rgb;
    uint32_t operator()(float, float) const { return rgb; }
};
struct GradientColour {
    float y0, y1;
    uint32_t top, bottom;
    uint32_t operator()(float, float y) const {
        // The floor of 1 on the span avoids a division by zero when both ends meet. Above y0 and
        // below y1 the clamp in MixRgb holds the end colours.
        return MixRgb(top, bottom, (y - y0) / std::max(1.0f, y1 - y0));
    }
};

// Tests one sample of any kind of shape. A pair asks its two parts in turn, so pairs nested in
// pairs work, and kinds without a case here fall back to their own inside function.
bool InShape(const KitShape& s, float px, float py) {
    switch (s.kind) {
    case KitShape::ROUND_RECT:
        return InRoundRect(s, px, py);
    case KitShape::CIRCLE:
        return InCircle(s, px, py);
    case KitShape::BOTH:
        return InShape(s.parts[0], px, py) && InShape(s.parts[1], px, py);
    default:
        return s.inside(px, py);
    }
}

// A round rectangle's or a circle's test splits into a part of x and a part of y: the x part
// of every sample column is worked out once a shape, the y part once a sample row, and each
// sample adds the two as the whole test does.
struct SeparableTest {
    std::vector<float> ex; // a sample column's (px - cx) squared
    std::vector<uint8_t> inX;
    float ey = 0;
    bool inY = false;
    float rr = 0;
    const KitShape* shape = nullptr;

    static bool Fits(const KitShape& s) {
        return s.kind == KitShape::ROUND_RECT || s.kind == KitShape::CIRCLE;
    }
    void Columns(const KitShape& s, int32_t xa, int32_t xb) {
        shape = &s;
        rr = s.r * s.r;
        ex.clear();
        inX.clear();
        for (int32_t x = xa; x <= xb; ++x)
            for (int sx = 0; sx < 4; ++sx) {
                // Samples sit at the middle of each quarter pixel: 0.125, 0.375, 0.625 and 0.875.
                // Column 4 * (x - xa) + sx in the tables belongs to this sample.
                const float px = x + (sx + 0.5f) / 4;
                if (s.kind == KitShape::CIRCLE) {
                    ex.push_back((px - s.a) * (px - s.a));
                    // A circle has no box to test, so the distance alone decides.
                    inX.push_back(1);
                    continue;
                }
                const float left = s.a, w = s.c, r = s.r;
                const float cx = std::clamp(px, left + r, left + w - r);
                ex.push_back((px - cx) * (px - cx));
                inX.push_back(!(px < left || px > left + w));
            }
    }
    void Row(float py) {
        const KitShape& s = *shape;
        if (s.kind == KitShape::CIRCLE) {
            ey = (py - s.b) * (py - s.b);
            inY = true;
            return;
        }
        const float top = s.b, h = s.d, r = s.r;
        const float cy = std::clamp(py, top + r, top + h - r);
        ey = (py - cy) * (py - cy);
        inY = !(py < top || py > top + h);
    }
    bool At(size_t column) const { return inY && inX[column] != 0 && ex[column] + ey <= rr; }
};

} // namespace

// Sixteen samples a pixel, counted a sample row at a time: a row's work (a polygon's crossings,
// a test by y alone) is done once for the whole row of pixels.
void PaintShape(KitBitmap* b, const KitShape& shape,
                const std::function<uint32_t(float, float)>& colour) {
    // The bounds are limited before the cast because converting a float beyond the range of
    // int32_t is undefined, and an unbounded shape carries very large ones.
    int32_t xa = std::max(0, int32_t(std::floor(std::max(shape.x0, -1.0f))));
    int32_t ya = std::max(0, int32_t(std::floor(std::max(shape.y0, -1.0f))));
    // xb and yb are inclusive, so rounding up may take in a column or row that the shape doesn't
    // reach. Its counts stay zero and it is skipped below.
    int32_t xb = std::min(b->w - 1, int32_t(std::ceil(std::min(shape.x1, float(b->w)))));
    int32_t yb = std::min(b->h - 1, int32_t(std::ceil(std::min(shape.y1, float(b->h)))));
    // A negative width would turn into a huge size for counts. An empty range of rows needs no
    // such test, as its loop just doesn't run.
    if (xb < xa) return;
    std::vector<uint8_t> counts(size_t(xb - xa + 1));
    std::vector<float> crossings;
    SeparableTest first, second;
    // The pair gets the quick route only if both parts split into x and y; otherwise each sample
    // goes through InShape.
    const bool both = shape.kind == KitShape::BOTH && SeparableTest::Fits(shape.parts[0]) &&
                      SeparableTest::Fits(shape.parts[1]);
    if (SeparableTest::Fits(shape)) first.Columns(shape, xa, xb);
    if (both) {
        first.Columns(shape.parts[0], xa, xb);
        second.Columns(shape.parts[1], xa, xb);
    }
    for (int32_t y = ya; y <= yb; ++y) {
        std::fill(counts.begin(), counts.end(), uint8_t(0));
        for (int sy = 0; sy < 4; ++sy) {
            const float py = y + (sy + 0.5f) / 4;
            switch (shape.kind) {
            case KitShape::WHOLE:
            case KitShape::ROWS:
                // All four samples of a row share one y, so a single answer adds 4 to each pixel.
                // Four such rows make the full 16.
                if (shape.kind == KitShape::WHOLE || shape.row(py))
                    for (uint8_t& k : counts)
                        k = uint8_t(k + 4);
                break;
            case KitShape::POLYGON: {
                // Inside where an odd number of crossings lie right of the sample: with the
                // crossings sorted, those at or left of it are counted as the row goes on.
                PolygonCrossings(shape.points, py, &crossings);
                if (crossings.empty()) break;
                std::sort(crossings.begin(), crossings.end());
                size_t passed = 0;
                for (int32_t x = xa; x <= xb; ++x)
                    for (int sx = 0; sx < 4; ++sx) {
                        const float px = x + (sx + 0.5f) / 4;
                        while (passed < crossings.size() && !(px < crossings[passed]))
                            ++passed;
                        // With crossings at 2 and 5, a sample at 3.125 has passed one and has one
                        // left, which is odd, so it is inside. At 5.125 none is left and it is
                        // outside.
                        counts[size_t(x - xa)] += (crossings.size() - passed) % 2;
                    }
                break;
            }
            case KitShape::ROUND_RECT:
            case KitShape::CIRCLE:
                // A pixel's four samples summed before its count takes them: adding each to
                // the count in memory chained every sample of the row on the one before.
                first.Row(py);
                if (!first.inY) break;
                for (size_t x = 0; x < counts.size(); ++x)
                    counts[x] += uint8_t(first.At(4 * x) + first.At(4 * x + 1) +
                                         first.At(4 * x + 2) + first.At(4 * x + 3));
                break;
            case KitShape::MASK: {
                // The mask's row once a sample row; a sample's cell as the mask's test has it.
                const int cy = int((py - shape.b) * shape.r);
                if (cy < 0 || cy >= shape.maskH) break;
                const uint8_t* row = shape.mask + size_t(cy) * size_t(shape.maskW);
                for (int32_t x = xa; x <= xb; ++x) {
                    int k = 0;
                    for (int sx = 0; sx < 4; ++sx) {
                        const int cx = int((x + (sx + 0.5f) / 4 - shape.a) * shape.r);
                        k += cx >= 0 && cx < shape.maskW && row[cx] >= 128 ? 1 : 0;
                    }
                    counts[size_t(x - xa)] += uint8_t(k);
                }
                break;
            }
            default:
                if (both) {
                    first.Row(py);
                    second.Row(py);
                    // This leaves the switch, not the loop over sample rows, so the other rows of
                    // the pixel are still counted.
                    if (!first.inY || !second.inY) break;
                    for (size_t x = 0; x < counts.size(); ++x) {
                        int k = 0;
                        for (size_t column = 4 * x; column < 4 * x + 4; ++column)
                            k += first.At(column) && second.At(column) ? 1 : 0;
                        counts[x] += uint8_t(k);
                    }
                    break;
                }
                for (int32_t x = xa; x <= xb; ++x)
                    for (int sx = 0; sx < 4; ++sx)
                        counts[size_t(x - xa)] += InShape(shape, x + (sx + 0.5f) / 4, py) ? 1 : 0;
                break;
            }
        }
        // target gives a pointer only when the function holds exactly that type, as those from
        // Solid and VerticalGradient do. Any other colour function is called once per covered
        // pixel, at its centre.
        const SolidColour* solid = colour.target<SolidColour>();
        const GradientColour* gradient = colour.target<GradientColour>();
        // A gradient ignores x, so the 0 passed for it has no effect.
        const uint32_t rowColour = solid != nullptr      ? solid->rgb
                                   : gradient != nullptr ? (*gradient)(0, y + 0.5f)
                                                         : 0;
        for (int32_t x = xa; x <= xb; ++x) {
            const int k = counts[size_t(x - xa)];
            if (k == 0) continue;
            const uint32_t rgb =
                solid != nullptr || gradient != nullptr ? rowColour : colour(x + 0.5f, y + 0.5f);
            Cover(b, x, y, rgb, k);
        }
    }
}

// Kind and bounds stay as KitShape sets them, so PaintShape puts each sample to the given
// function. Narrowing the bounds afterwards saves calls.
KitShape AnyShape(std::function<bool(float, float)> inside) {
    KitShape s;
    s.inside = std::move(inside);
    return s;
}

KitShape BothShape(const KitShape& first, const KitShape& second) {
    KitShape s;
    s.inside = [first, second](float x, float y) {
        return first.inside(x, y) && second.inside(x, y);
    };
    // The bounds are the overlap of the two. When the parts lie well apart the range comes out
    // reversed and PaintShape paints nothing.
    s.x0 = std::max(first.x0, second.x0);
    s.y0 = std::max(first.y0, second.y0);
    s.x1 = std::min(first.x1, second.x1);
    s.y1 = std::min(first.y1, second.y1);
    s.kind = KitShape::BOTH;
    s.parts = {first, second};
    return s;
}

KitShape WholeShape() {
    KitShape s;
    s.inside = [](float, float) { return true; };
    s.kind = KitShape::WHOLE;
    return s;
}

KitShape RowsShape(std::function<bool(float)> insideAtY) {
    KitShape s;
    // The lambda takes its copy before the next line moves the function away, so these two must
    // stay in this order.
    s.inside = [insideAtY](float, float y) { return insideAtY(y); };
    s.row = std::move(insideAtY);
    s.kind = KitShape::ROWS;
    return s;
}

KitShape RoundRectShape(float x, float y, float w, float h, float r) {
    // A radius beyond half the shorter side would cross the clamp bounds in the inside test, so a
    // 10 by 6 box gets at most 3.
    r = std::min(r, std::min(w, h) / 2);
    KitShape s;
    s.inside = [=](float px, float py) {
        if (px < x || py < y || px > x + w || py > y + h) return false;
        float cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    };
    s.x0 = x;
    s.y0 = y;
    s.x1 = x + w;
    s.y1 = y + h;
    s.kind = KitShape::ROUND_RECT;
    s.a = x;
    s.b = y;
    s.c = w;
    s.d = h;
    s.r = r;
    return s;
}

KitShape CircleShape(float cx, float cy, float r) {
    KitShape s;
    s.inside = [=](float px, float py) {
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    };
    s.x0 = cx - r;
    s.y0 = cy - r;
    s.x1 = cx + r;
    s.y1 = cy + r;
    s.kind = KitShape::CIRCLE;
    s.a = cx;
    s.b = cy;
    s.r = r;
    return s;
}

KitShape PolygonShape(std::vector<KitPoint> pts) {
    KitShape s;
    for (const KitPoint& p : pts) {
        // A bound still at plus or minus 1e9 counts as not yet set and takes the first point's
        // value. With no points the bounds stay open, but there are no crossings either, so
        // nothing is painted.
        s.x0 = std::min(s.x0 == -1e9f ? p.x : s.x0, p.x);
        s.y0 = std::min(s.y0 == -1e9f ? p.y : s.y0, p.y);
        s.x1 = std::max(s.x1 == 1e9f ? p.x : s.x1, p.x);
        s.y1 = std::max(s.y1 == 1e9f ? p.y : s.y1, p.y);
    }
    // The lambda copies the points, which must happen before they are moved into s.points for
    // PolygonCrossings.
    s.inside = [pts](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            if ((pts[i].y > py) != (pts[j].y > py) &&
                px < (pts[j].x - pts[i].x) * (py - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        }
        return in;
    };
    s.kind = KitShape::POLYGON;
    s.points = std::move(pts);
    return s;
}

// Only the pointer is kept, so the mask must outlive the shape and any copy of it. A cell counts
// as inside from 128 up, and over must be above zero because the bounds are divided by it.
KitShape MaskShape(const uint8_t* mask, int32_t w, int32_t h, float x, float y, int32_t over) {
    KitShape s;
    const float r = float(over);
    s.inside = [=](float px, float py) {
        const int cx = int((px - x) * r), cy = int((py - y) * r);
        return cx >= 0 && cy >= 0 && cx < w && cy < h &&
               mask[size_t(cy) * size_t(w) + size_t(cx)] >= 128;
    };
    s.x0 = x;
    s.y0 = y;
    s.x1 = x + float(w) / r + 1;
    s.y1 = y + float(h) / r + 1;
    s.kind = KitShape::MASK;
    s.a = x;
    s.b = y;
    s.r = r;
    s.mask = mask;
    s.maskW = w;
    s.maskH = h;
    return s;
}

std::function<uint32_t(float, float)> Solid(uint32_t rgb) {
    return SolidColour{rgb};
}

std::function<uint32_t(float, float)> VerticalGradient(float y0, float y1, uint32_t top,
                                                       uint32_t bottom) {
    return GradientColour{y0, y1, top, bottom};
}

// Since y grows downwards, positive degrees turn clockwise: at 90, a point one to the right of the
// centre ends up one below it. The points come in by value, so the caller's own are left alone.
std::vector<KitPoint> Rotated(std::vector<KitPoint> points, float cx, float cy, float degrees) {
    float a = degrees * 3.14159265f / 180.0f, s = std::sin(a), c = std::cos(a);
    for (KitPoint& p : points) {
        float dx = p.x - cx, dy = p.y - cy;
        p = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    return points;
}

void PaintDigit(KitBitmap* b, int digit, float x, float y, float w, float h, uint32_t rgb) {
    // Segments a..g; bit i of the mask lights segment i.
    static const uint8_t kMasks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Strokes are 18% of the width but at least 1.5 pixels thick: a width of 20 gives 3.6, while 8
    // would give 1.44 and gets 1.5. m is the middle height where the upper and lower strokes meet.
    float t = std::max(1.5f, w * 0.18f), m = y + h / 2;
    struct Seg {
        float x0, y0, x1, y1;
    };
    const Seg segs[7] = {
        {x + t, y, x + w - t, y + t},             // a
        {x + w - t, y + t, x + w, m},             // b
        {x + w - t, m, x + w, y + h - t},         // c
        {x + t, y + h - t, x + w - t, y + h},     // d
        {x, m, x + t, y + h - t},                 // e
        {x, y + t, x + t, m},                     // f
        {x + t, m - t / 2, x + w - t, m + t / 2}, // g
    };
    // A digit outside 0 to 9 is drawn as the nearest one, so the table is never read past its
    // ends.
    uint8_t mask = kMasks[std::clamp(digit, 0, 9)];
    for (int i = 0; i < 7; ++i) {
        if ((mask >> i & 1) == 0) continue;
        const Seg s = segs[i];
        // Each stroke is painted on its own, and Cover merges the ones that touch the same pixel.
        PaintShape(b, RoundRectShape(s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0, t / 2.5f), Solid(rgb));
    }
}

std::vector<uint16_t> FlattenTo565(const KitBitmap& b, uint32_t backgroundRgb) {
    std::vector<uint16_t> out(size_t(b.w) * b.h);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = &b.px[i * 3];
        uint32_t rgb = Rgb888Of(uint16_t(p[1] | p[2] << 8));
        int cover = p[0] == 0 ? 32 : p[0] >= 32 ? 0 : p[0];
        // An empty pixel gives the background, a full one its own colour, and a stored 8 mixes in
        // a quarter of the pixel's colour. The background is cut to 565 as well.
        out[i] = Rgb565(MixRgb(backgroundRgb, rgb, float(cover) / 32.0f));
    }
    return out;
}
