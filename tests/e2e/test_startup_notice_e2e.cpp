// The start-up notice through the real start-up on the sample card, every tap and key as the
// port delivers it: its check box (configuration 11) switches it off for the next start and is
// stored only when changed, configuration 1 shows it on every start without a box, Esc ends
// the program without the usual save, and the customer library hears both ends of the mode.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/skinkit/skinkit.h"

#include "port/win_debug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace test_startup_notice_e2e {

// The sample skin's places of the landscape notice: accept lies where the launcher's run taps.
constexpr int kAcceptX = 400, kAcceptY = 240;
constexpr int kBoxX = 116, kBoxY = 266;

class StartupNotice : public HarnessCardTest {
protected:
    void Configure(int option) {
        LayStartableCard(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", option);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    std::vector<uint16_t> Frame() {
        int w = 0, h = 0;
        return HarnessFrame(&w, &h);
    }
    std::vector<char> Params() {
        std::ifstream in(card_ + "/NaviParamsFile/NaviParams.pxd", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    // The inside of the notice's accept button.
    static std::vector<uint16_t> Accept(const std::vector<uint16_t>& frame) {
        std::vector<uint16_t> out;
        for (int y = kAcceptY - 10; y < kAcceptY + 10; ++y)
            for (int x = kAcceptX - 40; x < kAcceptX + 40; ++x)
                out.push_back(frame[size_t(y * 800 + x)]);
        return out;
    }
    static std::vector<uint16_t> Box(const std::vector<uint16_t>& frame) {
        std::vector<uint16_t> out;
        for (int y = kBoxY - 14; y < kBoxY + 14; ++y)
            for (int x = kBoxX - 14; x < kBoxX + 14; ++x)
                out.push_back(frame[size_t(y * 800 + x)]);
        return out;
    }
};

TEST_F(StartupNotice, UncheckingTheBoxAndAcceptingSwitchesItOffForTheNextStart) {
    Configure(11);
    ASSERT_TRUE(StartThroughStartUp());
    const std::vector<uint16_t> notice = Frame();
    const std::vector<char> before = Params();
    ASSERT_FALSE(before.empty());
    HarnessTap(kBoxX, kBoxY);
    HarnessAdvance(100);
    const std::vector<uint16_t> unchecked = Frame();
    EXPECT_NE(Box(unchecked), Box(notice)) << "the box shows its unchecked picture";
    EXPECT_EQ(Params(), before) << "nothing is stored before the accept";
    HarnessTap(kAcceptX, kAcceptY);
    HarnessAdvance(100);
    EXPECT_NE(Accept(Frame()), Accept(notice)) << "the main map";
    EXPECT_NE(Params(), before) << "the changed box is stored";
    ASSERT_TRUE(HarnessStop(nullptr));
    // The next start goes straight to the main map.
    ASSERT_TRUE(StartThroughStartUp());
    EXPECT_NE(Accept(Frame()), Accept(notice));
    EXPECT_NE(Box(Frame()), Box(notice));
}

TEST_F(StartupNotice, AcceptingWithoutTouchingTheBoxStoresNothing) {
    Configure(11);
    ASSERT_TRUE(StartThroughStartUp());
    const std::vector<uint16_t> notice = Frame();
    const std::vector<char> before = Params();
    ASSERT_FALSE(before.empty());
    HarnessTap(kAcceptX, kAcceptY);
    HarnessAdvance(100);
    EXPECT_NE(Accept(Frame()), Accept(notice));
    EXPECT_EQ(Params(), before);
    ASSERT_TRUE(HarnessStop(nullptr));
    ASSERT_TRUE(StartThroughStartUp());
    EXPECT_EQ(Accept(Frame()), Accept(notice)) << "the notice again";
}

TEST_F(StartupNotice, OptionOneShowsItEveryTimeWithoutABox) {
    Configure(1);
    ASSERT_TRUE(StartThroughStartUp());
    const std::vector<uint16_t> notice = Frame();
    // The notice picture carries its text, in the kit's font, in its panel above the bottom bar.
    const uint16_t ink =
        uint16_t(((KIT_NOTICE_TEXT_RGB >> 8) & 0xF800) | ((KIT_NOTICE_TEXT_RGB >> 5) & 0x7E0) |
                 ((KIT_NOTICE_TEXT_RGB & 0xFF) >> 3));
    int32_t inked = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool panel = x >= 80 && x < 720 && y >= 352 && y < 420;
            (panel ? inked : elsewhere) += notice[size_t(y) * 800 + size_t(x)] == ink;
        }
    EXPECT_GT(inked, 500) << "the notice's text";
    EXPECT_LT(elsewhere, inked / 20);
    HarnessTap(kBoxX, kBoxY);
    HarnessAdvance(100);
    EXPECT_EQ(Frame(), notice) << "no box where the box would be";
    HarnessTap(kAcceptX, kAcceptY);
    HarnessAdvance(100);
    EXPECT_NE(Accept(Frame()), Accept(notice));
    ASSERT_TRUE(HarnessStop(nullptr));
    ASSERT_TRUE(StartThroughStartUp());
    EXPECT_EQ(Accept(Frame()), Accept(notice));
}

TEST_F(StartupNotice, EscLeavesWithoutTheUsualSave) {
    Configure(11);
    const size_t logged = port::DebugOutputLines().size();
    ASSERT_TRUE(StartThroughStartUp());
    const std::vector<char> before = Params();
    ASSERT_FALSE(before.empty());
    HarnessKey(27);
    for (int i = 0; i < 20 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    EXPECT_FALSE(HarnessRunning()) << "the program ended";
    EXPECT_EQ(Params(), before) << "without saving the settings";
    int begins = 0, left = 0;
    const std::vector<std::string> lines = port::DebugOutputLines();
    for (size_t i = logged; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        begins += line.find("customer library: mode 632 begins") != std::string::npos ? 1 : 0;
        left +=
            line.find("customer library: mode 632 ends, the program is left") != std::string::npos
                ? 1
                : 0;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(left, 1);
}

} // namespace test_startup_notice_e2e
