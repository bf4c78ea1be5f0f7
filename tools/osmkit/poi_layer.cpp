/*
 * Turns tagged OpenStreetMap nodes and closed ways into a list of named POIs. CompilePois first
 * collects the points of the named roads into a grid and boxes the district outlines, since each
 * POI then needs a nearest road and a district. Nodes go through Add first, then ways, reduced to
 * one point by RingCentroid. Add looks up district and road, lets PoiName build the text and
 * appends to the layer's parallel lists. The layer's cells are computed last, from the finished
 * list.
 */
#include "tools/osmkit/poi_layer.h"

#include "tools/osmkit/osm_tag.h"

#include "tools/searchkit/poi_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

struct TagRule {
    const char* key;
    const char* value;
    uint32_t code;
};

// In the order they are tried.
constexpr TagRule kRules[] = {
    {"amenity", "restaurant", 1101},  {"amenity", "fast_food", 1105},
    {"amenity", "cafe", 1106},        {"amenity", "bar", 1108},
    {"amenity", "pub", 1108},         {"amenity", "fuel", 1920},
    {"amenity", "parking", 1921},     {"amenity", "hospital", 1701},
    {"amenity", "clinic", 1702},      {"amenity", "doctors", 1702},
    {"amenity", "pharmacy", 1703},    {"amenity", "police", 1801},
    {"amenity", "post_office", 1806}, {"amenity", "bank", 2101},
    {"amenity", "school", 1511},      {"amenity", "kindergarten", 1513},
    {"amenity", "library", 1509},     {"amenity", "place_of_worship", 1605},
    {"amenity", "toilets", 2407},     {"amenity", "theatre", 1504},
    {"amenity", "cinema", 1504},      {"tourism", "hotel", 1201},
    {"tourism", "guest_house", 1201}, {"tourism", "hostel", 1201},
    {"tourism", "museum", 1506},      {"tourism", "attraction", 1601},
    {"tourism", "viewpoint", 1601},   {"shop", "car", 1922},
    {"shop", "car_repair", 1923},     {"shop", "supermarket", 1403},
    {"shop", "convenience", 1403},    {"leisure", "park", 1602},
    {"highway", "bus_stop", 1919},
};

// Inside a ring (closed or not), by the crossing count.
bool InRing(const std::vector<KitPoint>& ring, KitPoint p) {
    // Casts a ray to the right of the point and flips on each edge it crosses. Starting j at the
    // last point adds the closing edge; an empty ring never enters the loop. For the square (0,0)
    // (10,0) (10,10) (0,10) and the point (5,5), only the edge at x = 10 lies to the right: one
    // flip, so inside.
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
        // One end must be strictly above the row and the other not. So a corner on the row is not
        // counted for both edges passing through it, and a horizontal edge is skipped, which keeps
        // yj - yi from being zero in the division.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// A district holds a point when one of its outlines has it in ring 0 and in none of the rings
// after it, which are holes. The boxes are matched by index, so they must come from KitBoxesOf on
// the same, unchanged district list.
bool Holds(const KitDistrict& d, KitPoint p, const std::vector<KitRingBox>* boxes) {
    for (size_t o = 0; o < d.outlines.size(); ++o) {
        const auto& outline = d.outlines[o];
        if (outline.empty() || outline[0].size() < 3) continue;
        if (boxes != nullptr && (*boxes)[o].Excludes(p)) continue;
        if (!InRing(outline[0], p)) continue;
        bool inHole = false;
        for (size_t h = 1; h < outline.size() && !inHole; ++h)
            inHole = outline[h].size() >= 3 && InRing(outline[h], p);
        // A point in a hole of this outline may still lie in another outline of the district, so
        // the loop goes on instead of returning false.
        if (!inHole) return true;
    }
    return false;
}

// Named roads as points: each node of a named way with its card name.
struct RoadPoint {
    KitPoint point;
    // Points into PoiNaming::roadNames and is not owned: that map must outlive the grid and stay
    // unchanged while it is in use.
    const std::u16string* name;
};

// Removes one suffix at most. 大街 is tried before 街, so 中山大街 gives 中山 and not 中山大. A name that is
// nothing but a suffix stays whole, so the stem does not become empty.
std::u16string RoadStem(const std::u16string& name) {
    for (const char16_t* suffix : {u"大街", u"胡同", u"路", u"街", u"巷"}) {
        const std::u16string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

// The road points in a grid of square cells, for the nearest one to a POI: every POI looked
// through every point of the map (quadratic: most of a large card's POI layer).
struct RoadGrid {
    std::vector<RoadPoint> points;
    int64_t x0 = 0, y0 = 0, cell = 1;
    int32_t columns = 0, rows = 0;
    std::vector<std::vector<uint32_t>> cells; // indices into points, ascending

    // Without points the grid keeps zero columns and rows. Column and Row would then clamp to an
    // upper bound of -1, so Nearest must return before calling them.
    explicit RoadGrid(std::vector<RoadPoint> all) : points(std::move(all)) {
        if (points.empty()) return;
        int64_t x1 = points[0].point.x, y1 = points[0].point.y;
        x0 = x1;
        y0 = y1;
        for (const RoadPoint& r : points) {
            x0 = std::min<int64_t>(x0, r.point.x);
            y0 = std::min<int64_t>(y0, r.point.y);
            x1 = std::max<int64_t>(x1, r.point.x);
            y1 = std::max<int64_t>(y1, r.point.y);
        }
        // About four points a cell.
        const double side = std::sqrt(double(points.size()) / 4.0) + 1;
        // The longer extent sets the cell size, so a narrow map gets fewer cells, not thinner
        // ones. With 400 points over 1000 by 1000 units, side is 11, the cell is 1001 / 11 + 1 =
        // 92 and there are 11 columns and 11 rows. The added ones keep a single point or a flat
        // extent valid.
        cell = std::max<int64_t>(1, int64_t(double(std::max(x1 - x0, y1 - y0) + 1) / side) + 1);
        columns = int32_t((x1 - x0) / cell + 1);
        rows = int32_t((y1 - y0) / cell + 1);
        cells.resize(size_t(columns) * size_t(rows));
        for (size_t i = 0; i < points.size(); ++i)
            cells[CellOf(points[i].point)].push_back(uint32_t(i));
    }
    // A POI may lie beyond the roads' extent; clamping starts its search in the border cell. Its
    // real distance to the cells further in is only larger, so the stopping rule in Nearest still
    // holds.
    int32_t Column(int32_t x) const {
        return int32_t(std::clamp<int64_t>((x - x0) / cell, 0, columns - 1));
    }
    int32_t Row(int32_t y) const {
        return int32_t(std::clamp<int64_t>((y - y0) / cell, 0, rows - 1));
    }
    size_t CellOf(KitPoint p) const {
        return size_t(Row(p.y)) * size_t(columns) + size_t(Column(p.x));
    }

    // The name of the nearest point, by the distance as a scan of all points computes it, and
    // of equally near points the first (as that scan kept it). The cells are visited in rings
    // around the point's cell; a point of ring k lies more than k - 1 cells away on one axis.
    const std::u16string* Nearest(KitPoint p) const {
        if (points.empty()) return nullptr;
        const int32_t cx = Column(p.x), cy = Row(p.y);
        size_t best = points.size();
        double bestD = std::numeric_limits<double>::max();
        auto visit = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= columns || y >= rows) return;
            for (uint32_t i : cells[size_t(y) * size_t(columns) + size_t(x)]) {
                const RoadPoint& r = points[i];
                const double dx = double(r.point.x - p.x), dy = double(r.point.y - p.y);
                const double d = dx * dx + dy * dy;
                // Rings do not visit points in index order, so a tie has to be settled by the
                // lower index explicitly.
                if (d < bestD || (d == bestD && i < best)) bestD = d, best = i;
            }
        };
        const int32_t reach = std::max(columns, rows);
        for (int32_t ring = 0; ring <= reach; ++ring) {
            if (ring > 0 && best < points.size()) {
                // No point of this ring or a later one can be nearer than gap. With cells of 92
                // units, ring 3 gives 184: the search ends there if the best distance is below
                // 184. Equality continues, as the tie rule may still matter.
                const double gap = double(int64_t(ring - 1) * cell);
                if (gap * gap > bestD) break;
            }
            if (ring == 0) {
                visit(cx, cy);
                continue;
            }
            // The top and bottom rows include the corners and the side columns below leave them
            // out, so each cell of the ring is visited once.
            for (int32_t x = cx - ring; x <= cx + ring; ++x) {
                visit(x, cy - ring);
                visit(x, cy + ring);
            }
            for (int32_t y = cy - ring + 1; y <= cy + ring - 1; ++y) {
                visit(cx - ring, y);
                visit(cx + ring, y);
            }
        }
        return best < points.size() ? points[best].name : nullptr;
    }
};

// The POI's name: a brand and a stem, a stem and the kind's word, or a road and 站.
std::u16string PoiName(uint32_t code, const std::string& id, const std::u16string& districtName,
                       const std::u16string* road, const PoiNaming& naming) {
    // Every choice comes from this hash of the object's id, so it does not depend on the other
    // POIs. Different parts of it decide separate things: the remainder by 3 whether a brand is
    // used, bit 8 whether the road gives the stem, the bits from 16 up which brand.
    const uint64_t h = KitNameHash("poi " + id);
    // 朝阳区 gives 朝阳; a missing or one-character district name falls back to 本地.
    std::u16string stem = districtName.size() > 1 ? districtName.substr(0, districtName.size() - 1)
                                                  : std::u16string(u"本地");
    if (road != nullptr && (h >> 8) % 2 == 0) stem = RoadStem(*road);
    // A bus stop takes the road's full name with its suffix, not the stem chosen above.
    if (code == 1919) return (road != nullptr ? *road : stem) + u"站";
    auto brands = naming.brands.find(KitKindBrandTag(code));
    std::u16string name;
    if (brands != naming.brands.end() && !brands->second.empty() && h % 3 != 0) {
        const std::u16string& brand = brands->second[(h >> 16) % brands->second.size()];
        name = brand + stem + (code == 1920 ? u"加油站" : code == 2101 ? u"支行" : u"店");
    } else {
        name = stem + KitKindWord(code);
    }
    return name.substr(0, std::min<size_t>(name.size(), 31));
}

void Add(PoiLayer* out, uint32_t code, KitPoint at, char type, int64_t id, const RoadGrid& roads,
         const PoiNaming& naming, const KitDistrictBoxes& boxes) {
    // The letter keeps a node and a way with the same number apart, both in osmIds and in the hash
    // that picks the name.
    const std::string osm = type + std::to_string(id);
    const uint32_t district = PoiDistrictAt(naming.districts, at, &boxes);
    std::u16string districtName;
    for (const KitDistrict& d : naming.districts)
        if (d.code == district) districtName = d.name;
    const std::u16string name = PoiName(code, osm, districtName, roads.Nearest(at), naming);
    // pois and osmIds are matched by index, so both must be appended together and in the same
    // order.
    out->pois.push_back(KitPoi{code, at, name, KitLetterKey(name), district});
    out->osmIds.push_back(osm);
    ++out->count[code];
}

// The centroid of a closed ring (first point repeated last); a ring without area gives the
// mean of its points.
KitPoint RingCentroid(const std::vector<KitPoint>& ring) {
    // Coordinates are taken relative to the first point: products of full map coordinates can
    // exceed what a double holds exactly, and the area is a small difference of such products.
    const double ox = ring[0].x, oy = ring[0].y;
    double area = 0, cx = 0, cy = 0, mx = 0, my = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const double x0 = ring[i].x - ox, y0 = ring[i].y - oy;
        const double x1 = ring[i + 1].x - ox, y1 = ring[i + 1].y - oy;
        const double cross = x0 * y1 - x1 * y0;
        area += cross;
        cx += (x0 + x1) * cross;
        cy += (y0 + y1) * cross;
        mx += x0;
        my += y0;
    }
    // The repeated last point is left out of the sums and of this count. The ring needs at least
    // two points; CompilePois passes four or more.
    const double n = double(ring.size() - 1);
    if (std::fabs(area) < 1.0)
        return {int32_t(std::llround(ox + mx / n)), int32_t(std::llround(oy + my / n))};
    // area is twice the signed area, so the usual divisor of six areas becomes 3 * area, and the
    // sign cancels for either winding. A 10 by 10 square at the origin has area 200 and cx 3000,
    // giving 3000 / 600 = 5.
    return {int32_t(std::llround(ox + cx / (3 * area))),
            int32_t(std::llround(oy + cy / (3 * area)))};
}

} // namespace

// Values must match exactly, so a list such as restaurant;bar matches no rule. An object with both
// amenity=cafe and tourism=hotel gives 1106, as the cafe rule stands earlier.
uint32_t PoiKindOfTags(const std::map<std::string, std::string>& tags) {
    for (const TagRule& r : kRules) {
        auto it = tags.find(r.key);
        if (it != tags.end() && it->second == r.value) return r.code;
    }
    return 0;
}

KitDistrictBoxes KitBoxesOf(const std::vector<KitDistrict>& districts) {
    KitDistrictBoxes boxes;
    for (const KitDistrict& d : districts) {
        boxes.emplace_back();
        for (const auto& outline : d.outlines) {
            // An outline without points still gets a box, to keep the indices in step with
            // d.outlines. The default box has its right edge left of its left edge and so excludes
            // every point.
            KitRingBox& b = boxes.back().emplace_back();
            if (outline.empty() || outline[0].empty()) continue;
            b = {outline[0][0].x, outline[0][0].y, outline[0][0].x, outline[0][0].y};
            for (const KitPoint& q : outline[0]) {
                b.x0 = std::min(b.x0, q.x);
                b.y0 = std::min(b.y0, q.y);
                b.x1 = std::max(b.x1, q.x);
                b.y1 = std::max(b.y1, q.y);
            }
        }
    }
    return boxes;
}

// Unlike PoiDistrictAt, this has no fallback to the nearest centre: a point outside all county
// outlines gives 0. Where outlines overlap, the first district in the list wins.
uint32_t KitCountyHolding(const std::vector<KitDistrict>& districts, KitPoint point,
                          const KitDistrictBoxes* boxes) {
    for (size_t i = 0; i < districts.size(); ++i)
        if (districts[i].level == 3 &&
            Holds(districts[i], point, boxes != nullptr ? &(*boxes)[i] : nullptr))
            return districts[i].code;
    return 0;
}

uint32_t PoiDistrictAt(const std::vector<KitDistrict>& districts, KitPoint point,
                       const KitDistrictBoxes* boxes) {
    for (uint8_t level : {3, 2, 1})
        for (size_t i = 0; i < districts.size(); ++i)
            if (districts[i].level == level &&
                Holds(districts[i], point, boxes != nullptr ? &(*boxes)[i] : nullptr))
                return districts[i].code;
    uint32_t best = 0;
    double bestD = std::numeric_limits<double>::max();
    for (uint8_t level : {3, 2, 1}) {
        for (const KitDistrict& d : districts) {
            if (d.level != level) continue;
            const double dx = double(d.centre.x - point.x), dy = double(d.centre.y - point.y);
            if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = d.code;
        }
        // A lower level is tried only if this one gave nothing, so the nearest county wins even
        // when a city's centre is closer.
        if (best != 0) return best;
    }
    return best;
}

PoiLayer CompilePois(const RoadInput& input, const PoiNaming& naming) {
    PoiLayer out;
    auto place = [&](int64_t lonE7, int64_t latE7) {
        return KitPoint{MapUnitsFromE7(lonE7 + input.lonMoveE7), MapUnitsFromE7(latE7)};
    };
    std::vector<RoadPoint> roads;
    for (const OsmWayIn& way : input.ways) {
        if (OsmTagValue(way.tags, "highway").empty()) continue;
        auto name = naming.roadNames.find(OsmTagValue(way.tags, "name"));
        if (name == naming.roadNames.end() || name->second.empty()) continue;
        // Nodes absent from the input are skipped one by one and the rest of the road still
        // counts. A node shared by two named roads is stored for both; at that equal distance the
        // way listed first gives the name.
        for (int64_t ref : way.nodes)
            if (auto it = input.nodes.find(ref); it != input.nodes.end())
                roads.push_back({place(it->second.lonE7, it->second.latE7), &name->second});
    }
    const RoadGrid grid(std::move(roads));
    const KitDistrictBoxes boxes = KitBoxesOf(naming.districts);
    for (const auto& [id, node] : input.nodes) {
        const uint32_t code = PoiKindOfTags(node.tags);
        if (code != 0) Add(&out, code, place(node.lonE7, node.latE7), 'n', id, grid, naming, boxes);
    }
    for (const OsmWayIn& way : input.ways) {
        // Three corners and the repeated first node make four references, the least that can
        // enclose an area.
        if (way.nodes.size() < 4 || way.nodes.front() != way.nodes.back()) continue;
        const uint32_t code = PoiKindOfTags(way.tags);
        if (code == 0) continue;
        std::vector<KitPoint> ring;
        for (int64_t ref : way.nodes) {
            auto it = input.nodes.find(ref);
            // Stopping early leaves the ring shorter than the node list, which the size check
            // below uses to drop the way instead of placing it by part of its outline.
            if (it == input.nodes.end()) break;
            ring.push_back(place(it->second.lonE7, it->second.latE7));
        }
        if (ring.size() != way.nodes.size()) continue; // a node outside the extract
        Add(&out, code, RingCentroid(ring), 'w', way.id, grid, naming, boxes);
        ++out.fromWays;
    }
    out.cells = KitPoiCells(out.pois);
    return out;
}
