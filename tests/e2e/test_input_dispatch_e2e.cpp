// A user's tap arrives as the port delivers it (pen down, then up) and reaches the screen it
// falls on: the start-up notice of the sample card gives way to the main map.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TapOnScreen : public HarnessCardTest {
protected:
    // Starts the card and runs through the splash and its progress pauses.
    std::vector<uint16_t> StartAndShowFirstScreen() {
        EXPECT_TRUE(StartThroughStartUp());
        int w = 0, h = 0;
        return HarnessFrame(&w, &h);
    }
    // The frame without the car mark at the map's anchor: the mark shows the heading the
    // previous run saved, which differs between the two starts; the map itself does not.
    static std::vector<uint16_t> WithoutCarMark(std::vector<uint16_t> frame) {
        for (int y = 215; y < 265; ++y)
            for (int x = 374; x < 424; ++x)
                frame[size_t(y * 800 + x)] = 0;
        return frame;
    }
};

TEST_F(TapOnScreen, TapOnTheStartupNoticeShowsTheMainMap) {
    LayStartableCard(card_);
    // The main map as a card without the notice starts on it.
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    const std::vector<uint16_t> map = StartAndShowFirstScreen();
    ASSERT_TRUE(HarnessStop(nullptr));

    ConfigSetNumber(config.get(), "StartupNoticeOption", 1);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    const std::vector<uint16_t> notice = StartAndShowFirstScreen();
    ASSERT_NE(notice, map);
    // A pen down alone changes nothing; the tap is complete with the pen up.
    port::InjectPen(port::kPenDown, 400, 240);
    HarnessSettle();
    int w = 0, h = 0;
    EXPECT_EQ(HarnessFrame(&w, &h), notice);
    HarnessAdvance(50);
    port::InjectPen(port::kPenUp, 400, 240);
    HarnessSettle();
    EXPECT_EQ(WithoutCarMark(HarnessFrame(&w, &h)), WithoutCarMark(map));
    // A tap on the map's centre point keeps the map where it is, and the program keeps running.
    HarnessTap(399, 240);
    EXPECT_EQ(WithoutCarMark(HarnessFrame(&w, &h)), WithoutCarMark(map));
    EXPECT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace
