#include "tools/osmkit/road_compiler.h"

#include "tools/osmkit/osm_tag.h"

#include "tools/osmkit/road_levels.h"
#include "tools/osmkit/unit_bytes.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "port/win_text.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <iconv.h>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace {

constexpr int32_t kMaxLinkPoints = 1024;
constexpr uint32_t kTrafficCodeSpan = 1u << 30; // codes stay positive as signed values
constexpr int32_t kNearBorder = 4;              // a graph node this close to a border moves
constexpr int32_t kMoveInto = 5;                // ... this far into its cell

struct HighwayRow {
    const char* value;
    int w0, planner, linkKind, nibble, render, kmh;
};
// w0 class, planner kind, link kind, class nibble, render class, km/h.
const HighwayRow kHighways[] = {
    {"motorway", 0, 0, 1, 0, 60, 100},      {"trunk", 1, 0, 1, 2, 59, 80},
    {"primary", 2, 0, 1, 3, 58, 60},        {"secondary", 3, 0, 1, 4, 57, 50},
    {"tertiary", 4, 0, 1, 5, 56, 50},       {"unclassified", 5, 0, 1, 6, 55, 40},
    {"road", 5, 0, 1, 6, 55, 40},           {"residential", 5, 0, 1, 7, 54, 30},
    {"living_street", 6, 4, 1, 8, 53, 10},  {"service", 6, 4, 2, 9, 52, 20},
    {"track", 7, 6, 2, 10, 51, 10},         {"motorway_link", 0, 1, 5, 0, 58, 60},
    {"trunk_link", 1, 1, 5, 2, 58, 60},     {"primary_link", 2, 1, 5, 3, 58, 40},
    {"secondary_link", 3, 1, 5, 4, 57, 40}, {"tertiary_link", 4, 1, 5, 5, 56, 40},
};

const HighwayRow* FindHighway(const std::string& v) {
    for (const HighwayRow& r : kHighways)
        if (v == r.value) return &r;
    return nullptr;
}

bool Kept(const OsmWayIn& w) {
    int w0 = 0, planner = 0;
    return w.nodes.size() >= 2 && CarWayClass(w.tags, &w0, &planner);
}

struct WayAttr {
    int64_t way;
    int w0 = 0, planner = 0, linkKind = 1, nibble = 0, render = 0;
    bool fixed = false, toll = false;
    int attrLow = 0;           // w0 bits 6..9
    int direction = 0;         // 0 both, 1 forward only, 2 backward only
    int structure = 0;         // LinkShapeRecord +12 bits 6..7
    int elevation = 1;         // bits 8..11
    uint32_t trafficCode = 0;  // the kit's own tag "kit:link_code"; 0: one code per stretch
    std::u16string name;       // the card's road name, empty none
    std::u16string attributes; // "RouteNo=[ref]" when the way has a ref
};

struct Point {
    int32_t x, y;
    int64_t node;  // OSM node id, 0 for a point the compiler made
    double ex, ey; // the same point in unrounded map units
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Piece {
    size_t way;       // index into the kept ways
    int32_t position; // along the way
    std::vector<Point> points;
    int64_t startKey, endKey; // node identities (OSM id, or negative for made nodes)
    int32_t cell;
    int32_t stretch = 0; // the way's stretch between graph nodes, counted along it
    uint32_t code = 0;   // the stretch's traffic code (LinkAttrRecord +20)
};

double Lon(int32_t x) {
    return double(x) / 3600000.0;
}
double Lat(int32_t y) {
    return double(y) / 3600000.0;
}

// Heading counter-clockwise from east, degrees 0..360, at a link's first point (or, with
// `fromEnd`, its last) into the link: toward the first point at least 5 m along it, else its far
// end. Unrounded: two nodes centimetres apart would give the rounding's direction.
double EndHeading(const GeographicLib::Geodesic& g, const std::vector<Point>& points,
                  bool fromEnd) {
    const size_t n = points.size();
    auto at = [&](size_t i) -> const Point& { return points[fromEnd ? n - 1 - i : i]; };
    const double unit = 1.0 / 3600000.0;
    const Point& a = at(0);
    size_t target = n - 1;
    double along = 0;
    for (size_t i = 1; i < n; ++i) {
        double d;
        g.Inverse(at(i - 1).ey * unit, at(i - 1).ex * unit, at(i).ey * unit, at(i).ex * unit, d);
        along += d;
        if (along >= 5.0) {
            target = i;
            break;
        }
    }
    const Point& b = at(target);
    double s12, azi1, azi2;
    g.Inverse(a.ey * unit, a.ex * unit, b.ey * unit, b.ex * unit, s12, azi1, azi2);
    double h = 90.0 - azi1;
    while (h < 0)
        h += 360.0;
    while (h >= 360.0)
        h -= 360.0;
    return h;
}

using kitunits::Align4;
using kitunits::kHeaderBytes;
using kitunits::P16;
using kitunits::P32;
using kitunits::UnitHeader;

LinkClass LinkClassOf(const WayAttr& a, const OsmWayIn& way) {
    LinkClass c;
    c.w0 = a.w0, c.planner = a.planner, c.attrLow = a.attrLow, c.linkKind = a.linkKind;
    c.toll = a.toll, c.fixed = a.fixed;
    // The large card's edge connectors join its copies: thinning a full upper cell keeps them.
    c.keepUpper = OsmTagValue(way.tags, "kit:tiled") == "connector";
    // The kit's "kit:speed=0" leaves the speed byte 0 (the class's default then applies).
    c.speedKmh = OsmTagValue(way.tags, "kit:speed") == "0" ? 0 : LinkSpeedKmh(way.tags);
    c.render = a.render, c.structure = a.structure, c.elevation = a.elevation;
    c.name = a.name, c.attributes = a.attributes;
    return c;
}

// Chains of motorway_links: a link way is a connector when, in its direction of travel, the
// links lead from a motorway to it and on from it to a motorway. A chain runs on only through
// nodes that no other road touches, so an exit ramp ending where an entry ramp starts is no
// connector.
class LinkChains {
public:
    LinkChains(const std::vector<const OsmWayIn*>& ways,
               const std::map<int64_t, std::set<std::string>>& highwaysAt)
        : highwaysAt_(highwaysAt) {
        std::map<int64_t, std::vector<int64_t>> ahead, behind;
        std::set<int64_t> motorway;
        for (const OsmWayIn* w : ways) {
            std::string hw = OsmTagValue(w->tags, "highway");
            if (hw == "motorway") motorway.insert(w->nodes.begin(), w->nodes.end());
            if (hw != "motorway_link") continue;
            std::string oneway = OsmTagValue(w->tags, "oneway");
            bool forward = oneway != "-1", backward = oneway == "no" || oneway == "-1";
            for (size_t k = 1; k < w->nodes.size(); ++k) {
                int64_t a = w->nodes[k - 1], b = w->nodes[k];
                if (forward) ahead[a].push_back(b), behind[b].push_back(a);
                if (backward) ahead[b].push_back(a), behind[a].push_back(b);
            }
        }
        fromMotorway_ = Reach(motorway, ahead);
        toMotorway_ = Reach(motorway, behind);
    }
    // direction: 0 both ways, 1 along the nodes, 2 against them.
    bool Connects(const OsmWayIn& w, int direction) const {
        int64_t first = w.nodes.front(), last = w.nodes.back();
        bool along = fromMotorway_.count(first) && toMotorway_.count(last);
        bool against = fromMotorway_.count(last) && toMotorway_.count(first);
        return direction == 1 ? along : direction == 2 ? against : along || against;
    }

private:
    bool LinksOnly(int64_t n) const {
        auto it = highwaysAt_.find(n);
        return it != highwaysAt_.end() && it->second.size() == 1 &&
               *it->second.begin() == "motorway_link";
    }
    // Nodes reached from the motorways along `edges`, passing only links-only nodes.
    std::set<int64_t> Reach(const std::set<int64_t>& motorway,
                            const std::map<int64_t, std::vector<int64_t>>& edges) const {
        std::set<int64_t> seen(motorway);
        std::vector<int64_t> todo(motorway.begin(), motorway.end());
        while (!todo.empty()) {
            int64_t n = todo.back();
            todo.pop_back();
            auto it = edges.find(n);
            if (it == edges.end()) continue;
            for (int64_t next : it->second)
                if (!seen.count(next) && LinksOnly(next)) {
                    seen.insert(next);
                    todo.push_back(next);
                }
        }
        return seen;
    }

    const std::map<int64_t, std::set<std::string>>& highwaysAt_;
    std::set<int64_t> fromMotorway_, toMotorway_;
};

std::string Json(const char* key, int64_t v) {
    return std::string("\"") + key + "\":" + std::to_string(v);
}

// The code points of a UTF-8 text; false when it is not valid UTF-8 of the BMP.
bool DecodeUtf8(const std::string& text, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
        uint32_t v = extra == 0 ? c : extra == 1 ? (c & 0x1F) : (c & 0x0F);
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((d >> 6) != 2) return false;
            v = v << 6 | (d & 0x3F);
        }
        out->push_back(char16_t(v));
        i += size_t(extra) + 1;
    }
    return true;
}

bool EncodableInGb2312(iconv_t cd, const std::u16string& word) {
    std::string in(reinterpret_cast<const char*>(word.data()), word.size() * 2);
    char outBuf[16];
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = outBuf;
    size_t outLeft = sizeof outBuf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
}

uint64_t StableHash(const std::string& text) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Suffix by road class: the highest class among the ways of one name decides.
const char16_t* NameSuffix(int w0) {
    if (w0 <= 3) return u"大街";
    if (w0 == 4) return u"路";
    if (w0 == 5) return u"街";
    if (w0 == 6) return u"胡同";
    return u"巷";
}

// Route numbers in the card's Chinese form: "G" (motorway, trunk) or "S" (primary, secondary)
// and three digits, one number per letter and OpenStreetMap ref. A ref whose digits make a
// number below 100 keeps it after the class digit (0 motorway .. 3 secondary: ref 28 on a
// primary road is S228); other refs, and named primary roads without a ref (keyed by their
// name), take the highest free number of their letter. Keys are taken in sorted order, so the
// numbers do not depend on the extract's way order.
struct RouteKey {
    char letter;
    int classDigit;
    std::string key; // "ref:..." or "name:..."
    bool operator<(const RouteKey& o) const {
        return std::tie(letter, key, classDigit) < std::tie(o.letter, o.key, o.classDigit);
    }
};

// The items of a ";" list, trimmed, empty ones dropped.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ';')) {
        const size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
        if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
    }
    return out;
}

// Text from the extract must not split a sign where it has no separator.
std::u16string WithoutSignSeparators(std::u16string s) {
    std::erase_if(s, [](char16_t c) {
        return c == u'(' || c == u')' || c == u',' || c == u'*' || c == u';';
    });
    return s;
}

// The node type that carries a node text: 3 motorway junction, 4 border control, 7 toll booth.
int NodeTextKind(const std::map<std::string, std::string>& t) {
    auto it = t.find("barrier");
    if (it != t.end() && it->second == "toll_booth") return 7;
    if (it != t.end() && it->second == "border_control") return 4;
    it = t.find("highway");
    return it != t.end() && it->second == "motorway_junction" ? 3 : 0;
}

// Appends the cell's sign texts (by link number) and node texts (by node number) to the text
// pool of its shape unit, behind the road names (the pool is the unit's last table, followed by
// 40 zero bytes), and writes their tables into the attribute unit: a LinkExtraRecord per signed
// link (its first word the text's pool offset << 8, the link's flag bit 12) and the node-text
// table of one i32 offset per node.
void AddSignAndNodeTexts(const std::vector<std::u16string>& signs,
                         const std::vector<std::u16string>& nodeTexts, Bytes* u2, Bytes* u5) {
    const uint32_t pool = GetLe32(u2->data() + 36);
    uint32_t end = uint32_t(u2->size()) - 40;
    Bytes added;
    std::map<std::u16string, uint32_t> at;
    auto poolText = [&](const std::u16string& t) -> uint32_t {
        auto it = at.find(t);
        if (it != at.end()) return it->second;
        const uint32_t offset = end - pool + uint32_t(added.size());
        for (char16_t c : t)
            added.push_back(uint8_t(c & 0xFF)), added.push_back(uint8_t(c >> 8));
        added.push_back(0), added.push_back(0);
        return at[t] = offset;
    };
    std::vector<uint32_t> signAt(signs.size(), 0), nodeAt(nodeTexts.size(), 0);
    uint32_t signed_ = 0;
    bool anyNode = false;
    for (size_t k = 1; k < signs.size(); ++k)
        if (!signs[k].empty()) signAt[k] = poolText(signs[k]), ++signed_;
    for (size_t n = 1; n < nodeTexts.size(); ++n)
        if (!nodeTexts[n].empty()) nodeAt[n] = poolText(nodeTexts[n]), anyNode = true;
    if (added.empty()) return;
    u2->insert(u2->begin() + end, added.begin(), added.end());

    Bytes& u = *u5;
    const uint32_t table = GetLe32(u.data() + 52);
    const uint32_t links = uint32_t(signs.size() - 1), nodes = uint32_t(nodeTexts.size() - 1);
    const uint32_t extra = Align4(table + 24 * (links + 1));
    const uint32_t nodeTable = extra + (signed_ > 0 ? 16 * (signed_ + 1) : 0);
    u.resize(std::max<size_t>(u.size(), nodeTable + (anyNode ? 4 * (nodes + 1) : 0) + 40), 0);
    if (signed_ > 0) {
        P32(u, 52 + 16, extra);
        uint16_t record = 0;
        for (uint32_t k = 1; k <= links; ++k) {
            if (signAt[k] == 0) continue;
            const uint32_t r = table + 24 * k;
            P16(u, r + 10, ++record);
            P32(u, r + 16, GetLe32(u.data() + r + 16) | 1u << 12);
            P32(u, extra + 16 * uint32_t(record), signAt[k] << 8);
        }
    }
    if (anyNode) {
        P32(u, 52 + 20, nodeTable);
        P16(u, 52 + 30, uint16_t(nodes));
        for (uint32_t n = 1; n <= nodes; ++n)
            P32(u, nodeTable + 4 * n, nodeAt[n]);
    }
}

std::map<RouteKey, std::string> AssignRouteNumbers(const std::set<RouteKey>& keys) {
    std::map<RouteKey, std::string> out;
    std::map<std::pair<char, std::string>, std::string> byKey; // one number per letter and key
    std::set<std::pair<char, int>> taken;
    auto number = [](char letter, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%03d", letter, n % 1000);
        return std::string(text);
    };
    std::vector<const RouteKey*> later;
    for (const RouteKey& k : keys) {
        auto same = byKey.find({k.letter, k.key});
        if (same != byKey.end()) {
            out[k] = same->second;
            continue;
        }
        int n = -1;
        if (k.key.rfind("ref:", 0) == 0) {
            const std::string ref = k.key.substr(4);
            std::string digits;
            for (char c : ref)
                if (c >= '0' && c <= '9') digits += c;
            if (!digits.empty() && digits.size() <= 2 && digits.size() + 1 >= ref.size())
                n = k.classDigit * 100 + std::atoi(digits.c_str());
        }
        if (n < 0 || taken.count({k.letter, n}) != 0) {
            later.push_back(&k);
            continue;
        }
        taken.insert({k.letter, n});
        out[k] = byKey[{k.letter, k.key}] = number(k.letter, n);
    }
    for (const RouteKey* k : later) {
        auto same = byKey.find({k->letter, k->key});
        if (same != byKey.end()) {
            out[*k] = same->second;
            continue;
        }
        int n = 999;
        while (n >= 0 && taken.count({k->letter, n}) != 0)
            --n;
        if (n < 0) continue; // a thousand numbers of one letter: the rest go without
        taken.insert({k->letter, n});
        out[*k] = byKey[{k->letter, k->key}] = number(k->letter, n);
    }
    return out;
}

int MaxSpeed(const std::map<std::string, std::string>& tags) {
    return std::max(0, MaxspeedKmh(OsmTagValue(tags, "maxspeed")));
}

// Speed cameras become objects beside the roads (item kind 12) in level-2 kind-8 units: type 2,
// any heading, the camera's speed limit, else that of the road it stands on (or the nearest
// road within 50 m).
void CompileCameras(const RoadInput& input, const std::vector<const OsmWayIn*>& ways,
                    const std::map<int64_t, Point>& at, CompiledRoads* out) {
    struct Camera {
        int64_t id;
        int32_t x, y, value;
    };
    std::map<int32_t, std::vector<Camera>> byCell;
    // Only the ways that hold the camera's node or pass within 50 m of it can decide, taken in
    // the ways' order: a grid of buckets wider than 50 m anywhere on the map finds them.
    constexpr int32_t kBucket = 8192;
    auto bucket = [](int32_t x, int32_t y) {
        return (int64_t(x) >> 13) * (int64_t(1) << 32) + (int64_t(y) >> 13);
    };
    static_assert(kBucket == 1 << 13);
    std::unordered_map<int64_t, std::vector<uint32_t>> near;
    std::unordered_map<int64_t, std::vector<uint32_t>> holding;
    bool anyCamera = false;
    for (const auto& [id, node] : input.nodes)
        anyCamera = anyCamera || OsmTagValue(node.tags, "highway") == "speed_camera";
    for (uint32_t i = 0; anyCamera && i < ways.size(); ++i) {
        std::set<int64_t> buckets;
        for (size_t k = 0; k < ways[i]->nodes.size(); ++k) {
            holding[ways[i]->nodes[k]].push_back(i);
            if (k == 0) continue;
            const Point& a = at.at(ways[i]->nodes[k - 1]);
            const Point& b = at.at(ways[i]->nodes[k]);
            for (int32_t bx = std::min(a.x, b.x) >> 13; bx <= std::max(a.x, b.x) >> 13; ++bx)
                for (int32_t by = std::min(a.y, b.y) >> 13; by <= std::max(a.y, b.y) >> 13; ++by)
                    buckets.insert(bucket(bx << 13, by << 13));
        }
        for (int64_t key : buckets)
            near[key].push_back(i);
    }
    for (const auto& [id, node] : input.nodes) {
        if (OsmTagValue(node.tags, "highway") != "speed_camera") continue;
        int32_t x = MapUnitsFromE7(node.lonE7 + input.lonMoveE7), y = MapUnitsFromE7(node.latE7);
        int value = MaxSpeed(node.tags);
        double best = 50.0;
        std::vector<uint32_t> candidates = holding[id];
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy) {
                auto it = near.find(bucket(x + dx * kBucket, y + dy * kBucket));
                if (it != near.end())
                    candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (uint32_t wi : candidates) {
            const OsmWayIn* w = ways[wi];
            if (value > 0) break;
            for (size_t k = 0; k < w->nodes.size(); ++k) {
                if (w->nodes[k] == id) {
                    value = MaxSpeed(w->tags);
                    best = 0;
                    break;
                }
                if (k == 0) continue;
                const Point& a = at.at(w->nodes[k - 1]);
                const Point& b = at.at(w->nodes[k]);
                // Metres on a local plane: 1 unit = 1/3,600,000 degree.
                double c = std::cos(Lat(y) * M_PI / 180.0), m = 111195.0 / 3600000.0;
                double ax = (a.x - x) * c * m, ay = (a.y - y) * m;
                double bx = (b.x - x) * c * m, by = (b.y - y) * m;
                double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
                double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0.0;
                double d = std::hypot(ax + t * dx, ay + t * dy);
                if (d < best && MaxSpeed(w->tags) > 0) {
                    best = d;
                    value = MaxSpeed(w->tags);
                }
            }
        }
        byCell[CellIdAtPoint(2, x, y)].push_back(Camera{id, x, y, value});
        out->manifest += "{" + Json("camera", id) + "," + Json("x", x) + "," + Json("y", y) + "," +
                         Json("value", value) + "}\n";
        out->cameras++;
    }
    for (auto& [cell, cameras] : byCell) {
        uint32_t items = kHeaderBytes + 20;
        Bytes u(items + 24 * uint32_t(cameras.size()) + 40, 0);
        UnitHeader(u, 8, cell);
        P32(u, 0, 8u | 2u << 8 | uint32_t('U') << 24);
        P32(u, 28, items);
        P16(u, 40, 1);
        P16(u, 42, uint16_t(cameras.size()));
        P32(u, kHeaderBytes, 1);
        P16(u, kHeaderBytes + 4, 12);
        P32(u, kHeaderBytes + 8, uint32_t(cameras.size()));
        P32(u, kHeaderBytes + 16, items);
        for (size_t i = 0; i < cameras.size(); ++i) {
            uint32_t r = items + 24 * uint32_t(i);
            P32(u, r, 2);
            P32(u, r + 4, uint32_t(cameras[i].x));
            P32(u, r + 8, uint32_t(cameras[i].y));
            P16(u, r + 16, 0xFFFF);
            P16(u, r + 18, uint16_t(cameras[i].value));
        }
        out->objectCells.push_back({cell, u});
    }
}

} // namespace

bool LoadPlaceWords(const std::string& path, std::vector<std::u16string>* words,
                    std::string* error) {
    words->clear();
    std::ifstream in(path);
    if (!in) {
        *error =
            "cannot read the place-name dictionary " + path + " (Debian package python3-jieba)";
        return false;
    }
    iconv_t cd = iconv_open("GB2312", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        *error = "no GB2312 converter";
        return false;
    }
    std::set<std::u16string> seen;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, frequency, tag;
        if (!(fields >> word >> frequency >> tag) || tag != "ns") continue;
        std::u16string w;
        if (!DecodeUtf8(word, &w) || w.size() != 2) continue;
        if (w[0] < 0x4E00 || w[0] > 0x9FA5 || w[1] < 0x4E00 || w[1] > 0x9FA5) continue;
        if (!EncodableInGb2312(cd, w) || !seen.insert(w).second) continue;
        words->push_back(w);
    }
    iconv_close(cd);
    if (words->empty()) {
        *error = "no two-character place words in " + path;
        return false;
    }
    return true;
}

int MaxspeedKmh(const std::string& maxspeed) {
    // "NN", "NN.N", each with " mph", " km/h" or " kmh" after it; nothing else is a number of
    // km/h ("none", "signals", "CH:urban", "50;80", knots).
    size_t i = maxspeed.find_first_not_of(' ');
    double v = 0, scale = 0;
    bool digits = false;
    for (; i < maxspeed.size(); ++i) {
        char c = maxspeed[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0)
                v = std::min(v * 10 + (c - '0'), 1e4);
            else
                v += (c - '0') * (scale /= 10);
        } else if (c == '.' && scale == 0 && digits) {
            scale = 1;
        } else {
            break;
        }
    }
    if (!digits || (scale != 0 && maxspeed[i - 1] == '.')) return -1;
    while (i < maxspeed.size() && maxspeed[i] == ' ')
        ++i;
    std::string unit = i == std::string::npos ? "" : maxspeed.substr(i);
    if (unit == "mph")
        v *= 1.609;
    else if (!unit.empty() && unit != "km/h" && unit != "kmh")
        return -1;
    return int(std::lround(std::min(v, 1000.0)));
}

int LinkSpeedKmh(const std::map<std::string, std::string>& tags) {
    const HighwayRow* row = FindHighway(OsmTagValue(tags, "highway"));
    int kmh = MaxspeedKmh(OsmTagValue(tags, "maxspeed"));
    if (kmh < 0) kmh = row != nullptr ? row->kmh : 0;
    return std::clamp(kmh, 5, 250);
}

bool ClosedToCars(const std::map<std::string, std::string>& tags) {
    // The most specific of the keys the way carries decides: motorcar=yes opens a track that
    // access=agricultural closes, access=yes does not open one with motorcar=no.
    for (const char* key : {"motorcar", "motor_vehicle", "vehicle", "access"}) {
        auto it = tags.find(key);
        if (it == tags.end()) continue;
        const std::string& v = it->second;
        return v == "no" || v == "private" || v == "agricultural" || v == "forestry" ||
               v == "delivery";
    }
    return false;
}

bool CarWayClass(const std::map<std::string, std::string>& tags, int* w0, int* planner) {
    const HighwayRow* row = FindHighway(OsmTagValue(tags, "highway"));
    if (row == nullptr || ClosedToCars(tags) || OsmTagValue(tags, "area") == "yes") return false;
    const std::string oneway = OsmTagValue(tags, "oneway");
    if (oneway == "reversible" || oneway == "alternating") return false;
    *w0 = row->w0;
    *planner = row->planner;
    return true;
}

int32_t TrafficDetailClassOf(const std::string& highway) {
    static const std::map<std::string, int32_t> kClasses = {
        {"motorway", 1},    {"motorway_link", 1}, {"trunk", 1},        {"trunk_link", 1},
        {"primary", 1},     {"primary_link", 1},  {"secondary", 2},    {"secondary_link", 2},
        {"tertiary", 3},    {"tertiary_link", 3}, {"unclassified", 4}, {"road", 4},
        {"residential", 4}, {"living_street", 4}};
    auto it = kClasses.find(highway);
    return it == kClasses.end() ? 0 : it->second;
}

int32_t MapUnitsFromE7(int64_t e7) {
    // x 9/25, rounded half away from zero.
    int64_t n = e7 * 9;
    return int32_t(n >= 0 ? (n + 12) / 25 : -((-n + 12) / 25));
}

CompiledRoads CompileRoads(const RoadInput& input, const std::vector<std::u16string>* placeWords) {
    CompiledRoads out;
    const GeographicLib::Geodesic& geod = GeographicLib::Geodesic::WGS84();
    std::vector<const OsmWayIn*> ways;
    for (const OsmWayIn& w : input.ways)
        if (Kept(w)) {
            bool complete = true;
            for (int64_t n : w.nodes)
                complete = complete && input.nodes.count(n);
            if (!complete) continue;
            ways.push_back(&w);
            out.kept[OsmTagValue(w.tags, "highway")]++;
        }
    std::map<int64_t, Point> at;
    for (const OsmWayIn* w : ways)
        for (int64_t n : w->nodes) {
            const OsmNodeIn& node = input.nodes.at(n);
            at[n] =
                Point{MapUnitsFromE7(node.lonE7 + input.lonMoveE7), MapUnitsFromE7(node.latE7), n,
                      double(node.lonE7 + input.lonMoveE7) * 0.36, double(node.latE7) * 0.36};
        }

    // Attributes of the kit's table; links take their parent's class.
    std::map<std::string, const HighwayRow*> rows;
    std::vector<WayAttr> attrs(ways.size());
    std::map<int64_t, std::set<std::string>> highwaysAt; // node -> highway values of its ways
    for (const OsmWayIn* w : ways)
        for (int64_t n : w->nodes)
            highwaysAt[n].insert(OsmTagValue(w->tags, "highway"));
    LinkChains chains(ways, highwaysAt);
    for (size_t i = 0; i < ways.size(); ++i) {
        const auto& t = ways[i]->tags;
        std::string hw = OsmTagValue(t, "highway");
        const HighwayRow* r = FindHighway(hw);
        WayAttr& a = attrs[i];
        a.way = ways[i]->id;
        a.w0 = r->w0;
        a.planner = r->planner;
        a.linkKind = r->linkKind;
        a.nibble = r->nibble;
        a.render = r->render;
        if ((hw == "trunk" || hw == "trunk_link") && OsmTagValue(t, "motorroad") == "yes")
            a.nibble = 1;
        a.fixed = hw == "motorway" || hw == "motorway_link";
        a.toll = OsmTagValue(t, "toll") == "yes";
        a.trafficCode =
            uint32_t(std::strtoul(OsmTagValue(t, "kit:link_code").c_str(), nullptr, 10));
        std::string oneway = OsmTagValue(t, "oneway"), junction = OsmTagValue(t, "junction");
        bool roundabout = junction == "roundabout" || junction == "circular";
        if (oneway == "yes" || oneway == "true" || oneway == "1") a.direction = 1;
        if (oneway == "-1") a.direction = 2;
        if ((roundabout || a.fixed) && oneway != "no" && a.direction == 0) a.direction = 1;
        if (hw == "motorway_link") a.linkKind = chains.Connects(*ways[i], a.direction) ? 3 : 5;
        if (roundabout) {
            a.linkKind = 10;
            if (a.planner < 4) a.planner = 2;
        } else if (OsmTagValue(t, "frontage_road") == "yes" ||
                   OsmTagValue(t, "side_road") == "yes") {
            a.linkKind = 6;
            a.attrLow = 2;
        }
        std::string bridge = OsmTagValue(t, "bridge"), tunnel = OsmTagValue(t, "tunnel");
        bool isBridge = !bridge.empty() && bridge != "no";
        if (isBridge || (!tunnel.empty() && tunnel != "no"))
            a.structure = 1;
        else if (hw == "service" || hw == "track")
            a.structure = 2;
        double length = 0;
        for (size_t k = 1; k < ways[i]->nodes.size(); ++k) {
            const Point& p = at[ways[i]->nodes[k - 1]];
            const Point& q = at[ways[i]->nodes[k]];
            double s;
            geod.Inverse(Lat(p.y), Lon(p.x), Lat(q.y), Lon(q.x), s);
            length += s;
        }
        int layer = std::atoi(OsmTagValue(t, "layer").c_str());
        bool major = hw.rfind("motorway", 0) == 0 || hw.rfind("trunk", 0) == 0 ||
                     hw.rfind("primary", 0) == 0;
        if (bridge == "viaduct" || (isBridge && length >= 500 && layer >= 1 && major))
            a.elevation = 3;
        // Values no extract gives: fixtures set them with the kit's own tags.
        int kind = std::atoi(OsmTagValue(t, "kit:link_kind").c_str());
        if (kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 8)
            a.linkKind = kind;
        int low = std::atoi(OsmTagValue(t, "kit:attr_low").c_str());
        if (low == 1 || low == 3) a.attrLow = low;
        if (OsmTagValue(t, "kit:elevation") == "3") a.elevation = 3;
        if (OsmTagValue(t, "kit:planner_kind") == "5") a.planner = 5;
    }

    // Names: one place word per OpenStreetMap name, by a stable hash, probing past taken ones.
    std::map<std::string, int> classOfName;
    for (size_t i = 0; i < ways.size(); ++i) {
        std::string name = OsmTagValue(ways[i]->tags, "name");
        if (name.empty()) continue;
        auto it = classOfName.find(name);
        if (it == classOfName.end() || attrs[i].w0 < it->second) classOfName[name] = attrs[i].w0;
    }
    std::vector<bool> taken(placeWords != nullptr ? placeWords->size() : 0, false);
    size_t used = 0;
    if (placeWords != nullptr && !placeWords->empty()) {
        for (const auto& [name, w0] : classOfName) {
            if (used == taken.size()) break;
            size_t at = size_t(StableHash(name) % taken.size());
            while (taken[at])
                at = (at + 1) % taken.size();
            taken[at] = true;
            ++used;
            std::u16string card = (*placeWords)[at] + NameSuffix(w0);
            // At most 18 units, never half a surrogate pair.
            if (card.size() > 18) card.resize(card[17] >= 0xD800 && card[17] < 0xDC00 ? 17 : 18);
            out.names[name] = card;
            out.namesTsv += name + "\t" + port::Utf16ToUtf8(card) + "\n";
        }
    }
    // Route numbers: by the way's own class (links by their road's).
    std::vector<std::optional<RouteKey>> routeKeys(ways.size());
    std::set<RouteKey> allKeys;
    for (size_t i = 0; i < ways.size(); ++i) {
        std::string hw = OsmTagValue(ways[i]->tags, "highway");
        if (hw.size() > 5 && hw.compare(hw.size() - 5, 5, "_link") == 0) hw.resize(hw.size() - 5);
        const int digit = hw == "motorway"    ? 0
                          : hw == "trunk"     ? 1
                          : hw == "primary"   ? 2
                          : hw == "secondary" ? 3
                                              : -1;
        if (digit < 0) continue;
        const std::string ref = OsmTagValue(ways[i]->tags, "ref"),
                          name = OsmTagValue(ways[i]->tags, "name");
        RouteKey k{digit <= 1 ? 'G' : 'S', digit, ""};
        if (!ref.empty())
            k.key = "ref:" + ref;
        else if (hw == "primary" && !name.empty())
            k.key = "name:" + name;
        else
            continue;
        routeKeys[i] = k;
        allKeys.insert(k);
    }
    const std::map<RouteKey, std::string> routeNumbers = AssignRouteNumbers(allKeys);
    for (const auto& [k, number] : routeNumbers)
        out.namesTsv += "#route " + k.key + "\t" + number + "\n";
    for (size_t i = 0; i < ways.size(); ++i) {
        auto it = out.names.find(OsmTagValue(ways[i]->tags, "name"));
        if (it != out.names.end()) attrs[i].name = it->second;
        if (!routeKeys[i]) continue;
        auto number = routeNumbers.find(*routeKeys[i]);
        if (number != routeNumbers.end())
            attrs[i].attributes = u"RouteNo=[" + port::Utf8ToUtf16(number->second) + u"]";
    }

    // Place names on signs and at junction nodes: a place word each, one-to-one with the road
    // names' words, while words are left.
    std::set<std::string> places;
    for (const OsmWayIn* w : ways)
        for (const char* key :
             {"destination", "destination:forward", "destination:backward", "destination:street",
              "destination:street:forward", "destination:street:backward"})
            for (const std::string& d : SplitList(OsmTagValue(w->tags, key)))
                places.insert(d);
    for (const OsmWayIn* w : ways)
        for (int64_t n : w->nodes)
            if (NodeTextKind(input.nodes.at(n).tags) != 0) {
                const std::string name = OsmTagValue(input.nodes.at(n).tags, "name");
                if (!name.empty()) places.insert(name);
            }
    for (const std::string& name : places) {
        if (used == taken.size()) break;
        size_t at = size_t(StableHash(name) % taken.size());
        while (taken[at])
            at = (at + 1) % taken.size();
        taken[at] = true;
        ++used;
        out.places[name] = (*placeWords)[at];
        out.namesTsv += "#place " + name + "\t" + port::Utf16ToUtf8((*placeWords)[at]) + "\n";
    }
    // A destination ref names the route number a way with that ref got, else itself.
    std::map<std::string, std::string> numberOfRef;
    for (const auto& [k, number] : routeNumbers)
        if (k.key.rfind("ref:", 0) == 0) numberOfRef.emplace(k.key.substr(4), number);
    auto signNames = [&](const std::string& list, bool refs) {
        std::vector<std::u16string> names;
        for (const std::string& d : SplitList(list)) {
            std::u16string name;
            if (refs) {
                auto it = numberOfRef.find(d);
                name = WithoutSignSeparators(
                    port::Utf8ToUtf16(it != numberOfRef.end() ? it->second : d));
            } else {
                auto it = out.places.find(d);
                if (it != out.places.end()) name = it->second;
            }
            if (!name.empty()) names.push_back(name);
        }
        return names;
    };
    // One direction's sign: "F(M1,M2)" with "*L;" after it on a one-way road.
    auto directionSign = [&](const std::map<std::string, std::string>& t, const char* suffix,
                             bool oneway) {
        const std::string s = suffix;
        std::u16string sign;
        std::vector<std::u16string> refs =
            signNames(OsmTagValue(t, ("destination:ref" + s).c_str()), true);
        std::vector<std::u16string> to =
            signNames(OsmTagValue(t, ("destination" + s).c_str()), false);
        for (size_t k = 0; k < refs.size(); ++k)
            sign += (k > 0 ? u"/" : u"") + refs[k];
        if (to.size() > 5) to.resize(5);
        for (size_t k = 0; k < to.size(); ++k)
            sign += (k == 0 ? u"(" : u",") + to[k] + (k + 1 == to.size() ? u")" : u"");
        if (oneway) {
            std::vector<std::u16string> street =
                signNames(OsmTagValue(t, ("destination:street" + s).c_str()), false);
            if (!street.empty()) sign += u"*" + street[0] + u";";
        }
        return sign;
    };
    std::vector<std::u16string> waySigns(ways.size());
    for (size_t i = 0; i < ways.size(); ++i) {
        const auto& t = ways[i]->tags;
        const int direction = attrs[i].direction;
        if (direction != 0) {
            std::u16string sign = directionSign(t, "", true);
            if (sign.empty())
                sign = directionSign(t, direction == 1 ? ":forward" : ":backward", true);
            waySigns[i] = sign;
        } else {
            const std::u16string forward = directionSign(t, ":forward", false);
            const std::u16string backward = directionSign(t, ":backward", false);
            waySigns[i] = backward.empty() ? forward : forward + u"*" + backward;
        }
    }
    auto nodeText = [&](int64_t key) {
        const auto& t = input.nodes.at(key).tags;
        const std::string ref = OsmTagValue(t, "ref");
        if (NodeTextKind(t) == 0) return std::u16string();
        if (NodeTextKind(t) == 3 && !ref.empty())
            return WithoutSignSeparators(port::Utf8ToUtf16(ref));
        auto it = out.places.find(OsmTagValue(t, "name"));
        return it != out.places.end() ? it->second : std::u16string();
    };

    // Graph nodes: shared nodes, way ends and nodes with a node type.
    std::map<int64_t, int> uses;
    for (const OsmWayIn* w : ways)
        for (int64_t n : w->nodes)
            uses[n]++;
    auto nodeType = [&](int64_t n) {
        const auto& t = input.nodes.at(n).tags;
        std::string barrier = OsmTagValue(t, "barrier");
        if (barrier == "toll_booth") return 7;
        if (barrier == "border_control") return 4;
        if (OsmTagValue(t, "highway") == "motorway_junction") return 3;
        return 0;
    };
    std::set<int64_t> graph;
    for (const OsmWayIn* w : ways) {
        graph.insert(w->nodes.front());
        graph.insert(w->nodes.back());
        for (int64_t n : w->nodes)
            if (uses[n] > 1 || nodeType(n) != 0) graph.insert(n);
    }
    // A graph node near a level-1 border moves into one cell; a shape point on a border line
    // moves off it, so that every crossing is a strict one.
    auto cellEdges = [](int32_t x, int32_t y, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
        CellRect(CellIdAtPoint(1, x, y), x0, y0, x1, y1);
    };
    for (auto& [n, p] : at) {
        int32_t x0, y0, x1, y1;
        cellEdges(p.x, p.y, &x0, &y0, &x1, &y1);
        Point before = p;
        if (graph.count(n)) {
            if (p.x - x0 < kNearBorder) p.x = x0 + kMoveInto;
            if (x1 - p.x <= kNearBorder) p.x = x1 - kMoveInto;
            if (p.y - y0 < kNearBorder) p.y = y0 + kMoveInto;
            if (y1 - p.y <= kNearBorder) p.y = y1 - kMoveInto;
        } else {
            if (p.x == x0) p.x += 1;
            if (p.y == y0) p.y += 1;
        }
        p.ex += p.x - before.x;
        p.ey += p.y - before.y;
        if (!(before == p))
            out.manifest += "{\"moved\":" + std::to_string(n) + "," + Json("dx", p.x - before.x) +
                            "," + Json("dy", p.y - before.y) + "}\n";
    }

    // Segments between graph nodes, cut at level-1 borders, then at 1,024 points.
    std::vector<Piece> pieces;
    int64_t madeNode = 0;
    for (size_t wi = 0; wi < ways.size(); ++wi) {
        const OsmWayIn* w = ways[wi];
        int32_t position = 0, stretch = 0;
        std::vector<Point> run{at[w->nodes[0]]};
        int64_t runStart = w->nodes[0];
        for (size_t k = 1; k < w->nodes.size(); ++k) {
            Point q = at[w->nodes[k]];
            Point p = run.back();
            // Crossings of the level-1 grid lines strictly between p and q, in order along pq.
            struct Cut {
                double t;
                Point at;
            };
            std::vector<Cut> cuts;
            int64_t gx0 = int64_t(WORLD_X0), gy0 = int64_t(WORLD_Y0);
            for (int64_t bx = (std::min(p.x, q.x) - gx0) / 112500 + 1;
                 gx0 + bx * 112500 < std::max(p.x, q.x); ++bx) {
                double X = double(gx0 + bx * 112500);
                if (X <= std::min(p.x, q.x)) continue;
                double t = (X - p.x) / double(q.x - p.x);
                cuts.push_back({t, Point{int32_t(X), int32_t(std::lround(p.y + t * (q.y - p.y))), 0,
                                         X, p.ey + t * (q.ey - p.ey)}});
            }
            for (int64_t by = (std::min(p.y, q.y) - gy0) / 75000 + 1;
                 gy0 + by * 75000 < std::max(p.y, q.y); ++by) {
                double Y = double(gy0 + by * 75000);
                if (Y <= std::min(p.y, q.y)) continue;
                double t = (Y - p.y) / double(q.y - p.y);
                cuts.push_back({t, Point{int32_t(std::lround(p.x + t * (q.x - p.x))), int32_t(Y), 0,
                                         p.ex + t * (q.ex - p.ex), Y}});
            }
            std::sort(cuts.begin(), cuts.end(),
                      [](const Cut& a, const Cut& b) { return a.t < b.t; });
            for (const Cut& c : cuts) {
                if (c.at == run.back()) continue;
                run.push_back(c.at);
                int64_t key = --madeNode;
                pieces.push_back(Piece{wi, position++, run, runStart, key, 0, stretch});
                run = {c.at};
                runStart = key;
            }
            run.push_back(q);
            if (graph.count(w->nodes[k]) && k + 1 <= w->nodes.size()) {
                if (run.size() >= 2) {
                    pieces.push_back(Piece{wi, position++, run, runStart, w->nodes[k], 0, stretch});
                }
                ++stretch;
                run = {q};
                runStart = w->nodes[k];
            }
        }
    }
    // Traffic codes: one per stretch of a public road between graph nodes, the same on each of
    // its links (in whichever cells they lie); a way's own "kit:link_code" tag wins. A code
    // follows from the way's id and the stretch's place along it, so an edit of the extract
    // leaves the other stretches' codes (and their units) as they were.
    {
        std::map<std::pair<size_t, int32_t>, uint32_t> codes;
        std::set<uint32_t> used;
        for (Piece& pc : pieces) {
            const WayAttr& a = attrs[pc.way];
            if (a.trafficCode != 0) {
                pc.code = a.trafficCode;
            } else if (TrafficDetailClassOf(OsmTagValue(ways[pc.way]->tags, "highway")) > 0) {
                auto [it, fresh] = codes.try_emplace({pc.way, pc.stretch}, 0);
                if (fresh) {
                    uint64_t h = uint64_t(ways[pc.way]->id) * 0x9E3779B97F4A7C15ull +
                                 uint64_t(pc.stretch) * 0xBF58476D1CE4E5B9ull;
                    h ^= h >> 31;
                    h *= 0x94D049BB133111EBull;
                    h ^= h >> 29;
                    uint32_t code = KIT_FIRST_TRAFFIC_CODE + uint32_t(h % kTrafficCodeSpan);
                    while (!used.insert(code).second)
                        code = code + 1 < KIT_FIRST_TRAFFIC_CODE + kTrafficCodeSpan
                                   ? code + 1
                                   : KIT_FIRST_TRAFFIC_CODE;
                    it->second = code;
                }
                pc.code = it->second;
            }
        }
    }
    // Long pieces are split, self-loops broken, each piece placed in its cell.
    std::vector<Piece> links;
    for (Piece& pc : pieces) {
        std::vector<Piece> parts{pc};
        if (pc.startKey == pc.endKey || pc.points.size() > size_t(kMaxLinkPoints)) {
            parts.clear();
            size_t chunks =
                std::max<size_t>(2, (pc.points.size() + kMaxLinkPoints - 2) / (kMaxLinkPoints - 1));
            size_t per = (pc.points.size() - 1 + chunks - 1) / chunks;
            int64_t key = pc.startKey;
            for (size_t s = 0; s + 1 < pc.points.size(); s += per) {
                size_t e = std::min(pc.points.size() - 1, s + per);
                Piece part = pc;
                part.points.assign(pc.points.begin() + long(s), pc.points.begin() + long(e) + 1);
                part.startKey = key;
                part.endKey = e == pc.points.size() - 1 ? pc.endKey : --madeNode;
                key = part.endKey;
                parts.push_back(part);
            }
        }
        for (Piece& part : parts) {
            const Point& a = part.points[0];
            const Point& b = part.points[1];
            // The cell of the first stretch's midpoint: a border point itself is ambiguous.
            part.cell = CellIdAtPoint(1, int32_t((int64_t(a.x) + b.x) / 2),
                                      int32_t((int64_t(a.y) + b.y) / 2));
            links.push_back(part);
        }
    }
    std::stable_sort(links.begin(), links.end(), [&](const Piece& a, const Piece& b) {
        if (a.cell != b.cell) return a.cell < b.cell;
        const WayAttr &wa = attrs[a.way], &wb = attrs[b.way];
        if (wa.render != wb.render) return wa.render < wb.render;
        if (wa.way != wb.way) return wa.way < wb.way;
        return a.position < b.position;
    });

    BaseNetworkIn base; // what the upper levels are built from
    // Node numbers per cell by first use; border nodes know their twin in the neighbour.
    std::map<int32_t, std::vector<size_t>> byCell;
    for (size_t i = 0; i < links.size(); ++i)
        byCell[links[i].cell].push_back(i);
    std::map<std::pair<int32_t, int64_t>, int32_t> number; // (cell, key) -> node number
    for (auto& [cell, list] : byCell) {
        int32_t next = 1;
        for (size_t li : list)
            for (int64_t key : {links[li].startKey, links[li].endKey})
                if (!number.count({cell, key})) number[{cell, key}] = next++;
    }
    std::map<int64_t, std::vector<int32_t>> cellsOfKey;
    for (auto& [ck, n] : number)
        cellsOfKey[ck.second].push_back(ck.first);

    // Which links leave a junction as a kind-3 ramp (node type 5).
    std::set<int64_t> rampStart;
    for (const Piece& l : links)
        if (attrs[l.way].linkKind == 3) rampStart.insert(l.startKey);

    for (auto& [cell, list] : byCell) {
        int32_t x0, y0, x1, y1;
        CellRect(cell, &x0, &y0, &x1, &y1);
        const int32_t L = int32_t(list.size());
        int32_t N = 0;
        std::map<int32_t, std::pair<Point, int64_t>> nodes; // number -> point, key
        for (size_t li : list) {
            const Piece& l = links[li];
            nodes[number[{cell, l.startKey}]] = {l.points.front(), l.startKey};
            nodes[number[{cell, l.endKey}]] = {l.points.back(), l.endKey};
        }
        N = int32_t(nodes.size());

        // Kind 3: topology.
        uint32_t topo = kHeaderBytes;
        uint32_t nodeTable = topo + 12 * uint32_t(L + 1);
        uint32_t entries = nodeTable + 16 * uint32_t(N + 1);
        uint32_t borderTable = entries + 8 * uint32_t(2 * L + 1);
        uint32_t end3 = Align4(borderTable + 2 * uint32_t(N + 1)) + 40;
        Bytes u3(end3, 0);
        UnitHeader(u3, 3, cell);
        u3[45] = 1;
        P32(u3, 52 + 0, topo);
        P32(u3, 52 + 4, nodeTable);
        P32(u3, 52 + 8, entries);
        P32(u3, 52 + 20, borderTable);
        P16(u3, 52 + 28, uint16_t(L));
        P16(u3, 52 + 30, uint16_t(N));
        const int32_t sideDirection[4] = {0, 2, 4, 6}; // north, east, south, west
        for (int s = 0; s < 4; ++s)
            P32(u3, 52 + 48 + 4 * uint32_t(s), uint32_t(NeighbourCell(cell, sideDirection[s])));
        // Kind 5: link attributes.
        uint32_t attrTable = kHeaderBytes;
        Bytes u5(Align4(attrTable + 24 * uint32_t(L + 1)) + 40, 0);
        UnitHeader(u5, 5, cell);
        u5[45] = 1;
        P32(u5, 52 + 0, attrTable);
        P16(u5, 52 + 28, uint16_t(L));
        // Node-link lists.
        std::map<int32_t, std::vector<std::array<uint16_t, 3>>> atNode; // other, end bit, link
        for (int32_t k = 1; k <= L; ++k) {
            const Piece& l = links[list[size_t(k - 1)]];
            const WayAttr& a = attrs[l.way];
            int32_t s = number[{cell, l.startKey}], e = number[{cell, l.endKey}];
            atNode[s].push_back({uint16_t(e), 0, uint16_t(k)});
            atNode[e].push_back({uint16_t(s), 1, uint16_t(k)});
            double length = 0;
            for (size_t i = 1; i < l.points.size(); ++i) {
                double d;
                geod.Inverse(Lat(l.points[i - 1].y), Lon(l.points[i - 1].x), Lat(l.points[i].y),
                             Lon(l.points[i].x), d);
                length += d;
            }
            uint32_t metres = std::max<uint32_t>(1, uint32_t(std::lround(length)));
            double hs = EndHeading(geod, l.points, false);
            double he = EndHeading(geod, l.points, true);
            uint32_t w0 = uint32_t(a.w0) | uint32_t(a.planner) << 3 | uint32_t(a.attrLow) << 6 |
                          (a.toll ? 1u << 14 : 0u);
            uint32_t w1 = uint32_t(a.linkKind & 0xF) | (a.fixed ? 1u << 4 : 0u) |
                          (std::min<uint32_t>(metres, 0x7FFFF) << 5);
            uint32_t t = topo + 12 * uint32_t(k);
            P32(u3, t, w0);
            P32(u3, t + 4, w1);
            P16(u3, t + 8, uint16_t(a.direction));
            u3[t + 10] = uint8_t(std::lround(hs / 2.0) % 180);
            u3[t + 11] = uint8_t(std::lround(he / 2.0) % 180);
            uint32_t r5 = attrTable + 24 * uint32_t(k);
            P16(u5, r5, uint16_t(s));
            P16(u5, r5 + 2, uint16_t(e));
            P16(u5, r5 + 4, uint16_t(std::lround(hs * 64.0) % 23040));
            P16(u5, r5 + 6, uint16_t(std::lround(he * 64.0) % 23040));
            P32(u5, r5 + 16, uint32_t(a.nibble));
            P32(u5, r5 + 20, l.code);
            base.links.push_back(BaseLinkIn{cell,
                                            k,
                                            s,
                                            e,
                                            l.startKey,
                                            l.endKey,
                                            a.way,
                                            {},
                                            LinkClassOf(a, *ways[l.way]),
                                            a.direction,
                                            int32_t(metres),
                                            u3[t + 10],
                                            u3[t + 11]});
            for (const Point& p : l.points)
                base.links.back().points.push_back({p.x, p.y});
            const std::string highway = OsmTagValue(ways[l.way]->tags, "highway");
            if (l.code != 0 && TrafficDetailClassOf(highway) > 0) {
                KitTrafficLink t{
                    cell,
                    a.way,
                    l.position,
                    l.code,
                    int8_t(TrafficDetailClassOf(highway)),
                    int8_t(a.direction != 0 && (highway == "motorway" || highway == "trunk")),
                    {}};
                for (const Point& p : l.points)
                    t.points.push_back({p.x, p.y});
                out.trafficLinks.push_back(std::move(t));
            }
            std::string ids;
            for (const Point& p : l.points)
                ids += (ids.empty() ? "" : ",") + std::to_string(p.node);
            out.manifest += "{" + Json("cell", cell) + "," + Json("link", k) + "," +
                            Json("way", a.way) + "," + Json("length", metres) + ",\"nodes\":[" +
                            ids + "]}\n";
        }
        uint32_t entry = 1;
        for (auto& [num, pk] : nodes) {
            const Point& p = pk.first;
            uint32_t r = nodeTable + 16 * uint32_t(num);
            P32(u3, r, uint32_t(p.x));
            P32(u3, r + 4, uint32_t(p.y));
            const auto& list2 = atNode[num];
            uint32_t flags = uint32_t(std::min<size_t>(list2.size(), 31)) << 6;
            int64_t key = pk.second;
            if (key > 0) {
                int type = nodeType(key);
                if (type == 3 && rampStart.count(key)) type = 5;
                flags |= uint32_t(type) << 2;
                if (type != 0) base.nodeType[key] = type;
            }
            // A border node: its side, and its twin's number in the border index table.
            for (int32_t other : cellsOfKey[key]) {
                if (other == cell) continue;
                int side = p.y == y1 ? 0 : p.x == x1 ? 1 : p.y == y0 ? 2 : 3;
                flags |= uint32_t(side) | 1u << 16 | uint32_t(num) << 17;
                P16(u3, borderTable + 2 * uint32_t(num), uint16_t(number[{other, key}]));
            }
            P32(u3, r + 8, flags);
            P32(u3, r + 12, entry);
            for (const auto& e : list2) {
                uint32_t at8 = entries + 8 * entry;
                P16(u3, at8, uint16_t(entry++)); // the planner's mark slot: the entry's own index
                P16(u3, at8 + 2, e[0]);
                P16(u3, at8 + 4, e[1]);
                P16(u3, at8 + 6, e[2]);
            }
        }
        P16(u3, 52 + 32, uint16_t(entry - 1));
        std::vector<ShapeLinkIn> shapes;
        for (const BaseLinkIn& b : base.links)
            if (b.cell == cell) shapes.push_back(ShapeLinkIn{&b.points, &b.attr, b.direction});
        Bytes u2 = WriteLinkShapes(1, cell, shapes, 0);
        std::vector<std::u16string> signs(size_t(L) + 1), nodeTexts(size_t(N) + 1);
        for (int32_t k = 1; k <= L; ++k)
            signs[size_t(k)] = waySigns[links[list[size_t(k - 1)]].way];
        for (auto& [num, pk] : nodes)
            if (pk.second > 0) nodeTexts[size_t(num)] = nodeText(pk.second);
        AddSignAndNodeTexts(signs, nodeTexts, &u2, &u5);
        out.cells.push_back(CompiledCell{cell, u2, u3, u5, L, N});
    }
    CompileCameras(input, ways, at, &out);
    base.restrictions = input.restrictions;
    BuildRoadLevels(base, &out);
    return out;
}
