// make_osm_map [--lon-shift DEGREES] [--tiles COLSxROWS] EXTRACT CARD [PLACE-WORDS] (--tiles: the
// large card, tiled_extract.h; its tiled extract is what is compiled and left beside it): compiles
// the road network of an OpenStreetMap extract into the card's map data set (NAVIMAP.PXD and its
// layer files) with the attribution the licence asks for; beside the card, CARD.moved.osm.pbf (the
// extract in the card's frame) and CARD.manifest.jsonl (which ways and nodes each link comes from)
// for the outside checks, CARD.pois.tsv (the POIs in the POI index's order: code, x, y,
// OpenStreetMap type and id, the synthetic name, the letter key with "|" between alternatives,
// page, index, district; see poi_layer.h; page and index in its province's index),
// POI_DATA/POI<NN>.PXD (each province's POI index: the sample card's one, 99) and POI-1.PXD (every
// POI, the same file with one), POI_DATA/RDCRS<NN>.PXD (each province's crossing index, with
// CARD.crossings.tsv beside the card, crossing_roads.h), POI_DATA/POIFPALL.PXD (the initials pair
// index of every POI), CARD.districts.tsv (the districts of NAVIDIST.PXD with the
// extract's names, see background.h) and CARD.names.tsv (the synthetic road names by OpenStreetMap
// name) for review, and CARD.display/ (the display-files card's optional files and labels.tsv,
// display_files.h; --no-display-files: not made, for a card that never joins them), and the
// traffic data under TMC/ with the synthetic traffic beside the card
// (CARD.traffic.records, CARD.traffic.tsv; card_traffic.h). Road names come from the place words of
// jieba's dictionary (PLACE-WORDS, by default Debian's copy).
#include "tools/framekit/named_views.h"
#include "tools/mapkit/display_files.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"
#include "tools/osmkit/background.h"
#include "tools/osmkit/junction_pictures.h"
#include "tools/osmkit/landmarks.h"
#include "tools/osmkit/poi_layer.h"
#include "tools/osmkit/road_compiler.h"
#include "tools/osmkit/tiled_extract.h"
#include "tools/osmkit/unit_bytes.h"
#include "tools/osmkit/crossing_roads.h"
#include "tools/searchkit/pair_index_writer.h"
#include "tools/searchkit/poi_index_writer.h"
#include "port/win_text.h"
#include "tools/searchkit/poi_names.h"
#include "tests/build_paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kAttribution =
    "Map data (c) OpenStreetMap contributors, ODbL 1.0; Liechtenstein 2013-08-03 moved +107 deg";

const char kNotice[] =
    "The map data on this card is a database derived from OpenStreetMap.\n"
    "\xC2\xA9 OpenStreetMap contributors. Available under the Open Database License (ODbL) 1.0:\n"
    "https://opendatacommons.org/licenses/odbl/1-0/\n"
    "Source: the OpenStreetMap extract of Liechtenstein of 2013-08-03 (as shipped in Debian's\n"
    "osm2pgsql source package), with every longitude moved by +107 degrees (distances and\n"
    "shapes unchanged).\n"
    "Road names are synthetic: each OpenStreetMap street name is replaced by a Chinese name\n"
    "made of a place word from jieba's dictionary and a suffix by road class.\n"
    "POI names are synthetic too: no name of an OpenStreetMap object is kept; a POI is named\n"
    "after a China brand of the name-suggestion-index (BSD 3-Clause) or its district or road\n"
    "and its kind.\n"
    "The 3D landmark models are synthetic: footprints of the extract's building ways near\n"
    "Vaduz extruded to heights by kind (the extract tags no heights), with textures the\n"
    "card kit draws.\n";

// A road item of the compiled level-1 road units: render class, direction bits, world box and
// points.
struct RoadItem {
    int32_t renderClass;
    uint32_t direction;
    std::array<int32_t, 4> box;
    std::vector<KitPoint> points;
};

std::vector<RoadItem> RoadItems(const CompiledRoads& roads) {
    std::vector<RoadItem> out;
    auto le16 = [](const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto le32 = [](const Bytes& b, size_t at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    for (const CompiledCell& c : roads.cells) {
        const Bytes& u = c.kind2;
        const uint32_t items = le32(u, 28), pointPool = le32(u, 32);
        // One record per render class: feature id at 0, item count at 8, first item at 16.
        const uint16_t classes = le16(u, 40);
        for (uint16_t k = 0; k < classes; ++k) {
            const size_t rec = kitunits::kHeaderBytes + 20 * size_t(k);
            const int32_t renderClass = int32_t(le32(u, rec) % 100);
            const uint32_t count = le32(u, rec + 8), first = le32(u, rec + 16);
            for (uint32_t i = 0; i < count; ++i) {
                const size_t r = first + 24 * size_t(i);
                if (r + 24 > u.size() || r < items) break;
                RoadItem item{renderClass, (le32(u, r + 12) >> 4) & 3, {}, {}};
                const KitPoint a = KitUnpack(c.id, le16(u, r + 4), le16(u, r + 6));
                const KitPoint b = KitUnpack(c.id, le16(u, r + 8), le16(u, r + 10));
                item.box = {a.x, a.y, b.x, b.y};
                const size_t at = pointPool + 2 * size_t(le32(u, r + 16));
                for (uint16_t n = 0; n < le16(u, r + 2) && at + 4 * size_t(n) + 4 <= u.size(); ++n)
                    item.points.push_back(
                        KitUnpack(c.id, le16(u, at + 4 * n), le16(u, at + 4 * n + 2)));
                out.push_back(std::move(item));
            }
        }
    }
    return out;
}

// Map units a pixel at a scale (180 dots per inch, 111,319.5 m a degree of latitude).
void UnitsPerPixel(int32_t scale, int32_t y, double* upx, double* upy) {
    const double latitude = y / 3600000.0 * 3.14159265358979 / 180.0;
    const double metres = scale * 0.0254 / 180.0;
    *upy = metres * 3600000.0 / 111319.5;
    *upx = *upy / std::cos(latitude);
}

// The map-screen scale levels where the card has level-1 roads.
constexpr int32_t kRoadScales[] = {1250, 2500, 5000, 10000};

// The one-way street with the longest straight segment among the classes that carry arrows
// (render classes below 59), centred on that segment at the largest map-screen scale where it
// spans at least 300 pixels and still fits the 800x480 frame: arrows come every 120 pixels of
// a segment and none within 60 of its ends, so it shows two or more.
bool OneWayView(const std::vector<RoadItem>& items, NamedView* view) {
    double best = 0;
    KitPoint a{}, b{};
    for (const RoadItem& item : items) {
        if (item.direction == 0 || item.renderClass >= 59) continue;
        for (size_t i = 1; i < item.points.size(); ++i) {
            double upx, upy;
            UnitsPerPixel(10000, item.points[i].y, &upx, &upy);
            const double dx = (item.points[i].x - item.points[i - 1].x) / upx;
            const double dy = (item.points[i].y - item.points[i - 1].y) / upy;
            const double length = std::hypot(dx, dy);
            if (length > best) {
                best = length;
                a = item.points[i - 1];
                b = item.points[i];
            }
        }
    }
    if (best <= 0) return false;
    const int32_t cx = int32_t((int64_t(a.x) + b.x) / 2), cy = int32_t((int64_t(a.y) + b.y) / 2);
    int32_t chosen = kRoadScales[0];
    for (int32_t scale : kRoadScales) {
        double upx, upy;
        UnitsPerPixel(scale, cy, &upx, &upy);
        const double dx = std::abs(b.x - a.x) / upx, dy = std::abs(b.y - a.y) / upy;
        if (std::hypot(dx, dy) >= 300 && dx <= 760 && dy <= 440) chosen = scale;
    }
    *view = NamedView{"oneway", cx, cy, chosen, 0, 0, 0, 60};
    return true;
}

// The named views of the card: north-up at the default position, the same turned by 30
// degrees, bird's-eye, the densest 800x480 frame at a map-screen scale level with roads
// (the levels up to 10,000 of the sample styles), counted by road items whose box it meets,
// and a one-way street whose arrows show.
std::vector<NamedView> CardViews(const CompiledRoads& roads, int32_t x, int32_t y) {
    std::vector<NamedView> views = {{"north", x, y, 5000, 0, 0, 0, 60},
                                    {"rotated", x, y, 5000, 30, 0, 0, 60},
                                    {"birdseye", x, y, 450, 0, 1, 60, 60}};
    const std::vector<RoadItem> items = RoadItems(roads);
    NamedView dense{"dense", x, y, 10000, 0, 0, 0, 60};
    int64_t best = -1;
    // Items by the bucket of their box's south-west corner (a large card has too many to test
    // each against every window); a box is no larger than the level-1 cell that holds it.
    constexpr int64_t kBucket = 65536;
    int64_t widest = 0, tallest = 0;
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> buckets;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& b = items[i].box;
        widest = std::max<int64_t>(widest, int64_t(b[2]) - b[0]);
        tallest = std::max<int64_t>(tallest, int64_t(b[3]) - b[1]);
        buckets[{b[0] / kBucket, b[1] / kBucket}].push_back(i);
    }
    for (int32_t scale : kRoadScales) {
        double upx, upy;
        UnitsPerPixel(scale, y, &upx, &upy);
        const int64_t hx = int64_t(400 * upx), hy = int64_t(240 * upy);
        for (size_t i = 0; i < items.size(); i += 7) {
            const int64_t cx = (int64_t(items[i].box[0]) + items[i].box[2]) / 2;
            const int64_t cy = (int64_t(items[i].box[1]) + items[i].box[3]) / 2;
            int64_t n = 0;
            for (int64_t bx = (cx - hx - widest) / kBucket - 1; bx <= (cx + hx) / kBucket + 1; ++bx)
                for (int64_t by = (cy - hy - tallest) / kBucket - 1; by <= (cy + hy) / kBucket + 1;
                     ++by) {
                    auto it = buckets.find({bx, by});
                    if (it == buckets.end()) continue;
                    for (size_t k : it->second) {
                        const auto& b = items[k].box;
                        n += b[0] <= cx + hx && b[2] >= cx - hx && b[1] <= cy + hy &&
                             b[3] >= cy - hy;
                    }
                }
            if (n > best) {
                best = n;
                dense.centreX = int32_t(cx);
                dense.centreY = int32_t(cy);
                dense.scale = scale;
            }
        }
    }
    views.push_back(dense);
    NamedView oneWay;
    if (OneWayView(items, &oneWay)) views.push_back(oneWay);
    return views;
}

// The display-files card's optional files and the list of its labels (display_files.h), in
// folder: the background and roads re-packed, the labels placed from the same units.
bool WriteDisplayFiles(const std::string& folder, const CompiledRoads& roads,
                       const BackgroundLayer& background) {
    KitLayerSpec poly, rdex, labels;
    poly.role = 17;
    poly.subBlocks = 1;
    rdex.role = 19;
    labels.role = 18;
    // A divided level-2 cell keeps its own unit beside its sub-cell table.
    rdex.subBlocks = labels.subBlocks = 2;
    KitLabelSource source;
    for (const KitCell& c : background.cells) {
        if (!c.units.empty() && !c.units[0].empty())
            poly.cells.push_back(KitCell{c.id, {KitWideUnit(c.units[0], 22)}});
        if (c.units.size() > 1 && !c.units[1].empty())
            source.pointUnits.push_back({c.id, &c.units[1]});
    }
    for (const CompiledCell& c : roads.cells) {
        rdex.cells.push_back(KitCell{c.id, {KitWideUnit(c.kind2, 24)}});
        source.roadUnits.push_back({c.id, &c.kind2});
    }
    for (const KitCell& c : roads.upperCells)
        if (!c.units.empty() && !c.units[0].empty()) {
            rdex.cells.push_back(KitCell{c.id, {KitWideUnit(c.units[0], 24)}});
            source.roadUnits.push_back({c.id, &c.units[0]});
        }
    const KitLabelLayer layer = KitPlaceLabels(source);
    labels.cells = layer.cells;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return WriteFileBytes(folder + "/NAVIPOLY.PXD", BuildLayerFile(poly, nullptr)) == 0 &&
           WriteFileBytes(folder + "/NAVIRDEX.PXD", BuildLayerFile(rdex, nullptr)) == 0 &&
           WriteFileBytes(folder + "/NAVILBL.PXD", BuildLayerFile(labels, nullptr)) == 0 &&
           WriteFileBytes(folder + "/labels.tsv", Bytes(layer.tsv.begin(), layer.tsv.end())) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    double lonShift = 107.0;
    TileGrid tiles;
    bool tiled = false, displayFiles = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-display-files") {
            displayFiles = false;
        } else if (a == "--tiles" && i + 1 < argc) {
            tiled = true;
            if (!ParseTileGrid(argv[++i], &tiles)) {
                std::fprintf(stderr, "%s: --tiles takes COLSxROWS (1..%d each), not %s\n", argv[0],
                             TILE_GRID_MAX, argv[i]);
                return 2;
            }
        } else if (a == "--lon-shift" && i + 1 < argc) {
            char* end = nullptr;
            lonShift = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0 || lonShift < -180.0 || lonShift > 180.0) {
                std::fprintf(stderr, "%s: --lon-shift takes degrees (-180..180), not %s\n", argv[0],
                             argv[i]);
                return 2;
            }
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr,
                     "usage: %s [--lon-shift DEGREES] [--tiles COLSxROWS] [--no-display-files] "
                     "EXTRACT.osm.pbf CARD [PLACE-WORDS]\n",
                     argv[0]);
        return 2;
    }
    std::string extract = args[0], card = args[1];
    std::string base = card;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const int64_t moveE7 = std::llround(lonShift * 1e7);
    std::string error;
    // A tiled card is compiled from the tiled file it leaves beside it, already moved.
    BackgroundTiles backgroundTiles;
    int64_t compileMoveE7 = moveE7;
    if (tiled) {
        OsmObjects source;
        std::fprintf(stderr, "make_osm_map: reading %s to tile it %d x %d\n", extract.c_str(),
                     tiles.cols, tiles.rows);
        if (!ReadOsmObjects(extract, &source, &error)) {
            std::fprintf(stderr, "make_osm_map: cannot read %s: %s\n", extract.c_str(),
                         error.c_str());
            return 1;
        }
        const TileLayout layout = LayoutTiles(source, tiles);
        TiledFigures figures;
        if (!WriteTiledExtract(source, layout, moveE7, base + ".moved.osm.pbf", &figures, &error)) {
            std::fprintf(stderr, "make_osm_map: cannot tile %s: %s\n", extract.c_str(),
                         error.c_str());
            return 1;
        }
        std::fprintf(
            stderr,
            "make_osm_map: %d copies of %.1f x %.1f km joined by %d connectors (%d road "
            "ends leave a copy; %.0f km, the longest %.1f km), %d expressways (%.0f km) "
            "with %d ramps: %lld nodes, %lld ways, %lld relations\n",
            figures.copies,
            double(layout.width) * 1e-7 * 111.32 *
                std::cos(double(layout.box[1] + layout.box[3]) / 2e7 * 3.14159265358979 / 180),
            double(layout.height) * 1e-7 * 110.574, figures.connectors, figures.leavingEnds,
            figures.connectorKm, figures.longestConnectorKm, figures.expressways,
            figures.expresswayKm, figures.ramps, static_cast<long long>(figures.nodes),
            static_cast<long long>(figures.ways), static_cast<long long>(figures.relations));
        extract = base + ".moved.osm.pbf";
        compileMoveE7 = 0;
        backgroundTiles = {tiles.cols, tiles.rows, MapUnitsFromE7(layout.width),
                           MapUnitsFromE7(layout.height)};
    }
    RoadInput input;
    input.lonMoveE7 = compileMoveE7;
    std::fprintf(stderr, "make_osm_map: reading %s\n", extract.c_str());
    if (!ReadOsmFile(extract, &input, &error)) {
        std::fprintf(stderr, "make_osm_map: cannot read %s: %s\n", extract.c_str(), error.c_str());
        return 1;
    }
    std::vector<std::u16string> words;
    if (!LoadPlaceWords(args.size() == 3 ? args[2] : JIEBA_DICTIONARY, &words, &error)) {
        std::fprintf(stderr, "make_osm_map: %s\n", error.c_str());
        return 1;
    }
    CompiledRoads roads = CompileRoads(input, &words);
    for (const ThinnedCell& t : roads.thinned)
        if (t.keptClass < 0) {
            std::fprintf(stderr,
                         "make_osm_map: level-%d cell %d holds more motorways, trunk roads and "
                         "connectors than a cell can count\n",
                         t.level, t.cell);
            return 1;
        }
    KitMapSpec map;
    map.defaultX = MapUnitsFromE7(95209000 + moveE7); // Vaduz (9.5209 degrees before the move)
    map.defaultY = 169707600;
    JunctionPictures pictures = AddJunctionPictures(input, &roads, map.defaultX, map.defaultY);
    BackgroundLayer background;
    if (!CompileBackground(extract, &words, &background, &error, compileMoveE7, map.defaultX,
                           map.defaultY, backgroundTiles)) {
        std::fprintf(stderr, "make_osm_map: background layer of %s: %s\n", extract.c_str(),
                     error.c_str());
        return 1;
    }
    PoiNaming naming;
    naming.districts = background.districts;
    naming.roadNames = roads.names;
    if (!LoadKitBrands(KitBrandsPath(), &naming.brands, &error)) {
        std::fprintf(stderr, "make_osm_map: %s\n", error.c_str());
        return 1;
    }
    const PoiLayer pois = CompilePois(input, naming);
    // A POI index per province (POI<NN>.PXD, NN its district code / 10000: the sample card's one
    // province 990000, a tiled card's one a row of copies) and one of every POI for region -1.
    std::map<int32_t, std::vector<size_t>> byProvince;
    for (size_t i = 0; i < pois.pois.size(); ++i) {
        const int32_t province = int32_t(pois.pois[i].district / 10000);
        byProvince[province > 0 ? province : 99].push_back(i);
    }
    auto indexOf = [&](const std::vector<size_t>& which) {
        KitPoiIndexSpec indexSpec;
        indexSpec.method = 4;
        for (size_t i : which) {
            const KitPoi& p = pois.pois[i];
            KitIndexPoi q;
            q.kind = p.code;
            q.point = p.point;
            q.district = p.district;
            q.name = p.name;
            q.letterKey = p.letterKey;
            indexSpec.pois.push_back(q);
        }
        return BuildKitPoiIndex(indexSpec);
    };
    std::map<int32_t, KitPoiIndex> provinceIndexes;
    std::string poisTsv;
    for (const auto& [province, which] : byProvince) {
        const KitPoiIndex& index = provinceIndexes[province] = indexOf(which);
        for (const KitPlacedPoi& placed : index.order) {
            const size_t i = which[placed.poi];
            const KitPoi& p = pois.pois[i];
            std::string key = p.letterKey;
            for (char& c : key)
                if (c == '\t') c = '|';
            poisTsv += std::to_string(p.code) + "\t" + std::to_string(p.point.x) + "\t" +
                       std::to_string(p.point.y) + "\t" + pois.osmIds[i] + "\t" +
                       port::Utf16ToUtf8(p.name) + "\t" + key + "\t" + std::to_string(placed.page) +
                       "\t" + std::to_string(placed.index) + "\t" + std::to_string(p.district) +
                       "\n";
        }
    }
    // The pair index of every POI, by its province index's page and index.
    std::vector<KitPairPoi> pairPois;
    for (const auto& [province, which] : byProvince)
        for (const KitPlacedPoi& placed : provinceIndexes[province].order) {
            const KitPoi& p = pois.pois[which[placed.poi]];
            pairPois.push_back({p.district, p.code, placed.page, placed.index, p.letterKey});
        }
    const KitPairIndex pairIndex = BuildKitPairIndex(pairPois);
    // A crossing index per province, as the POI indexes.
    const KitCrossingRoads crossingRoads = CompileCrossingRoads(input, roads, background.districts);
    std::map<int32_t, KitCrossingIndexSpec> crossingSpecs;
    for (const KitCrossingRoad& r : crossingRoads.roads)
        crossingSpecs[int32_t(r.district / 10000)].roads.push_back(r);
    std::vector<size_t> every(pois.pois.size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    const KitPoiIndex poiIndex =
        byProvince.size() == 1 ? provinceIndexes.begin()->second : indexOf(every);
    int64_t links = 0;
    KitLayerSpec layer;
    layer.role = 1;
    for (const CompiledCell& c : roads.cells) {
        layer.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
        links += c.links;
    }
    for (const KitCell& c : roads.upperCells)
        layer.cells.push_back(c);
    std::vector<KitMapFile> files;
    for (int role : {0, 1, 2, 4}) {
        KitLayerSpec spec;
        spec.role = uint8_t(role);
        spec.subBlocks = role == 1 ? 3 : role == 0 ? 2 : 1;
        const char* name = role == 0   ? "NAVIBG.PXD"
                           : role == 1 ? "NAVIROAD.PXD"
                           : role == 2 ? "NAVIPOI.PXD"
                                       : "NAVICODE.PXD";
        if (role == 0) spec.cells = background.cells;
        if (role == 2) spec.cells = pois.cells;
        if (role == 4)
            for (const auto& [cell, unit] : roads.objectCells)
                spec.cells.push_back(KitCell{cell, {unit}});
        files.push_back({name, role, BuildLayerFile(role == 1 ? layer : spec, nullptr)});
    }
    // An extract without buildings near the default position gives a card without 3D data.
    KitLandmarkSet landmarks;
    if (!BuildLandmarks(extract, compileMoveE7, map.defaultX, map.defaultY, &landmarks, &error)) {
        std::fprintf(stderr, "make_osm_map: no 3D landmarks from %s: %s\n", extract.c_str(),
                     error.c_str());
        landmarks = KitLandmarkSet{};
    }
    if (!landmarks.cells.empty()) {
        KitLayerSpec spec;
        spec.role = 9;
        spec.subBlocks = 1;
        spec.cells = landmarks.cells;
        files.push_back({"NAVI3DPL.PXD", 9, BuildLayerFile(spec, nullptr)});
    }
    files.push_back(
        {"NAVIPIC.PXD", 3, BuildPictureIndex(pictures.index), KIT_PICTURE_BLOCK_TABLE_AT});
    // An extract without the boundaries leaves the card without a district file.
    if (!background.districts.empty()) {
        const auto narrow = KitDistrictSearchNames(background.districts);
        files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(background.districts, narrow), 0});
        files.push_back({"NAVIDTAB.PXD", KIT_DISTRICT_TABLE_ROLE,
                         KitDistrictTable(background.districts, narrow), 0});
    }
    map.edition = "OSMLI2013080301"; // 16 characters with the terminating digit below
    map.edition += "K";
    map.attribution = kAttribution;
    std::string notice = kNotice;
    if (tiled) {
        const std::string grid = std::to_string(tiles.cols) + " x " + std::to_string(tiles.rows);
        map.attribution += ", tiled " + grid + " with synthetic roads";
        notice += "The road network's topology is tiled: the map holds " + grid +
                  " copies of the extract,\n"
                  "each moved by the extract's extent so that they abut, every id renumbered. "
                  "Roads that\n"
                  "leave a copy are joined to the neighbouring copy by synthetic connectors, "
                  "and synthetic\n"
                  "expressways with ramps run along the seams between the copies. Only the "
                  "first copy (the\n"
                  "south-west one) is the extract itself, moved as above; the others are no "
                  "real places. The\n"
                  "tiled OpenStreetMap file lies beside the card (CARD.moved.osm.pbf).\n";
    }
    std::error_code made;
    std::filesystem::create_directories(card + "/POI_DATA", made);
    if (WriteMapSet(card, map, files) != 0 ||
        !std::all_of(provinceIndexes.begin(), provinceIndexes.end(),
                     [&](const auto& p) {
                         return WriteFileBytes(card + "/POI_DATA/POI" + std::to_string(p.first) +
                                                   ".PXD",
                                               p.second.file) == 0;
                     }) ||
        WriteFileBytes(card + "/POI_DATA/POI-1.PXD", poiIndex.file) != 0 ||
        WriteFileBytes(card + "/POI_DATA/POIFPALL.PXD", pairIndex.file) != 0 ||
        !std::all_of(crossingSpecs.begin(), crossingSpecs.end(),
                     [&](const auto& p) {
                         return WriteFileBytes(card + "/POI_DATA/RDCRS" + std::to_string(p.first) +
                                                   ".PXD",
                                               BuildKitCrossingIndex(p.second).file) == 0;
                     }) ||
        WriteFileBytes(card + "/MAPDATA-ATTRIBUTION.TXT", Bytes(notice.begin(), notice.end())) !=
            0) {
        std::fprintf(stderr, "make_osm_map: cannot write the map into %s\n", card.c_str());
        return 1;
    }
    if ((!landmarks.units.empty() &&
         !WriteModelTable(card + "/NAVI3DML", landmarks.units, map.codingMethod)) ||
        WriteFileBytes(base + ".landmarks.tsv",
                       Bytes(landmarks.tsv.begin(), landmarks.tsv.end())) != 0) {
        std::fprintf(stderr, "make_osm_map: cannot write the 3D landmarks\n");
        return 1;
    }
    std::vector<NamedView> views = CardViews(roads, map.defaultX, map.defaultY);
    views.insert(views.end(), landmarks.views.begin(), landmarks.views.end());
    if (!WriteNamedViews(base + ".views.txt", views)) {
        std::fprintf(stderr, "make_osm_map: cannot write %s.views.txt\n", base.c_str());
        return 1;
    }
    // The traffic zone is the car's city at the start: the map's default position.
    const CardTraffic traffic =
        BuildCardTraffic(roads.trafficLinks, KIT_TRAFFIC_SEED,
                         KitTrafficZoneAt(background.districts, map.defaultX, map.defaultY));
    if (!WriteCardTraffic(card, traffic)) {
        std::fprintf(stderr, "make_osm_map: cannot write the traffic data into %s\n", card.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "make_osm_map: traffic in zone %d: %d stretches, %d named (%d twice), %d codes "
                 "the file lacks, %zu bytes of traffic data\n",
                 traffic.zone, traffic.stretches, traffic.named, traffic.namedTwice,
                 traffic.unknownCodes, traffic.file.size());
    if (WriteFileBytes(base + ".manifest.jsonl",
                       Bytes(roads.manifest.begin(), roads.manifest.end())) != 0 ||
        WriteFileBytes(base + ".names.tsv", Bytes(roads.namesTsv.begin(), roads.namesTsv.end())) !=
            0 ||
        WriteFileBytes(base + ".junctions.json",
                       Bytes(pictures.json.begin(), pictures.json.end())) != 0 ||
        WriteFileBytes(base + ".pois.tsv", Bytes(poisTsv.begin(), poisTsv.end())) != 0 ||
        WriteFileBytes(base + ".crossings.tsv",
                       Bytes(crossingRoads.tsv.begin(), crossingRoads.tsv.end())) != 0 ||
        WriteFileBytes(base + ".districts.tsv", Bytes(background.districtsTsv.begin(),
                                                      background.districtsTsv.end())) != 0 ||
        (!tiled && !WriteMovedOsm(extract, base + ".moved.osm.pbf", &error, moveE7)) ||
        (displayFiles && !WriteDisplayFiles(base + ".display", roads, background))) {
        std::fprintf(stderr, "make_osm_map: cannot write beside %s: %s\n", card.c_str(),
                     error.c_str());
        return 1;
    }
    for (const ThinnedCell& t : roads.thinned)
        std::fprintf(stderr, "make_osm_map: level-%d cell %d thinned to road classes 0..%d\n",
                     t.level, t.cell, t.keptClass);
    std::fprintf(
        stderr,
        "make_osm_map: %zu level-1 road cells, %lld links (level 2: %d, 4: %d, 5: %d), %d turn "
        "bans, %zu road names, %d cameras, %zu pictured junctions, %zu background cells, %d "
        "places, %zu districts, %zu POIs (%d from closed ways) in %zu cells, POI index of %d "
        "groups in %d pages (%d character groups, %d postings)\n",
        roads.cells.size(), static_cast<long long>(links), roads.upperLinks[2], roads.upperLinks[4],
        roads.upperLinks[5], roads.bans, roads.names.size(), roads.cameras,
        pictures.junctions.size(), background.cells.size(), background.places,
        background.districts.size(), pois.pois.size(), pois.fromWays, pois.cells.size(),
        poiIndex.groups, poiIndex.pages, poiIndex.charGroups, poiIndex.charPostings);
    return 0;
}
