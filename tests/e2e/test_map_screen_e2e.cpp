// The main map of the sample card as the map-screen framework shows it over the card's map,
// through the real start-up: the volume bar with its knob and buttons, the view-mode button, the
// zoom keys and the scale indicator, a tap that brings the tapped place to the centre and a held
// pen that pans toward the pen.
#include "tests/e2e/main_map.h"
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

namespace {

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

// The move of the map content of box b between two frames: the best of the moves tried.
struct Move {
    int dx = 0, dy = 0;
    double match = 0;
};
Move FindMove(const Frame& before, const Frame& after, const Box& b, int x0, int x1, int y0,
              int y1) {
    Move best;
    for (int dy = y0; dy <= y1; ++dy)
        for (int dx = x0; dx <= x1; ++dx) {
            double m = MatchMoved(before, after, b, dx, dy);
            if (m > best.match) best = {dx, dy, m};
        }
    return best;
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
        ASSERT_TRUE(StartThroughStartUp());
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
    EXPECT_EQ(Region(kSlider), closed) << "the bar hides after 3 s";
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

TEST_F(MapScreenEndToEnd, TapRecentresAndAHeldPenOrKeyPans) {
    StartOnTheMainMap();
    HarnessKey(kZoomIn);
    const Frame start = Grab();
    ASSERT_GT(Colours(start, kMapPatch), 3) << "the card's map is drawn under the buttons";
    // The place under the tap comes to the centre: what was around it is around the centre.
    const int tapX = kMapPatch.x + 20, tapY = kMapPatch.y + 20;
    HarnessTap(tapX, tapY);
    const Frame recentred = Grab();
    const Box aroundTap{tapX - 40, tapY - 40, 80, 80};
    const Move tap = FindMove(start, recentred, aroundTap, kCentreX - tapX - 2, kCentreX - tapX + 2,
                              kCentreY - tapY - 2, kCentreY - tapY + 2);
    EXPECT_GT(tap.match, 0.85) << "moved by " << tap.dx << "," << tap.dy;
    // A pen held right of the centre pans east: the map slides left, along x only.
    HarnessPen(port::kPenDown, kCentreX + 60, kCentreY);
    for (int i = 0; i < 12; ++i)
        HarnessAdvance(40);
    HarnessPen(port::kPenUp, kCentreX + 60, kCentreY);
    HarnessSettle();
    const Frame panned = Grab();
    const Move pan = FindMove(recentred, panned, kMapPatch, -150, 0, -3, 3);
    EXPECT_GT(pan.match, 0.85);
    EXPECT_LT(pan.dx, -4) << "the map slid left";
    EXPECT_EQ(pan.dy, 0) << "and not up or down";
    HarnessKey(kRight);
    const Move key = FindMove(panned, Grab(), kMapPatch, -150, 0, -3, 3);
    EXPECT_GT(key.match, 0.85);
    EXPECT_LT(key.dx, -4) << "the right arrow key pans east too";
    EXPECT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace
