/*
 * Turns an OpenStreetMap extract into packed background cells and a list of administrative
 * districts. CompileBackground sets the longitude shift, reads the extract, has the districts
 * built, and collects areas and lines as features and named spots as places, all in map units. For
 * each level it thins the features, clips them to the cells they touch and packs the points as
 * 16-bit positions within the cell. The items gather by cell and class, and at the end become a
 * unit of shapes and a unit of names. Feature rings stay unclosed, outer boundaries
 * counter-clockwise and holes clockwise.
 */
#include "tools/osmkit/background.h"

#include "tools/osmkit/osm_tag.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "tools/osmkit/osm_io.h"
#include "tools/osmkit/road_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

struct Pt {
    int32_t x, y;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};
using Ring = std::vector<Pt>;

// One drawable shape at full resolution. Each level starts again from these points, so thinning
// errors do not add up from level to level.
struct Feature {
    int32_t cls;
    bool area;
    Ring points;       // an area: one ring with its holes joined in; a line: the polyline
    // Measured on the whole shape before thinning and clipping, so the size test in KeptAbove
    // gives the same answer in each cell the area crosses. Lines leave it 0.
    double sizeM2 = 0; // areas: outer minus holes
};

struct Place {
    int32_t code;
    Pt at;
    std::u16string name;
};

constexpr double kMetresPerUnitY = 111132.0 / 3600000.0; // map units are 1/3,600,000 degree
// East-west a unit shrinks with the cosine of the latitude, fixed here at 47.1 degrees: about
// 0.0210 m against 0.0309 m north-south. Areas in square metres are therefore true near that
// latitude only.
double MetresPerUnitX() {
    return kMetresPerUnitY * std::cos(47.1 * M_PI / 180.0);
}

// The first matching test wins, so a building inside a tagged land use is a building, and
// building=no falls through to the other tags. Returns -1 for an area that is not drawn.
int32_t AreaClass(const OsmTags& t) {
    std::string building = OsmTagValue(t, "building");
    if (!building.empty() && building != "no") return BG_BUILDING;
    std::string landuse = OsmTagValue(t, "landuse"), natural = OsmTagValue(t, "natural"),
                leisure = OsmTagValue(t, "leisure");
    if (landuse == "residential" || landuse == "retail" || landuse == "commercial")
        return BG_RESIDENTIAL;
    if (landuse == "industrial") return BG_INDUSTRIAL;
    if (landuse == "forest" || natural == "wood") return BG_FOREST;
    if (landuse == "grass" || landuse == "meadow" || landuse == "recreation_ground" ||
        landuse == "village_green" || leisure == "park" || leisure == "garden")
        return BG_GRASS;
    if (landuse == "farmland" || landuse == "farmyard" || landuse == "orchard" ||
        landuse == "vineyard")
        return BG_FARMLAND;
    if (natural == "water" || landuse == "reservoir" || landuse == "basin" ||
        OsmTagValue(t, "waterway") == "riverbank")
        return BG_WATER;
    if (landuse == "cemetery" || OsmTagValue(t, "amenity") == "grave_yard") return BG_CEMETERY;
    if (leisure == "pitch") return BG_PITCH;
    return -1;
}

// A way gets one class, tested in this order: a river that is also a border becomes a river and
// adds no border line. Admin levels other than 2 and 8 give no line, and -1 means the way is
// dropped.
int32_t LineClass(const OsmTags& t, int adminLevel) {
    std::string waterway = OsmTagValue(t, "waterway");
    if (waterway == "river") return BG_RIVER;
    if (waterway == "stream" || waterway == "canal" || waterway == "ditch" || waterway == "drain")
        return BG_STREAM;
    if (OsmTagValue(t, "railway") == "rail") return BG_RAILWAY;
    if (adminLevel == 2) return BG_NATIONAL_BORDER;
    if (adminLevel == 8) return BG_MUNICIPAL_BORDER;
    return -1;
}

// Shared by all coordinate conversions through FromLocation. CompileBackground sets it before the
// first one, so areas, lines, places and districts move by the same amount.
int64_t s_LonMoveE7 = LONGITUDE_MOVE_E7;

// The sum is made in 64 bits because a shifted longitude can pass the 32-bit range: 120 degrees
// moved by 100 is 2,200,000,000 in E7 units.
Pt FromLocation(const OsmPointE7& l) {
    return Pt{MapUnitsFromE7(int64_t(l.x) + s_LonMoveE7), MapUnitsFromE7(l.y)};
}

Ring FromLocations(const std::vector<OsmPointE7>& points) {
    Ring ring;
    for (const OsmPointE7& p : points)
        ring.push_back(FromLocation(p));
    return ring;
}

// Shoelace sum in square map units: positive for a counter-clockwise ring, negative for a
// clockwise one. The modulo supplies the closing edge, and a repeated last point adds nothing. The
// square (0,0), (1,0), (1,1), (0,1) gives 1.
double SignedArea(const Ring& r) {
    double a = 0;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
        const Pt& p = r[i];
        const Pt& q = r[(i + 1) % n];
        a += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    return a / 2;
}

// Keeps the sign of the winding; CollectArea relies on that to subtract holes by adding them.
double AreaM2(const Ring& r) {
    return SignedArea(r) * kMetresPerUnitY * MetresPerUnitX();
}

// Joins a hole to the ring by a cut from its vertex nearest to a ring vertex and back.
void JoinHole(Ring* ring, Ring hole) {
    // Tries each pair of vertices and keeps the closest. After an earlier hole has been joined,
    // its vertices belong to the ring too, so a later hole may attach to them.
    size_t bi = 0, bj = 0;
    double best = 1e300;
    for (size_t i = 0; i < ring->size(); ++i)
        for (size_t j = 0; j < hole.size(); ++j) {
            double dx = double((*ring)[i].x) - hole[j].x, dy = double((*ring)[i].y) - hole[j].y;
            double d = dx * dx + dy * dy;
            if (d < best) best = d, bi = i, bj = j;
        }
    Ring joined(ring->begin(), ring->begin() + long(bi) + 1);
    // Both ends of the cut are written twice, hence the <= here and the second start at bi below.
    // Ring A B C D with B nearest to r of hole p q r becomes A B r p q r B C D. The two cut edges
    // run in opposite directions and cancel in the area.
    for (size_t k = 0; k <= hole.size(); ++k)
        joined.push_back(hole[(bj + k) % hole.size()]);
    joined.insert(joined.end(), ring->begin() + long(bi), ring->end());
    *ring = std::move(joined);
}

// Sutherland-Hodgman against one side of the rectangle.
Ring ClipSide(const Ring& in, int side, int32_t v) {
    // Sides 0 to 3 are low x, high x, low y and high y, and a point on the border counts as
    // inside. A concave ring that leaves and re-enters stays one ring, with edges running along
    // the border.
    Ring out;
    auto inside = [&](const Pt& p) {
        return side == 0 ? p.x >= v : side == 1 ? p.x <= v : side == 2 ? p.y >= v : p.y <= v;
    };
    // Called only for edges whose ends lie on different sides, so the divisor is never zero. The
    // clipped coordinate is set to v itself, not computed, which puts the crossing exactly on the
    // cell border.
    auto cut = [&](const Pt& a, const Pt& b) {
        double t =
            side < 2 ? double(v - a.x) / double(b.x - a.x) : double(v - a.y) / double(b.y - a.y);
        return side < 2 ? Pt{v, int32_t(std::lround(a.y + t * (b.y - a.y)))}
                        : Pt{int32_t(std::lround(a.x + t * (b.x - a.x))), v};
    };
    for (size_t i = 0, n = in.size(); i < n; ++i) {
        const Pt& a = in[i];
        const Pt& b = in[(i + 1) % n];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cut(a, b));
    }
    return out;
}

// Clips against the four sides in turn and stops early once fewer than three points remain.
// Returns an empty ring when nothing with an area's minimum of three points is left.
Ring ClipRing(Ring r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    r = ClipSide(r, 0, x0);
    if (r.size() >= 3) r = ClipSide(r, 1, x1);
    if (r.size() >= 3) r = ClipSide(r, 2, y0);
    if (r.size() >= 3) r = ClipSide(r, 3, y1);
    // Rounding the crossings to whole units can make neighbours coincide, so repeats are dropped,
    // including a last point equal to the first.
    Ring out;
    for (const Pt& p : r)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    return out.size() >= 3 ? out : Ring{};
}

// Pieces of a polyline inside the rectangle (Liang-Barsky per segment).
std::vector<Ring> ClipLine(const Ring& line, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<Ring> out;
    Ring cur;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x, by = line[i + 1].y;
        // t0 and t1 are the fractions of the segment where it enters and leaves the rectangle.
        // From (-10,5) to (30,5) against 0..20 on both axes, the low x side gives t0 = 10/40 =
        // 0.25 and the high x side t1 = 30/40 = 0.75, leaving (0,5) to (20,5).
        double t0 = 0, t1 = 1, dx = bx - ax, dy = by - ay;
        bool ok = true;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
        for (int k = 0; k < 4 && ok; ++k) {
            // The segment runs parallel to this side, so there is no crossing to compute: it is
            // either wholly on the inner side or wholly out.
            if (p[k] == 0) {
                ok = q[k] >= 0;
            } else {
                double t = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                ok = t0 <= t1;
            }
        }
        if (!ok) {
            if (cur.size() >= 2) out.push_back(cur);
            cur.clear();
            continue;
        }
        Pt a{int32_t(std::lround(ax + t0 * dx)), int32_t(std::lround(ay + t0 * dy))};
        Pt b{int32_t(std::lround(ax + t1 * dx)), int32_t(std::lround(ay + t1 * dy))};
        // A start that differs from the last point kept means the line was outside in between, so
        // the running piece is closed and a new one begins.
        if (cur.empty() || !(cur.back() == a)) {
            if (cur.size() >= 2) out.push_back(cur);
            cur = {a};
        }
        if (!(cur.back() == b)) cur.push_back(b);
        // The segment ended outside, so the piece must stop at the border; otherwise a later
        // re-entry could be joined straight across the cell.
        if (t1 < 1) {
            if (cur.size() >= 2) out.push_back(cur);
            cur.clear();
        }
    }
    if (cur.size() >= 2) out.push_back(cur);
    return out;
}

// Marks the points to keep strictly between a and b, whose own marks the caller has set. The point
// farthest from the line a-b is kept if it lies more than tol away, and both halves are then
// treated the same way; otherwise the whole stretch is dropped.
void Simplify(const Ring& in, size_t a, size_t b, double tol, std::vector<bool>* keep) {
    if (b <= a + 1) return;
    double ax = in[a].x, ay = in[a].y, bx = in[b].x, by = in[b].y;
    double len = std::hypot(bx - ax, by - ay);
    size_t far = a;
    double best = -1;
    for (size_t i = a + 1; i < b; ++i) {
        // When both ends coincide there is no line to measure from, so the distance to that point
        // is used.
        double d = len == 0
                       ? std::hypot(in[i].x - ax, in[i].y - ay)
                       : std::fabs((bx - ax) * (ay - in[i].y) - (ax - in[i].x) * (by - ay)) / len;
        if (d > best) best = d, far = i;
    }
    if (best <= tol) return;
    (*keep)[far] = true;
    Simplify(in, a, far, tol, keep);
    Simplify(in, far, b, tol, keep);
}

// Thins a line or ring to within tol map units; the ends of a line always survive. A ring is
// closed for the work and opened again on return. It can shrink to its two anchors, so callers
// must check the point count.
Ring DouglasPeucker(const Ring& in, double tol, bool closed) {
    if (in.size() < 3) return in;
    Ring src = in;
    if (closed) src.push_back(in.front());
    std::vector<bool> keep(src.size(), false);
    keep.front() = keep.back() = true;
    // With the first point at both ends, a closed ring has no base line of its own. The second
    // anchor splits it into two open stretches that Simplify can handle.
    if (closed && src.size() > 3) {
        // Keep the vertex farthest from the first as a second anchor.
        size_t far = 0;
        double best = -1;
        for (size_t i = 1; i + 1 < src.size(); ++i) {
            double d = std::hypot(src[i].x - src[0].x, src[i].y - src[0].y);
            if (d > best) best = d, far = i;
        }
        keep[far] = true;
        Simplify(src, 0, far, tol, &keep);
        Simplify(src, far, src.size() - 1, tol, &keep);
    } else {
        Simplify(src, 0, src.size() - 1, tol, &keep);
    }
    Ring out;
    for (size_t i = 0; i < src.size(); ++i)
        if (keep[i]) out.push_back(src[i]);
    if (closed) out.pop_back();
    return out;
}

// The map database's point packing for a cell level (as its level scales compute it).
struct Packing {
    // Cell rectangle, then the size of one packed step on each axis as a fixed-point number with
    // shift fraction bits. A packed q stands for origin + (scale * q >> shift).
    int32_t x0, y0, x1, y1, scaleX, scaleY, shift;
    uint16_t Pack(int32_t v, bool isX) const {
        int32_t origin = isX ? x0 : y0, far = isX ? x1 : y1, scale = isX ? scaleX : scaleY;
        // 0xFFFF is reserved for the far edge itself, so shapes in neighbouring cells meet exactly
        // on the shared border; ordinary positions use 0 to 65534.
        if (v >= far) return 0xFFFF;
        int64_t r = ((int64_t(v - origin) << shift) + scale / 2) / scale;
        r = std::clamp<int64_t>(r, 0, 65534);
        // Decoding truncates, so the rounded quotient may not be the closest step. The neighbours
        // r - 1 and r + 1 are tried with the real decoding, and the far edge after them.
        auto decode = [&](int64_t q) { return origin + ((int64_t(scale) * q) >> shift); };
        for (int64_t q : {r - 1, r + 1})
            if (q >= 0 && q <= 65534 && std::llabs(decode(q) - v) < std::llabs(decode(r) - v))
                r = q;
        if (std::llabs(int64_t(far) - v) < std::llabs(decode(r) - v)) return 0xFFFF;
        return uint16_t(r);
    }
};

// Doubles the step until the longer side's value reaches 9000, so that cutting it to an integer
// loses little. A side of 655,350 units has a step of 10, which ten doublings raise to 10,240 with
// shift 10. Position 27 then packs to (27 * 1024 + 5120) / 10240 = 3, which decodes to 30.
Packing PackingOf(int32_t cell) {
    Packing p{};
    CellRect(cell, &p.x0, &p.y0, &p.x1, &p.y1);
    int32_t w, h;
    CellSizeAtLevel(CellLevel(cell), &w, &h);
    double s = double(w > h ? w : h) / 65535.0;
    while (s < 9000.0)
        s *= 2, ++p.shift;
    p.scaleX = int32_t((int64_t(w) << p.shift) / 65535);
    p.scaleY = int32_t((int64_t(h) << p.shift) / 65535);
    return p;
}

// Writes at a byte offset and grows the buffer with zeros if it is too short, so fields that are
// never written read as 0.
void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    PutLe32(b.data() + at, v);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    PutLe16(b.data() + at, v);
}

// Becomes one 20-byte record plus the items it points to. CompileBackground uses item kind 1 for
// areas, 2 for lines and 4 for place names.
struct Group {
    int32_t featureId;
    int16_t itemKind;
    uint8_t levelAttribute;
    std::vector<Bytes> items;
};

// Lays out a 128-byte header, the records and then the items, group after group. With three groups
// the first item starts at 128 + 60 = 188. Header, records and items are all multiples of four
// bytes long, which keeps the items aligned.
Bytes BuildUnit(int32_t cell, int32_t kind, const std::vector<Group>& groups) {
    const uint32_t recordAt = 128;
    uint32_t itemAt = recordAt + 20 * uint32_t(groups.size());
    Bytes u(itemAt, 0);
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    Put32(u, 0, uint32_t(kind) | uint32_t(CellLevel(cell)) << 8 | uint32_t('U') << 24);
    Put32(u, 4, uint32_t(x0));
    Put32(u, 8, uint32_t(y0));
    Put32(u, 12, uint32_t(x1));
    Put32(u, 16, uint32_t(y1));
    Put32(u, 28, itemAt);
    Put16(u, 40, uint16_t(groups.size()));
    Put16(u, 46, uint16_t(recordAt));
    for (size_t g = 0; g < groups.size(); ++g) {
        size_t r = recordAt + 20 * g;
        Put32(u, r, uint32_t(groups[g].featureId));
        Put16(u, r + 4, uint16_t(groups[g].itemKind));
        Put16(u, r + 6, groups[g].levelAttribute);
        Put32(u, r + 8, uint32_t(groups[g].items.size()));
        // The current size is where this group's first item will land, so it must be stored before
        // the items are appended.
        Put32(u, r + 16, uint32_t(u.size()));
        for (const Bytes& item : groups[g].items)
            u.insert(u.end(), item.begin(), item.end());
    }
    u.resize(u.size() + 40, 0);
    return u;
}

// Writes the point count, the packed bounding box and the packed points. The box goes through the
// same Pack as the points, so its edges equal the packed values of the outermost points. Expects
// at least one point; an empty ring would leave the box at its start values.
Bytes ShapeItem(const Packing& p, const Ring& pts) {
    Bytes b(12 + 4 * pts.size(), 0);
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    for (size_t i = 0; i < pts.size(); ++i) {
        bx0 = std::min(bx0, pts[i].x), by0 = std::min(by0, pts[i].y);
        bx1 = std::max(bx1, pts[i].x), by1 = std::max(by1, pts[i].y);
        PutLe16(b.data() + 12 + 4 * i, p.Pack(pts[i].x, true));
        PutLe16(b.data() + 14 + 4 * i, p.Pack(pts[i].y, false));
    }
    PutLe32(b.data(), uint32_t(pts.size()));
    PutLe16(b.data() + 4, p.Pack(bx0, true));
    PutLe16(b.data() + 6, p.Pack(by0, false));
    PutLe16(b.data() + 8, p.Pack(bx1, true));
    PutLe16(b.data() + 10, p.Pack(by1, false));
    return b;
}

Bytes PlaceItem(const Packing& p, const Place& place) {
    // Room for the UTF-16 name and a terminating zero, rounded up to four bytes: three characters
    // take 6 + 2 = 8 bytes, four take 10 and are padded to 12.
    uint32_t text = uint32_t((2 * place.name.size() + 2 + 3) & ~size_t(3));
    Bytes b(12 + text, 0);
    PutLe32(b.data(), uint32_t(place.code));
    PutLe16(b.data() + 4, p.Pack(place.at.x, true));
    PutLe16(b.data() + 6, p.Pack(place.at.y, false));
    PutLe16(b.data() + 8, uint16_t(text)); // bytes 10 and 11 stay 0: the name follows
    for (size_t i = 0; i < place.name.size(); ++i)
        PutLe16(b.data() + 12 + 2 * i, uint16_t(place.name[i]));
    return b;
}

// Cells of a level that a box touches.
std::vector<int32_t> CellsOfBox(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t w, h;
    CellSizeAtLevel(level, &w, &h);
    std::set<int32_t> ids;
    // Samples the box one cell size apart and clamps the last sample to the far edge, so the final
    // column is not stepped over: with cells of 100, a box from 50 to 220 is sampled at 50, 150
    // and 220. The 64-bit counter cannot overflow near the end of the range.
    for (int64_t x = x0;; x += w) {
        int32_t cx = int32_t(std::min<int64_t>(x, x1));
        for (int64_t y = y0;; y += h) {
            int32_t cy = int32_t(std::min<int64_t>(y, y1));
            int32_t id = CellIdAtPoint(level, cx, cy);
            // Points without a cell give no id. The set removes repeats and returns the ids in
            // ascending order.
            if (id > 0) ids.insert(id);
            if (cy >= y1) break;
        }
        if (cx >= x1) break;
    }
    return {ids.begin(), ids.end()};
}

// Pieces of an area inside a rectangle, each with at most 2,000 points.
void AreaPieces(const Ring& ring, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                std::vector<Ring>* out, int depth = 0) {
    Ring r = ClipRing(ring, x0, y0, x1, y1);
    if (r.empty()) return;
    // A ring over the limit is split into four quarters, which share their middle lines so no gap
    // opens between them. The depth test bounds the recursion: at depth 13 a side is 1/8192 of the
    // original, and the ring is cut to the limit instead of split again.
    if (int32_t(r.size()) <= BG_MAX_ITEM_POINTS || depth > 12) {
        if (int32_t(r.size()) > BG_MAX_ITEM_POINTS) r.resize(BG_MAX_ITEM_POINTS);
        out->push_back(std::move(r));
        return;
    }
    int32_t mx = x0 + (x1 - x0) / 2, my = y0 + (y1 - y0) / 2;
    AreaPieces(r, x0, y0, mx, my, out, depth + 1);
    AreaPieces(r, mx, y0, x1, my, out, depth + 1);
    AreaPieces(r, x0, my, mx, y1, out, depth + 1);
    AreaPieces(r, mx, my, x1, y1, out, depth + 1);
}

// Adds one feature per outer ring, so the separate parts of a multipolygon are sized, sorted and
// kept independently.
void CollectArea(const OsmAreaIn& a, std::vector<Feature>* out) {
    int32_t cls = AreaClass(a.tags);
    if (cls < 0) return;
    for (const OsmAreaRingIn& outer : a.rings) {
        Ring ring = FromLocations(outer.outer);
        // The ring code closes rings by wrapping around, so a repeated end point is removed before
        // the count is tested.
        if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
        if (ring.size() < 3) continue;
        if (SignedArea(ring) < 0) std::reverse(ring.begin(), ring.end());
        double size = AreaM2(ring);
        for (const std::vector<OsmPointE7>& inner : outer.inner) {
            Ring hole = FromLocations(inner);
            if (hole.size() > 1 && hole.front() == hole.back()) hole.pop_back();
            if (hole.size() < 3) continue;
            // Holes run against the outer ring, which makes their area negative: an outer ring of
            // 10,000 square metres with a hole of 2,500 gives 7,500. JoinHole needs the same
            // opposite winding for the joined ring's area to come out right.
            if (SignedArea(hole) > 0) std::reverse(hole.begin(), hole.end());
            size += AreaM2(hole);
            JoinHole(&ring, std::move(hole));
        }
        out->push_back(Feature{cls, true, std::move(ring), size});
    }
}

void CollectLine(const OsmLineIn& w, const std::map<int64_t, int>& admin,
                 std::vector<Feature>* lines) {
    // A level recorded for the way's id takes precedence over the way's own tags. atoi yields 0
    // for a missing or unreadable level, which LineClass treats as no border.
    auto it = admin.find(w.id);
    int level = it != admin.end() ? it->second : 0;
    if (level == 0 && OsmTagValue(w.tags, "boundary") == "administrative")
        level = std::atoi(OsmTagValue(w.tags, "admin_level").c_str());
    int32_t cls = LineClass(w.tags, level);
    if (cls < 0) return;
    Ring line = FromLocations(w.points);
    if (line.size() >= 2) lines->push_back(Feature{cls, false, std::move(line)});
}

// 32-bit FNV-1a. It depends on the text alone, so a name is given the same word on each run with
// the same word list.
uint32_t Fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// Feature classes by draw order within a unit.
const int32_t kAreaOrder[] = {BG_RESIDENTIAL, BG_INDUSTRIAL, BG_FOREST, BG_GRASS,   BG_FARMLAND,
                              BG_CEMETERY,    BG_PITCH,      BG_WATER,  BG_BUILDING};
// Lines come after all areas in a unit. A class missing from both lists is collected and packed
// but never written, so a new class needs an entry in one of them.
const int32_t kLineOrder[] = {BG_RIVER, BG_STREAM, BG_RAILWAY, BG_NATIONAL_BORDER,
                              BG_MUNICIPAL_BORDER};
// Simplification per level, metres.
const double kTolerance[BG_LAST_LEVEL + 1] = {0, 0, 0, 5, 15, 40, 100, 250};

// Decides which features appear above the most detailed level. Water, forest, rivers and borders
// stay; land use needs 50,000 square metres; the default drops the rest, such as buildings,
// streams and railways.
bool KeptAbove(const Feature& f, int32_t level) {
    if (level == BG_FIRST_LEVEL) return true;
    switch (f.cls) {
    case BG_WATER:
    case BG_FOREST:
    case BG_RIVER:
    case BG_NATIONAL_BORDER:
    case BG_MUNICIPAL_BORDER:
        return true;
    case BG_RESIDENTIAL:
    case BG_INDUSTRIAL:
    case BG_GRASS:
    case BG_FARMLAND:
    case BG_CEMETERY:
    case BG_PITCH:
        return f.sizeM2 >= 50000;
    default:
        return false;
    }
}

// Ray casting over a closed or open ring.
bool RingHolds(const Ring& ring, int64_t x, int64_t y) {
    // Flips for each edge crossed to one side of the point. Comparing both ends with the same
    // strict > counts a shared vertex once and skips horizontal edges, so the division never meets
    // a zero. A repeated closing point forms such an edge and changes nothing.
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Pt& a = ring[i];
        const Pt& b = ring[j];
        if ((a.y > y) != (b.y > y) &&
            double(x) < double(b.x - a.x) * double(y - a.y) / double(b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

struct AdminArea {
    std::string name;
    int level;
    std::vector<std::vector<Ring>> outlines; // outer ring, then its holes
    // The mean of the vertices, not the centre of the surface. CompileDistricts tests this point
    // to decide which larger district an area belongs to.
    Pt centre;                               // of the largest outer ring's points
    // True when some outline has the point inside its outer ring and outside all its holes. Each
    // outline must have its outer ring at index 0, as AdminAreas builds it.
    bool Holds(const Pt& p) const {
        for (const auto& o : outlines) {
            if (!RingHolds(o[0], p.x, p.y)) continue;
            bool hole = false;
            for (size_t k = 1; k < o.size(); ++k)
                hole = hole || RingHolds(o[k], p.x, p.y);
            if (!hole) return true;
        }
        return false;
    }
};

// Collects the named administrative areas of levels 2, 6 and 8 that have a usable outline. Sorting
// by name matters because CompileDistricts numbers them in this order.
std::vector<AdminArea> AdminAreas(const OsmBackgroundIn& in) {
    std::vector<AdminArea> out;
    for (const OsmAreaIn& a : in.areas) {
        if (OsmTagValue(a.tags, "boundary") != "administrative" ||
            OsmTagValue(a.tags, "name").empty())
            continue;
        const int level = std::atoi(OsmTagValue(a.tags, "admin_level").c_str());
        if (level != 2 && level != 6 && level != 8) continue;
        AdminArea area{OsmTagValue(a.tags, "name"), level, {}, {}};
        double largest = -1;
        for (const OsmAreaRingIn& outer : a.rings) {
            std::vector<Ring> outline{FromLocations(outer.outer)};
            // Rings keep their closing point here, so a closed triangle has four points.
            if (outline[0].size() < 4) continue;
            for (const std::vector<OsmPointE7>& inner : outer.inner)
                if (inner.size() >= 4) outline.push_back(FromLocations(inner));
            const double size = std::abs(SignedArea(outline[0]));
            if (size > largest) {
                largest = size;
                // Summed in 64 bits: a handful of coordinates in the hundreds of millions already
                // passes the 32-bit range.
                int64_t sx = 0, sy = 0;
                for (const Pt& p : outline[0])
                    sx += p.x, sy += p.y;
                area.centre = Pt{int32_t(sx / int64_t(outline[0].size())),
                                 int32_t(sy / int64_t(outline[0].size()))};
            }
            area.outlines.push_back(std::move(outline));
        }
        if (!area.outlines.empty()) out.push_back(std::move(area));
    }
    std::sort(out.begin(), out.end(),
              [](const AdminArea& a, const AdminArea& b) { return a.name < b.name; });
    return out;
}

KitDistrict DistrictOf(const AdminArea& a, uint32_t code, uint32_t parent, uint8_t level,
                       const std::u16string& name) {
    KitDistrict d{code, parent, name, level, {a.centre.x, a.centre.y}, {}};
    for (const auto& outline : a.outlines) {
        std::vector<std::vector<KitPoint>> rings;
        for (const Ring& r : outline) {
            std::vector<KitPoint> ring;
            for (const Pt& p : r)
                ring.push_back({p.x, p.y});
            rings.push_back(std::move(ring));
        }
        d.outlines.push_back(std::move(rings));
    }
    return d;
}

// Builds a three-level tree for each row of tiles: one level-1 district, then level-6 areas, then
// level-8 areas. Row 0 starts at 990000; its first city is 990100 with counties 990101, 990102 and
// so on, the next city 990200, and row 1 starts at 980000. Codes stay distinct while a city has
// fewer than 100 counties and a row fewer than 100 cities.
void CompileDistricts(const OsmBackgroundIn& in, const std::vector<std::u16string>* words,
                      int32_t homeX, int32_t homeY, BackgroundTiles tiles, BackgroundLayer* out) {
    const std::vector<AdminArea> areas = AdminAreas(in);
    // The prefix gives districts a hash of their own, so a district and a place with the same name
    // do not simply share a word. Without a word list, all get one fixed word.
    auto word = [&](const std::string& name) {
        if (words == nullptr || words->empty()) return std::u16string(u"\u5730\u540d");
        return (*words)[Fnv1a("district " + name) % words->size()];
    };
    auto row = [&](const KitDistrict& d, const std::string& name) {
        std::string utf8;
        for (char16_t c : d.name) {
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                // Three-byte UTF-8 form: U+7701 becomes E7 9C 81.
                utf8 += char(0xE0 | (c >> 12));
                utf8 += char(0x80 | ((c >> 6) & 0x3F));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        out->districtsTsv += std::to_string(d.code) + "\t" + std::to_string(d.parent) + "\t" +
                             std::to_string(d.level) + "\t" + utf8 + "\t" + name + "\n";
    };
    for (int32_t r = 0; r < tiles.rows; ++r) {
        std::vector<const AdminArea*> countries; // of the row's copies, west to east
        for (int32_t c = 0; c < tiles.cols; ++c) {
            // The home point moved to this copy of the map. The level-2 area holding it stands for
            // the copy; a copy whose point lies in none is left out.
            const Pt home{int32_t(homeX + int64_t(c) * tiles.width),
                          int32_t(homeY + int64_t(r) * tiles.height)};
            const AdminArea* country = nullptr;
            for (const AdminArea& a : areas)
                if (a.level == 2 && a.Holds(home)) country = &a;
            if (country != nullptr) countries.push_back(country);
        }
        if (countries.empty()) continue;
        const uint32_t province = 990000 - 10000 * uint32_t(r);
        KitDistrict whole =
            DistrictOf(*countries[0], province, 0, 1, word(countries[0]->name) + u"\u7701");
        // The other copies' countries add their outlines to the same district, which keeps the
        // name and centre of the first.
        for (size_t k = 1; k < countries.size(); ++k) {
            KitDistrict part = DistrictOf(*countries[k], province, 0, 1, whole.name);
            whole.outlines.insert(whole.outlines.end(), part.outlines.begin(), part.outlines.end());
        }
        out->districts.push_back(std::move(whole));
        // Read back from the list because the local district has just been moved into it.
        row(out->districts.back(), countries[0]->name);
        // Runs on across the row's countries, so cities of a later copy continue the numbering
        // instead of starting again.
        uint32_t city = province;
        for (const AdminArea* country : countries)
            for (const AdminArea& c : areas) {
                if (c.level != 6 || !country->Holds(c.centre)) continue;
                city += 100;
                out->districts.push_back(
                    DistrictOf(c, city, province, 2, word(c.name) + u"\u5e02"));
                row(out->districts.back(), c.name);
                uint32_t county = city;
                for (const AdminArea& m : areas) {
                    if (m.level != 8 || !c.Holds(m.centre)) continue;
                    ++county;
                    out->districts.push_back(
                        DistrictOf(m, county, city, 3, word(m.name) + u"\u533a"));
                    row(out->districts.back(), m.name);
                }
            }
    }
}

} // namespace

// Adds its results to *out without clearing it. Returns false only when the extract cannot be
// read, and *out is then unchanged.
bool CompileBackground(const std::string& extract, const std::vector<std::u16string>* placeWords,
                       BackgroundLayer* out, std::string* error, int64_t lonMoveE7, int32_t homeX,
                       int32_t homeY, BackgroundTiles tiles) {
    s_LonMoveE7 = lonMoveE7;
    std::vector<Feature> features;
    std::vector<Place> places;
    OsmBackgroundIn in;
    if (!ReadOsmBackground(
            extract,
            {"landuse", "natural", "leisure", "building", "waterway", "amenity", "boundary"}, &in,
            error))
        return false;
    CompileDistricts(in, placeWords, homeX, homeY, tiles, out);
    for (const OsmAreaIn& a : in.areas)
        CollectArea(a, &features);
    for (const OsmLineIn& w : in.lines)
        CollectLine(w, in.adminLevels, &features);
    for (const OsmPlaceIn& n : in.places) {
        std::string place = OsmTagValue(n.tags, "place");
        int32_t code = place == "city" || place == "town" || place == "suburb" ? BG_PLACE_TOWN
                                                                               : BG_PLACE_VILLAGE;
        std::string name = OsmTagValue(n.tags, "name");
        // An unnamed place hashes its id instead, so it too gets a repeatable word.
        std::string key = name.empty() ? std::to_string(n.id) : name;
        std::u16string word = u"\u5730\u540d";
        if (placeWords != nullptr && !placeWords->empty())
            word = (*placeWords)[Fnv1a(key) % placeWords->size()];
        places.push_back(
            {code, FromLocation(n.at), word + (code == BG_PLACE_TOWN ? u"\u9547" : u"\u6751")});
    }
    // Stable order whatever the assembler's order was.
    std::stable_sort(features.begin(), features.end(), [](const Feature& a, const Feature& b) {
        // Reading the first point is valid because the collectors never store an empty shape. The
        // order set here is also the order of the items within a class.
        if (a.cls != b.cls) return a.cls < b.cls;
        if (a.points.front().x != b.points.front().x)
            return a.points.front().x < b.points.front().x;
        if (a.points.front().y != b.points.front().y)
            return a.points.front().y < b.points.front().y;
        return a.points.size() < b.points.size();
    });

    // cell -> class -> items
    std::map<int32_t, std::map<int32_t, std::vector<Bytes>>> shapes;
    std::map<int32_t, std::map<int32_t, std::vector<Bytes>>> names;
    const double perUnit = kMetresPerUnitY;
    for (int32_t level = BG_FIRST_LEVEL; level <= BG_LAST_LEVEL; ++level) {
        for (const Feature& f : features) {
            if (!KeptAbove(f, level)) continue;
            // Tolerances turn from metres into units by the north-south scale: 5 m is about 162
            // units. The same count east-west is about 3.4 m, so detail in that direction is
            // thinned slightly less.
            Ring pts = level == BG_FIRST_LEVEL
                           ? f.points
                           : DouglasPeucker(f.points, kTolerance[level] / perUnit, f.area);
            // Thinning can flatten a small area to two points; it then vanishes from this level.
            if (pts.size() < (f.area ? 3u : 2u)) continue;
            int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
            for (const Pt& p : pts)
                bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x),
                by1 = std::max(by1, p.y);
            // The box may touch cells that the shape itself misses. Clipping then yields no
            // pieces, and no entry is made for the cell.
            for (int32_t cell : CellsOfBox(level, bx0, by0, bx1, by1)) {
                int32_t x0, y0, x1, y1;
                CellRect(cell, &x0, &y0, &x1, &y1);
                Packing pack = PackingOf(cell);
                std::vector<Ring> pieces;
                if (f.area) {
                    AreaPieces(pts, x0, y0, x1, y1, &pieces);
                } else {
                    for (Ring& piece : ClipLine(pts, x0, y0, x1, y1)) {
                        // Consecutive chunks share a point so the line has no gap. With a limit of
                        // 2,000, a piece of 4,500 points is cut into points 0-1999, 1999-3998 and
                        // 3998-4499.
                        for (size_t at = 0; at + 1 < piece.size(); at += BG_MAX_ITEM_POINTS - 1) {
                            size_t end = std::min(piece.size(), at + BG_MAX_ITEM_POINTS);
                            pieces.push_back(
                                Ring(piece.begin() + long(at), piece.begin() + long(end)));
                        }
                    }
                }
                for (const Ring& piece : pieces)
                    shapes[cell][f.cls].push_back(ShapeItem(pack, piece));
            }
        }
        if (level == BG_FIRST_LEVEL)
            for (const Place& p : places) {
                int32_t cell = CellIdAtPoint(level, p.at.x, p.at.y);
                if (cell > 0) names[cell][p.code].push_back(PlaceItem(PackingOf(cell), p));
            }
    }
    // The union of both maps, so a cell with names but no shapes is still written. Looping over
    // this separate set also lets the [] lookups below insert empty entries safely.
    std::set<int32_t> cells;
    for (const auto& [cell, m] : shapes)
        cells.insert(cell);
    for (const auto& [cell, m] : names)
        cells.insert(cell);
    for (int32_t cell : cells) {
        int32_t level = CellLevel(cell);
        std::vector<Group> kind0, kind1;
        auto& s = shapes[cell];
        // The feature id joins level and class, so class 7 at level 3 is 307; this needs classes
        // below 100.
        for (int32_t cls : kAreaOrder)
            if (s.count(cls))
                kind0.push_back(
                    {level * 100 + cls, 1, uint8_t(cls == BG_BUILDING ? 0x03 : 0xFF), s[cls]});
        for (int32_t cls : kLineOrder)
            if (s.count(cls)) kind0.push_back({level * 100 + cls, 2, 0xFF, s[cls]});
        for (auto& [code, items] : names[cell])
            kind1.push_back({code, 4, 0xFF, items});
        // Counts items after clipping: an area cut into four cells adds four.
        for (const Group& g : kind0)
            out->items[g.featureId] += int32_t(g.items.size());
        for (const Group& g : kind1)
            out->places += int32_t(g.items.size());
        // The position gives the unit's kind: shapes first, names second. A missing kind is left
        // as empty bytes so the other keeps its place.
        out->cells.push_back(KitCell{cell,
                                     {kind0.empty() ? Bytes() : BuildUnit(cell, 0, kind0),
                                      kind1.empty() ? Bytes() : BuildUnit(cell, 1, kind1)}});
    }
    return true;
}
