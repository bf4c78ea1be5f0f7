// The main map of the sample card as the map-screen framework shows it over the card's map,
// through the real start-up: the volume bar with its knob and buttons, the view-mode button, the
// zoom keys and the scale indicator, and the point map that a held pen or an arrow key opens.
#include "tests/e2e/main_map.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include "port/win_debug.h"
#include "port/win_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace test_map_screen_e2e {

constexpr unsigned kZoomIn = 107, kZoomOut = 109, kRight = 39;

constexpr Box kMapPatch{300, 150, 200, 150}; // plain map, no button over it
constexpr Box kMute{580, 70, 70, 50};
constexpr Box kProfile1{580, 126, 70, 50};
constexpr int kPanelInsideX = 575;            // inside the bar's panel, beside its buttons
constexpr int kCentreX = 399, kCentreY = 239; // where the map centre is drawn

struct Frame {
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    uint16_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
Frame Grab() {
    Frame f;
    f.px = HarnessFrame(&f.w, &f.h);
    return f;
}

// Share of the pixels of box b in `before` found again in `after` moved by (dx, dy).
double MatchMoved(const Frame& before, const Frame& after, const Box& b, int dx, int dy) {
    int same = 0, n = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) {
            int tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= after.w || ty >= after.h) continue;
            ++n;
            same += before.at(x, y) == after.at(tx, ty) ? 1 : 0;
        }
    return n == 0 ? 0 : double(same) / n;
}

int Colours(const Frame& f, const Box& b) {
    std::vector<uint16_t> seen;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x)
            if (std::find(seen.begin(), seen.end(), f.at(x, y)) == seen.end())
                seen.push_back(f.at(x, y));
    return int(seen.size());
}

// Pixels of box b that differ from the bar's panel in the same row: the button drawn over it.
double CoveredPanel(const Frame& f, const Box& b) {
    int differ = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x)
            differ += f.at(x, y) != f.at(kPanelInsideX, y) ? 1 : 0;
    return double(differ) / (b.w * b.h);
}

// The knob's middle on the track: the first row of its orange face, found in the frame.
int KnobY() {
    constexpr uint16_t kKnobFace = 0xF524; // 0xF5A623 in RGB565
    int w = 0, h = 0;
    std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    for (int y = kSlider.y; y < kSlider.y + kSlider.h + 16 && y < h; ++y)
        if (frame[size_t(y) * w + kSlider.cx()] == kKnobFace) return y + 5;
    return -1;
}

int VolumeChanges() {
    int n = 0;
    for (const std::string& line : port::DebugOutputLines())
        if (line.find("customer library: volume") != std::string::npos) ++n;
    return n;
}

class MapScreenEndToEnd : public HarnessCardTest {
protected:
    void StartOnTheMainMap() {
        LayStartableCardOnTheMap(card_);
        // The 2D map, and screens that change at once (a cube holds the main thread while the
        // clock moves half a second).
        Without3DSetUp(card_);
        ASSERT_TRUE(StartThroughStartUp());
        DrawTheMapWhereTheCarIs();
    }
};

TEST_F(MapScreenEndToEnd, VolumeBarOpensAndTheKnobSetsTheVolumeOnceAtPenUp) {
    StartOnTheMainMap();
    const std::vector<uint16_t> closed = Region(kSlider);
    HarnessTap(kVolumeButton.cx(), kVolumeButton.cy());
    EXPECT_NE(Region(kSlider), closed) << "the bar is shown";
    // Its mute and profile buttons stand on the panel, and stay there through the repaints of
    // the following seconds.
    for (int wait = 0; wait < 2; ++wait) {
        const Frame shown = Grab();
        EXPECT_GT(CoveredPanel(shown, kMute), 0.5) << wait;
        EXPECT_GT(CoveredPanel(shown, kProfile1), 0.5) << wait;
        HarnessAdvance(1200);
    }
    port::DebugOutputClear();
    // The knob sits on the track at the card's volume; drag it from there.
    const int knob = KnobY();
    ASSERT_GT(knob, 0) << "the knob is drawn on the track";
    HarnessPen(port::kPenDown, kSlider.cx(), knob);
    HarnessAdvance(40);
    const int to = knob > kSlider.y + kSlider.h / 2 ? kSlider.y + 20 : kSlider.y + kSlider.h - 20;
    for (int y = knob; y != to; y += (to > y ? 1 : -1) * std::min(30, std::abs(to - y))) {
        HarnessPen(port::kPenMove, kSlider.cx(), y);
        HarnessAdvance(40);
    }
    EXPECT_EQ(VolumeChanges(), 0) << "nothing reaches the device while the pen is down";
    HarnessPen(port::kPenUp, kSlider.cx(), to);
    HarnessSettle();
    EXPECT_EQ(VolumeChanges(), 1) << "the device hears of it once, at pen up";
    HarnessAdvance(3100);
    // The map under the bar follows the car, which may have moved meanwhile: the knob is gone.
    EXPECT_EQ(KnobY(), -1) << "the bar hides after 3 s";
}

TEST_F(MapScreenEndToEnd, ViewModeButtonCyclesItsPictures) {
    StartOnTheMainMap();
    std::vector<std::vector<uint16_t>> faces;
    // Each face is taken after a tap, so the button shows its focus rim in all of them.
    for (int i = 0; i < 4; ++i) {
        HarnessTap(kViewMode.cx(), kViewMode.cy());
        faces.push_back(Region(kViewMode));
    }
    EXPECT_NE(faces[0], faces[1]);
    EXPECT_NE(faces[1], faces[2]);
    EXPECT_NE(faces[0], faces[2]);
    EXPECT_EQ(faces[3], faces[0]) << "heading-up, 3D, north-up and round again";
}

TEST_F(MapScreenEndToEnd, ZoomKeysStepTheScaleIndicatorAndStopAtTheLimits) {
    StartOnTheMainMap();
    std::vector<std::vector<uint16_t>> seen{Region(kScale)};
    for (int i = 0; i < 16; ++i) {
        HarnessKey(kZoomIn);
        seen.push_back(Region(kScale));
    }
    EXPECT_EQ(seen[15], seen[16]) << "level 0 reached: the indicator stays";
    const std::vector<uint16_t> mostDetailed = seen.back();
    const std::vector<uint16_t> map = Region(kMapPatch);
    HarnessKey(kZoomOut);
    EXPECT_NE(Region(kScale), mostDetailed);
    EXPECT_NE(Region(kMapPatch), map) << "the map follows the scale";
    for (int i = 0; i < 20; ++i)
        HarnessKey(kZoomOut);
    const std::vector<uint16_t> widest = Region(kScale);
    HarnessKey(kZoomOut);
    EXPECT_EQ(Region(kScale), widest);
    EXPECT_NE(widest, mostDetailed);
    EXPECT_TRUE(HarnessRunning());
}

// The current screen of the running program.
int32_t Screen() {
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    EXPECT_NE(fn, nullptr);
    intptr_t id = -1;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
    return int32_t(id);
}

// The point map's own state: which screen, where it was opened from, its main-map button.
NaviPointMapProbe PointMap() {
    NaviPointMapProbe p{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviPointMapProbe*)>(NaviProbedLibraryPath(), "NaviProbePointMap");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    EXPECT_EQ(ok, 1);
    return p;
}

// 571's main-map button (its own control 12), tapped.
void TapPointMapMainMap() {
    const NaviPointMapProbe p = PointMap();
    ASSERT_EQ(p.screen, 571);
    ASSERT_EQ(p.controlEnabled[12], 1);
    HarnessTap((p.control[12][0] + p.control[12][2]) / 2,
               (p.control[12][1] + p.control[12][3]) / 2);
    HarnessSettle();
}

// The main map stays on the car: a quick tap leaves it where it is, a held pen or an arrow key
// opens the point map (571) on the car's place, where it stays when the pen is lifted; its
// main-map button goes back to the map, which shows the car's place again.
TEST_F(MapScreenEndToEnd, HeldPenOrArrowKeyOpenThePointMapAndItsWayBackFollowsTheCar) {
    StartOnTheMainMap();
    HarnessKey(kZoomIn);
    const Frame start = Grab();
    ASSERT_GT(Colours(start, kMapPatch), 3) << "the card's map is drawn under the buttons";
    HarnessTap(kMapPatch.x + 20, kMapPatch.y + 20);
    EXPECT_EQ(Screen(), 568) << "a quick tap stays";
    EXPECT_GT(MatchMoved(start, Grab(), kMapPatch, 0, 0), 0.98) << "and moves nothing";
    HarnessPen(port::kPenDown, kCentreX + 60, kCentreY);
    for (int i = 0; i < 8; ++i)
        HarnessAdvance(40);
    HarnessSettle();
    EXPECT_EQ(Screen(), 571) << "a held pen opens the point map";
    HarnessPen(port::kPenUp, kCentreX + 60, kCentreY);
    HarnessSettle();
    NaviPointMapProbe p = PointMap();
    EXPECT_EQ(p.screen, 571) << "the point map stays when the pen is lifted";
    EXPECT_EQ(p.opener, 568u);
    EXPECT_EQ(p.panelHidden, 0);
    TapPointMapMainMap();
    EXPECT_EQ(Screen(), 568) << "its main-map button goes back";
    EXPECT_GT(MatchMoved(start, Grab(), kMapPatch, 0, 0), 0.98) << "on the car's place";
    HarnessKey(kRight);
    EXPECT_EQ(Screen(), 571) << "an arrow key without a focused button opens it too";
    TapPointMapMainMap();
    EXPECT_EQ(Screen(), 568);
    EXPECT_GT(MatchMoved(start, Grab(), kMapPatch, 0, 0), 0.98);
    EXPECT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace test_map_screen_e2e
