// The flat views' wide-line drawing (round brushes, edge bands, the segment fillers) against a
// direct model written from the rules alone: every brush grid cell and every band pixel visited
// one by one with its own clip test, channels widened to 8 bits and masked. Segments of every
// direction, pens with and without outline, protected colours and clips cutting through the
// lines are drawn one after the other on a background strewn with the colours the rules test
// (the line colour, its join mark, marked pixels), so that each step meets what earlier ones
// left; both pictures must agree pixel for pixel after every segment.
#include "render/raster/flat_segment.h"
#include "render/raster/pen_state.h"
#include "render/raster/quad_pen.h"
#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/raster/round_brush.h"
#include "tests/render/raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace test_flat_pen_model {

// The channels of an RGB565 pixel on an 8-bit scale, red and blue in steps of 8, green in steps of
// 4.
struct Rgb {
    int32_t r, g, b;
};
// The low bits stay zero and do not repeat the high ones: 0x07E0 gives green 252, 0xF800 gives red
// 248. Packing a widened pixel therefore returns the same pixel.
Rgb Widen(uint16_t p) {
    return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xF8};
}
// The masks cut low bits without rounding: 248 and 0 blended half and half make 124, which is
// stored as 120.
uint16_t Pack(int32_t r, int32_t g, int32_t b) {
    return uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xF8) >> 3);
}
// weight 0..1024, the share of a; marked.
uint16_t Blend(uint16_t a, uint16_t b, int32_t w) {
    const Rgb x = Widen(a), y = Widen(b);
    // Bit 0 is blue's lowest bit. Setting it marks the pixel, and later bands and stamps test that
    // bit.
    return uint16_t(Pack((y.r * (1024 - w) + x.r * w) >> 10, (y.g * (1024 - w) + x.g * w) >> 10,
                         (y.b * (1024 - w) + x.b * w) >> 10) |
                    1);
}
uint16_t BlendFast(uint16_t a, uint16_t b, int32_t w) {
    // Both shortcuts equal the general formula at their weights, because a channel times 1024,
    // shifted right by 10, is the channel itself.
    return w == 0 ? uint16_t(b | 1) : w == 1024 ? uint16_t(a | 1) : Blend(a, b, w);
}

// The pen as the model reads it.
struct ModelPen {
    int32_t left, top, right, bottom; // inclusive
    int32_t width;                    // raster pitch
    uint16_t line, outline;
    int32_t o;
    bool overLine, rowWidths;
    std::vector<uint16_t> kept; // protected colours
};

// Takes a copy, so the pen's colours, widths, clip and protected colours must be set in the
// context before this call; later changes do not reach the model.
ModelPen PenOf(MapDrawContext* ctx) {
    const PenState& p = ctx->pen;
    // The clip is cut to the raster here, so a pixel that passes Inside can index the pixel vector
    // without a further test.
    ModelPen m{std::max(p.clipLeft, 0),
               std::max(p.clipTop, 0),
               std::min<int32_t>(p.clipRight, int32_t(p.rasterWidth) - 1),
               std::min<int32_t>(p.clipBottom, int32_t(p.rasterHeight) - 1),
               int32_t(p.rasterWidth),
               p.lineColour,
               p.outlineColour,
               p.outlineWidth,
               p.outlineOverLine != 0,
               p.useRowWidths != 0,
               {}};
    const MapDrawParams& d = ctx->drawParams;
    // Red goes into the low byte, green into the second and blue into the third: {0, 252, 0} is
    // passed as 0x00FC00.
    for (int32_t i = 0; i < d.protectedColourCount; ++i)
        m.kept.push_back(PaletteToRgb565(uint32_t(d.protectedColours[i].red) |
                                         uint32_t(d.protectedColours[i].green) << 8 |
                                         uint32_t(d.protectedColours[i].blue) << 16));
    return m;
}

bool Inside(const ModelPen& pen, int32_t x, int32_t y) {
    return x >= pen.left && x <= pen.right && y >= pen.top && y <= pen.bottom;
}

// A brush stamp: the grid of each layer walked cell by cell.
void ModelStamp(MapDrawContext* ctx, const ModelPen& pen, std::vector<uint16_t>& px, int32_t cx,
                int32_t cy, int32_t radius) {
    const int32_t o = pen.o;
    // A radius of 0, or one that exceeds 40 together with the outline, draws nothing and leaves no
    // mark at the centre.
    if (radius < 1 || radius + o > 40) return;
    // An outline of 2 needs one layer and an outline of 5 four, with radii from radius to radius +
    // 3. An outline of 1 would give no layer; the segment test sets 2 in its place.
    const int32_t layers = o > 0 ? o - 1 : 1;
    const uint16_t brush = o > 0 ? pen.outline : pen.line;
    // Being two below the line colour, the join mark has the same bit 0, so with an even line
    // colour it does not count as a marked pixel.
    const uint16_t mark = uint16_t(pen.line - 2);
    uint16_t* centre = Inside(pen, cx, cy) ? &px[size_t(cy * pen.width + cx)] : nullptr;
    // A join mark at the centre means a stamp already stands here. The second one turns the mark
    // back into line colour and draws nothing else, as happens when both ends of a segment fall on
    // one pixel.
    if (centre != nullptr && *centre == mark) {
        *centre = pen.line;
        return;
    }
    for (int32_t l = 0; l < layers; ++l) {
        // The grid reaches one cell beyond the radius on both sides: radius 2 gives 7 by 7 cells
        // with offsets from -3 to 3, the centre in cell 3.
        const int32_t r = radius + l, size = 2 * r + 3;
        const uint8_t* grid = RoundBrushGrid(ctx, r);
        for (int32_t gy = 0; gy < size; ++gy)
            for (int32_t gx = 0; gx < size; ++gx) {
                const int32_t x = cx + gx - r - 1, y = cy + gy - r - 1, b = grid[gy * size + gx];
                if (b == 0 || !Inside(pen, x, y)) continue;
                uint16_t& p = px[size_t(y * pen.width + x)];
                // The solid body is written before the tests below, so it also covers protected
                // colours, marked pixels and join marks.
                if (b == 1 && l == 0) {
                    p = pen.line;
                    continue;
                }
                // Soft cells leave protected colours, finished line and join marks alone. With an
                // outline of 2 or with row widths they also leave marked pixels, so that an
                // existing edge is not blended twice.
                if (std::find(pen.kept.begin(), pen.kept.end(), p) != pen.kept.end() ||
                    p == pen.line || p == mark || ((pen.rowWidths || o == 2) && (p & 1) != 0))
                    continue;
                // In the first layer an odd cell value blends the brush over the line colour,
                // whatever the pixel holds; other cells blend it over the pixel itself.
                const Rgb base = Widen((b & 1) != 0 && l == 0 ? pen.line : p), c = Widen(brush);
                // The two weights add up to 129 while the shift divides by 128. Mixing 248 with
                // itself gives 249, which the mask in Pack brings back to 248.
                auto mix = [b](int32_t u, int32_t v) { return ((129 - b) * u + b * v) >> 7; };
                // The pixel keeps its own bit 0, so a stamp neither adds nor removes a mark here.
                p = uint16_t((Pack(mix(base.r, c.r), mix(base.g, c.g), mix(base.b, c.b)) & ~1) |
                             (p & 1));
            }
    }
    // This must come after the layers, whose cells would otherwise overwrite the mark. A centre
    // outside the clip gets no mark, so a repeated stamp there is drawn in full again.
    if (centre != nullptr) *centre = mark;
}

// One band, pixel k at start + k steps: along y for Up and Down, along x for Left and Right.
void ModelBand(const ModelPen& pen, std::vector<uint16_t>& px, int32_t x, int32_t y, int32_t w,
               bool alongY, bool towardsSmaller, bool exact, bool stopAtMarked) {
    if (alongY ? (x < pen.left || x > pen.right) : (y < pen.top || y > pen.bottom)) return;
    w = std::clamp(w, 0, 1024);
    // Up and Left start one pixel inside the edge and step back over it. At y 10 with weight 256,
    // Up visits row 11, then row 10, with inner 256; Down visits row 10, then row 11, with inner
    // 768.
    const int32_t inner = towardsSmaller ? w : 1024 - w, step = towardsSmaller ? -1 : 1;
    const int32_t start = (alongY ? y : x) + (towardsSmaller ? 1 : 0);
    auto at = [&](int32_t k) -> uint16_t* {
        const int32_t bx = alongY ? x : start + k * step, by = alongY ? start + k * step : y;
        return Inside(pen, bx, by) ? &px[size_t(by * pen.width + bx)] : nullptr;
    };
    auto blend = [exact](uint16_t a, uint16_t b, int32_t v) {
        return exact ? Blend(a, b, v) : BlendFast(a, b, v);
    };
    const uint16_t mark = uint16_t(pen.line - 2);
    // At least two pixels are tested, because a band without outline also writes two.
    if (stopAtMarked)
        for (int32_t k = 0; k < std::max(pen.o, 2); ++k)
            if (at(k) != nullptr && (*at(k) & 1) != 0) return;
    if (pen.o <= 0) {
        // The first pixel becomes line colour whatever it held. The second gets the line's
        // remaining share: Up at weight 256 blends in 768 of 1024.
        if (at(0) != nullptr) *at(0) = pen.line;
        if (uint16_t* q = at(1); q != nullptr && *q != pen.line && *q != mark)
            *q = blend(pen.line, *q, 1024 - inner);
        return;
    }
    bool any = false;
    for (int32_t k = 0; k < pen.o; ++k)
        if (uint16_t* q = at(k)) {
            any = true;
            // One blocking pixel drops the whole band, not just that pixel. Pixels outside the
            // clip are not consulted, so a band cut by the clip is judged by its visible part.
            if (*q == mark || (*q == pen.line && !pen.overLine)) return;
        }
    if (!any) return;
    // The first and last shares add up to 1024, so the outline keeps a constant weight of one
    // pixel less than its count. With 3 pixels, Up at weight 256 gives shares of 256, 1024 and
    // 768. The first pixel is blended over the line colour, not over what it held.
    for (int32_t k = 0; k < pen.o; ++k)
        if (uint16_t* q = at(k))
            *q = k == pen.o - 1 ? blend(pen.outline, *q, 1024 - inner)
                 : k == 0       ? blend(pen.outline, pen.line, inner)
                                : pen.outline;
}

// The side's minor position and fraction at major position m: a DDA stepped from its first end.
void SideAt(int32_t m0, int32_t n0, int32_t m, int32_t slope, int32_t dir, int32_t* n, int32_t* f) {
    // The fraction stays within 0 to 1023 and counts upwards even on a falling side: one step of
    // slope 256 with dir -1 gives position n0 - 1 and fraction 768. The slope is at most 1024, so
    // one carry a step is enough.
    int32_t pos = n0, frac = 0;
    for (int32_t i = m0; i < m; ++i) {
        frac += dir * slope;
        if (frac >= 1024) {
            frac -= 1024;
            ++pos;
        } else if (frac < 0) {
            frac += 1024;
            --pos;
        }
    }
    *n = pos;
    *f = frac;
}

// The segment filler, column by column (rows for steep segments), every pixel by itself.
void ModelFill(const ModelPen& pen, std::vector<uint16_t>& px, const SegmentRecord& s) {
    const QuadPoint &a = s.endA, &b = s.endB;
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    auto set = [&](int32_t x, int32_t y) {
        if (Inside(pen, x, y)) px[size_t(y * pen.width + x)] = pen.line;
    };
    // A segment clipped to a single point has no direction; its two stamps are all that is drawn.
    if (dx == 0 && dy == 0) return;
    if (dx == 0 || dy == 0) {
        const bool h = dy == 0;
        const int32_t lo = h ? std::min(s.a1.y, s.a2.y) : std::min(s.a1.x, s.a2.x);
        const int32_t hi = h ? std::max(s.a1.y, s.a2.y) : std::max(s.a1.x, s.a2.x);
        const int32_t from = h ? std::min(a.x, b.x) : std::min(a.y, b.y);
        const int32_t to = h ? std::max(a.x, b.x) : std::max(a.y, b.y);
        for (int32_t m = from; m <= to; ++m) {
            if (h ? (m < pen.left || m > pen.right) : (m < pen.top || m > pen.bottom)) continue;
            // At weight 0 the bands start at lo + 1 and hi, and the fill takes what lies between.
            // With lo 10 and hi 16 they start at rows 11 and 16, and rows 12 to 15 are filled.
            ModelBand(pen, px, h ? m : lo, h ? lo : m, 0, h, true, false, false);
            ModelBand(pen, px, h ? m : hi, h ? hi : m, 0, h, false, false, false);
            for (int32_t n = lo + 2; n <= hi - 1; ++n)
                set(h ? m : n, h ? n : m);
        }
        return;
    }
    // Exactly 45 degrees counts as shallow, so such a segment is walked by columns.
    const bool steep = std::abs(dx) < std::abs(dy);
    auto major = [steep](const QuadPoint& p) { return steep ? p.y : p.x; };
    auto minor = [steep](const QuadPoint& p) { return steep ? p.x : p.y; };
    const int32_t dir = (dx > 0) == (dy > 0) ? 1 : -1;
    // Both sides share the slope of the centre line, not that of their own rounded corners. For dx
    // 20 and dy 5 it is 256, a pixel every 4 columns.
    const int32_t slope =
        int32_t((int64_t(std::abs(steep ? dx : dy)) << 10) / std::abs(steep ? dy : dx));
    struct Side {
        int32_t m0, n0, m1, n1;
    };
    auto side = [&](const QuadPoint& p, const QuadPoint& q) {
        // SideAt steps towards larger major positions, so the smaller end must come first.
        return major(p) <= major(q) ? Side{major(p), minor(p), major(q), minor(q)}
                                    : Side{major(q), minor(q), major(p), minor(p)};
    };
    const Side s1 = side(s.a1, s.b1), s2 = side(s.a2, s.b2);
    // The sums compare the sides' midpoints without halving them. On a tie both lines pick s1 as
    // lo and s2 as hi, so no side is used twice.
    const Side lo = s1.n0 + s1.n1 <= s2.n0 + s2.n1 ? s1 : s2;
    const Side hi = s1.n0 + s1.n1 <= s2.n0 + s2.n1 ? s2 : s1;
    auto edge = [](int32_t pm, int32_t pn, int32_t qm, int32_t qn, int32_t m) {
        // The segment's end cap as a straight line between two corners, rounded to the nearest
        // pixel. From (10, 20) to (14, 30) the slope is 2560, and position 11 gives 20 + 3 = 23.
        const int32_t dm = std::abs(qm - pm);
        if (dm == 0) return pn;
        const int64_t e = (int64_t(std::abs(qn - pn)) << 10) / dm;
        const int32_t off = int32_t((int64_t(std::abs(m - pm)) * e + 512) >> 10);
        return qn >= pn ? pn + off : pn - off;
    };
    for (int32_t m = std::min(lo.m0, hi.m0); m <= std::max(lo.m1, hi.m1); ++m) {
        if (steep ? (m < pen.top || m > pen.bottom) : (m < pen.left || m > pen.right)) continue;
        const bool byLo = m >= lo.m0 && m <= lo.m1, byHi = m >= hi.m0 && m <= hi.m1;
        int32_t ln = 0, lf = 0, hn = 0, hf = 0;
        // The side is stepped from its own first corner even where the clip hides it, so clipping
        // does not shift the visible pixels.
        if (byLo) SideAt(lo.m0, lo.n0, m, slope, dir, &ln, &lf);
        if (byHi) SideAt(hi.m0, hi.n0, m, slope, dir, &hn, &hf);
        // An empty range, kept when neither side reaches this position.
        int32_t from = 1, to = 0;
        if (byLo && byHi) {
            from = ln + 2;
            to = hn - 1;
        } else if (byHi) {
            // Near the segment's ends just one side is present, and the cap between the two sides'
            // corners bounds the fill in place of the other.
            from = (m < lo.m0 ? edge(hi.m0, hi.n0, lo.m0, lo.n0, m)
                              : edge(hi.m1, hi.n1, lo.m1, lo.n1, m)) +
                   1;
            to = hn - 1;
        } else if (byLo) {
            from = ln + 2;
            to = m < hi.m0 ? edge(lo.m0, lo.n0, hi.m0, hi.n0, m)
                           : edge(lo.m1, lo.n1, hi.m1, hi.n1, m);
        }
        for (int32_t n = from; n <= to; ++n)
            set(steep ? n : m, steep ? m : n);
        if (byLo)
            ModelBand(pen, px, steep ? ln : m, steep ? m : ln, lf, !steep, true, false, false);
        if (byHi)
            ModelBand(pen, px, steep ? hn : m, steep ? m : hn, hf, !steep, false, false, false);
    }
}

constexpr int32_t W = 96, H = 80;

class FlatPenModel : public RasterTest {
protected:
    // The background: land with the colours the rules look for strewn over it.
    void Strew(std::mt19937& random) {
        Raster(W, H);
        const uint16_t strewn[] = {
            LINE, uint16_t(LINE - 2), uint16_t(EDGE), uint16_t(BG | 1), 0x07E0, 0xF800};
        for (uint16_t& p : pixels_)
            if (random() % 5 == 0) p = strewn[random() % 6];
    }
    // A segment as the quad pen makes it: clipped ends, widths and corners.
    bool Segment(std::mt19937& random, SegmentRecord* s) {
        // Coordinates run from -10 to size + 9, so many ends lie outside the raster and have to be
        // clipped.
        auto coordinate = [&](int32_t size) { return int32_t(random() % (size + 20)) - 10; };
        int32_t x0 = coordinate(W), y0 = coordinate(H), x1 = coordinate(W), y1 = coordinate(H);
        switch (random() % 4) { // a quarter each: horizontal, vertical, 45 degrees, any
        case 0:
            y1 = y0;
            break;
        case 1:
            x1 = x0;
            break;
        case 2:
            y1 = y0 + (x1 - x0);
            break;
        default:
            break;
        }
        const RasterBox clip = PenClipBox(ctx_->pen);
        // Nothing of the segment is left inside the clip; the caller skips it in both pictures.
        if (!ClipScreenSegment(clip, &x0, &y0, &x1, &y1)) return false;
        *s = SegmentRecord{};
        s->endA.x = int16_t(x0);
        s->endA.y = int16_t(y0);
        s->endB.x = int16_t(x1);
        s->endB.y = int16_t(y1);
        // The model reads the widths and corners set here too, so the comparison covers the
        // drawing and not this geometry.
        BuildSegmentEnds(ctx_, s, nullptr);
        return true;
    }
};

TEST_F(FlatPenModel, SegmentsAfterSegmentsAgreePixelForPixel) {
    struct Case {
        int32_t lineWidth, outline;
        uint8_t overLine;
        bool kept, clipped;
    } cases[] = {{3, 0, 0, false, false}, {5, 2, 0, false, false}, {7, 2, 1, false, true},
                 {9, 3, 0, true, false},  {5, 4, 0, false, true},  {13, 2, 0, true, true},
                 {3, 1, 0, false, false}, {21, 5, 1, false, false}};
    // A fixed seed gives the same segments on every run, so the segment number in a failure
    // message can be reproduced.
    std::mt19937 random(108);
    for (const Case& c : cases) {
        Strew(random);
        Pen(c.outline, c.overLine);
        ctx_->pen.lineWidth = uint16_t(c.lineWidth);
        ctx_->pen.outlineWidth = int16_t(c.outline == 1 ? 2 : c.outline); // as normalised
        // Bit 0 is the mark, so the line colour must be even, or solid line would count as marked.
        // The outline is odd, so its solid pixels are marked without a blend.
        ctx_->pen.lineColour = uint16_t(LINE & ~1);
        ctx_->pen.outlineColour = uint16_t(EDGE | 1);
        ctx_->drawParams.protectedColourCount = c.kept ? 2 : 0;
        ctx_->drawParams.protectedColours[0] = {0, 252, 0}; // 0x07E0
        ctx_->drawParams.protectedColours[1] = {248, 0, 0}; // 0xF800
        if (c.clipped) SetRasterClip(ctx_, 9, 7, W - 23, H - 20);
        std::vector<uint16_t> model = pixels_;
        const ModelPen pen = PenOf(ctx_);
        int32_t drawn = 0;
        for (int32_t i = 0; i < 150; ++i) {
            SegmentRecord s{};
            if (!Segment(random, &s)) continue;
            ++drawn;
            // The model must follow the same order, both stamps and then the fill, because the
            // bands stop at the line colour and join marks that the stamps leave.
            for (const QuadPoint* end : {&s.endA, &s.endB})
                StampRoundBrush(ctx_, pixels_.data(), pen.outline, pen.line, end->x, end->y,
                                end->width >> 1);
            FillWideSegmentFlat(ctx_, &s.endA, &s.endB, &s, pixels_.data(), pen.outline, pen.line);
            ModelStamp(ctx_, pen, model, s.endA.x, s.endA.y, s.endA.width >> 1);
            ModelStamp(ctx_, pen, model, s.endB.x, s.endB.y, s.endB.width >> 1);
            ModelFill(pen, model, s);
            // Comparing after each segment names the first one that differs; later segments build
            // on its pixels and would hide the origin.
            ASSERT_EQ(pixels_, model)
                << "width " << c.lineWidth << ", outline " << c.outline << ", segment " << i << " ("
                << s.endA.x << ", " << s.endA.y << ") to (" << s.endB.x << ", " << s.endB.y << ")";
        }
        // More than half of the 150 segments must survive clipping, or the agreement would rest on
        // too few drawings.
        EXPECT_GT(drawn, 75);
    }
}

// The triangle edges' writers (exact blends, left out at marked pixels) and the fast ones, at
// every position along and across the clip's rims.
TEST_F(FlatPenModel, BandWritersAgreeAtEveryPositionAndWeight) {
    std::mt19937 random(4148);
    for (int32_t outline : {0, 1, 2, 3, 5}) {
        Strew(random);
        Pen(outline, uint8_t(outline == 3));
        ctx_->pen.lineColour = uint16_t(LINE & ~1);
        ctx_->pen.outlineColour = uint16_t(EDGE | 1);
        SetRasterClip(ctx_, 4, 3, W - 10, H - 9);
        std::vector<uint16_t> model = pixels_;
        const ModelPen pen = PenOf(ctx_);
        for (int32_t i = 0; i < 4000; ++i) {
            const int32_t x = int32_t(random() % (W + 4)) - 2, y = int32_t(random() % (H + 4)) - 2;
            // Weights run from -30 to 1069, so the clamping to 0 and 1024 is exercised at both
            // ends.
            const int32_t w = int32_t(random() % 1100) - 30;
            const bool alongY = random() & 1, smaller = random() & 1, exact = random() & 1,
                       stop = random() & 1;
            WriteEdgeBand(ctx_, pixels_.data(), x, y, w, alongY, smaller, exact, stop);
            ModelBand(pen, model, x, y, w, alongY, smaller, exact, stop);
            ASSERT_EQ(pixels_, model)
                << "outline " << outline << " at (" << x << ", " << y << "), weight " << w
                << (alongY ? " along y" : " along x") << (smaller ? " up/left" : " down/right")
                << (exact ? " exact" : "") << (stop ? " stop" : "");
        }
    }
}

// All 1025 weights are tried for 300 random colour pairs, the ends included, where the fast blend
// takes its shortcuts.
TEST(FlatPenBlends, EveryWeightOfSeededColours) {
    std::mt19937 random(1024);
    for (int32_t i = 0; i < 300; ++i) {
        const uint16_t a = uint16_t(random()), b = uint16_t(random());
        for (int32_t w = 0; w <= 1024; ++w) {
            ASSERT_EQ(BlendRgb565(a, b, w), Blend(a, b, w)) << a << " " << b << " " << w;
            ASSERT_EQ(BlendRgb565Fast(a, b, w), BlendFast(a, b, w)) << a << " " << b << " " << w;
        }
    }
}

} // namespace test_flat_pen_model
