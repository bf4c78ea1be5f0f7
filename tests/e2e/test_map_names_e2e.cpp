// Names on the sample card's map, drawn by the running program and recorded through the probe
// (not read from pixels): no two drawn boxes overlap, each name and number is drawn once per
// frame, every road name stands on a road of that name and every shield on a road of that
// number (the roads read from the card through a map database of the test's own and projected
// here), and names keep their world points while the map pans.
#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"
#include "tests/build_paths.h"
#include "tests/e2e/card_roads.h"
#include "tests/e2e/frame_probe.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/named_views.h"

#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace test_map_names_e2e {

using Drawn = NaviMapDrawProbe::DrawnName;

// Whether a projected polyline passes through the box grown by `margin` pixels.
bool CrossesBox(const std::vector<std::pair<double, double>>& line, const int32_t box[4],
                double margin) {
    const double x0 = box[0] - margin, y0 = box[1] - margin, x1 = box[2] + margin,
                 y1 = box[3] + margin;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        // Liang-Barsky: what of the segment lies inside the box.
        const auto [ax, ay] = line[k];
        const double dx = line[k + 1].first - ax, dy = line[k + 1].second - ay;
        double t0 = 0, t1 = 1;
        bool inside = true;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
        for (int i = 0; i < 4 && inside; ++i) {
            if (p[i] == 0) {
                inside = q[i] >= 0;
            } else if (p[i] < 0) {
                t0 = std::max(t0, q[i] / p[i]);
            } else {
                t1 = std::min(t1, q[i] / p[i]);
            }
            inside = inside && t0 <= t1;
        }
        if (inside) return true;
    }
    return false;
}

// What a command prints (standard output), empty when it cannot be run.
std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char line[256] = {};
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        output += line;
    pclose(pipe);
    return output;
}

class MapNamesEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        // The names the feature passes place: the card that keeps them for their own tests.
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "LabelEngineNames", 0);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        ASSERT_TRUE(StartThroughStartUp());
        void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        draw_ = reinterpret_cast<int32_t (*)(NaviMapDrawProbe*)>(dlsym(handle, "NaviProbeMapDraw"));
        dlclose(handle);
        ASSERT_NE(draw_, nullptr);
        // The test reads the card through a map database of its own.
        ASSERT_EQ(OpenOwnMapDatabase(&nav_, &memory_), 0);
    }
    void TearDown() override {
        if (nav_.mapInstance != nullptr) FreeMapDatabase();
        HarnessCardTest::TearDown();
    }
    // An entry of the probed library the harness loaded.
    template <class Fn>
    Fn LoadedProbe(const char* name) {
        void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) return nullptr;
        auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
        dlclose(handle);
        return fn;
    }
    NaviMapDrawProbe Draw(const NamedView& v, std::vector<Drawn>* names) {
        names->assign(600, Drawn{});
        pixels_.assign(800 * 480, 0);
        NaviMapDrawProbe p{};
        p.centreX = v.centreX;
        p.centreY = v.centreY;
        p.scale = v.scale;
        p.angle = v.angle;
        p.force = 1;
        p.birdsEye = v.birdsEye;
        p.tilt = v.tilt;
        p.perspective = v.perspective;
        p.pixels = pixels_.data();
        p.capacity = int32_t(pixels_.size());
        p.names = names->data();
        p.nameCapacity = int32_t(names->size());
        p.hideMarkers = 1;
        intptr_t ok = 0;
        EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(draw_(&p)); }, &ok));
        EXPECT_EQ(ok, 1);
        names->resize(size_t(p.nameCount));
        return p;
    }

    std::vector<NamedView> views_;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
    std::vector<uint8_t> memory_;
    NavContext nav_{};
};

TEST_F(MapNamesEndToEnd, NamesStandApartOnceAndOnTheirRoads) {
    for (const char* name : {"north", "rotated", "birdseye", "dense"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        std::vector<Drawn> names;
        const NaviMapDrawProbe p = Draw(*v, &names);
        ASSERT_EQ(p.result, 0) << name;
        int32_t roadNames = 0, shields = 0;
        std::set<std::u16string> seen;
        for (size_t i = 0; i < names.size(); ++i) {
            const Drawn& a = names[i];
            roadNames += a.kind == 0;
            shields += a.kind == 2;
            if (a.kind != 1) {
                EXPECT_TRUE(seen.insert(std::u16string(a.text)).second)
                    << name << ": a name or number drawn twice";
            }
            // Shrunk by one pixel, as the drawing tests them, no two boxes overlap.
            for (size_t j = i + 1; j < names.size(); ++j) {
                const int32_t* b = a.box;
                const int32_t* c = names[j].box;
                EXPECT_FALSE(b[0] + 1 <= c[2] - 1 && c[0] + 1 <= b[2] - 1 && b[1] + 1 <= c[3] - 1 &&
                             c[1] + 1 <= b[3] - 1)
                    << name << ": boxes " << i << " and " << j << " overlap";
            }
        }
        EXPECT_GE(roadNames, 5) << name;
        // Bird's-eye frames draw no shields.
        if (v->birdsEye != 0) {
            EXPECT_EQ(shields, 0) << name;
        }
        if (v->angle != 0 || v->birdsEye != 0) continue;
        EXPECT_GE(shields, 1) << name;
        // North-up: each road name's box holds a point of a road of that name, each shield's
        // centre lies within two pixels of a road of its number.
        int32_t level = 1;
        ScaleToCellLevel(v->scale, &level);
        const std::vector<CardRoad> roads =
            RoadsIn(level, v->centreX - 400 * p.unitsPerPixelX, v->centreY - 240 * p.unitsPerPixelY,
                    v->centreX + 400 * p.unitsPerPixelX, v->centreY + 240 * p.unitsPerPixelY);
        ASSERT_FALSE(roads.empty());
        for (const Drawn& d : names) {
            if (d.kind == 1) continue;
            const std::u16string text(d.text);
            const double cx = (d.box[0] + d.box[2]) / 2.0, cy = (d.box[1] + d.box[3]) / 2.0;
            bool onRoad = false;
            double best = 1e9;
            for (const CardRoad& r : roads) {
                if ((d.kind == 0 ? r.name : r.number) != text) continue;
                const auto line = Projected(r, *v, p.unitsPerPixelX, p.unitsPerPixelY);
                onRoad = onRoad || CrossesBox(line, d.box, 1);
                best = std::min(best, PixelDistance(line, cx, cy));
            }
            if (d.kind == 0)
                EXPECT_TRUE(onRoad) << name << ": a road name off its road";
            else
                EXPECT_LE(best, 2.0) << name << ": a shield off its road";
            if (d.kind == 2) {
                EXPECT_TRUE(text[0] == u'G' || text[0] == u'S') << name;
            }
        }
    }
}

TEST_F(MapNamesEndToEnd, NamesKeepTheirPlaceWhilePanning) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    std::vector<Drawn> before, after;
    const NaviMapDrawProbe p = Draw(*v, &before);
    ASSERT_FALSE(before.empty());
    NamedView panned = *v;
    panned.centreX += 20 * p.unitsPerPixelX;
    Draw(panned, &after);
    // Every name drawn in both frames stands 20 pixels further left, on the same world point.
    int32_t kept = 0;
    for (const Drawn& a : before)
        for (const Drawn& b : after)
            if (a.kind == b.kind && std::u16string(a.text) == std::u16string(b.text) &&
                a.worldX == b.worldX && a.worldY == b.worldY) {
                EXPECT_EQ(b.box[0], a.box[0] - 20);
                EXPECT_EQ(b.box[1], a.box[1]);
                ++kept;
            }
    EXPECT_GE(kept, int32_t(before.size()) / 2);
}

// A tap on a road the frame shows answers that road: pixels of the north-up views in a road
// colour, and pixels off the roads, are asked of the running program's road query on the frame
// it drew, and cardcheck's own decoder of the card (shapely) says which road line lies there.
TEST_F(MapNamesEndToEnd, TheRoadAtATappedPixelIsTheRoadDrawnThere) {
    if (!PythonHas("shapely")) GTEST_SKIP() << "no python3-shapely";
    auto roadAt = LoadedProbe<int32_t (*)(NaviRoadAtProbe*, int32_t, int32_t)>("NaviProbeRoadAt");
    ASSERT_NE(roadAt, nullptr);
    const FrameColours colours = SampleFrameColours();
    std::set<uint16_t> road;
    for (uint32_t c : colours.roads)
        road.insert(uint16_t(As565(c)));
    for (uint32_t c : colours.others)
        ASSERT_EQ(road.count(uint16_t(As565(c))), 0u) << std::hex << c << " is a road colour";
    constexpr int32_t kTolerance = 10;
    for (const char* name : {"north", "dense"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        // Names and shields would hide the roads under them: the roads alone.
        const NaviMapDrawProbe p = DrawNamedView(draw_, *v, 1, &pixels_, 0, true);
        ASSERT_EQ(p.result, 0) << name;
        // Every fifth pixel, at its centre's world point (the frame's north-up transform).
        std::vector<NaviRoadAtProbe> taps;
        std::vector<int32_t> onRoad;
        for (int32_t y = 2; y < 480; y += 5)
            for (int32_t x = 2; x < 800; x += 5) {
                NaviRoadAtProbe t{};
                t.x = v->centreX + (x - 400) * p.unitsPerPixelX + p.unitsPerPixelX / 2;
                t.y = v->centreY - (y - 240) * p.unitsPerPixelY + p.unitsPerPixelY / 2;
                taps.push_back(t);
                onRoad.push_back(road.count(pixels_[size_t(y) * 800 + size_t(x)]) != 0);
            }
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain(
            [&] { return intptr_t(roadAt(taps.data(), int32_t(taps.size()), kTolerance)); }, &ok));
        ASSERT_EQ(ok, 1);
        const std::string file = card_ + "." + name + ".taps";
        {
            std::ofstream out(file);
            out << p.unitsPerPixelX << ' ' << p.unitsPerPixelY << ' ' << kTolerance << '\n';
            for (size_t i = 0; i < taps.size(); ++i)
                out << taps[i].x << ' ' << taps[i].y << ' ' << onRoad[i] << ' ' << taps[i].cell
                    << ' ' << taps[i].line << ' ' << taps[i].distance << '\n';
        }
        const std::string output =
            CommandOutput(OracleCommand("tools/cardcheck/tapcheck.py") + " '" +
                          SampleCardTemplate() + "' '" + file + "' 2>&1");
        int32_t onRoads = 0, offRoads = 0, asked = 0, failures = -1;
        const size_t at = output.find("taps: ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(output.c_str() + at,
                              "taps: %d on roads and %d off them of %d compared, %d failures",
                              &onRoads, &offRoads, &asked, &failures),
                  4)
            << output;
        EXPECT_EQ(failures, 0) << name << ":\n" << output;
        EXPECT_GE(onRoads, 100) << name << ":\n" << output;
        EXPECT_GE(offRoads, 1000) << name << ":\n" << output;
        std::printf("%s: %s", name, output.c_str() + at);
        if (failures == 0) std::remove(file.c_str());
    }
}

// What the names draw stays inside the boxes they were placed with, so that boxes apart mean
// names apart on the screen: the pixels a north-up frame with names changes against the same
// frame without them lie inside a drawn name's or shield's box (its halo a pixel around it).
// The shields there stand in their letter's caps.
TEST_F(MapNamesEndToEnd, NamesDrawOnlyInsideTheirBoxes) {
    for (const char* name : {"north", "dense"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        DrawNamedView(draw_, *v, 1, &pixels_, 0, true);
        const std::vector<uint16_t> bare = pixels_;
        std::vector<Drawn> names;
        const NaviMapDrawProbe p = Draw(*v, &names);
        ASSERT_EQ(p.result, 0) << name;
        ASSERT_GE(names.size(), 5u) << name;
        std::vector<uint8_t> covered(800 * 480, 0);
        auto cover = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            for (int32_t y = std::max(0, y0); y <= std::min(479, y1); ++y)
                for (int32_t x = std::max(0, x0); x <= std::min(799, x1); ++x)
                    covered[size_t(y) * 800 + size_t(x)] = 1;
        };
        for (const Drawn& d : names) {
            cover(d.box[0] - 1, d.box[1] - 1, d.box[2] + 1, d.box[3] + 1);
            // A place's icon is the map screens' 38-pixel picture, drawn from up to 22 pixels
            // above the place: taller than the symbol the style gives its name's box.
            if (d.kind != 1) continue;
            const int32_t x = 400 + (d.worldX - v->centreX) / p.unitsPerPixelX;
            const int32_t y = 240 - (d.worldY - v->centreY) / p.unitsPerPixelY;
            cover(x - 19, y - 22, x + 19, y + 16);
        }
        int32_t changed = 0, outside = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < pixels_.size(); ++i) {
            if (pixels_[i] == bare[i]) continue;
            ++changed;
            if (covered[i] != 0) continue;
            if (outside++ == 0) {
                firstX = int32_t(i % 800);
                firstY = int32_t(i / 800);
            }
        }
        EXPECT_GT(changed, 500) << name;
        EXPECT_EQ(outside, 0) << name << ": name pixels outside every box, the first at (" << firstX
                              << ", " << firstY << ")";
        // Each shield in its letter's caps: G red, S yellow.
        for (const Drawn& d : names) {
            if (d.kind != 2) continue;
            int32_t red = 0, yellow = 0;
            for (int32_t y = std::max(0, d.box[1]); y < std::min(480, d.box[3]); ++y)
                for (int32_t x = std::max(0, d.box[0]); x < std::min(800, d.box[2]); ++x) {
                    const uint16_t c = pixels_[size_t(y) * 800 + size_t(x)];
                    const int32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
                    red += r >= 24 && g < 24 && b < 12;
                    yellow += r >= 24 && g >= 48 && b < 12;
                }
            const int32_t area = (d.box[2] - d.box[0]) * (d.box[3] - d.box[1]);
            const bool g = d.text[0] == u'G';
            EXPECT_GT(g ? red : yellow, area / 3) << name << ": a shield not in its caps";
            EXPECT_EQ(g ? yellow : red, 0) << name << ": a shield in the other letter's caps";
        }
    }
}

// The extract has no motorway or trunk road, so no road of the sample card carries a G number.
// On the national-route map (the kit's change makes a road of Vaduz a trunk road with a ref) the
// running program's north-up view draws that road's G shield on it, in red caps.
TEST_F(MapNamesEndToEnd, ANationalRouteDrawsItsGShieldOnItsRoad) {
    namespace fs = std::filesystem;
    const std::string national = SampleCardTemplate() + ".national";
    if (!fs::exists(national + "/NAVIMAP.PXD"))
        GTEST_SKIP() << "no national-route map beside the sample card (osmium)";
    ASSERT_TRUE(HarnessStop(nullptr));
    for (const char* file : {"NAVIMAP.PXD", "NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD",
                             "NAVICODE.PXD", "NAVIPIC.PXD"})
        fs::copy_file(national + "/" + file, card_ + "/" + file,
                      fs::copy_options::overwrite_existing);
    ASSERT_TRUE(StartThroughStartUp());
    draw_ = LoadedProbe<int32_t (*)(NaviMapDrawProbe*)>("NaviProbeMapDraw");
    ASSERT_NE(draw_, nullptr);
    std::vector<NamedView> views;
    ASSERT_TRUE(ReadNamedViews(national + ".views.txt", &views));
    const NamedView* v = FindNamedView(views, "north");
    ASSERT_NE(v, nullptr);
    std::vector<Drawn> names;
    const NaviMapDrawProbe p = Draw(*v, &names);
    ASSERT_EQ(p.result, 0);
    int32_t level = 1;
    ScaleToCellLevel(v->scale, &level);
    const std::vector<CardRoad> roads =
        RoadsIn(level, v->centreX - 400 * p.unitsPerPixelX, v->centreY - 240 * p.unitsPerPixelY,
                v->centreX + 400 * p.unitsPerPixelX, v->centreY + 240 * p.unitsPerPixelY);
    int32_t shields = 0;
    for (const Drawn& d : names) {
        if (d.kind != 2 || d.text[0] != u'G') continue;
        ++shields;
        const std::u16string text(d.text);
        const double cx = (d.box[0] + d.box[2]) / 2.0, cy = (d.box[1] + d.box[3]) / 2.0;
        double best = 1e9;
        for (const CardRoad& r : roads)
            if (r.number == text)
                best = std::min(
                    best,
                    PixelDistance(Projected(r, *v, p.unitsPerPixelX, p.unitsPerPixelY), cx, cy));
        EXPECT_LE(best, 2.0) << "a G shield off its road";
        int32_t red = 0, yellow = 0;
        for (int32_t y = std::max(0, d.box[1]); y < std::min(480, d.box[3]); ++y)
            for (int32_t x = std::max(0, d.box[0]); x < std::min(800, d.box[2]); ++x) {
                const uint16_t c = pixels_[size_t(y) * 800 + size_t(x)];
                const int32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
                red += r >= 24 && g < 24 && b < 12;
                yellow += r >= 24 && g >= 48 && b < 12;
            }
        const int32_t area = (d.box[2] - d.box[0]) * (d.box[3] - d.box[1]);
        EXPECT_GT(red, area / 3) << "a G shield not in red caps";
        EXPECT_EQ(yellow, 0) << "a G shield in yellow caps";
    }
    EXPECT_GE(shields, 1) << "no G shield on the north-up view";
}

// The label engine starts with the map's shield painter: through its installed callbacks a G and
// an S number are measured and drawn from the card's shield pieces, G red with white characters,
// S yellow with black.
TEST_F(MapNamesEndToEnd, LabelEngineStartsWithTheShieldPainter) {
    auto probe = LoadedProbe<int32_t (*)(NaviLabelEngineProbe*)>("NaviProbeLabelEngine");
    ASSERT_NE(probe, nullptr);
    pixels_.assign(800 * 480, 0);
    NaviLabelEngineProbe p{};
    p.pixels = pixels_.data();
    p.capacity = int32_t(pixels_.size());
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(probe(&p)); }, &ok));
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(p.ready, 1);
    EXPECT_EQ(p.shieldPainter, 1);
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(p.measured[i], 0) << i;
        EXPECT_EQ(p.drawn[i], 0) << i;
        EXPECT_GT(p.width[i], 18) << i;
        EXPECT_EQ(p.height[i], 18) << i;
        // The shield's pixels by colour: red, yellow, white, black.
        int32_t red = 0, yellow = 0, white = 0, black = 0;
        const int32_t cx = 200 + 400 * i, cy = 100;
        for (int32_t y = cy - p.height[i] / 2; y < cy + (p.height[i] + 1) / 2; ++y)
            for (int32_t x = cx - p.width[i] / 2; x < cx + (p.width[i] + 1) / 2; ++x) {
                const uint16_t c = pixels_[size_t(y) * 800 + size_t(x)];
                const int32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
                red += r >= 24 && g < 24 && b < 12;
                yellow += r >= 24 && g >= 48 && b < 12;
                white += r >= 28 && g >= 56 && b >= 28;
                black += r < 4 && g < 8 && b < 4;
            }
        const int32_t area = p.width[i] * p.height[i];
        if (i == 0) {
            EXPECT_GT(red, area / 3) << "G015: red";
            EXPECT_GT(white, area / 20) << "G015: white characters";
            EXPECT_EQ(yellow, 0) << "G015";
        } else {
            EXPECT_GT(yellow, area / 3) << "S228: yellow";
            EXPECT_GT(black, area / 20) << "S228: black characters";
            EXPECT_EQ(red, 0) << "S228";
        }
    }
}

} // namespace test_map_names_e2e
