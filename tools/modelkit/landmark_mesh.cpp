// The kit's landmark models: drawn textures and footprints extruded into meshes.
#include "tools/modelkit/model_kit.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = std::pair<double, double>;

// Twice the signed area of triangle o a b: positive when b lies left of the line from o to a, zero
// when the three are in line. With o (0,0), a (1,0) and b (0,1) it is 1.
double Cross(const Point& o, const Point& a, const Point& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

// Shoelace sum, positive for a counter-clockwise ring. The modulo joins the last point to the
// first, so the ring need not repeat its first point.
double SignedArea(const std::vector<Point>& p) {
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        s += a.first * b.second - b.first * a.second;
    }
    return s / 2;
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so a vertex merely touching
// a candidate ear in EarClip also blocks it.
bool InTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise ring: triangles as indices into it.
std::vector<uint16_t> EarClip(const std::vector<Point>& ring) {
    std::vector<uint16_t> left(ring.size()), out;
    for (size_t i = 0; i < ring.size(); ++i)
        left[i] = uint16_t(i);
    // Each pass clips one vertex or breaks out, so n points take at most n - 3 passes; the guard
    // is only a backstop.
    size_t guard = 0;
    while (left.size() > 3 && guard++ < 4 * ring.size() * ring.size()) {
        bool clipped = false;
        for (size_t i = 0; i < left.size(); ++i) {
            const uint16_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i],
                           ic = left[(i + 1) % left.size()];
            const Point &a = ring[ia], &b = ring[ib], &c = ring[ic];
            // Reflex corners and corners in line with their neighbours are no ears. The small
            // tolerance keeps rounding from passing off a flat corner as one.
            if (Cross(a, b, c) <= 1e-9) continue;
            bool empty = true;
            for (uint16_t k : left)
                if (k != ia && k != ib && k != ic && InTriangle(ring[k], a, b, c)) empty = false;
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            // Only the ear's tip leaves the ring. Its neighbours now have new angles, so the scan
            // starts again from the first vertex left.
            left.erase(left.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) break; // a degenerate ring: what is left is fanned below
    }
    // Normally three vertices are left and this adds the last triangle: five points give two ears
    // and this one. With fewer than three it adds nothing.
    for (size_t i = 1; i + 1 < left.size(); ++i)
        out.insert(out.end(), {left[0], left[i], left[i + 1]});
    return out;
}

// Returns the new vertex's index for the group lists. Indices are 16 bits wide, so a mesh can
// address at most 65536 vertices.
uint16_t Add(KitMesh& m, double x, double y, double z, double nx, double ny, double nz, double u,
             double v) {
    m.vertices.push_back({x, y, z, nx, ny, nz, u, v});
    return uint16_t(m.vertices.size() - 1);
}

// A quad a0 b0 b1 a1 (counter-clockwise seen from its front) into group g.
void Quad(KitMesh& m, KitGroup& g, const Point& a, const Point& b, double z0, double z1, double u0,
          double u1, double v0, double v1, double inset) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len = std::hypot(dx, dy);
    // The edge direction turned a quarter clockwise, which points outward on a counter-clockwise
    // ring: the edge (0,0) to (4,0) gets (0,-1). A zero-length edge gets a zero normal instead of
    // a division by zero.
    const double nx = len > 0 ? dy / len : 0, ny = len > 0 ? -dx / len : 0;
    // A positive inset moves the quad along that normal, so outward from the building.
    const Point p{a.first + nx * inset, a.second + ny * inset};
    const Point q{b.first + nx * inset, b.second + ny * inset};
    const uint16_t i0 = Add(m, p.first, p.second, z0, nx, ny, 0, u0, v0);
    const uint16_t i1 = Add(m, q.first, q.second, z0, nx, ny, 0, u1, v0);
    const uint16_t i2 = Add(m, q.first, q.second, z1, nx, ny, 0, u1, v1);
    const uint16_t i3 = Add(m, p.first, p.second, z1, nx, ny, 0, u0, v1);
    // Both triangles share the diagonal i0 to i2. Corners are not shared between quads, so each
    // wall keeps its own flat normal and texture coordinates.
    g.indices.insert(g.indices.end(), {i0, i1, i2, i0, i2, i3});
}

// Oriented bounding box of a ring (the smallest over its edge directions): corners CCW.
std::vector<Point> OrientedBox(const std::vector<Point>& ring) {
    double best = 1e300;
    std::vector<Point> out;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        const double len = std::hypot(b.first - a.first, b.second - a.second);
        // Such an edge gives no usable direction. If all edges are this short the result stays
        // empty, so callers that index the corners need at least one real edge.
        if (len < 1e-6) continue;
        const double ux = (b.first - a.first) / len, uy = (b.second - a.second) / len;
        double s0 = 1e300, s1 = -1e300, t0 = 1e300, t1 = -1e300;
        for (const Point& p : ring) {
            // The point in the edge's own axes: s along the edge, t to its left. The extremes of
            // both give the box for this direction, and the lambda below turns its corners back
            // into x and y.
            const double s = p.first * ux + p.second * uy, t = -p.first * uy + p.second * ux;
            s0 = std::min(s0, s);
            s1 = std::max(s1, s);
            t0 = std::min(t0, t);
            t1 = std::max(t1, t);
        }
        if ((s1 - s0) * (t1 - t0) >= best) continue;
        best = (s1 - s0) * (t1 - t0);
        auto at = [&](double s, double t) { return Point{s * ux - t * uy, s * uy + t * ux}; };
        out = {at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)};
    }
    return out;
}

// Drops the low bits of each channel and limits nothing, so channels must already be 0 to 255. The
// pane colour (48, 72, 104) becomes 6, 18 and 13, packed as 0x324D.
uint16_t Clamp565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

} // namespace

// Returns an open, counter-clockwise ring, the form ExtrudeFootprint relies on. Corners are
// dropped one at a time, but never below three, even if fewer are asked for.
std::vector<Point> SimplifyFootprint(std::vector<Point> ring, size_t corners) {
    // The loops here wrap round by themselves; a repeated end point would add a zero-length edge.
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    while (ring.size() > corners && ring.size() > 3) {
        size_t drop = 0;
        double smallest = 1e300;
        for (size_t i = 0; i < ring.size(); ++i) {
            // Twice the area the outline would gain or lose without this corner. It is worked out
            // afresh after each removal, so points in the middle of a straight side, with area 0,
            // go first.
            const double a = std::fabs(Cross(ring[(i + ring.size() - 1) % ring.size()], ring[i],
                                             ring[(i + 1) % ring.size()]));
            if (a < smallest) {
                smallest = a;
                drop = i;
            }
        }
        ring.erase(ring.begin() + long(drop));
    }
    // Checked last, on the corners that remain: outward normals and ear clipping both depend on
    // this direction.
    if (SignedArea(ring) < 0) std::reverse(ring.begin(), ring.end());
    return ring;
}

// The order facade, roof, band matches the slots 0, 1 and 2 that ExtrudeFootprint gives its
// groups. A kind outside 0 to 2 takes the colours of the third row.
std::vector<KitTexture> KitLandmarkTextures(int32_t kind) {
    // Facade colours by kind: stone, ochre, plaster; window panes darker but never black.
    static const int kWall[3][3] = {{196, 186, 160}, {214, 168, 96}, {200, 200, 188}};
    static const int kRoof[3][3] = {{120, 64, 48}, {96, 96, 104}, {160, 72, 56}};
    const int* w = kWall[kind < 0 || kind > 2 ? 2 : kind];
    const int* r = kRoof[kind < 0 || kind > 2 ? 2 : kind];
    KitTexture facade{1, 2, 32, 32, {}};
    facade.pixels.resize(KitTextureRowBytes(2, 32) * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // One 8 by 8 pane in the middle of each 16 by 16 tile, so a texture repeat shows two
            // windows across and two up.
            const bool pane = (x % 16) >= 4 && (x % 16) < 12 && (y % 16) >= 4 && (y % 16) < 12;
            const uint16_t p = pane ? Clamp565(48, 72, 104) : Clamp565(w[0], w[1], w[2]);
            // Low byte first; 64 is the row length of 32 pixels at two bytes.
            facade.pixels[size_t(y) * 64 + 2 * size_t(x)] = uint8_t(p);
            facade.pixels[size_t(y) * 64 + 2 * size_t(x) + 1] = uint8_t(p >> 8);
        }
    KitTexture roof{2, 0, 16, 16, {}};
    roof.pixels.resize(KitTextureRowBytes(0, 16) * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int shade = (y % 4 == 0) ? -24 : 0; // tile rows
            for (int c = 0; c < 3; ++c)
                roof.pixels[size_t(y) * 48 + 3 * size_t(x) + size_t(c)] =
                    uint8_t(std::clamp(r[c] + shade, 8, 247));
        }
    KitTexture band{3, 1, 8, 8, {}};
    band.pixels.resize(KitTextureRowBytes(1, 8) * 8);
    for (int i = 0; i < 64; ++i) {
        band.pixels[4 * size_t(i)] = 40;
        band.pixels[4 * size_t(i) + 1] = 120;
        band.pixels[4 * size_t(i) + 2] = 200;
        band.pixels[4 * size_t(i) + 3] = 128;
    }
    return {facade, roof, band};
}

KitMesh ExtrudeFootprint(const std::vector<Point>& footprint, double height, int32_t kind) {
    KitMesh m;
    m.textureCount = 3;
    KitGroup walls{0, {}}, roof{1, {}}, band{2, {}};
    const std::vector<Point>& ring = footprint;
    const bool gabled = kind == 0;
    // Under a gabled roof the walls stop at 60 per cent: a height of 10 gives eaves at 6 and a
    // ridge at 10.
    const double eave = gabled ? height * 0.6 : height;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        const double len = std::hypot(b.first - a.first, b.second - a.second);
        // One texture repeat per 8 m along and per 6 m (two storeys) up.
        Quad(m, walls, a, b, 0, eave, 0, len / 8, 0, eave / 6, 0);
        // The band covers the middle tenth of the wall and stands 0.3 in front of it, so that the
        // two do not lie in the same plane.
        Quad(m, band, a, b, eave * 0.45, eave * 0.55, 0, len / 8, 0, 1, 0.3);
    }
    if (!gabled) {
        // The flat roof needs vertices of its own, as its normals point up. EarClip answers in
        // ring positions, which base turns into mesh indices.
        std::vector<uint16_t> base;
        for (const Point& p : ring)
            base.push_back(Add(m, p.first, p.second, height, 0, 0, 1, p.first / 8, p.second / 8));
        for (uint16_t t : EarClip(ring))
            roof.indices.push_back(base[t]);
    } else {
        // The gabled roof covers the box, not the ring: over an L-shaped footprint it spans the
        // notch too.
        std::vector<Point> box = OrientedBox(ring);
        // The ridge runs along the longer side.
        if (std::hypot(box[1].first - box[0].first, box[1].second - box[0].second) <
            std::hypot(box[2].first - box[1].first, box[2].second - box[1].second))
            std::rotate(box.begin(), box.begin() + 1, box.end());
        // The ridge ends lie midway along the two short sides. A box 10 by 4 from the origin has
        // its ridge from (0,2) to (10,2).
        const Point m0{(box[0].first + box[3].first) / 2, (box[0].second + box[3].second) / 2};
        const Point m1{(box[1].first + box[2].first) / 2, (box[1].second + box[2].second) / 2};
        const double len = std::hypot(box[1].first - box[0].first, box[1].second - box[0].second);
        auto slope = [&](const Point& a, const Point& b, const Point& ra, const Point& rb) {
            const double nx = -(b.second - a.second), ny = b.first - a.first;
            const double n = std::hypot(nx, ny);
            const uint16_t i0 = Add(m, a.first, a.second, eave, 0, 0, 1, 0, 0);
            const uint16_t i1 = Add(m, b.first, b.second, eave, 0, 0, 1, len / 8, 0);
            const uint16_t i2 = Add(m, rb.first, rb.second, height, nx / n, ny / n, 0, len / 8, 1);
            const uint16_t i3 = Add(m, ra.first, ra.second, height, nx / n, ny / n, 0, 0, 1);
            roof.indices.insert(roof.indices.end(), {i0, i1, i2, i0, i2, i3});
        };
        slope(box[0], box[1], m0, m1);
        // The opposite side runs the other way, so the ridge ends are swapped too; otherwise the
        // quad would cross itself.
        slope(box[2], box[3], m1, m0);
        auto gable = [&](const Point& a, const Point& b, const Point& top) {
            const uint16_t i0 = Add(m, a.first, a.second, eave, 0, 0, 0, 0, 0);
            const uint16_t i1 = Add(m, b.first, b.second, eave, 0, 0, 0, 1, 0);
            const uint16_t i2 = Add(m, top.first, top.second, height, 0, 0, 0, 0.5, 1);
            // Gable triangles join the wall group and so carry the facade texture, filling the gap
            // between eaves and ridge at each end.
            walls.indices.insert(walls.indices.end(), {i0, i1, i2});
        };
        gable(box[1], box[2], m1);
        gable(box[3], box[0], m0);
    }
    m.groups = {walls, roof, band};
    return m;
}
