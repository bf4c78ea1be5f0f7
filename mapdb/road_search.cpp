/*
 * Finds road links, and objects beside the roads, around a point, and reads single facts of a link
 * such as its number, kind or branch. The radius searches share one path: turn the radius into a
 * box in map units, list the cells it touches, open a checked view of each, drop items whose box
 * misses, and measure the rest in metres. The link searches shrink the box with each better hit,
 * so later cells and items fall out before their points are decoded. Nothing is kept between
 * calls. Views and point blocks free themselves on return, while raw MapAlloc buffers must reach
 * their MapFree by hand.
 */
#include "mapdb/road_search.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/road_topology.h"
#include "platform/utf16text.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t kShapeRoom = 1024; // points decoded per link (the kit splits longer links)

// mx and my are metres per map unit, kx and ky the inverse in 1/1024 steps. With mx 0.5, kx is
// 2048, and 100 m becomes (2048 * 100) >> 10 = 200 units.
struct Factors {
    double mx = 0, my = 0;
    int32_t kx = 0, ky = 0, k = 0; // map units per metre, scaled by 1,024
};

// False when no usable scale exists at the point; the searches then report nothing found. k is the
// larger inverse factor, so a square box built with it does not cut the finer axis short.
bool FactorsAt(int32_t x, int32_t y, Factors* f) {
    if (MetresPerUnit(x, y, &f->mx, &f->my) != 0 || f->mx <= 0 || f->my <= 0) return false;
    f->kx = int32_t(1024 / f->mx);
    f->ky = int32_t(1024 / f->my);
    f->k = f->kx > f->ky ? f->kx : f->ky;
    return f->kx > 0 && f->ky > 0;
}

// A MapAlloc block given back on every path.
struct PointBlock {
    // May be null after a failed allocation, so a user tests it or passes it to ShapeDistance,
    // which copes with null.
    GeoPoint* points = static_cast<GeoPoint*>(MapAlloc(kShapeRoom * sizeof(GeoPoint)));
    PointBlock() = default;
    PointBlock(const PointBlock&) = delete;
    PointBlock& operator=(const PointBlock&) = delete;
    ~PointBlock() {
        if (points != nullptr) MapFree(points);
    }
};

// Edges count as inside, so boxes that just touch meet. Both boxes need their lower corner first.
bool BoxesMeet(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1, const GeoRect& b) {
    return ax0 <= b.x1 && ax1 >= b.x0 && ay0 <= b.y1 && ay1 >= b.y0;
}

// Distance in metres from (x, y) to a shape item; twice the limit without a point block.
double ShapeDistance(const RoadView& rv, const LinkShapeInfo& s, int32_t x, int32_t y,
                     const Factors& f, int32_t window, double limit, GeoPoint* points) {
    if (points == nullptr) return 2 * limit;
    int32_t n = 0;
    while (n < s.pointCount && n < kShapeRoom &&
           ShapePoint(&rv.v, rv.u, s, n, &points[n].x, &points[n].y))
        ++n;
    // A one-point shape is doubled into a segment of zero length, so the polyline distance has a
    // segment to measure.
    if (n == 1) points[n++] = points[0];
    return ScaledPolylineDistance(x, y, window, limit, points, n, f.kx, f.ky);
}

// Sums are made in 64 bits and clamped, so a point near the end of the int32 range gets a cut-off
// box instead of one that wraps round to the far side.
GeoRect Around(int32_t x, int32_t y, int64_t hx, int64_t hy) {
    auto clamp = [](int64_t v) {
        return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    return GeoRect{clamp(int64_t(x) - hx), clamp(int64_t(y) - hy), clamp(int64_t(x) + hx),
                   clamp(int64_t(y) + hy)};
}

// The box narrowed to the point +- e where that is smaller.
void Shrink(GeoRect* box, int32_t x, int32_t y, int64_t e) {
    // The half-widths are read back from the upper corner, which relies on the box being centred
    // on the point. A half-width of 200 with e 76 becomes 76; with e 300 it stays 200.
    int64_t hx = int64_t(box->x1) - x, hy = int64_t(box->y1) - y;
    *box = Around(x, y, e < hx ? e : hx, e < hy ? e : hy);
}

// Every shape item of the records of item kind 5 in a view.
template <typename Visit>
void ForEachShapeItem(RoadView& rv, Visit visit) {
    // The walk moves the cursor inside the view, hence the non-const RoadView, and a visitor must
    // not seek in the same view. A visitor returns false to end the whole walk; an item that
    // cannot be read is passed over.
    for (int32_t r = 0; r < rv.v.recordCount; ++r) {
        // The seek must come first: itemKind describes the record it has just moved to.
        if (SeekCellUnitRecord(r, &rv.v) != 0 || rv.v.cursor.itemKind != ITEM_KIND_LINK_SHAPE)
            continue;
        for (const uint8_t* it = NextCellUnitRecord(&rv.v); it != nullptr;
             it = NextCellUnitRecord(&rv.v)) {
            LinkShapeInfo s;
            if (ReadShapeItem(rv.u, it, &s) && !visit(s)) return;
        }
    }
}

// The stored corners are 16-bit and relative to the unit; they have to be decoded to map units
// before they can be compared with a search box.
void ItemBox(const RoadView& rv, const LinkShapeInfo& s, int32_t* x0, int32_t* y0, int32_t* x1,
             int32_t* y1) {
    DecodeRecordPoint(&rv.v, s.ax, s.ay, x0, y0);
    DecodeRecordPoint(&rv.v, s.bx, s.by, x1, y1);
}

int CellRectAdapter(uint32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    return CellRect(int32_t(id), x0, y0, x1, y1);
}

// The named and kind-10 searches: the nearest item that `match` accepts, in layer 6.
template <typename Match>
int32_t NearestMatching(int32_t level, int32_t x, int32_t y, int32_t radiusM, Match match,
                        int32_t* link, int32_t* cell, uint16_t* startNode, uint16_t* endNode,
                        uint8_t* code) {
    *link = -1;
    *cell = -1;
    *startNode = 0xFFFF;
    *endNode = 0xFFFF;
    // The outputs are already reset here, so each failure below leaves -1 and 0xFFFF behind. The
    // radius is in metres, 0 to 30000.
    if (radiusM < 0 || radiusM > 30000) return MAPDB_BAD_ARGUMENT;
    Factors f;
    if (!FactorsAt(x, y, &f)) return 1;
    const int32_t k = f.k;
    // The product is taken in 64 bits because a large factor times 30000 can pass the int32 range
    // before the shift.
    GeoRect box = Around(x, y, (int64_t(f.kx) * radiusM) >> 10, (int64_t(f.ky) * radiusM) >> 10);
    int32_t cells[64];
    int32_t got = ListCellsNearestFirst(1, level, x, y, box.x0, box.y0, box.x1, box.y1, cells, 64);
    if (got < 1) return 1;
    PointBlock block;
    if (block.points == nullptr) return MAPDB_OUT_OF_MEMORY;
    double best = -1;
    for (int32_t c = 0; c < got; ++c) {
        int32_t cx0, cy0, cx1, cy1;
        CellRect(cells[c], &cx0, &cy0, &cx1, &cy1);
        // Tested against the current box, not the one the cells were listed with: after a close
        // hit, remaining cells can be skipped without loading them.
        if (!BoxesMeet(cx0, cy0, cx1, cy1, box)) continue;
        RoadView rv;
        // A cell that does not open is skipped, so the search answers from the cells that do.
        if (rv.Open(cells[c], 6) != 0) continue;
        ForEachShapeItem(rv, [&](const LinkShapeInfo& s) {
            int32_t ax, ay, bx, by;
            ItemBox(rv, s, &ax, &ay, &bx, &by);
            // Cheap tests go first, since measuring decodes every point of the shape. Returning
            // true here means "go on with the next item".
            if (!BoxesMeet(ax, ay, bx, by, box) || !match(rv.u, s)) return true;
            double d = ShapeDistance(rv, s, x, y, f, box.x1 - x, 2.0 * radiusM, block.points);
            // On a tie the link found first stays.
            if (best >= 0 && d >= best) return true;
            // Zeroed beforehand, so a failed read that writes nothing yields node number 0, which
            // names no node.
            LinkAttrInfo a{};
            ReadLinkAttr(rv.u, s.link, &a);
            best = d;
            *link = s.link;
            *cell = rv.u.cell;
            *startNode = uint16_t(a.startNode);
            *endNode = uint16_t(a.endNode);
            if (code != nullptr) *code = uint8_t(s.code);
            // Rounds the distance up to whole metres before shrinking, so that a closer link is
            // not lost. With d 37.6 and k 2048 the new half-width is (38 * 2048) >> 10 = 76 units.
            Shrink(&box, x, y, ((int64_t(std::trunc(d)) + 1) * k) >> 10);
            return true;
        });
    }
    // The box reaches past the circle at its corners: with a radius of 100, a link 80 m east and
    // 80 m north lies in the box but is 113 m away, and is refused here.
    return best >= 0 && best <= radiusM ? MAPDB_OK : 1;
}

} // namespace

// Here the radius is in map units, while distances are compared in metres. Two candidates are
// tracked: the primary one, and the nearest link with a non-zero structure, which is returned with
// quality 1 when no primary exists.
int32_t FindNearestLink(int32_t level, int32_t x, int32_t y, int32_t radius, int32_t* link,
                        int32_t* cell, int32_t* quality) {
    *link = -1;
    *cell = -1;
    *quality = 0;
    if (radius < 0) return MAPDB_BAD_ARGUMENT;
    Factors f;
    if (!FactorsAt(x, y, &f)) return 1;
    // The radius in metres by the x scale: 400 units at 0.5 m give 200. Above 1,000,000 units a
    // flat 30000 m is used.
    double limit = radius > 1000000 ? 30000.0 : std::trunc(radius * f.mx);
    GeoRect box = Around(x, y, radius, radius);
    int32_t cells[64];
    int32_t got = ListCellsNearestFirst(1, level, x, y, box.x0, box.y0, box.x1, box.y1, cells, 64);
    if (got < 1) return 1;
    PointBlock block;
    double primary = -1, secondary = -1;
    int32_t secondLink = -1, secondCell = -1;
    for (int32_t c = 0; c < got; ++c) {
        int32_t cx0, cy0, cx1, cy1;
        CellRect(cells[c], &cx0, &cy0, &cx1, &cy1);
        if (!BoxesMeet(cx0, cy0, cx1, cy1, box)) continue;
        RoadView rv;
        if (rv.Open(cells[c], 5) != 0) continue;
        ForEachShapeItem(rv, [&](const LinkShapeInfo& s) {
            int32_t ax, ay, bx, by;
            ItemBox(rv, s, &ax, &ay, &bx, &by);
            // Links closed in both directions are never candidates, not even as the fallback.
            if (!BoxesMeet(ax, ay, bx, by, box) || s.code == TRAVEL_NONE) return true;
            int32_t window = box.x1 - x > box.y1 - y ? box.x1 - x : box.y1 - y;
            double d = ShapeDistance(rv, s, x, y, f, window, limit, block.points);
            if (s.structure != 0 && (secondary < 0 || d < secondary)) {
                secondary = d;
                secondLink = s.link;
                secondCell = rv.u.cell;
            }
            // A link with elevation 3 or more, or with a structure, competes only within 10 m.
            // Structure 1 at 12 m can serve just as the fallback, at 8 m it can win outright;
            // elevation 4 without structure at 12 m is dropped altogether.
            bool competes = !((s.elevation >= 3 || s.structure != 0) && d > 10);
            if (competes && (primary < 0 || d < primary)) {
                primary = d;
                *link = s.link;
                *cell = rv.u.cell;
                int64_t e = ((int64_t(std::trunc(d)) + 1) * f.k) >> 10;
                // Only a primary hit narrows the box. A fallback hit must not, because a primary
                // link farther out still takes precedence over it.
                if (e < radius) Shrink(&box, x, y, e);
            }
            return true;
        });
    }
    if (primary < 0 && secondary >= 0) {
        *link = secondLink;
        *cell = secondCell;
        *quality = 1;
        primary = secondary;
    }
    if (primary < 0) return 1;
    if (primary <= limit || (secondary >= 0 && secondary <= limit)) return MAPDB_OK;
    return 1;
}

// Searches in growing rings, each twice the last: a radius of 320 tries 10, 20, 40, 80, 160 and
// 320. The first ring with a quality 0 link decides.
int32_t SnapPointToLink(int32_t level, int32_t x, int32_t y, int32_t radius, int16_t* link,
                        int32_t* cell) {
    *link = -1;
    *cell = -1;
    bool remembered = false;
    int32_t rc = 1;
    for (int32_t s = 5; s >= 0; --s) {
        int32_t l, c, q;
        rc = FindNearestLink(level, x, y, radius >> s, &l, &c, &q);
        if (rc != 0) continue;
        if (q == 0) {
            *link = int16_t(l);
            *cell = c;
            return MAPDB_OK;
        }
        // Keeps the fallback of the smallest ring that had one; larger rings may replace it only
        // with a quality 0 link.
        if (!remembered) {
            remembered = true;
            *link = int16_t(l);
            *cell = c;
        }
    }
    // Without any hit, rc is that of the last, full-radius round, so a negative radius comes back
    // as MAPDB_BAD_ARGUMENT.
    return remembered ? MAPDB_OK : rc;
}

int32_t FindNamedRoadNear(int32_t level, int32_t x, int32_t y, int32_t radiusM,
                          const char16_t* name, int32_t* link, int32_t* cell, uint16_t* startNode,
                          uint16_t* endNode) {
    if (name == nullptr) return MAPDB_BAD_ARGUMENT;
    return NearestMatching(
        level, x, y, radiusM,
        [&](const RoadUnits& u, const LinkShapeInfo& s) {
            // A link without a name has offset -1, which is passed on as 0; a null text never
            // matches.
            const char16_t* own = PoolText(u, s.nameOffset < 0 ? 0 : s.nameOffset);
            return own != nullptr && CompareWideBytes(own, name) == 0;
        },
        link, cell, startNode, endNode, nullptr);
}

// code may be null. Unlike the other outputs it is not reset, so it keeps the caller's value when
// no link is taken.
int32_t FindNearestKind10Link(int32_t level, int32_t x, int32_t y, int32_t radiusM, int32_t* link,
                              int32_t* cell, uint16_t* startNode, uint16_t* endNode,
                              uint8_t* code) {
    return NearestMatching(
        level, x, y, radiusM, [](const RoadUnits&, const LinkShapeInfo& s) { return s.kind == 10; },
        link, cell, startNode, endNode, code);
}

// Binary search over distances in ascending order. For 30 among 10, 20, 40 it returns 2; an empty
// list gives 0. Among equal distances it returns whichever one it meets, not necessarily the
// first.
int32_t InsertPositionByDistance(int32_t distance, const NearbyObject* objects, int32_t n) {
    int32_t lo = 0, hi = n - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        if (objects[mid].distanceM == distance) return mid;
        if (objects[mid].distanceM < distance)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

// Fills out in ascending distance and returns the number of entries, or -1 when the cell buffer
// cannot be allocated. The radius is forced into 1 to 10000 m rather than refused.
int32_t CollectObjectsAround(int32_t x, int32_t y, int32_t radiusM, NearbyObject* out,
                             int32_t max) {
    if (out != nullptr && max > 0) std::memset(out, 0, sizeof(NearbyObject) * size_t(max));
    if (out == nullptr || max < 1) return 0;
    int32_t* cells = static_cast<int32_t*>(MapAlloc(100 * sizeof(int32_t)));
    if (cells == nullptr) return -1;
    if (radiusM > 10000) radiusM = 10000;
    if (radiusM <= 0) radiusM = 1;
    Factors f;
    int32_t n = 0;
    if (FactorsAt(x, y, &f)) {
        GeoRect box =
            Around(x, y, (int64_t(f.kx) * radiusM) >> 10, (int64_t(f.ky) * radiusM) >> 10);
        int32_t count = 100;
        int32_t got = ListCellsInRect(0, 2, box.x0, box.y0, box.x1, box.y1, &count, cells);
        // Keeps the sort and the loop below within the 100 slots of the buffer.
        if (got > 100) got = 100;
        if (got > 0)
            SortCellsByDistanceWith(x, y, got, reinterpret_cast<uint32_t*>(cells), CellRectAdapter);
        int32_t limit = radiusM;
        for (int32_t c = 0; c < got; ++c) {
            int32_t cx0, cy0, cx1, cy1;
            CellRect(cells[c], &cx0, &cy0, &cx1, &cy1);
            if (!PointNearRect(x, y, radiusM, cx0, cy0, cx1, cy1, f.kx, f.ky)) continue;
            RoadView rv;
            if (rv.Open(cells[c], 8) != 0) continue;
            for (int32_t r = 0; r < rv.v.recordCount; ++r) {
                if (SeekCellUnitRecord(r, &rv.v) != 0 ||
                    rv.v.cursor.itemKind != ITEM_KIND_ROUTE_OBJECT)
                    continue;
                for (const uint8_t* it = NextCellUnitRecord(&rv.v); it != nullptr;
                     it = NextCellUnitRecord(&rv.v)) {
                    int32_t ox = GetLeI32(it + 4), oy = GetLeI32(it + 8);
                    if (ox < box.x0 || ox > box.x1 || oy < box.y0 || oy > box.y1) continue;
                    int32_t d = ScaledPointDistance(x, y, ox, oy, f.kx, f.ky);
                    // limit is the radius until the list is full, then the distance of the last
                    // entry. An object exactly at that distance still passes and pushes the last
                    // entry out.
                    if (d > limit) continue;
                    int32_t at = InsertPositionByDistance(d, out, n);
                    if (n < max) {
                        std::memmove(out + at + 1, out + at, sizeof(NearbyObject) * size_t(n - at));
                        ++n;
                    } else {
                        if (at >= max) continue;
                        // The list is full, so the last entry is overwritten: with max 3 and
                        // position 1, entry 1 moves to 2 and the old entry 2 is lost.
                        std::memmove(out + at + 1, out + at,
                                     sizeof(NearbyObject) * size_t(max - 1 - at));
                    }
                    NearbyObject& o = out[at];
                    // The slot still holds the entry that was shifted away. Clearing it also ends
                    // a shorter text, since the copy loop below writes no terminator.
                    std::memset(&o, 0, sizeof o);
                    o.kind = GetLe32(it);
                    o.x = ox;
                    o.y = oy;
                    o.attributes = GetLe32(it + 12);
                    o.heading = GetLeI16(it + 16);
                    o.value = GetLeI16(it + 18);
                    o.distanceM = d;
                    uint32_t text = GetLe32(it + 20);
                    // An offset from the start of the unit, not into a text pool; 0 means no text.
                    if (text != 0) {
                        // Checked to end inside the unit when the unit was opened.
                        const char16_t* t = reinterpret_cast<const char16_t*>(rv.v.data + text);
                        for (int32_t i = 0; i < 31 && t[i] != 0; ++i)
                            o.text[i] = t[i];
                    }
                    if (n == max) limit = out[max - 1].distanceM;
                }
            }
        }
    }
    // The loops above leave by continue alone; a return added there would have to free this buffer
    // first.
    MapFree(cells);
    return n;
}

// size carries the capacity of dest in bytes on entry and the bytes written on return, 0 on
// failure. The value is copied as UTF-16, although dest is a char pointer.
int32_t GetRoadNumber(int32_t cell, int32_t link, char* dest, int32_t* size) {
    int32_t capacity = *size;
    *size = 0;
    if (capacity < 1 || dest == nullptr) return MAPDB_BAD_ARGUMENT;
    std::memset(dest, 0, size_t(capacity));
    RoadView rv;
    int32_t rc = rv.Open(cell, 2);
    if (rc != 0) return rc;
    if (link < 1 || link > rv.u.shapeCount) return MAPDB_BAD_ARGUMENT;
    LinkShapeInfo s;
    if (!ReadLinkShape(rv.u, link, &s)) return MAPDB_BAD_ARGUMENT;
    const char16_t* text = PoolText(rv.u, s.attrOffset);
    if (text == nullptr) return MAPDB_DATA_ABSENT;
    int32_t bytes = 0;
    const char16_t* value = FindAttributeValue(text, "RouteNo=", &bytes);
    if (value == nullptr) return MAPDB_DATA_ABSENT;
    // A value that does not fit is cut to leave two zero bytes as its terminator: 20 bytes into a
    // capacity of 16 become 14. A capacity of 1 would give -1, hence the test that follows.
    int32_t n = bytes < capacity ? bytes : capacity - 2;
    if (n < 0) n = 0;
    std::memcpy(dest, value, size_t(n));
    *size = n;
    return MAPDB_OK;
}

int32_t GetRoadLinkKind(int32_t cell, int32_t link, int32_t, int32_t* kind) {
    if (kind == nullptr) return MAPDB_BAD_ARGUMENT;
    *kind = -1;
    RoadView rv;
    int32_t rc = rv.Open(cell, 2);
    if (rc != 0) return rc;
    LinkShapeInfo s;
    if (link < 1 || link > rv.u.shapeCount || !ReadLinkShape(rv.u, link, &s))
        return MAPDB_BAD_ARGUMENT;
    *kind = s.kind;
    return MAPDB_OK;
}

// Returns -1 without a BranchNo entry, but 0 for an entry without digits.
int32_t GetBranchNumber(const char16_t* attributes) {
    int32_t bytes = 0;
    const char16_t* value = FindAttributeValue(attributes, "BranchNo=", &bytes);
    if (value == nullptr) return -1;
    int32_t number = 0;
    // Both bytes of each unit are looked at, low one first, and non-digits are skipped. The units
    // '1' and '2' give 12, and so does a single unit 0x3231 that packs both digits.
    for (int32_t i = 0; i < bytes / 2; ++i)
        for (uint8_t b : {uint8_t(value[i] & 0xFF), uint8_t(value[i] >> 8)})
            if (b >= '0' && b <= '9') number = number * 10 + (b - '0');
    return number;
}

int32_t GetLinkBranchNumber(int32_t cell, int32_t link) {
    int32_t base = 0;
    RoadView rv;
    // A cell with base data answers from its layer-6 extra record alone, with no fall back to the
    // attribute text; other cells use the layer-2 text.
    if (CellHasBaseData(cell, &base) == 0 && base) {
        if (rv.Open(cell, 6) != 0) return -1;
        LinkAttrInfo a;
        int32_t branch = -1;
        if (ReadLinkAttr(rv.u, link, &a) && a.extra > 0 && (a.flags & (1u << 15)) &&
            ReadLinkExtra(rv.u, a.extra, nullptr, nullptr, &branch))
            return branch;
        return -1;
    }
    if (rv.Open(cell, 2) != 0) return -1;
    LinkShapeInfo s;
    if (!ReadLinkShape(rv.u, link, &s)) return -1;
    return GetBranchNumber(PoolText(rv.u, s.attrOffset));
}

// Moves the point onto the link's counterpart in the cell at the given level. X and Y start as the
// input point, so they are usable whatever is returned: 0 also covers cases where no move is
// needed, -1 means the counterpart could not be looked up.
int32_t SnapToLinkShape(int32_t cell, int32_t link, int32_t level, int32_t x, int32_t y, int32_t* X,
                        int32_t* Y) {
    *X = x;
    *Y = y;
    int32_t base = 0, upperCell = -1, upperBase = 0;
    if (CellHasBaseData(cell, &base) != 0 || !base) return 0;
    if (CellIdAtLevel(level, cell, &upperCell) != 0 || upperCell == -1) return 0;
    if (CellLevel(upperCell) <= 2 && CellHasBaseData(upperCell, &upperBase) == 0 && upperBase)
        return 0;
    RoadView rv;
    // Opened through OpenRoadCell instead of rv.Open, so the tables must be read by hand before
    // ReadLinkAttr. The destructor of rv still gives the view back.
    if (OpenRoadCell(cell, 6, &rv.v) != 0) return -1;
    ReadRoadUnits(&rv.v, &rv.u);
    LinkAttrInfo a;
    if (!ReadLinkAttr(rv.u, link, &a)) return -1;
    // Levels 2 and 3 share one counterpart; a level outside 2 to 5 has none and ends in -1.
    int32_t upper = level == 2 || level == 3 ? a.level2
                    : level == 4             ? a.level4
                    : level == 5             ? a.level5
                                             : -1;
    if (upper == -1) return -1;
    GeoPoint* points = static_cast<GeoPoint*>(MapAlloc(256 * sizeof(GeoPoint)));
    if (points == nullptr) return -1;
    int32_t count = 256;
    GetLinkShapePoints(upperCell, upper, &count, points);
    if (count > 0) {
        GeoPoint foot{x, y};
        int32_t segment = 0;
        if (NearestPointOnPolyline(count, points, GeoPoint{x, y}, &foot, &segment) == 0) {
            *X = foot.x;
            *Y = foot.y;
        }
    }
    MapFree(points);
    return 0;
}

// Takes the first suitable link in the order FindLinksNearPoint lists them, from at most 64,
// without comparing distances itself.
int32_t FindPictureLinkNear(int32_t x, int32_t y, int32_t half, int32_t* cell, int32_t* link,
                            uint16_t* picture1, uint16_t* picture2) {
    *cell = -1;
    *link = -1;
    *picture1 = *picture2 = 0xFFFF;
    LinkRef near[64];
    int32_t count = 0;
    FindLinksNearPoint(x, y, half, 64, &count, near);
    for (int32_t i = 0; i < count; ++i) {
        RoadView rv;
        if (rv.Open(int32_t(near[i].cell), 6) != 0) continue;
        LinkAttrInfo a;
        int32_t p1 = 0, p2 = 0;
        // The link needs an extra record, flag bit 13 and at least one positive picture number. A
        // missing one of the pair is reported as 0xFFFF.
        if (!ReadLinkAttr(rv.u, near[i].link, &a) || a.extra <= 0 || !(a.flags & (1u << 13)) ||
            !ReadLinkExtra(rv.u, a.extra, &p1, &p2, nullptr) || (p1 <= 0 && p2 <= 0))
            continue;
        *cell = int32_t(near[i].cell);
        *link = near[i].link;
        *picture1 = p1 > 0 ? uint16_t(p1) : 0xFFFF;
        *picture2 = p2 > 0 ? uint16_t(p2) : 0xFFFF;
        return MAPDB_OK;
    }
    return 1;
}

// Returns 0 and adds nothing when the list is full, 1 after adding. A negative count is treated as
// an empty list.
int32_t AppendLinkRef(int32_t capacity, LinkRef* list, int32_t* count, int32_t cell, int32_t link,
                      int32_t direction) {
    if (*count < 0) *count = 0;
    if (*count >= capacity) return 0;
    list[(*count)++] =
        LinkRef{uint16_t(link), uint8_t(direction), LINK_CODE_UNKNOWN, uint32_t(cell)};
    return 1;
}

// Link numbers repeat from cell to cell, so both fields must agree; direction and code are
// ignored. An empty list shares nothing.
int32_t LinkListsShareLink(const LinkRef* a, int32_t na, const LinkRef* b, int32_t nb) {
    for (int32_t i = 0; i < na; ++i)
        for (int32_t j = 0; j < nb; ++j)
            if (a[i].cell == b[j].cell && a[i].link == b[j].link) return 1;
    return 0;
}

// The middle of the shorter arc between two headings in degrees, as 0 to 359. For 350 and 20, d is
// 30, half is 15, and 365 wraps to 5.
int32_t MeanHeading(int32_t a, int32_t b) {
    int32_t d = ((b - a) % 360 + 360) % 360;
    if (d >= 180) d -= 360; // -180..179
    // Halves round down for negative d too, so swapping the headings gives the same result: 0 and
    // 5 yield 2 either way. Exactly opposite headings are the exception: 0 and 180 give 270, 180
    // and 0 give 90.
    int32_t half = d >= 0 ? d / 2 : -((-d + 1) / 2);
    return ((a + half) % 360 + 360) % 360;
}
