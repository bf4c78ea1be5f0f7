// The sample card's POI symbols: a round badge per kind code in the three symbol size classes
// (16, 20 and 24 pixels), a white mark on the category's colour. Marks are laid out on a 20 x 20
// grid and scaled to the size, with strokes of at least 1.5 grid units so that they still read
// at 16 pixels.
#include <cmath>

#include "tools/skinkit/skin_paint.h"
#include "tools/symkit/symkit.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Paints on a size x size badge in grid units.
struct Badge {
    KitBitmap b;
    float k;
    uint32_t ground;

    void Rect(float x, float y, float w, float h, float r, uint32_t rgb = kWhite) {
        PaintShape(&b, RoundRectShape(x * k, y * k, w * k, h * k, r * k), Solid(rgb));
    }
    void Circle(float cx, float cy, float r, uint32_t rgb = kWhite) {
        PaintShape(&b, CircleShape(cx * k, cy * k, r * k), Solid(rgb));
    }
    void Poly(std::vector<KitPoint> pts, uint32_t rgb = kWhite) {
        for (KitPoint& p : pts)
            p = {p.x * k, p.y * k};
        PaintShape(&b, PolygonShape(std::move(pts)), Solid(rgb));
    }
    // A bar of radius r around the segment a-b (round ends).
    void Bar(KitPoint a, KitPoint c, float r, uint32_t rgb = kWhite) {
        const float ax = a.x * k, ay = a.y * k, dx = (c.x - a.x) * k, dy = (c.y - a.y) * k;
        const float rr = r * k, len2 = dx * dx + dy * dy;
        KitShape s = AnyShape([=](float px, float py) {
            float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
            t = std::fmin(1.0f, std::fmax(0.0f, t));
            const float qx = ax + t * dx - px, qy = ay + t * dy - py;
            return qx * qx + qy * qy <= rr * rr;
        });
        s.x0 = std::fmin(ax, ax + dx) - rr;
        s.x1 = std::fmax(ax, ax + dx) + rr;
        s.y0 = std::fmin(ay, ay + dy) - rr;
        s.y1 = std::fmax(ay, ay + dy) + rr;
        PaintShape(&b, s, Solid(rgb));
    }
};

Badge NewBadge(int size, uint32_t ground) {
    Badge g{{}, float(size) / 20.0f, ground};
    NewBitmap(&g.b, size, size);
    g.Circle(10, 10, 9.8f);
    g.Circle(10, 10, 8.4f, ground);
    return g;
}

void Car(Badge& g) {
    g.Poly({{6, 9.5f}, {7.6f, 5.5f}, {12.4f, 5.5f}, {14, 9.5f}});
    g.Rect(3.8f, 9, 12.4f, 4.2f, 1.4f);
    g.Circle(6.8f, 13.6f, 1.9f);
    g.Circle(13.2f, 13.6f, 1.9f);
    g.Rect(8.4f, 6.6f, 3.2f, 2.2f, 0.4f, g.ground);
}

void Mark(Badge& g, uint32_t code) {
    const uint32_t c = g.ground;
    switch (code) {
    case 1101: // restaurant: fork and knife
        g.Rect(4.8f, 4, 4.4f, 4.8f, 1.4f);
        g.Rect(6.2f, 7, 1.6f, 9, 0.6f);
        g.Rect(5.9f, 4, 0.7f, 2.8f, 0.2f, c);
        g.Rect(7.4f, 4, 0.7f, 2.8f, 0.2f, c);
        g.Rect(11.4f, 4, 3, 7.5f, 1.5f);
        g.Rect(12.1f, 9, 1.6f, 7, 0.6f);
        break;
    case 1105: // fast food: a burger
        g.Rect(4.5f, 4.8f, 11, 4.4f, 2.2f);
        g.Rect(4, 10, 12, 1.8f, 0.8f);
        g.Rect(4.5f, 12.6f, 11, 2.8f, 1.2f);
        break;
    case 1106: // cafe: a cup on a saucer
        g.Circle(13.6f, 9.8f, 2.6f);
        g.Circle(13.6f, 9.8f, 1.1f, c);
        g.Rect(4.6f, 6.5f, 8.6f, 7.5f, 2);
        g.Rect(3.8f, 14.6f, 12, 1.7f, 0.8f);
        break;
    case 1108: // bar: a cocktail glass
        g.Poly({{4.2f, 4.8f}, {15.8f, 4.8f}, {10, 11}});
        g.Rect(9.2f, 10, 1.6f, 4.8f, 0.3f);
        g.Rect(6.5f, 14.3f, 7, 1.8f, 0.8f);
        break;
    case 1201: // hotel: a bed
        g.Rect(3.4f, 5.5f, 2.2f, 10.5f, 0.5f);
        g.Rect(3.4f, 11, 13.2f, 2.6f, 0.5f);
        g.Rect(14.4f, 11, 2.2f, 5, 0.5f);
        g.Circle(8, 9, 1.8f);
        g.Rect(10.2f, 7.6f, 6.4f, 2.8f, 1);
        break;
    case 1920: // fuel: a pump
        g.Rect(5, 4.2f, 6.8f, 11.4f, 1);
        g.Rect(6.4f, 5.6f, 4, 3.4f, 0.5f, c);
        g.Rect(3.8f, 14.6f, 9.2f, 1.8f, 0.5f);
        g.Bar({12, 6.5f}, {14.6f, 8.5f}, 0.8f);
        g.Bar({14.6f, 8.5f}, {14.6f, 13}, 0.8f);
        break;
    case 1921: // parking: a P
        g.Circle(10.6f, 8.2f, 4.4f);
        g.Circle(10.6f, 8.2f, 1.9f, c);
        g.Rect(6.4f, 3.8f, 2.9f, 12.4f, 0.5f);
        break;
    case 1922: // car dealer: a car
    case 1925: // car service (the category map's symbol): a car, on its own colour
        Car(g);
        break;
    case 1923: // car repair: a wrench
        g.Bar({7, 13}, {13, 7}, 1.3f);
        g.Circle(13.8f, 6.2f, 3.2f);
        g.Circle(6.2f, 13.8f, 2.4f);
        g.Bar({14.8f, 5.2f}, {16.5f, 3.5f}, 1.1f, c);
        break;
    case 1919: // bus stop: a bus front
        g.Rect(5.5f, 4, 9, 10.6f, 1.6f);
        g.Rect(6.8f, 5.4f, 6.4f, 4.2f, 0.5f, c);
        g.Circle(7.6f, 12.2f, 0.9f, c);
        g.Circle(12.4f, 12.2f, 0.9f, c);
        g.Rect(6, 14, 2, 2.4f, 0.4f);
        g.Rect(12, 14, 2, 2.4f, 0.4f);
        break;
    case 1701: // hospital: an H
        g.Rect(5.4f, 4.4f, 2.8f, 11.2f, 0.4f);
        g.Rect(11.8f, 4.4f, 2.8f, 11.2f, 0.4f);
        g.Rect(5.4f, 8.6f, 9.2f, 2.8f, 0.4f);
        break;
    case 1702: // clinic, doctors: a cross
        g.Rect(8.5f, 4.2f, 3, 11.6f, 0.4f);
        g.Rect(4.2f, 8.5f, 11.6f, 3, 0.4f);
        break;
    case 1703: // pharmacy: a capsule
        g.Bar({6.5f, 13.5f}, {13.5f, 6.5f}, 3);
        g.Bar({10.6f, 9.4f}, {13.5f, 6.5f}, 1.8f, MixRgb(c, kWhite, 0.45f));
        break;
    case 1801: // police: a shield
        g.Poly({{10, 3.4f}, {15.8f, 5.2f}, {15, 11.2f}, {10, 16.6f}, {5, 11.2f}, {4.2f, 5.2f}});
        g.Circle(10, 9.4f, 2.2f, c);
        break;
    case 1806: // post office: an envelope
        g.Rect(3.6f, 5.8f, 12.8f, 8.8f, 0.8f);
        g.Poly({{3.8f, 6.2f}, {10, 10.6f}, {16.2f, 6.2f}, {16.2f, 8}, {10, 12.4f}, {3.8f, 8}}, c);
        break;
    case 2101: // bank: a banknote
        g.Rect(3.2f, 5.6f, 13.6f, 8.8f, 1);
        g.Circle(10, 10, 2.6f, c);
        g.Circle(5.4f, 7.8f, 0.8f, c);
        g.Circle(14.6f, 12.2f, 0.8f, c);
        break;
    case 1511: // school: a mortarboard
        g.Poly({{10, 4.4f}, {17, 7.8f}, {10, 11.2f}, {3, 7.8f}});
        g.Rect(6.4f, 9, 7.2f, 4.4f, 1.2f);
        g.Rect(15.4f, 8, 1.1f, 5.2f, 0.4f);
        break;
    case 1513: // kindergarten: a child
        g.Circle(10, 5.8f, 2.4f);
        g.Poly({{7, 9}, {13, 9}, {15, 15.6f}, {5, 15.6f}});
        break;
    case 1509: // library: an open book
        g.Poly({{3.4f, 5.6f}, {9.3f, 6.8f}, {9.3f, 15.4f}, {3.4f, 14.2f}});
        g.Poly({{10.7f, 6.8f}, {16.6f, 5.6f}, {16.6f, 14.2f}, {10.7f, 15.4f}});
        break;
    case 1506: // museum: a temple front
        g.Poly({{10, 3.6f}, {16.6f, 7.6f}, {3.4f, 7.6f}});
        for (int i = 0; i < 3; ++i)
            g.Rect(4.8f + 4.4f * float(i), 8.6f, 2, 5.6f, 0.3f);
        g.Rect(3.4f, 14.6f, 13.2f, 1.9f, 0.4f);
        break;
    case 1605: // place of worship: a church
        g.Rect(9.1f, 2.8f, 1.8f, 6, 0.3f);
        g.Rect(7.5f, 4.4f, 5, 1.7f, 0.3f);
        g.Poly({{4.6f, 16.2f}, {4.6f, 11}, {10, 7.8f}, {15.4f, 11}, {15.4f, 16.2f}});
        g.Rect(8.9f, 12.4f, 2.2f, 3.8f, 1, c);
        break;
    case 1601: { // attraction, viewpoint: a star
        std::vector<KitPoint> star;
        for (int i = 0; i < 10; ++i) {
            const float r = i % 2 == 0 ? 6.6f : 2.8f, a = float(i) * 0.6283185f;
            star.push_back({10 + r * std::sin(a), 10.6f - r * std::cos(a)});
        }
        g.Poly(star);
        break;
    }
    case 1602: // park: a tree
        g.Rect(9.1f, 10, 1.8f, 6.4f, 0.4f);
        g.Circle(10, 8.2f, 4.8f);
        break;
    case 1403: // supermarket: a shopping cart
        g.Rect(2.8f, 4.2f, 3.4f, 1.6f, 0.6f);
        g.Poly({{4.6f, 6}, {16.4f, 6}, {14.6f, 12.2f}, {6.2f, 12.2f}});
        g.Circle(7.2f, 14.8f, 1.5f);
        g.Circle(13.6f, 14.8f, 1.5f);
        break;
    case 2407: // toilets: a man and a woman
        g.Circle(6.6f, 5.4f, 1.8f);
        g.Rect(5, 7.8f, 3.2f, 8.4f, 1);
        g.Circle(13.4f, 5.4f, 1.8f);
        g.Poly({{13.4f, 7.6f}, {16.2f, 13.6f}, {10.6f, 13.6f}});
        g.Rect(12.1f, 13, 1.1f, 3.2f, 0.3f);
        g.Rect(13.6f, 13, 1.1f, 3.2f, 0.3f);
        break;
    case 1504: // theatre, cinema: a mask
        g.Circle(10, 10, 6.2f);
        g.Circle(7.6f, 8.4f, 1.2f, c);
        g.Circle(12.4f, 8.4f, 1.2f, c);
        g.Bar({7, 12}, {10, 13.6f}, 0.8f, c);
        g.Bar({10, 13.6f}, {13, 12}, 0.8f, c);
        break;
    default:
        break;
    }
}

uint32_t GroundOf(uint32_t code) {
    switch (code) {
    case 1101:
    case 1105:
    case 1106:
    case 1108:
        return 0xD9731A; // food and drink
    case 1201:
        return 0x2E5EAA;
    case 1920:
        return 0x4A5A6A;
    case 1921:
        return 0x1F6FB2;
    case 1922:
    case 1923:
        return 0x6A4C93;
    case 1925:
        return 0xC2185B;
    case 1919:
        return 0x1F8A70;
    case 1701:
    case 1702:
        return 0xC62828;
    case 1703:
        return 0x2E9D48;
    case 1801:
        return 0x1A3A8A;
    case 1806:
        return 0xD99A00;
    case 2101:
        return 0x2E7D32;
    case 1511:
    case 1513:
    case 1509:
        return 0x8D5A2B;
    case 1506:
    case 1504:
    case 1601:
        return 0x7B3F98;
    case 1605:
        return 0x5D5D5D;
    case 1602:
        return 0x3C8D3C;
    case 1403:
        return 0x00897B;
    default:
        return 0x546E7A;
    }
}

} // namespace

const std::vector<uint32_t>& PoiSymbolCodes() {
    static const std::vector<uint32_t> codes = {
        1101, 1105, 1106, 1108, 1201, 1920, 1921, 1922, 1923, 1925, 1919, 1701, 1702, 1703,
        1801, 1806, 2101, 1511, 1513, 1509, 1506, 1605, 1601, 1602, 1403, 2407, 1504};
    return codes;
}

KitBitmap PoiSymbolBitmap(uint32_t code, uint32_t sizeClass) {
    Badge g = NewBadge(16 + 4 * int(sizeClass), GroundOf(code));
    Mark(g, code);
    return g.b;
}
