// The sample card's look. Feature ids are cell level x 100 + class: roads 51-60 (the map
// compiler's render classes), the background layer's lines and areas (its classes and levels in
// background_classes.h), place names 2240, 2250 and 2260; the map view's own ids are 0, 5 and
// those from 10,000 on.
#include "tools/mapkit/background_classes.h"
#include "tools/stylekit/stylekit.h"
#include "tools/symkit/shield_pieces.h"

#include <algorithm>
#include <iterator>

namespace {

// Palette: index, name, day colour, night colour (#RRGGBB).
struct Colour {
    int index;
    const char* name;
    uint32_t day;
    uint32_t night;
};
const Colour kColours[] = {
    {0, "land", 0xF2EFE9, 0x2B2A28},
    {1, "water", 0xAAD3DF, 0x1E3440},
    {2, "forest", 0xADD19E, 0x233A22},
    {3, "grass", 0xCDEBB0, 0x2C3A24},
    {4, "residential", 0xE4E0EA, 0x363438},
    {5, "industrial", 0xEBDBE8, 0x3A3038},
    {6, "building", 0xC6C3D6, 0x4A4752},
    {7, "building edge", 0xA29DBA, 0x5E5A6C},
    {8, "motorway", 0xE892A2, 0x8A4C58},
    {9, "primary", 0xFCD6A4, 0x8A6A40},
    {10, "secondary", 0xF7FABF, 0x7A7A50},
    {11, "minor road", 0xFFFFFF, 0x6A6A6A},
    {12, "casing", 0x8F8F8F, 0x1A1A1A},
    {13, "track", 0xA87E3C, 0x6A5028},
    {14, "rail", 0x62627A, 0xA4A4B8},
    {15, "national boundary", 0x9E5A9E, 0x9A5A9A},
    {16, "text", 0x202020, 0xE0E0E0},
    {17, "halo", 0xFFFFFF, 0x202020},
    {18, "route", 0x1F5FE0, 0x1848A8},
    {19, "route edge", 0x0A2F80, 0x061C4C},
    {20, "traffic red", 0xF82810, 0xA81C0C},
    {21, "traffic yellow", 0xF8C800, 0xA88800},
    {22, "traffic green", 0x18B408, 0x107806},
    {23, "river", 0x7DB3D4, 0x2E5C78},
    {24, "inset background", 0xFAFAF8, 0x303030},
    {25, "marks", 0xFFFFFF, 0xD0D0D0},
    {26, "inset arrow", 0x1F5FE0, 0x3A78F0},
    {27, "park", 0xC8FACC, 0x284A2C},
    {28, "sand", 0xF5E9C6, 0x4A4436},
    {29, "farmland", 0xEEF0D5, 0x3C3E30},
    {30, "cemetery", 0xAACBAF, 0x2E3E30},
    {31, "place text", 0x000000, 0xF0F0F0},
    {32, "pitch", 0xAAE0CB, 0x2A4A3E},
    {33, "rail light", 0xEAEAFA, 0x4E4E5E},
    {34, "municipal boundary", 0xB48CB4, 0x7E607E},
    {35, "trunk", 0xF9B29C, 0x8A5444},
    {36, "motorway casing", 0xDC2A67, 0x4A1626},
    {37, "trunk casing", 0xC84E2F, 0x4A2418},
    {38, "primary casing", 0xA06B00, 0x46300A},
    {39, "secondary casing", 0x707D05, 0x34380C},
    {40, "living street", 0xEDEDED, 0x5E5E5E},
    // One-way arrows: dark on the light roads of the day, light on the dark roads of the night.
    {41, "one-way arrow", 0x2A2A6E, 0xE6E6F4},
    // Traffic bands, the same day and night: green, red and blue are the colours the wide-line
    // pen keeps while traffic is drawn.
    {42, "traffic band blue", 0x0000F0, 0x0000F0},
    {43, "traffic band yellow", 0xF8C800, 0xF8C800},
    {44, "traffic band green", 0x18B408, 0x18B408},
    {45, "traffic band red", 0xF82810, 0xF82810},
    // The inset view's manoeuvre arrow, over the route's blue.
    {46, "inset arrow fill", 0xFFB000, 0xE09A00},
};

uint32_t Bgr(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Roads: class, colour, casing colour, narrow width, wide width (pixels), bird's-eye width. The
// higher the class the more important the road (the map compiler's render classes: 60 motorway
// .. 51 track; the bird's-eye horizon bands keep the high classes). The colours are the usual
// OpenStreetMap ones: motorway pink, trunk salmon, primary orange, secondary yellow, the rest
// white (living streets light grey, tracks brown), each major class with its own darker casing.
struct Road {
    uint32_t featureClass;
    int16_t colour;
    int16_t casing;
    int16_t narrow;
    int16_t wide;
    int16_t birdsEye;
};
const Road kRoads[] = {
    {60, 8, 36, 5, 11, 13}, // motorway
    {59, 35, 37, 5, 9, 11}, // trunk
    {58, 9, 38, 5, 9, 11},  // primary and the links of motorways, trunks and primaries
    {57, 10, 39, 3, 7, 9},  // secondary
    {56, 11, 12, 3, 7, 9},  // tertiary
    {55, 11, 12, 3, 5, 7},  // unclassified
    {54, 11, 12, 3, 5, 7},  // residential
    {53, 40, 12, 1, 5, 5},  // living street
    {52, 11, 12, 1, 3, 5},  // service
    {51, 13, 12, 1, 3, 3},  // track
};

// The background layer's lines: class, colour, outline colour (-1: none), width at the
// nearest level, style word (0 solid, 1 dashed, 20 railway). Each level up halves the width
// down to minWidth.
struct Line {
    int32_t featureClass;
    int16_t colour;
    int16_t outline;
    int16_t width;
    int16_t minWidth;
    int16_t styleWord;
};
constexpr Line kLines[] = {
    {BG_RIVER, 23, -1, 5, 2, 0},
    {BG_STREAM, 23, -1, 2, 1, 0},
    {BG_RAILWAY, 33, 14, 3, 3, 20},
    {BG_NATIONAL_BORDER, 15, -1, 3, 2, 1},
    {BG_MUNICIPAL_BORDER, 34, -1, 2, 1, 1},
};

// The background layer's areas: class, fill, edge, edge width.
struct Area {
    int32_t featureClass;
    int16_t fill;
    int16_t edge;
    int16_t edgeWidth;
};
constexpr Area kAreas[] = {
    {BG_RESIDENTIAL, 4, 4, 0}, {BG_INDUSTRIAL, 5, 5, 0}, {BG_FOREST, 2, 2, 0},
    {BG_GRASS, 3, 3, 0},       {BG_FARMLAND, 29, 29, 0}, {BG_WATER, 1, 1, 0},
    {BG_CEMETERY, 30, 30, 0},  {BG_BUILDING, 6, 7, 1},   {BG_PITCH, 32, 32, 0},
};

// Every class the background layer is written with has its look here.
template <class Entry, size_t N, size_t M>
constexpr bool CoversEveryClass(const Entry (&table)[N], const BackgroundClass (&classes)[M]) {
    for (BackgroundClass c : classes) {
        bool found = false;
        for (const Entry& e : table)
            found = found || e.featureClass == c;
        if (!found) return false;
    }
    return N == M;
}
static_assert(CoversEveryClass(kLines, BG_LINE_CLASSES) &&
              CoversEveryClass(kAreas, BG_AREA_CLASSES));

int16_t LineWidthAtLevel(const Line& l, int32_t level) {
    int32_t w = l.width;
    for (int32_t k = BG_FIRST_LEVEL; k < level; ++k)
        w = w / 2;
    return int16_t(w < l.minWidth ? l.minWidth : w);
}

const int32_t kBands2d[] = {1250,     2500,     5000,      10000,    20000,   40000,
                            80000,    200000,   500000,    1000000,  2000000, 5000000,
                            15000000, 50000000, 102400000, 204800000};
const int32_t kBands3d[] = {450,   850,   1500,  2700,   4800,   8500,  15200,
                            27000, 48000, 85500, 152200, 271000, 482400};

} // namespace

StyleSpec SampleStyle() {
    StyleSpec s;
    for (const Colour& c : kColours) {
        s.dayPalette.push_back(Bgr(c.day));
        s.nightPalette.push_back(Bgr(c.night));
    }

    // Line styles: per road class narrow line, narrow casing, wide line, wide casing; then the
    // other lines; then the system's pens.
    auto addLine = [&](int16_t colour, int16_t width, int16_t word) {
        s.lineStyles.push_back({colour, width, word, 0});
        return int16_t(s.lineStyles.size() - 1);
    };
    struct RoadStyles {
        int16_t narrow, narrowCasing, wide, wideCasing;
    };
    std::vector<RoadStyles> roadStyles;
    for (const Road& r : kRoads)
        roadStyles.push_back(
            {addLine(r.colour, r.narrow, 0), addLine(r.casing, int16_t(r.narrow + 2), 0),
             addLine(r.colour, r.wide, 0), addLine(r.casing, int16_t(r.wide + 2), 0)});
    // Per line class and level (0 .. the layer's last): the line and its outline.
    struct LineAtLevel {
        int16_t line, outline, width;
    };
    std::vector<std::vector<LineAtLevel>> lineStyle(std::size(kLines));
    for (size_t i = 0; i < std::size(kLines); ++i)
        for (int32_t level = 0; level <= BG_LAST_LEVEL; ++level) {
            const Line& l = kLines[i];
            const int16_t w = LineWidthAtLevel(l, level);
            const int16_t line = addLine(l.colour, w, l.styleWord);
            const int16_t outline =
                l.outline < 0 ? line : addLine(l.outline, int16_t(w + 2), l.styleWord);
            lineStyle[i].push_back({line, outline, w});
        }
    const int16_t route = addLine(18, 9, 0), routeEdge = addLine(19, 13, 0);
    const int16_t marks = addLine(25, 3, 0);
    // The inset view: roads joined to the route (casing, then the road), its route, the part
    // passed, the manoeuvre arrow with its edge; the sketch's route and side roads.
    const int16_t insetCasing = addLine(12, 9, 0), insetRoad = addLine(11, 7, 0);
    const int16_t insetRoute = addLine(18, 7, 0), insetRouteEdge = addLine(19, 9, 0);
    const int16_t insetPassed = addLine(14, 7, 0);
    const int16_t insetArrow = addLine(46, 7, 0), insetArrowEdge = addLine(19, 11, 0);
    const int16_t sketchRoute = addLine(18, 9, 0), sketchRoad = addLine(12, 7, 0);
    // Traffic levels 10011-10014: blue, yellow, free (green), congested (red).
    int16_t trafficLines[4];
    for (int16_t i = 0; i < 4; ++i)
        trafficLines[i] = addLine(int16_t(42 + i), TRAFFIC_BAND_WIDTH, 0);

    // Areas, one style per class, then the system's areas 20001-20006.
    for (const Area& a : kAreas)
        s.areaStyles.push_back({a.fill, a.edge, a.edgeWidth, 0, 0});
    const int16_t firstSystemArea = int16_t(s.areaStyles.size());
    const AreaStyle systemAreas[6] = {
        {0, 0, 0, 0, 0},   // 20001 background
        {24, 12, 1, 0, 0}, // 20002 inset background
        {41, 41, 1, 0, 0}, // 20003 road-pass pen: the one-way arrows
        {18, 19, 9, 0, 0}, // 20004 route pen, width as mark size
        {25, 19, 1, 0, 0}, // 20005 inset marks
        {26, 19, 1, 0, 0}, // 20006 inset arrow
    };
    for (const AreaStyle& a : systemAreas)
        s.areaStyles.push_back(a);

    // Text styles: 0 points, 1 roads, 2-4 places small to large, 5 the system's.
    s.textStyles = {{2, 16, 1, 17}, {1, 16, 1, 17}, {2, 31, 1, 17},
                    {3, 31, 1, 17}, {5, 31, 1, 17}, {3, 16, 0, -1}};

    // Shield glyphs and boxes: three kinds of two boxes each.
    for (int i = 0; i < GLYPH_COUNT; ++i)
        s.shieldGlyphs.push_back({uint16_t(ShieldPieceWidth(i)), uint16_t(SHIELD_PIECE_HEIGHT),
                                  SHIELD_PIECE_FIRST_ID + uint32_t(i)});
    for (uint16_t kind = 0; kind < 3; ++kind)
        for (uint16_t size = 0; size < 2; ++size)
            s.shieldBoxes.push_back({kind, size, 4, 0, uint16_t(RoadSignWidth(size)),
                                     uint16_t(ROAD_SIGN_HEIGHT),
                                     ROAD_SIGN_FIRST_ID + 2u * kind + size});

    s.scaleBands2d.assign(std::begin(kBands2d), std::end(kBands2d));
    s.scaleBands3d.assign(std::begin(kBands3d), std::end(kBands3d));

    s.symbolStyles = {{0, {300, 301, 302}, {16, 20, 24}, 0},
                      {1601, {310, 311, 312}, {16, 20, 24}, 0},
                      {1801, {320, 321, 322}, {16, 20, 24}, 0},
                      {2001, {330, 331, 332}, {16, 20, 24}, 0}};

    // Scale styles: the band-0 block (every line feature per level, the system's ids), then
    // per band one entry per road class.
    for (int32_t level = 0; level <= BG_LAST_LEVEL; ++level)
        for (size_t i = 0; i < std::size(kLines); ++i) {
            const LineAtLevel& st = lineStyle[i][size_t(level)];
            s.scaleStyles.push_back({uint32_t(level * 100 + kLines[i].featureClass), 0, st.line,
                                     st.outline, st.width, 0});
        }
    const uint32_t systemLines[] = {10001, 10002, 10003, 10004, 10005, 10008, 10009, 10011, 10012,
                                    10013, 10014, 10017, 10018, 10020, 10021, 5,     20006};
    for (uint32_t id : systemLines) {
        if (id >= 10011 && id <= 10014) {
            const int16_t line = trafficLines[id - 10011];
            s.scaleStyles.push_back({id, 0, line, line, TRAFFIC_BAND_WIDTH, 0});
            continue;
        }
        const struct {
            uint32_t id;
            int16_t line, outline;
        } inset[] = {{10008, insetRoute, insetRouteEdge}, {10009, insetPassed, insetPassed},
                     {10017, insetCasing, insetCasing},   {5, insetRoad, insetRoad},
                     {20006, insetArrow, insetArrowEdge}, {10020, sketchRoute, sketchRoute},
                     {10021, sketchRoad, sketchRoad}};
        bool done = false;
        for (const auto& e : inset)
            if (e.id == id) {
                s.scaleStyles.push_back({id, 0, e.line, e.outline, 11, 0});
                done = true;
            }
        if (done) continue;
        const bool routeLike = id >= 10001 && id <= 10005;
        s.scaleStyles.push_back(
            {id, 0, routeLike ? route : marks, routeLike ? routeEdge : marks, 11, 0});
    }
    for (size_t b = 0; b < std::size(kBands2d); ++b) {
        const bool near = kBands2d[b] <= 20000;
        for (size_t r = 0; r < std::size(kRoads); ++r) {
            const RoadStyles& st = roadStyles[r];
            s.scaleStyles.push_back(
                {kRoads[r].featureClass, uint32_t(kBands2d[b]), near ? st.wide : st.narrow,
                 near ? st.wideCasing : st.narrowCasing, kRoads[r].birdsEye, 0});
        }
    }

    for (int32_t level = 0; level <= BG_LAST_LEVEL; ++level)
        for (size_t i = 0; i < std::size(kAreas); ++i)
            s.areaStyleLinks.push_back(
                {uint32_t(level * 100 + kAreas[i].featureClass), int16_t(i), 0});
    for (int16_t i = 0; i < 6; ++i)
        s.areaStyleLinks.push_back({uint32_t(20001 + i), int16_t(firstSystemArea + i), 0});

    s.textStyleLinks.push_back({0, 20007, 5, 5});
    for (int32_t band : kBands2d) {
        s.textStyleLinks.push_back({uint32_t(band), 1000000, 1, 1});
        s.textStyleLinks.push_back({uint32_t(band), 0, 0, 0});
        s.textStyleLinks.push_back({uint32_t(band), 2240, 2, 2});
        s.textStyleLinks.push_back({uint32_t(band), 2250, 3, 3});
        s.textStyleLinks.push_back({uint32_t(band), 2260, 4, 4});
    }

    // Classed lines, ascending, at the nearest level's look.
    for (size_t i = 0; i < std::size(kLines); ++i)
        s.classLinks.push_back(
            {uint32_t(kLines[i].featureClass), lineStyle[i][BG_FIRST_LEVEL].line, 0});
    std::sort(s.classLinks.begin(), s.classLinks.end(),
              [](const ClassLink& a, const ClassLink& b) { return a.code < b.code; });
    return s;
}

StyleSpec WithInsetPanelPicture(StyleSpec style, uint32_t pictureId) {
    // Its colours stand for the picture where it cannot be drawn; the links stay ascending.
    style.areaStyles.push_back({24, 12, 1, 0, pictureId});
    const AreaStyleLink link{10018, int16_t(style.areaStyles.size() - 1), 0};
    auto at = std::find_if(style.areaStyleLinks.begin(), style.areaStyleLinks.end(),
                           [](const AreaStyleLink& l) { return l.featureId >= 10018; });
    if (at != style.areaStyleLinks.end() && at->featureId == 10018)
        *at = link;
    else
        style.areaStyleLinks.insert(at, link);
    return style;
}
