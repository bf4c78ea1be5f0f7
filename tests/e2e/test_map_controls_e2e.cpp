// The main map's controls do what they show, through the real start-up on the sample card: the
// scale indicator opens the quick-zoom panel, the night key turns the map at once, a dragged
// volume knob leaves no copies of itself on the track, one test of "muted" for the speaker and
// the volume keys; and a start and stop leave no file of the card open.
#include "tests/e2e/main_map.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/navi_params.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace test_map_controls_e2e {

namespace fs = std::filesystem;

constexpr unsigned kNight = 122, kVolumeUp = 117; // F11, F6

constexpr Box kZoomPanel{590, 130, 130, 190};
constexpr Box kZoomTo5{600, 200, 110, 50};
constexpr Box kMapPatch{200, 150, 200, 150}; // plain map, no button over it
constexpr uint16_t kKnobFace = 0xF524;       // the knob's orange face (0xF5A623)

// Separate stretches of knob face down the track, beside the track's line (which a stale knob
// has over it): one knob is one stretch.
int KnobsOnTrack() {
    int w = 0, h = 0;
    std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    int runs = 0;
    bool inside = false;
    for (int y = kSlider.y - 10; y < kSlider.y + kSlider.h + 10 && y < h; ++y) {
        bool face = frame[size_t(y) * w + kSlider.x + 6] == kKnobFace;
        if (face && !inside) ++runs;
        inside = face;
    }
    return runs;
}

int32_t ScaleLevel() {
    NaviParamsProbe probe{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
    EXPECT_NE(fn, nullptr);
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); });
    return int16_t(probe.settings[132] | probe.settings[133] << 8);
}

class MapControls : public HarnessCardTest {
protected:
    void StartOnTheMainMap() {
        LayStartableCardOnTheMap(card_);
        ASSERT_TRUE(StartThroughStartUp());
        DrawTheMapWhereTheCarIs();
    }
    void Stop() {
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
    }
};

TEST_F(MapControls, ATapOnTheScaleIndicatorOpensAndClosesTheQuickZoomPanel) {
    StartOnTheMainMap();
    const std::vector<uint16_t> closed = Region(kZoomPanel);
    HarnessTap(kScale.cx(), kScale.cy());
    const std::vector<uint16_t> open = Region(kZoomPanel);
    EXPECT_NE(open, closed) << "the panel is shown";
    // Its middle button zooms to level 5 and keeps the panel up.
    HarnessTap(kZoomTo5.cx(), kZoomTo5.cy());
    EXPECT_EQ(ScaleLevel(), 5);
    EXPECT_NE(Region(kZoomPanel), closed);
    HarnessAdvance(3100);
    const std::vector<uint16_t> closedAt5 = Region(kZoomPanel);
    EXPECT_NE(closedAt5, open) << "it hides 3 s after it was last used";
    HarnessTap(kScale.cx(), kScale.cy());
    EXPECT_NE(Region(kZoomPanel), closedAt5);
    HarnessTap(kScale.cx(), kScale.cy());
    EXPECT_EQ(Region(kZoomPanel), closedAt5) << "a second tap closes it";
    Stop();
}

TEST_F(MapControls, TheNightKeyTurnsTheMapAtOnce) {
    StartOnTheMainMap();
    const std::vector<uint16_t> day = Region(kMapPatch);
    HarnessKey(kNight);
    EXPECT_EQ(ProbeGps().mapColourScheme, 1);
    const std::vector<uint16_t> night = Region(kMapPatch);
    EXPECT_NE(night, day) << "the frame after the key shows the night colours";
    HarnessKey(kNight);
    EXPECT_EQ(Region(kMapPatch), day) << "and the day colours after the next";
    Stop();
}

TEST_F(MapControls, ADraggedKnobLeavesNoCopiesOnTheTrack) {
    StartOnTheMainMap();
    HarnessTap(kVolumeButton.cx(), kVolumeButton.cy());
    ASSERT_EQ(KnobsOnTrack(), 1);
    // Find the knob and drag it down the whole track and back up, looking at every frame.
    int knob = -1;
    {
        int w = 0, h = 0;
        std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        for (int y = kSlider.y - 10; y < kSlider.y + kSlider.h + 10 && knob < 0; ++y)
            if (frame[size_t(y) * w + kSlider.cx()] == kKnobFace) knob = y + 5;
    }
    ASSERT_GT(knob, 0);
    HarnessPen(port::kPenDown, kSlider.cx(), knob);
    HarnessAdvance(40);
    int worst = 0;
    for (int y = knob; y < kSlider.y + kSlider.h; y += 30) {
        HarnessPen(port::kPenMove, kSlider.cx(), y);
        HarnessAdvance(40);
        worst = std::max(worst, KnobsOnTrack());
    }
    for (int y = kSlider.y + kSlider.h; y > kSlider.y; y -= 30) {
        HarnessPen(port::kPenMove, kSlider.cx(), y);
        HarnessAdvance(40);
        worst = std::max(worst, KnobsOnTrack());
    }
    HarnessPen(port::kPenUp, kSlider.cx(), kSlider.y + 4);
    HarnessSettle();
    EXPECT_EQ(worst, 1) << "one knob on the track in every frame of the drag";
    EXPECT_EQ(KnobsOnTrack(), 1);
    EXPECT_EQ(DeviceVolume(), 65535u) << "dragged to the top";
    Stop();
}

// A settings file whose mute byte is 2 (any non-zero value is muted): the speaker shows muted
// as with 1, and the volume keys stay still as with 1.
TEST_F(MapControls, AnyNonZeroMuteByteIsMutedForEveryControl) {
    LayStartableCardOnTheMap(card_);
    // The configuration the card was laid with, for the kit's settings file.
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    std::vector<uint16_t> speaker[3];
    for (uint8_t mute : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(mute));
        paramkit::Bytes file = paramkit::NaviParamsFile(paramkit::CardNaviParams(card_, *config));
        file[384 + 61] = mute;
        paramkit::Md5(file.data() + 384, 22142, file.data() + 128 + 40);
        ASSERT_TRUE(paramkit::WriteFile(card_ + "/NaviParamsFile/NaviParams.pxd", file));
        fs::remove(card_ + "/NaviParamsFile/CurPos.pxd");
        ASSERT_TRUE(StartThroughStartUp());
        speaker[mute] = Region(kVolumeButton);
        const uint32_t before = DeviceVolume();
        HarnessKey(kVolumeUp);
        if (mute == 0) {
            EXPECT_NE(DeviceVolume(), before);
        } else {
            EXPECT_EQ(DeviceVolume(), before) << "muted: the key does nothing";
        }
        Stop();
    }
    EXPECT_NE(speaker[0], speaker[1]);
    EXPECT_EQ(speaker[2], speaker[1]) << "shown muted";
}

// Starting and stopping the program leaves the port with no more open files than before: the
// main resource file is closed in the shut-down too.
TEST_F(MapControls, StartAndStopLeaveNoFileOpen) {
    LayStartableCardOnTheMap(card_);
    const int before = port::OpenStreamCount();
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(StartThroughStartUp());
        EXPECT_GT(port::OpenStreamCount(), before) << "the running program holds its files";
        Stop();
        EXPECT_EQ(port::OpenStreamCount(), before) << "run " << run;
    }
}

} // namespace test_map_controls_e2e
