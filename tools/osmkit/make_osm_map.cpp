// make_osm_map EXTRACT CARD [PLACE-WORDS]: compiles the road network of an OpenStreetMap extract
// into the card's map data set (NAVIMAP.PXD and its layer files) with the attribution the licence
// asks for; beside the card, CARD.moved.osm.pbf (the extract in the card's frame) and
// CARD.manifest.jsonl (which ways and nodes each link comes from) for the outside checks, and
// CARD.names.tsv (the synthetic road names by OpenStreetMap name) for review. Road names come
// from the place words of jieba's dictionary (PLACE-WORDS, by default Debian's copy).
#include "tools/framekit/named_views.h"
#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"
#include "tools/osmkit/background.h"
#include "tools/osmkit/junction_pictures.h"
#include "tools/osmkit/road_compiler.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    "made of a place word from jieba's dictionary and a suffix by road class.\n";

// The road items' world boxes of the compiled level-1 road units.
std::vector<std::array<int32_t, 4>> RoadBoxes(const CompiledRoads& roads) {
    std::vector<std::array<int32_t, 4>> boxes;
    auto le16 = [](const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto le32 = [](const Bytes& b, size_t at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    for (const CompiledCell& c : roads.cells) {
        const Bytes& u = c.kind2;
        const uint32_t items = le32(u, 28);
        for (int32_t k = 1; k <= c.links; ++k) {
            const size_t r = items + 24 * size_t(k);
            const KitPoint a = KitUnpack(c.id, le16(u, r + 4), le16(u, r + 6));
            const KitPoint b = KitUnpack(c.id, le16(u, r + 8), le16(u, r + 10));
            boxes.push_back({a.x, a.y, b.x, b.y});
        }
    }
    return boxes;
}

// The named views of the card: north-up at the default position, the same turned by 30
// degrees, bird's-eye, and the densest 800x480 frame at a map-screen scale level with roads
// (the levels up to 10,000 of the sample styles), counted by road items whose box it meets.
std::vector<NamedView> CardViews(const CompiledRoads& roads, int32_t x, int32_t y) {
    std::vector<NamedView> views = {{"north", x, y, 5000, 0, 0, 0, 60},
                                    {"rotated", x, y, 5000, 30, 0, 0, 60},
                                    {"birdseye", x, y, 450, 0, 1, 60, 60}};
    const std::vector<std::array<int32_t, 4>> boxes = RoadBoxes(roads);
    NamedView dense{"dense", x, y, 10000, 0, 0, 0, 60};
    int64_t best = -1;
    const double latitude = y / 3600000.0 * 3.14159265358979 / 180.0;
    for (int32_t scale : {1250, 2500, 5000, 10000}) {
        // Half the frame in map units: 180 dots per inch, 111,319.5 m a degree of latitude.
        const double metres = scale * 0.0254 / 180.0;
        const double upy = metres * 3600000.0 / 111319.5, upx = upy / std::cos(latitude);
        const int64_t hx = int64_t(400 * upx), hy = int64_t(240 * upy);
        for (size_t i = 0; i < boxes.size(); i += 7) {
            const int64_t cx = (int64_t(boxes[i][0]) + boxes[i][2]) / 2;
            const int64_t cy = (int64_t(boxes[i][1]) + boxes[i][3]) / 2;
            int64_t n = 0;
            for (const auto& b : boxes)
                n += b[0] <= cx + hx && b[2] >= cx - hx && b[1] <= cy + hy && b[3] >= cy - hy;
            if (n > best) {
                best = n;
                dense.centreX = int32_t(cx);
                dense.centreY = int32_t(cy);
                dense.scale = scale;
            }
        }
    }
    views.push_back(dense);
    return views;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    double lonShift = 107.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--lon-shift" && i + 1 < argc) {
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
        std::fprintf(stderr, "usage: %s [--lon-shift DEGREES] EXTRACT.osm.pbf CARD [PLACE-WORDS]\n",
                     argv[0]);
        return 2;
    }
    std::string extract = args[0], card = args[1];
    const int64_t moveE7 = std::llround(lonShift * 1e7);
    RoadInput input;
    input.lonMoveE7 = moveE7;
    std::string error;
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
    KitMapSpec map;
    map.defaultX = MapUnitsFromE7(95209000 + moveE7); // Vaduz (9.5209 degrees before the move)
    map.defaultY = 169707600;
    JunctionPictures pictures = AddJunctionPictures(input, &roads, map.defaultX, map.defaultY);
    BackgroundLayer background;
    if (!CompileBackground(extract, &words, &background, &error, moveE7)) {
        std::fprintf(stderr, "make_osm_map: background layer of %s: %s\n", extract.c_str(),
                     error.c_str());
        return 1;
    }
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
        if (role == 4)
            for (const auto& [cell, unit] : roads.objectCells)
                spec.cells.push_back(KitCell{cell, {unit}});
        files.push_back({name, role, BuildLayerFile(role == 1 ? layer : spec, nullptr)});
    }
    files.push_back(
        {"NAVIPIC.PXD", 3, BuildPictureIndex(pictures.index), KIT_PICTURE_BLOCK_TABLE_AT});
    map.edition = "OSMLI2013080301"; // 16 characters with the terminating digit below
    map.edition += "K";
    map.attribution = kAttribution;
    if (WriteMapSet(card, map, files) != 0 ||
        WriteFileBytes(card + "/MAPDATA-ATTRIBUTION.TXT",
                       Bytes(kNotice, kNotice + sizeof kNotice - 1)) != 0) {
        std::fprintf(stderr, "make_osm_map: cannot write the map into %s\n", card.c_str());
        return 1;
    }
    std::string base = card;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (!WriteNamedViews(base + ".views.txt", CardViews(roads, map.defaultX, map.defaultY))) {
        std::fprintf(stderr, "make_osm_map: cannot write %s.views.txt\n", base.c_str());
        return 1;
    }
    if (WriteFileBytes(base + ".manifest.jsonl",
                       Bytes(roads.manifest.begin(), roads.manifest.end())) != 0 ||
        WriteFileBytes(base + ".names.tsv", Bytes(roads.namesTsv.begin(), roads.namesTsv.end())) !=
            0 ||
        WriteFileBytes(base + ".junctions.json",
                       Bytes(pictures.json.begin(), pictures.json.end())) != 0 ||
        !WriteMovedOsm(extract, base + ".moved.osm.pbf", &error, moveE7)) {
        std::fprintf(stderr, "make_osm_map: cannot write beside %s: %s\n", card.c_str(),
                     error.c_str());
        return 1;
    }
    std::fprintf(
        stderr,
        "make_osm_map: %zu level-1 road cells, %lld links (level 2: %d, 4: %d, 5: %d), %d turn "
        "bans, %zu road names, %d cameras, %zu pictured junctions, %zu background cells, %d "
        "places\n",
        roads.cells.size(), static_cast<long long>(links), roads.upperLinks[2], roads.upperLinks[4],
        roads.upperLinks[5], roads.bans, roads.names.size(), roads.cameras,
        pictures.junctions.size(), background.cells.size(), background.places);
    return 0;
}
