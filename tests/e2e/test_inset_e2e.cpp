// The inset view of the next manoeuvre through the real start-up: the drive card's navigation
// driven by the demonstration drive, the main map painting after every step. Near each turn of
// the route the junction panel shows the close-up (map form). Each shown picture is checked
// against a model made from the card beside the program: the road links the car drove, read
// through a map database of the test's own, are the route; the manoeuvre point (guidance's)
// sits at the panel's anchor and the route's direction into it (from its shape point at least
// 5 m back, as the card kit measures a link's heading) points up. The route's, the arrow's and
// the passed part's pixels lie along that projection and cover it. The card's style is the test
// style with the kit's panel picture (style 10018, tools/symkit): the picture lies under the
// roads, pixel for pixel as the kit drew it wherever nothing is drawn over it. The first picture of
// each turn, day and night, is kept as a reference (tests/e2e/frames/inset-*.png, the panel only),
// made again only on purpose:
//     NAVI_UPDATE_FRAMES=1 build/tests/e2e/e2e_tests --gtest_filter='InsetEndToEnd*'
// and looked at as pictures before they are committed.
#include "tests/e2e/card_roads.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tools/framekit/frame_png.h"
#include "tools/stylekit/stylekit.h"
#include "tools/symkit/symkit.h"

#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "routeplan/road_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_inset_e2e {

// The panel of the landscape map screen with a junction view: the left half; the view's anchor in
// its middle; the zoom buttons at its left and the distance box at its bottom lie over it.
constexpr int32_t kPanelW = 400, kPanelH = 480;
constexpr double kAnchorX = 200, kAnchorY = 240;
constexpr int32_t kFreeLeft = 80, kFreeBottom = 390;
constexpr double kMetresPerPixel = 4000 * 0.0254 / 180; // the inset's scale at 180 dpi

struct Place {
    double x, y; // map units
};

struct Shot {
    int32_t step;
    bool night;
    Place maneuver;
    Place car;
    std::vector<uint16_t> panel; // kPanelW x kPanelH
};

uint16_t As565(uint32_t bgr) {
    return uint16_t(((bgr & 0xF8) << 8) | ((bgr >> 5) & 0x7E0) | ((bgr >> 19) & 0x1F));
}
bool Same(uint16_t a, uint16_t b) {
    return (a & ~1u) == (b & ~1u);
}

// Metres east and north of a place.
struct Ground {
    double lat;
    Place at;
    double MetresX(double x) const {
        return (x - at.x) / 3600000.0 * M_PI / 180 * 6371008.8 * std::cos(lat);
    }
    double MetresY(double y) const { return (y - at.y) / 3600000.0 * M_PI / 180 * 6371008.8; }
};

class InsetEndToEnd : public HarnessCardTest {
protected:
    // The model's panel pixel of a map point: the manoeuvre at the anchor, `up` (unit vector in
    // metres east and north) pointing up.
    static std::pair<double, double> Project(const Ground& g, double ux, double uy, double x,
                                             double y) {
        const double ex = g.MetresX(x), ny = g.MetresY(y);
        const double alongUp = ex * ux + ny * uy, alongRight = ex * uy - ny * ux;
        return {kAnchorX + alongRight / kMetresPerPixel, kAnchorY - alongUp / kMetresPerPixel};
    }

    // Compares the panel with tests/e2e/frames/<name>.png (kept as it is with NAVI_UPDATE_FRAMES).
    static void ExpectReferencePanel(const std::string& name, const std::vector<uint16_t>& panel) {
        namespace fs = std::filesystem;
        const std::string path = NaviSourceDir() + "/tests/e2e/frames/" + name + ".png";
        if (std::getenv("NAVI_UPDATE_FRAMES") != nullptr) {
            EXPECT_TRUE(WriteFramePng(path, panel.data(), kPanelW, kPanelH)) << path;
            return;
        }
        std::vector<uint16_t> expected;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(ReadFramePng(path, &expected, &w, &h)) << path;
        ASSERT_EQ(w, kPanelW);
        ASSERT_EQ(h, kPanelH);
        if (expected == panel) return;
        const std::string diffs = NaviBinaryDir() + "/frame-diffs";
        fs::create_directories(diffs);
        WriteFramePng(diffs + "/" + name + ".png", panel.data(), kPanelW, kPanelH);
        const int64_t n =
            WriteFrameDiffPng(diffs + "/" + name + ".diff.png", expected, panel, kPanelW, kPanelH);
        ADD_FAILURE() << name << ": " << n << " pixels differ from " << path << "; see " << diffs;
    }
};

TEST_F(InsetEndToEnd, TheJunctionPanelShowsTheManoeuvreWithTheApproachUp) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const StyleSpec style = WithInsetPanelPicture(SampleStyle(), KIT_INSET_PANEL_PICTURE);
    ASSERT_EQ(WriteStyleFiles(card_, style), "");
    ASSERT_TRUE(StartThroughStartUp());
    PastTheStartUpScreens();
    auto drive = LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeDemoDrive");
    auto panel = LoadedEntry<int32_t (*)(NaviJunctionPanelProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeJunctionPanel");
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(panel, nullptr);
    intptr_t end = -1;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(drive(0)); }, &end));

    // The drive: every car position, and the panel's picture at every map-view step.
    std::vector<std::pair<uint32_t, int32_t>> links; // the road links driven, in order
    std::vector<Shot> shots;
    bool night = false;
    Place lastManeuver{0, 0};
    for (int32_t step = 0; step < 3000 && end == 0; ++step) {
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(drive(1)); }, &end));
        HarnessAdvance(1000);
        NaviJunctionPanelProbe j{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(panel(&j)); }, &ok));
        ASSERT_EQ(ok, 1);
        if (j.carCell != 0 && (links.empty() || links.back() != std::pair(j.carCell, j.carLink)))
            links.push_back({j.carCell, j.carLink});
        if (j.panelMode != 1) continue;
        const Place m{double(j.nextX), double(j.nextY)};
        // The second turn is driven at night (the night key), from its second picture on.
        if (!shots.empty() && m.x != shots.front().maneuver.x && !night && m.x == lastManeuver.x) {
            HarnessKey(122);
            night = true;
            continue;
        }
        lastManeuver = m;
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        ASSERT_EQ(w, 800);
        Shot s{step, night, m, {double(j.carX), double(j.carY)}, {}};
        for (int32_t y = 0; y < kPanelH; ++y)
            for (int32_t x = 0; x < kPanelW; ++x)
                s.panel.push_back(frame[size_t(y) * 800 + size_t(x)]);
        shots.push_back(std::move(s));
    }
    EXPECT_EQ(end, 13) << "the drive reaches the destination";
    ASSERT_GE(shots.size(), 10u);

    // The route: the shapes of the links driven, read beside the program, each turned to run on
    // from the one before.
    NavContext own{};
    std::vector<uint8_t> memory;
    ASSERT_EQ(OpenOwnMapDatabase(&own, &memory), 0);
    InstallRoadCellHooks(&own);
    NavContext* saved = g_NavContext;
    g_NavContext = &own;
    std::vector<Place> route;
    auto d = [](const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    for (size_t k = 0; k < links.size(); ++k) {
        std::vector<int32_t> xy(2 * 2000);
        int32_t n = 2000;
        ASSERT_EQ(ReadRoadLink(int16_t(links[k].second), links[k].first, nullptr, 0, xy.data(), &n),
                  0);
        std::vector<Place> shape;
        for (int32_t i = 0; i < n; ++i)
            shape.push_back({double(xy[2 * i]), double(xy[2 * i + 1])});
        if (shape.empty()) continue;
        if (!route.empty()) {
            // The first link runs towards the second; each other on from the one before.
            if (k == 1 &&
                std::min(d(route.front(), shape.front()), d(route.front(), shape.back())) <
                    std::min(d(route.back(), shape.front()), d(route.back(), shape.back())))
                std::reverse(route.begin(), route.end());
            if (d(route.back(), shape.back()) < d(route.back(), shape.front()))
                std::reverse(shape.begin(), shape.end());
        }
        route.insert(route.end(), shape.begin(), shape.end());
    }
    g_NavContext = saved;
    FreeMapDatabase();
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    ASSERT_GT(route.size(), 20u);

    const KitSymbol picture = InsetPanelPicture();
    auto colour = [&](int32_t index, bool atNight) {
        return As565((atNight ? style.nightPalette : style.dayPalette)[size_t(index)]);
    };
    std::vector<std::pair<Place, bool>> turns;
    for (const Shot& s : shots) {
        SCOPED_TRACE("step " + std::to_string(s.step));
        // The model: the route around the manoeuvre, the approach up.
        const Ground g{s.maneuver.y / 3600000.0 * M_PI / 180, s.maneuver};
        size_t at = 0;
        double best = 1e18;
        for (size_t i = 0; i < route.size(); ++i) {
            const double d = std::hypot(g.MetresX(route[i].x), g.MetresY(route[i].y));
            if (d < best) {
                best = d;
                at = i;
            }
        }
        ASSERT_LT(best, 2.0) << "the route passes the manoeuvre point";
        size_t back = at;
        while (back > 0 && std::hypot(g.MetresX(route[back].x), g.MetresY(route[back].y)) < 5)
            --back;
        const double ex = -g.MetresX(route[back].x), ny = -g.MetresY(route[back].y);
        const double len = std::hypot(ex, ny);
        ASSERT_GE(len, 5.0);
        const double ux = ex / len, uy = ny / len;
        std::vector<std::pair<double, double>> model;
        for (const Place& t : route)
            model.push_back(Project(g, ux, uy, t.x, t.y));

        auto pixel = [&](int32_t x, int32_t y) { return s.panel[size_t(y) * kPanelW + size_t(x)]; };
        auto inPanel = [](int32_t x, int32_t y) {
            return x >= kFreeLeft && x < kPanelW - 4 && y >= 4 && y < kFreeBottom;
        };
        // The route's, the arrow's and the passed part's pixels along the model, within half
        // the line and three pixels, plus 3 % of the distance from the anchor (the approach's
        // direction is measured over 20 to 40 m of the drive, the card's over its shape).
        const struct {
            int32_t index;
            double within;
            size_t atLeast;
        } lines[] = {{18, 4.5 + 3, 0}, {46, 14 * 1.5 + 3, 100}, {14, 4.5 + 3, 0}};
        for (const auto& k : lines) {
            const uint16_t c = colour(k.index, s.night);
            size_t n = 0, off = 0;
            for (int32_t y = 0; y < kPanelH; ++y)
                for (int32_t x = 0; x < kPanelW; ++x) {
                    if (!inPanel(x, y) || !Same(pixel(x, y), c)) continue;
                    ++n;
                    const double r = std::hypot(x - kAnchorX, y - kAnchorY);
                    off += PixelDistance(model, x, y) > k.within + 0.03 * r;
                }
            EXPECT_GE(n, k.atLeast) << "colour " << k.index;
            EXPECT_LE(off, n / 100) << "colour " << k.index << ": " << off << " of " << n;
        }
        // The arrow at the manoeuvre point (the turn marker may stand over the point itself).
        int32_t arrowNear = 0;
        for (int32_t y = int32_t(kAnchorY) - 30; y <= int32_t(kAnchorY) + 30; ++y)
            for (int32_t x = int32_t(kAnchorX) - 30; x <= int32_t(kAnchorX) + 30; ++x)
                arrowNear += Same(pixel(x, y), colour(46, s.night));
        EXPECT_GT(arrowNear, 20);
        // The model's route up to where it first leaves the panel after the manoeuvre is drawn
        // (route, its edge, the arrow or the part passed) along 80 % of its length: the panel's
        // turn marker stands over it near the manoeuvre.
        int32_t samples = 0, covered = 0;
        for (size_t i = 0; i + 1 < model.size(); ++i) {
            const auto [ax, ay] = model[i];
            const auto [bx, by] = model[i + 1];
            const bool inside = bx >= 0 && by >= 0 && bx < kPanelW && by < kPanelH;
            if (i > at && !inside) break;
            const double l = std::hypot(bx - ax, by - ay);
            for (double t = 0; t < l; t += 2) {
                const int32_t x = int32_t(ax + (bx - ax) * t / l),
                              y = int32_t(ay + (by - ay) * t / l);
                if (!inPanel(x, y) || x < kFreeLeft + 8 || y > kFreeBottom - 8) continue;
                // The turn marker stands over the manoeuvre point.
                if (std::hypot(x - kAnchorX, y - kAnchorY) < 30) continue;
                ++samples;
                bool hit = false;
                for (int32_t dy = -3; dy <= 3 && !hit; ++dy)
                    for (int32_t dx = -3; dx <= 3 && !hit; ++dx)
                        for (int32_t index : {18, 19, 46, 14})
                            hit = hit || Same(pixel(x + dx, y + dy), colour(index, s.night));
                covered += hit;
            }
        }
        ASSERT_GT(samples, 40);
        EXPECT_GE(covered, samples * 80 / 100) << covered << " of " << samples;
        // The panel picture under it all: most of the free part is the kit's picture as drawn,
        // its grid lines included, by day and by night.
        int32_t asDrawn = 0, grid = 0, free = 0;
        for (int32_t y = 4; y < kFreeBottom; ++y)
            for (int32_t x = kFreeLeft; x < kPanelW - 4; ++x) {
                const size_t i = 2 * (size_t(y) * KIT_INSET_PANEL_W + size_t(x));
                const uint16_t want = uint16_t(picture.pixels[i] | picture.pixels[i + 1] << 8);
                const bool same = Same(pixel(x, y), want);
                ++free;
                asDrawn += same;
                grid += same && (x % 40 == 20 || y % 40 == 20);
            }
        EXPECT_GT(asDrawn, free / 2) << asDrawn << " of " << free;
        EXPECT_GT(grid, 1500);

        // The first picture of each turn, day and night, as a reference.
        const bool first = std::none_of(turns.begin(), turns.end(), [&](const auto& t) {
            return t.first.x == s.maneuver.x && t.first.y == s.maneuver.y && t.second == s.night;
        });
        if (first) {
            turns.push_back({s.maneuver, s.night});
            ExpectReferencePanel(
                "inset-" + std::to_string(turns.size()) + (s.night ? "-night" : "-day"), s.panel);
        }
    }
    EXPECT_EQ(turns.size(), 3u); // the first turn by day, the second by day and by night
}

} // namespace test_inset_e2e
