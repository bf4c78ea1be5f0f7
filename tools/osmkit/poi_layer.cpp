#include "tools/osmkit/poi_layer.h"

#include "port/win_text.h"

#include <cmath>
#include <cstdio>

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

std::string Tag(const std::map<std::string, std::string>& tags, const char* key) {
    auto it = tags.find(key);
    return it != tags.end() ? it->second : std::string();
}

void Add(PoiLayer* out, uint32_t code, KitPoint at, const std::map<std::string, std::string>& tags,
         char type, int64_t id) {
    const std::string name = Tag(tags, "name");
    out->pois.push_back(KitPoi{code, at, port::Utf8ToUtf16(name)});
    ++out->count[code];
    char line[96];
    std::snprintf(line, sizeof line, "%u\t%d\t%d\t%c%lld\t", code, at.x, at.y, type,
                  static_cast<long long>(id));
    std::string shown = name; // one line whatever the name holds
    for (char& ch : shown)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    out->tsv += line + shown + "\n";
}

// The centroid of a closed ring (first point repeated last); a ring without area gives the
// mean of its points.
KitPoint RingCentroid(const std::vector<KitPoint>& ring) {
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
    const double n = double(ring.size() - 1);
    if (std::fabs(area) < 1.0)
        return {int32_t(std::llround(ox + mx / n)), int32_t(std::llround(oy + my / n))};
    return {int32_t(std::llround(ox + cx / (3 * area))),
            int32_t(std::llround(oy + cy / (3 * area)))};
}

} // namespace

uint32_t PoiKindOfTags(const std::map<std::string, std::string>& tags) {
    for (const TagRule& r : kRules) {
        auto it = tags.find(r.key);
        if (it != tags.end() && it->second == r.value) return r.code;
    }
    return 0;
}

PoiLayer CompilePois(const RoadInput& input) {
    PoiLayer out;
    auto place = [&](int64_t lonE7, int64_t latE7) {
        return KitPoint{MapUnitsFromE7(lonE7 + input.lonMoveE7), MapUnitsFromE7(latE7)};
    };
    for (const auto& [id, node] : input.nodes) {
        const uint32_t code = PoiKindOfTags(node.tags);
        if (code != 0) Add(&out, code, place(node.lonE7, node.latE7), node.tags, 'n', id);
    }
    for (const OsmWayIn& way : input.ways) {
        if (way.nodes.size() < 4 || way.nodes.front() != way.nodes.back()) continue;
        const uint32_t code = PoiKindOfTags(way.tags);
        if (code == 0) continue;
        std::vector<KitPoint> ring;
        for (int64_t ref : way.nodes) {
            auto it = input.nodes.find(ref);
            if (it == input.nodes.end()) break;
            ring.push_back(place(it->second.lonE7, it->second.latE7));
        }
        if (ring.size() != way.nodes.size()) continue; // a node outside the extract
        Add(&out, code, RingCentroid(ring), way.tags, 'w', way.id);
        ++out.fromWays;
    }
    out.cells = KitPoiCells(out.pois);
    return out;
}
