// The map drawn by the running program on the sample card: each named view of the card (north-
// up, rotated, bird's-eye, the densest frame and a one-way street with its arrows) through the
// map view's drawing request after the real start-up, compared with the reference frames kept
// beside this test (tests/e2e/frames/<view>.png). A mismatch writes the frame drawn and a diff
// picture into build/frame-diffs. The references are made again only on purpose:
//     NAVI_UPDATE_FRAMES=1 ctest --test-dir build -R MapFramesEndToEnd
// and then looked at as pictures before they are committed.
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/frame_probe.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/frame_png.h"
#include "tools/framekit/named_views.h"
#include "tools/paramkit/sample_params.h"
#include "tools/searchkit/category_map_writer.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace test_map_frames_e2e {

namespace fs = std::filesystem;

template <class Fn>
Fn LoadedEntry(const std::string& library, const char* name) {
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

class MapFramesEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        Without3DSetUp(card_); // the references are of the 2D view
        PrepareCard();
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        ASSERT_TRUE(StartThroughStartUp());
        draw_ = LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>(NaviProbedLibraryPath(),
                                                            "NaviProbeMapDraw");
        ASSERT_NE(draw_, nullptr);
    }
    virtual void PrepareCard() {}
    // The north-up frame's road pixels against PIL's drawing of the card's roads (tag names the
    // files left in build/frame-diffs on a mismatch).
    void ExpectNorthRoadsAgreeWithPil(const std::string& tag);
    NaviMapDrawProbe Draw(const NamedView& v, int16_t force, bool hideNames = false) {
        return DrawNamedView(draw_, v, force, &pixels_, 0, hideNames);
    }
    struct PoiFrame DrawPoiFrame(int32_t poiListMode);

    std::vector<NamedView> views_;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
};

TEST_F(MapFramesEndToEnd, NamedViewsMatchTheReferenceFrames) {
    const int32_t blocks = Draw(views_[0], 1).engineBlocks;
    for (const char* name : {"north", "rotated", "birdseye", "dense", "oneway"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        const NaviMapDrawProbe p = Draw(*v, 1);
        EXPECT_EQ(p.result, 0) << name;
        EXPECT_EQ(p.frameDrawn, 1) << name;
        EXPECT_EQ(p.engineBlocks, blocks) << name << ": the frame's buffers went back";
        ASSERT_EQ(p.width, 800);
        ASSERT_EQ(p.height, 480);
        ExpectReferenceFrame(name, pixels_);
    }
}

TEST_F(MapFramesEndToEnd, SecondIdenticalRequestDrawsNoNewFrame) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    const NaviMapDrawProbe first = Draw(*v, 0);
    EXPECT_EQ(first.result, 0);
    const std::vector<uint16_t> shown = pixels_;
    const NaviMapDrawProbe second = Draw(*v, 0);
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.frameDrawn, 0);
    EXPECT_EQ(pixels_, shown);
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// Road widths (line and casing) per class of the sample styles at a 2D scale.
std::string RoadWidthsJson(int32_t scale) {
    const StyleSpec style = SampleStyle();
    size_t band = 0;
    while (band + 1 < style.scaleBands2d.size() && scale > style.scaleBands2d[band])
        ++band;
    std::string json;
    for (const ScaleStyle& s : style.scaleStyles) {
        if (s.bandId != uint32_t(style.scaleBands2d[band]) || s.styleId < 51 || s.styleId > 60)
            continue;
        const int32_t w = style.lineStyles[size_t(s.lineIndex)].width;
        const int32_t outer =
            s.outlineIndex >= 0 ? style.lineStyles[size_t(s.outlineIndex)].width : 0;
        const int32_t total = outer > w ? w + 2 * ((outer - w + 1) >> 1) : w;
        json += (json.empty() ? "" : ", ") + std::string("\"") + std::to_string(s.styleId) +
                "\": " + std::to_string(total);
    }
    return "{" + json + "}";
}

std::string ColoursJson(const std::vector<uint32_t>& colours) {
    std::string json;
    for (uint32_t c : colours)
        json += std::string(json.empty() ? "[" : ", [") + std::to_string(c & 0xFF) + ", " +
                std::to_string((c >> 8) & 0xFF) + ", " + std::to_string((c >> 16) & 0xFF) + "]";
    return "[" + json + "]";
}

// The roads alone: the background layer is emptied (a 0-byte file, as on cards without one), so
// that only road colours and the background are in the frame.
class MapFramesRoadsOnly : public MapFramesEndToEnd {
protected:
    void PrepareCard() override {
        std::ofstream(card_ + "/NAVIBG.PXD", std::ios::binary | std::ios::trunc);
    }
};

// The north-up frame's roads against the card's roads as the kit's own decoder reads them,
// drawn with PIL through the same view: the two agree on most road pixels.
void MapFramesEndToEnd::ExpectNorthRoadsAgreeWithPil(const std::string& tag) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    // A road pixel is told by its colour: no area or other line may share one with the roads.
    const FrameColours colours = SampleFrameColours();
    ASSERT_FALSE(colours.roads.empty());
    for (uint32_t other : colours.others)
        for (uint32_t road : colours.roads)
            ASSERT_NE(As565(other), As565(road)) << std::hex << other << " is a road colour";
    // Names and shields would cover roads: the roads alone.
    const NaviMapDrawProbe p = Draw(*v, 1, true);
    ASSERT_EQ(p.result, 0);
    // On a mismatch the frame, the view and PIL's mask stay in build/frame-diffs.
    const std::string diffs = NaviBinaryDir() + "/frame-diffs";
    fs::create_directories(diffs);
    const std::string frame = diffs + "/" + tag + "-ours.png",
                      view = diffs + "/" + tag + "-view.json",
                      mask = diffs + "/" + tag + "-pil.png";
    ASSERT_TRUE(WriteFramePng(frame, pixels_.data(), 800, 480));
    std::ofstream(view) << "{\"width\": 800, \"height\": 480, \"centreX\": " << v->centreX
                        << ", \"centreY\": " << v->centreY
                        << ", \"unitsPerPixelX\": " << p.unitsPerPixelX
                        << ", \"unitsPerPixelY\": " << p.unitsPerPixelY
                        << ", \"anchorX\": 400, \"anchorY\": 240, \"widths\": "
                        << RoadWidthsJson(v->scale)
                        << ", \"roadColours\": " << ColoursJson(colours.roads)
                        << ", \"otherColours\": " << ColoursJson(colours.others) << "}\n";
    const std::string cmd = OracleCommand("tools/cardcheck/road_raster.py") + " '" + card_ + "' '" +
                            view + "' '" + frame + "' --out '" + mask + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[256] = {};
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        output += line;
    const bool read = !output.empty();
    pclose(pipe);
    ASSERT_TRUE(read) << cmd;
    double iou = 0;
    long ours = 0, theirs = 0;
    const size_t at = output.find("IoU ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "IoU %lf ours %ld theirs %ld", &iou, &ours, &theirs),
              3)
        << output;
    EXPECT_GT(ours, 10000) << output;
    EXPECT_GE(iou, 0.85) << output << " (see " << diffs << ")";
    std::printf("%s: north-up roads against PIL: %s", tag.c_str(), output.c_str());
    if (iou >= 0.85) {
        fs::remove(frame);
        fs::remove(view);
        fs::remove(mask);
    }
}

TEST_F(MapFramesRoadsOnly, NorthRoadsAgreeWithAnIndependentRasterisation) {
    ExpectNorthRoadsAgreeWithPil("north-roads");
}

// With the background layer drawn too: its areas and lines, in colours of their own, are not
// taken for roads, also where a road's anti-aliased edge meets them.
TEST_F(MapFramesEndToEnd, NorthRoadsAmongTheAreasAgreeWithAnIndependentRasterisation) {
    ExpectNorthRoadsAgreeWithPil("north");
}

// The one-way street of the `oneway` view shows its arrows: pixels in the road pass's pen colour,
// which no road is drawn in (the renderer clears bit 19 of the pen's colour words).
TEST_F(MapFramesEndToEnd, OneWayArrowsShowInAColourOfTheirOwn) {
    const NamedView* v = FindNamedView(views_, "oneway");
    ASSERT_NE(v, nullptr);
    const StyleSpec style = SampleStyle();
    uint32_t arrow = 0;
    for (const AreaStyleLink& l : style.areaStyleLinks)
        if (l.featureId == 20003)
            arrow = style.dayPalette[size_t(style.areaStyles[size_t(l.areaStyleIndex)].fillIndex)];
    const uint16_t arrow565 = uint16_t(As565(arrow & 0xF7FFFF));
    for (uint32_t road : SampleFrameColours().roads)
        ASSERT_NE(As565(road), arrow565) << std::hex << road << " is a road colour";
    ASSERT_EQ(Draw(*v, 1).result, 0);
    const auto shown = std::count(pixels_.begin(), pixels_.end(), arrow565);
    EXPECT_GE(shown, 40) << "arrow pixels in the one-way view";
}

// Two RGB565 colours within one step of each channel (a join keeps such a mark at its centre).
bool Near(uint16_t a, uint16_t b) {
    return std::abs((a >> 11) - (b >> 11)) <= 1 &&
           std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 1 && std::abs((a & 31) - (b & 31)) <= 1;
}

// Distance from a pixel to a polyline of pixel points (x, y pairs).
double PolylineDistance(double x, double y, const std::vector<int32_t>& pts) {
    double best = 1e18;
    for (size_t i = 0; i + 3 < pts.size(); i += 2) {
        const double ax = pts[i], ay = pts[i + 1], bx = pts[i + 2], by = pts[i + 3];
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

// A map screen's overlay polyline on the display surface of the running program, over the map
// it shows: the body in the line colour, the outline on both sides, the map untouched beyond;
// the next frame of the map is drawn as before, whatever the overlay left in the pen.
TEST_F(MapFramesEndToEnd, OverlayPolylineDrawsOnTheDisplay) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(Draw(*v, 1).result, 0);
    const std::vector<uint16_t> map = pixels_;
    auto overlay = LoadedEntry<int32_t (*)(NaviOverlayProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbeOverlayPolyline");
    ASSERT_NE(overlay, nullptr);
    const std::vector<int32_t> pts = {100, 100, 700, 100, 400, 400};
    const uint16_t red = 0xF800, green = 0x07E0;
    NaviOverlayProbe p{};
    p.colour = 0x0000FF;
    p.outlineColour = 0x00FF00;
    p.lineWidth = 9;
    p.outlineWidth = 2;
    p.points = pts.data();
    p.count = int32_t(pts.size() / 2);
    p.pixels = pixels_.data();
    p.capacity = int32_t(pixels_.size());
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(overlay(&p)); }, &ok));
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(p.result, 0);
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 480);
    int64_t body = 0, bodyWrong = 0, beyondChanged = 0;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const double d = PolylineDistance(x, y, pts);
            const uint16_t px = pixels_[size_t(y) * 800 + size_t(x)];
            if (d <= 3.0) {
                ++body;
                bodyWrong += !Near(px, red);
            } else if (d >= 10.0) {
                beyondChanged += px != map[size_t(y) * 800 + size_t(x)];
            }
        }
    EXPECT_GT(body, 6 * 1000);
    EXPECT_EQ(bodyWrong, 0);
    EXPECT_EQ(beyondChanged, 0);
    // The outline runs on both sides of the horizontal leg.
    for (int32_t x = 150; x <= 650; x += 25) {
        auto outlined = [&](int32_t y0, int32_t y1) {
            for (int32_t y = y0; y <= y1; ++y)
                if (pixels_[size_t(y) * 800 + size_t(x)] == green) return true;
            return false;
        };
        EXPECT_TRUE(outlined(93, 96)) << x;
        EXPECT_TRUE(outlined(104, 107)) << x;
    }
    ASSERT_EQ(Draw(*v, 1).result, 0);
    EXPECT_TRUE(pixels_ == map) << "the map frame after the overlay differs from the one before";
}

struct CardPoi {
    uint32_t code;
    int32_t x, y; // the map's, then the frame's
};

// The sample card's POIs as the map compiler lists them beside the card.
std::vector<CardPoi> SampleCardPois() {
    std::vector<CardPoi> pois;
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        CardPoi p{};
        if (std::sscanf(line.c_str(), "%u\t%d\t%d", &p.code, &p.x, &p.y) == 3) pois.push_back(p);
    }
    return pois;
}

constexpr int32_t kSymbolReach = 12; // half the largest symbol

// A frame with POI symbols against the same frame without: the POIs where the frame puts them
// (north-up: whole pixels, divisions rounded down) and which pixels the symbols changed.
struct PoiFrame {
    std::vector<CardPoi> pois;
    std::vector<uint16_t> plain, shown;

    bool Changed(int32_t x, int32_t y) const {
        const size_t at = size_t(y) * 800 + size_t(x);
        return x >= 0 && x < 800 && y >= 0 && y < 480 && shown[at] != plain[at];
    }
    // Pixels changed within a symbol's reach of the POI.
    int32_t ChangedAround(const CardPoi& p) const {
        int32_t n = 0;
        for (int32_t y = p.y - kSymbolReach; y <= p.y + kSymbolReach; ++y)
            for (int32_t x = p.x - kSymbolReach; x <= p.x + kSymbolReach; ++x)
                n += Changed(x, y);
        return n;
    }
    // Changed pixels beyond every listed POI's reach.
    int64_t Stray(const std::vector<CardPoi>& near) const {
        int64_t stray = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 800; ++x) {
                if (!Changed(x, y)) continue;
                bool close = false;
                for (const CardPoi& p : near)
                    close = close || (std::abs(x - p.x) <= kSymbolReach &&
                                      std::abs(y - p.y) <= kSymbolReach);
                stray += !close;
            }
        return stray;
    }
    // Well inside the frame, no other POI within two symbols.
    bool Alone(size_t i) const {
        const CardPoi& p = pois[i];
        const int32_t r = 2 * kSymbolReach;
        if (p.x < r || p.x >= 800 - r || p.y < r || p.y >= 480 - r) return false;
        for (size_t j = 0; j < pois.size(); ++j)
            if (j != i && std::abs(pois[j].x - p.x) <= r && std::abs(pois[j].y - p.y) <= r)
                return false;
        return true;
    }
};

// The north view drawn without POIs (list mode 2) and with the mode given (0: the start-up's),
// both without names.
PoiFrame MapFramesEndToEnd::DrawPoiFrame(int32_t poiListMode) {
    PoiFrame f;
    const NamedView* v = FindNamedView(views_, "north");
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return f;
    // Without names, which would cover some symbols.
    EXPECT_EQ(DrawNamedView(draw_, *v, 1, &pixels_, 2, true).result, 0);
    f.plain = pixels_;
    const NaviMapDrawProbe p = DrawNamedView(draw_, *v, 1, &pixels_, poiListMode, true);
    EXPECT_EQ(p.result, 0);
    f.shown = pixels_;
    if (p.unitsPerPixelX < 1 || p.unitsPerPixelY < 1) return f;
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    for (CardPoi poi : SampleCardPois()) {
        poi.x = int32_t(400 + floorDiv(poi.x - v->centreX, p.unitsPerPixelX));
        poi.y = int32_t(240 - floorDiv(poi.y - v->centreY, p.unitsPerPixelY));
        f.pois.push_back(poi);
    }
    return f;
}

// The sample card's POIs drawn by the running program over the north-up map with every kind
// shown: each symbol centred on its POI's projected place, whole, and nothing drawn elsewhere.
TEST_F(MapFramesEndToEnd, NorthPoiSymbolsStandOnTheirPlaces) {
    const PoiFrame f = DrawPoiFrame(4);
    ASSERT_FALSE(f.pois.empty());
    EXPECT_EQ(f.Stray(f.pois), 0) << "pixels changed away from every POI";
    // A POI alone: its symbol's box is centred on its place and is a symbol's size.
    int32_t alone = 0;
    for (size_t i = 0; i < f.pois.size(); ++i) {
        if (!f.Alone(i)) continue;
        const CardPoi& p = f.pois[i];
        int32_t x0 = 800, y0 = 480, x1 = -1, y1 = -1;
        for (int32_t y = p.y - kSymbolReach; y <= p.y + kSymbolReach; ++y)
            for (int32_t x = p.x - kSymbolReach; x <= p.x + kSymbolReach; ++x)
                if (f.Changed(x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0) << "no symbol for POI " << p.code << " at " << p.x << ", " << p.y;
        EXPECT_NEAR((x0 + x1) / 2.0, p.x, 1.5) << p.code;
        EXPECT_NEAR((y0 + y1) / 2.0, p.y, 1.5) << p.code;
        EXPECT_GE(x1 - x0 + 1, 14) << p.code;
        EXPECT_LE(x1 - x0 + 1, 2 * kSymbolReach) << p.code;
        ++alone;
    }
    EXPECT_GE(alone, 3) << "the default position shows too few POIs to judge";
}

// The sample user's saved settings on the card: the start-up's own POI list shows the kinds
// the user chose, the brand car-service kind standing for the category map's, and no other.
class MapFramesSampleUser : public MapFramesEndToEnd {
protected:
    // The sample user's settings as the kit writes them for this card (without the 3D set-up:
    // the 2D view).
    void PrepareCard() override { ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0)); }
};

TEST_F(MapFramesSampleUser, OnlyTheChosenKindsDraw) {
    std::set<uint32_t> chosen;
    for (uint32_t code : paramkit::SampleMapContentIds())
        chosen.insert(code);
    if (chosen.erase(1925) != 0)
        for (const KitCategoryMapping& m : SampleCategoryMap())
            chosen.insert(m.kind);
    const PoiFrame f = DrawPoiFrame(0);
    ASSERT_FALSE(f.pois.empty());
    std::vector<CardPoi> shown;
    for (const CardPoi& p : f.pois)
        if (chosen.count(p.code) != 0) shown.push_back(p);
    EXPECT_EQ(f.Stray(shown), 0) << "pixels changed away from the chosen kinds' POIs";
    int32_t drawn = 0, left = 0;
    for (size_t i = 0; i < f.pois.size(); ++i) {
        if (!f.Alone(i)) continue;
        const CardPoi& p = f.pois[i];
        if (chosen.count(p.code) != 0) {
            EXPECT_GT(f.ChangedAround(p), 0) << "no symbol for POI " << p.code;
            ++drawn;
        } else {
            EXPECT_EQ(f.ChangedAround(p), 0) << "a symbol for POI " << p.code;
            ++left;
        }
    }
    EXPECT_GE(drawn, 2) << "too few POIs of the chosen kinds in the frame to judge";
    EXPECT_GE(left, 2) << "too few POIs of other kinds in the frame to judge";
}

// Without the render file the start-up falls back to the built-in styles, whose one area link
// names no area style: the map is drawn on white by day, and no area takes a colour of the
// symbol file's first area style.
class MapFramesWithoutRenderFile : public MapFramesEndToEnd {
protected:
    void PrepareCard() override { fs::remove(card_ + "/peltrinonavirender.dll"); }
};

TEST_F(MapFramesWithoutRenderFile, DayFrameIsDrawnOnWhite) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(Draw(*v, 1).result, 0);
    const StyleSpec style = SampleStyle();
    const uint32_t firstFill =
        As565(style.dayPalette[size_t(style.areaStyles[0].fillIndex)] & 0xF7FFFF);
    ASSERT_NE(firstFill, 0xFFFFu);
    int64_t white = 0, firstStyle = 0;
    for (uint16_t px : pixels_) {
        white += px == 0xFFFF;
        firstStyle += px == firstFill;
    }
    EXPECT_GT(white, int64_t(pixels_.size()) / 2);
    EXPECT_EQ(firstStyle, 0);
}

} // namespace test_map_frames_e2e
