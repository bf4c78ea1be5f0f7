// The main map of the sample card as the map-screen framework shows it, through the real
// start-up: the volume bar and its knob, the view-mode button, the zoom keys and the scale
// indicator, a tap that recentres and a held pen that pans.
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

// Places of the sample skin (tools/skinkit/sample_skin.txt, landscape).
struct Box {
    int x, y, w, h;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};
constexpr Box kVolumeButton{12, 280, 60, 50};
constexpr Box kSlider{660, 70, 40, 180};
constexpr Box kViewMode{728, 68, 60, 60};
constexpr Box kScale{728, 136, 60, 48};
constexpr Box kMapPatch{300, 150, 200, 150}; // plain map, no button over it

std::vector<uint16_t> Region(const Box& b) {
    int w = 0, h = 0;
    std::vector<uint16_t> frame = HarnessFrame(&w, &h), out;
    for (int y = b.y; y < b.y + b.h && y < h; ++y)
        for (int x = b.x; x < b.x + b.w && x < w; ++x)
            out.push_back(frame[size_t(y) * w + x]);
    return out;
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
        LayStartableCard(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        HarnessOptions options;
        options.card = card_;
        ASSERT_EQ(HarnessStart(options), kHostOk);
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        ASSERT_TRUE(HarnessRunning());
    }
};

TEST_F(MapScreenEndToEnd, VolumeBarOpensAndTheKnobSetsTheVolumeOnceAtPenUp) {
    StartOnTheMainMap();
    const std::vector<uint16_t> closed = Region(kSlider);
    HarnessTap(kVolumeButton.cx(), kVolumeButton.cy());
    EXPECT_NE(Region(kSlider), closed) << "the bar is shown";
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
    HarnessKey(kZoomIn); // a level whose grid shows small moves
    const std::vector<uint16_t> start = Region(kMapPatch);
    HarnessTap(kMapPatch.x + 20, kMapPatch.y + 20);
    const std::vector<uint16_t> recentred = Region(kMapPatch);
    EXPECT_NE(recentred, start) << "the tapped point is the new centre";
    HarnessPen(port::kPenDown, 700, 240);
    for (int i = 0; i < 20; ++i)
        HarnessAdvance(40);
    HarnessPen(port::kPenUp, 700, 240);
    HarnessSettle();
    const std::vector<uint16_t> panned = Region(kMapPatch);
    EXPECT_NE(panned, recentred) << "a held pen pans";
    HarnessKey(kRight);
    EXPECT_NE(Region(kMapPatch), panned) << "an arrow key pans";
    EXPECT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace
