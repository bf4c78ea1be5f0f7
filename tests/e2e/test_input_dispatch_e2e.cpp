// A user's tap arrives as the port delivers it (pen down, then up) and reaches the screen it
// falls on: the start-up notice of the sample card gives way to the main map.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test_input_dispatch_e2e {

class TapOnScreen : public HarnessCardTest {
protected:
    // Starts the card and runs through the splash and its progress pauses.
    std::vector<uint16_t> StartAndShowFirstScreen() {
        EXPECT_TRUE(StartThroughStartUp());
        int w = 0, h = 0;
        return HarnessFrame(&w, &h);
    }
    // The inside of the main map's search button: the map around it follows the car, which
    // moves between the two starts and while the test runs; the button does not.
    static std::vector<uint16_t> SearchButton(const std::vector<uint16_t>& frame) {
        std::vector<uint16_t> row;
        for (int y = 430; y < 466; ++y)
            for (int x = 258; x < 316; ++x)
                row.push_back(frame[size_t(y * 800 + x)]);
        return row;
    }
};

TEST_F(TapOnScreen, TapOnTheStartupNoticeShowsTheMainMap) {
    LayStartableCard(card_);
    // Without districts: a road-name bar that names the district reaches over the search
    // button, which the test compares.
    std::ofstream(card_ + "/NAVIDIST.PXD", std::ios::trunc);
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
    // A pen down on the notice's accept button only presses it; the tap is complete with the
    // pen up.
    port::InjectPen(port::kPenDown, 400, 240);
    HarnessSettle();
    int w = 0, h = 0;
    const std::vector<uint16_t> pressed = HarnessFrame(&w, &h);
    EXPECT_TRUE(std::equal(pressed.begin(), pressed.begin() + 200 * 800, notice.begin()))
        << "the notice above its button stays";
    HarnessAdvance(50);
    port::InjectPen(port::kPenUp, 400, 240);
    HarnessSettle();
    EXPECT_EQ(SearchButton(HarnessFrame(&w, &h)), SearchButton(map));
    // A tap on the map's centre point keeps the main map, and the program keeps running.
    HarnessTap(399, 240);
    EXPECT_EQ(SearchButton(HarnessFrame(&w, &h)), SearchButton(map));
    EXPECT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace test_input_dispatch_e2e
