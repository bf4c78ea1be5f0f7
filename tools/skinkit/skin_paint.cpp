#include "tools/skinkit/skin_paint.h"

#include <algorithm>
#include <cmath>

uint16_t Rgb565(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

uint32_t MixRgb(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        float ca = float((a >> s) & 0xFF), cb = float((b >> s) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << s;
    }
    return out;
}

void NewBitmap(KitBitmap* b, int32_t w, int32_t h) {
    b->w = w;
    b->h = h;
    b->px.assign(size_t(w) * h * 3, 0);
    for (size_t i = 0; i < b->px.size(); i += 3)
        b->px[i] = 32;
}

namespace {

uint32_t Rgb888Of(uint16_t p) {
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Puts a colour with coverage k/16 over what the pixel holds.
void Cover(KitBitmap* b, int32_t x, int32_t y, uint32_t rgb, int k) {
    uint8_t* p = &b->px[(size_t(y) * b->w + x) * 3];
    uint16_t old = uint16_t(p[1] | p[2] << 8);
    int oldCover = p[0] == 0 ? 32 : p[0] >= 32 ? 0 : p[0];
    int cover = k * 2; // in 32nds
    uint32_t colour = oldCover == 0 ? rgb : MixRgb(Rgb888Of(old), rgb, float(cover) / 32.0f);
    int total = std::min(32, oldCover + cover - oldCover * cover / 32);
    uint16_t c = Rgb565(colour);
    p[0] = uint8_t(total >= 32 ? 0 : total <= 0 ? 32 : total);
    p[1] = uint8_t(c);
    p[2] = uint8_t(c >> 8);
}

} // namespace

void PaintShape(KitBitmap* b, const KitShape& shape,
                const std::function<uint32_t(float, float)>& colour) {
    const auto& inside = shape.inside;
    int32_t xa = std::max(0, int32_t(std::floor(std::max(shape.x0, -1.0f))));
    int32_t ya = std::max(0, int32_t(std::floor(std::max(shape.y0, -1.0f))));
    int32_t xb = std::min(b->w - 1, int32_t(std::ceil(std::min(shape.x1, float(b->w)))));
    int32_t yb = std::min(b->h - 1, int32_t(std::ceil(std::min(shape.y1, float(b->h)))));
    for (int32_t y = ya; y <= yb; ++y) {
        for (int32_t x = xa; x <= xb; ++x) {
            int k = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    k += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
            if (k > 0) Cover(b, x, y, colour(x + 0.5f, y + 0.5f), k);
        }
    }
}

KitShape AnyShape(std::function<bool(float, float)> inside) {
    KitShape s;
    s.inside = std::move(inside);
    return s;
}

KitShape RoundRectShape(float x, float y, float w, float h, float r) {
    r = std::min(r, std::min(w, h) / 2);
    return {[=](float px, float py) {
                if (px < x || py < y || px > x + w || py > y + h) return false;
                float cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
                return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
            },
            x, y, x + w, y + h};
}

KitShape CircleShape(float cx, float cy, float r) {
    return {
        [=](float px, float py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r; },
        cx - r, cy - r, cx + r, cy + r};
}

KitShape PolygonShape(std::vector<KitPoint> pts) {
    KitShape s;
    for (const KitPoint& p : pts) {
        s.x0 = std::min(s.x0 == -1e9f ? p.x : s.x0, p.x);
        s.y0 = std::min(s.y0 == -1e9f ? p.y : s.y0, p.y);
        s.x1 = std::max(s.x1 == 1e9f ? p.x : s.x1, p.x);
        s.y1 = std::max(s.y1 == 1e9f ? p.y : s.y1, p.y);
    }
    s.inside = [pts](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            if ((pts[i].y > py) != (pts[j].y > py) &&
                px < (pts[j].x - pts[i].x) * (py - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        }
        return in;
    };
    return s;
}

std::function<uint32_t(float, float)> Solid(uint32_t rgb) {
    return [rgb](float, float) { return rgb; };
}

std::function<uint32_t(float, float)> VerticalGradient(float y0, float y1, uint32_t top,
                                                       uint32_t bottom) {
    return [=](float, float y) { return MixRgb(top, bottom, (y - y0) / std::max(1.0f, y1 - y0)); };
}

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
    uint8_t mask = kMasks[std::clamp(digit, 0, 9)];
    for (int i = 0; i < 7; ++i) {
        if ((mask >> i & 1) == 0) continue;
        const Seg s = segs[i];
        PaintShape(b, RoundRectShape(s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0, t / 2.5f), Solid(rgb));
    }
}

std::vector<uint16_t> FlattenTo565(const KitBitmap& b, uint32_t backgroundRgb) {
    std::vector<uint16_t> out(size_t(b.w) * b.h);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = &b.px[i * 3];
        uint32_t rgb = Rgb888Of(uint16_t(p[1] | p[2] << 8));
        int cover = p[0] == 0 ? 32 : p[0] >= 32 ? 0 : p[0];
        out[i] = Rgb565(MixRgb(backgroundRgb, rgb, float(cover) / 32.0f));
    }
    return out;
}
