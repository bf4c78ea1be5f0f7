/*
 * Turns building outlines around a centre point into the 3D landmark data of the card. Closed
 * building ways whose centroid lies near the centre become candidates, and their rank after
 * sorting decides which are kept, twelve at most. The same rank numbers a landmark's mesh, extra
 * unit, views and table line, so a change to the filter or the sort renumbers them. Coordinates go
 * from degrees to metres for measuring and modelling, then back to map units for the placements.
 * The output set is written only after enough buildings are found, so a false return leaves it
 * untouched.
 */
#include "tools/osmkit/landmarks.h"

#include "mapdb/cell_grid.h"
#include "tools/osmkit/osm_io.h"
#include "tools/osmkit/road_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Measured to the centroid of a building, so one whose nearest wall is inside the radius can still
// be left out.
constexpr double kRadiusMetres = 600;
constexpr size_t kLandmarks = 12;
constexpr size_t kMaxCorners = 16;
// The 3D scales of the card's style (scale levels 0..3) and the views' tilt and perspective.
constexpr int32_t kScales3D[4] = {450, 850, 1500, 2700};
// The order is the priority in the sort. The name loop and namedSeen in BuildLandmarks use a
// literal 4, which must follow the length of this list.
const char* const kNamed[] = {"Kunstmuseum Liechtenstein", "Postmuseum", "Sankt Florin",
                              "Hofkellerei"};

// The first match wins. A missing key and an empty value both give "", and callers treat the two
// alike.
std::string Tag(const OsmTagList& tags, const std::string& key) {
    for (const auto& [k, v] : tags)
        if (k == key) return v;
    return "";
}

// Worship is tested first, so a church that is also tagged as a museum gets 0. The result also
// picks the texture unit, 3000 + kind.
int32_t KindOf(const OsmTagList& tags) {
    const std::string building = Tag(tags, "building"), amenity = Tag(tags, "amenity");
    if (amenity == "place_of_worship" || building == "church" || building == "chapel" ||
        building == "cathedral")
        return 0;
    if (Tag(tags, "tourism") == "museum" || building == "public" || building == "civic" ||
        building == "government" || amenity == "townhall" || amenity == "public_building")
        return 1;
    return 2;
}

double HeightOf(const OsmTagList& tags, int32_t kind) {
    const std::string h = Tag(tags, "height");
    if (!h.empty()) {
        // strtod reads the leading number, so "12 m" gives 12. Text without one gives 0, which the
        // range test rejects, and the next source is tried.
        const double v = std::strtod(h.c_str(), nullptr);
        if (v > 2 && v < 300) return v;
    }
    const std::string levels = Tag(tags, "building:levels");
    if (!levels.empty()) {
        const double v = std::strtod(levels.c_str(), nullptr);
        if (v >= 1 && v < 100) return v * 3;
    }
    return kind == 0 ? 25 : kind == 1 ? 14 : 10;
}

// Metres per degree on the WGS 84 ellipsoid at a latitude (east, north).
void MetresPerDegree(double latDeg, double* east, double* north) {
    const double a = 6378137.0, e2 = 0.00669437999014;
    const double s = std::sin(latDeg * kPi / 180);
    // a / w is the ellipsoid's radius of curvature east to west and a (1 - e2) / w^3 the one north
    // to south; one degree is pi / 180 of each.
    const double w = std::sqrt(1 - e2 * s * s);
    *east = kPi / 180 * a * std::cos(latDeg * kPi / 180) / w;
    *north = kPi / 180 * a * (1 - e2) / (w * w * w);
}

struct Candidate {
    // Points into the objects read by BuildLandmarks, which must outlive the candidates.
    const OsmWayRecord* way;
    std::vector<std::pair<double, double>> ring; // degrees (moved)
    double area;                                 // square metres
    double distance;                             // metres from the centre
    int named;                                   // index in kNamed, or -1
};

} // namespace

// The centre must already be in the moved frame, since moveE7 is added to the node longitudes
// only. Results are appended, so a set that is filled twice would hold the same unit ids twice.
bool BuildLandmarks(const std::string& extract, int64_t moveE7, int32_t centreX, int32_t centreY,
                    KitLandmarkSet* out, std::string* error) {
    OsmObjects objects;
    if (!ReadOsmObjects(extract, &objects, error)) return false;
    std::unordered_map<int64_t, std::pair<int32_t, int32_t>> nodes;
    nodes.reserve(objects.nodes.size());
    for (const OsmNodeRecord& n : objects.nodes)
        nodes[n.id] = {n.x, n.y};
    const double centreLon = centreX / 3600000.0, centreLat = centreY / 3600000.0;
    double east = 0, north = 0;
    MetresPerDegree(centreLat, &east, &north);
    std::vector<Candidate> candidates;
    for (const OsmWayRecord& w : objects.ways) {
        // A closed ring repeats its first node, so a triangle already needs four references.
        if (Tag(w.tags, "building").empty() || w.nodes.size() < 4 ||
            w.nodes.front() != w.nodes.back())
            continue;
        Candidate c{&w, {}, 0, 0, -1};
        bool complete = true;
        for (int64_t id : w.nodes) {
            auto it = nodes.find(id);
            // One node absent from the extract drops the whole way, as a partial ring would give a
            // false shape.
            if (it == nodes.end()) {
                complete = false;
                break;
            }
            c.ring.push_back({(it->second.first + moveE7) / 1e7, it->second.second / 1e7});
        }
        if (!complete) continue;
        // Shoelace sums in metres from the centre. Here a is twice the signed area, so the
        // centroid is cx / (3 a), and the sign cancels for either winding.
        double cx = 0, cy = 0, a = 0;
        for (size_t i = 0; i + 1 < c.ring.size(); ++i) {
            const double x0 = (c.ring[i].first - centreLon) * east,
                         y0 = (c.ring[i].second - centreLat) * north;
            const double x1 = (c.ring[i + 1].first - centreLon) * east,
                         y1 = (c.ring[i + 1].second - centreLat) * north;
            const double k = x0 * y1 - x1 * y0;
            a += k;
            cx += (x0 + x1) * k;
            cy += (y0 + y1) * k;
        }
        // A ring without area would divide by zero in the centroid.
        if (std::fabs(a) < 1e-6) continue;
        c.area = std::fabs(a) / 2;
        c.distance = std::hypot(cx / (3 * a), cy / (3 * a));
        if (c.distance > kRadiusMetres) continue;
        const std::string name = Tag(w.tags, "name");
        for (int i = 0; i < 4; ++i)
            if (name == kNamed[i]) c.named = i;
        candidates.push_back(std::move(c));
    }
    // Named ones in the kit's order, then by area (largest first), then by way id.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const int na = a.named < 0 ? 99 : a.named, nb = b.named < 0 ? 99 : b.named;
        if (na != nb) return na < nb;
        if (a.area != b.area) return a.area > b.area;
        // Makes the order, and with it the ids, independent of the input order when areas are
        // equal.
        return a.way->id < b.way->id;
    });
    // A building named twice (a way per part) is taken once.
    std::vector<Candidate> chosen;
    bool namedSeen[4] = {};
    for (Candidate& c : candidates) {
        if (c.named >= 0) {
            // The sort put the larger area first within a name, so the largest part is the one
            // kept.
            if (namedSeen[c.named]) continue;
            namedSeen[c.named] = true;
        }
        chosen.push_back(std::move(c));
        if (chosen.size() >= kLandmarks) break;
    }
    if (chosen.size() < 6) {
        *error = "fewer than six buildings near the default position";
        return false;
    }
    // An ordered map, so the cells are written by ascending id.
    std::map<int32_t, std::vector<KitPlacement>> byCell;
    for (int32_t kind = 0; kind < 3; ++kind)
        out->units.push_back(
            {uint32_t(3000 + kind), 27, BuildTextureUnit(KitLandmarkTextures(kind))});
    size_t unnamedRank = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Candidate& c = chosen[i];
        KitLandmark l;
        l.way = c.way->id;
        l.name = Tag(c.way->tags, "name");
        if (l.name.empty()) l.name = "way " + std::to_string(l.way);
        l.kind = KindOf(c.way->tags);
        l.height = HeightOf(c.way->tags, l.kind);
        // Centroid in degrees, then the footprint in metres from it.
        double plon = 0, plat = 0, a = 0;
        for (size_t k = 0; k + 1 < c.ring.size(); ++k) {
            const double t =
                c.ring[k].first * c.ring[k + 1].second - c.ring[k + 1].first * c.ring[k].second;
            a += t;
            plon += (c.ring[k].first + c.ring[k + 1].first) * t;
            plat += (c.ring[k].second + c.ring[k + 1].second) * t;
        }
        plon /= 3 * a;
        plat /= 3 * a;
        double pe = 0, pn = 0;
        MetresPerDegree(plat, &pe, &pn);
        std::vector<std::pair<double, double>> metres;
        // Stops before the repeated closing point, so the footprint is passed on as an open ring.
        for (size_t k = 0; k + 1 < c.ring.size(); ++k)
            metres.push_back({(c.ring[k].first - plon) * pe, (c.ring[k].second - plat) * pn});
        metres = SimplifyFootprint(metres, kMaxCorners);
        // The first landmark gets mesh 1001 and extra unit 2001, clear of the texture ids from
        // 3000.
        const uint32_t meshId = uint32_t(1001 + i), extraId = uint32_t(2001 + i);
        out->units.push_back(
            {meshId, 25, BuildMeshUnit(ExtrudeFootprint(metres, l.height, l.kind))});
        out->units.push_back({extraId, 26, BuildExtraUnit(meshId)});
        KitPlacement& p = l.placement;
        p.meshId = meshId;
        p.extraId = extraId;
        p.textureId = uint32_t(3000 + l.kind);
        p.x = int32_t(std::lround(plon * 3600000.0));
        p.y = int32_t(std::lround(plat * 3600000.0));
        // The rank advances only for unnamed buildings: ranks 0 to 3 get level 2, 4 to 7 level 3,
        // and from 8 on level 4.
        p.level = c.named >= 0 ? 1 : int16_t(2 + std::min<size_t>(unnamedRank++ / 4, 2));
        // Starts inverted, so the first corner sets all four sides.
        p.rect[0] = p.rect[1] = INT32_MAX;
        p.rect[2] = p.rect[3] = INT32_MIN;
        for (const auto& [mx, my] : metres) {
            // Undoes the conversion to metres with the same pe and pn, so the footprint and
            // rectangle follow the simplified outline that the mesh was built from.
            const int32_t x = int32_t(std::lround((plon + mx / pe) * 3600000.0));
            const int32_t y = int32_t(std::lround((plat + my / pn) * 3600000.0));
            l.footprint.push_back({x, y});
            p.rect[0] = std::min(p.rect[0], x);
            p.rect[1] = std::min(p.rect[1], y);
            p.rect[2] = std::max(p.rect[2], x);
            p.rect[3] = std::max(p.rect[3], y);
        }
        // In every level-2 cell its rectangle meets: the layer finds it once.
        std::vector<int32_t> cells;
        // Bit 0 of k picks the x side and bit 1 the y side. Testing corners alone is enough while
        // the rectangle is no larger than a cell.
        for (int k = 0; k < 4; ++k) {
            const int32_t cell = CellIdAtPoint(2, p.rect[(k & 1) ? 2 : 0], p.rect[(k & 2) ? 3 : 1]);
            if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
        }
        for (int32_t cell : cells)
            byCell[cell].push_back(p);
        for (int32_t level = 0; level < 4; ++level)
            for (int16_t angle : {int16_t(0), int16_t(40)})
                out->views.push_back({"landmark-" + std::to_string(i + 1) + "-l" +
                                          std::to_string(level) + "-r" + std::to_string(angle),
                                      p.x, p.y, kScales3D[level], angle, 1, 60, 60});
        // Heights print with six decimals, as in 25.000000. The footprint corners follow the
        // level, so the number of columns varies by line.
        out->tsv += std::to_string(i + 1) + "\t" + l.name + "\t" + std::to_string(l.way) + "\t" +
                    std::to_string(l.kind) + "\t" + std::to_string(l.height) + "\t" +
                    std::to_string(p.meshId) + "\t" + std::to_string(p.x) + "\t" +
                    std::to_string(p.y) + "\t" + std::to_string(p.level);
        for (const auto& [x, y] : l.footprint)
            out->tsv += "\t" + std::to_string(x) + "," + std::to_string(y);
        out->tsv += "\n";
        // Must stay last in the loop, because p refers into l and the table line reads both.
        out->landmarks.push_back(std::move(l));
    }
    for (const auto& [cell, placements] : byCell)
        out->cells.push_back(KitCell{cell, {BuildPlacementUnit(cell, placements)}});
    return true;
}
