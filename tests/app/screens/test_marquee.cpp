// The marquee on the virtual clock: its steps and pauses, the wait after a restart, two texts
// on one screen, the stop on another screen, and the clipping beside its box.
#include <gtest/gtest.h>

#include <vector>

#include "hmi/marquee.h"
#include "hmi/screen_manager.h"
#include "port/win_time.h"
#include "script_fixture.h"

namespace test_marquee {

constexpr int32_t kMarqueeScreen = 700, kTwoTexts = 701, kOther = 702;
constexpr uint32_t kRed = 0x0000FF, kNone = 0xFFFFFFFF;
constexpr uint16_t kRed565 = 0xF800;

const char16_t* g_Text = u"";
int32_t g_Paints[3];

// Box 100..300 at size code 1 (24 pixels, 12 a unit): 16 units fit.
void PaintMarquee() {
    ++g_Paints[0];
    DrawMarqueeText(0, 100, 100, 300, 140, g_Text, nullptr, kRed, kNone, 0, 1, GetDisplaySurface());
}
void PaintTwo() {
    ++g_Paints[1];
    DrawMarqueeText(0, 100, 100, 300, 140, u"the first text that is far too long", nullptr, kRed,
                    kNone, 0, 1, GetDisplaySurface());
    DrawMarqueeText(0, 100, 200, 300, 240, u"the second text that is also too long", nullptr, kRed,
                    kNone, 0, 1, GetDisplaySurface());
}
void PaintOther() {
    ++g_Paints[2];
}
void Nothing() {}
int32_t Stay(InputEvent*, const ScreenRecord* r) {
    return int32_t(r->id);
}

const ScreenRecord kRows[] = {
    {kMarqueeScreen, PaintMarquee, PaintMarquee, Stay, Nothing, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {kTwoTexts, PaintTwo, PaintTwo, Stay, Nothing, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kOther, PaintOther, PaintOther, Stay, Nothing, nullptr, nullptr, nullptr, nullptr, nullptr},
};

class Marquee : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        MakeScreen(800, 480);
        StopMarquee();
        g_Marquee.lastText[0] = 0;
        g_Marquee.startTick = 0;
        g_Marquee.pause = 0;
        g_Paints[0] = g_Paints[1] = g_Paints[2] = 0;
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        StopMarquee();
    }
    static void Redraw() { RedrawScreen(); }
};

TEST_F(Marquee, StepsLeftPausesTurnsAndComesBack) {
    // 30 characters: 360 pixels in a 200-pixel box. A step moves 24 / 4 = 6 pixels.
    g_Text = u"abcdefghijklmnopqrstuvwxyz0123";
    Start(kRows, 3, kMarqueeScreen);
    OnProgramThread(Redraw);
    ASSERT_EQ(g_Marquee.running, 1) << "the first start is more than 3 s after tick 0";
    EXPECT_EQ(g_Marquee.owner, uint32_t(kMarqueeScreen));
    // The start sets the step flag until the first tick: paints before it advance too.
    // The text's end is more than one cell inside the right edge from step 31 (300 - (100 -
    // 186) > 24 + 360): it rests there 4 steps (2 s), then moves back to the start, rests 4
    // steps one step right of it and starts again.
    std::vector<int32_t> want;
    for (int32_t k = 1; k <= 31; ++k)
        want.push_back(100 - 6 * k);
    for (int32_t k = 0; k < 3; ++k)
        want.push_back(-86);
    for (int32_t offset = 30; offset >= 0; --offset)
        want.push_back(100 - 6 * offset);
    for (int32_t k = 0; k < 4; ++k)
        want.push_back(106);
    want.push_back(94);
    const int32_t before = (100 - g_Marquee.scrollX) / 6;
    ASSERT_GE(before, 0);
    want.erase(want.begin(), want.begin() + before);
    std::vector<int32_t> got;
    for (size_t i = 0; i < want.size(); ++i) {
        Wait(500);
        got.push_back(g_Marquee.scrollX);
    }
    EXPECT_EQ(got, want);
    // A text that fits stops the marquee: no more timer redraws.
    g_Text = u"short";
    Wait(500);
    EXPECT_EQ(g_Marquee.running, 0);
    int32_t paints = g_Paints[0];
    Wait(3000);
    EXPECT_EQ(g_Paints[0], paints);
}

TEST_F(Marquee, ANewTextWaitsUntil3sAfterTheLastStart) {
    g_Text = u"abcdefghijklmnopqrstuvwxyz0123";
    Start(kRows, 3, kMarqueeScreen);
    OnProgramThread(Redraw); // starts at once: the last start is long ago
    ASSERT_EQ(g_Marquee.running, 1);
    uint32_t started = g_Marquee.startTick;
    int32_t offset = g_Marquee.offset;
    Wait(1000);
    EXPECT_EQ(g_Marquee.offset, offset + 2);
    g_Text = u"another text, also too long to fit";
    // The timer goes on redrawing; the new text stays still until 3 s after the last start.
    for (uint32_t t = 1500; t <= 3000; t += 500) {
        Wait(500);
        EXPECT_EQ(g_Marquee.running, 0) << t;
        EXPECT_EQ(g_Marquee.offset, 0) << t;
    }
    Wait(500); // 3,500 ms after the start
    EXPECT_EQ(g_Marquee.running, 1);
    EXPECT_EQ(g_Marquee.startTick, started + 3500);
    Wait(500);
    EXPECT_EQ(g_Marquee.offset, 1);
}

TEST_F(Marquee, TwoTextsOnOneScreenNeverScroll) {
    Start(kRows, 3, kTwoTexts);
    OnProgramThread(Redraw);
    for (int32_t i = 0; i < 20; ++i) {
        Wait(500);
        ASSERT_EQ(g_Marquee.offset, 0) << i;
        ASSERT_EQ(g_Marquee.scrollX, 0) << i;
    }
    EXPECT_GE(g_Paints[1], 20) << "the timer kept redrawing";
}

TEST_F(Marquee, LeavingTheScreenStopsItAtTheNextTick) {
    g_Text = u"abcdefghijklmnopqrstuvwxyz0123";
    Start(kRows, 3, kMarqueeScreen);
    OnProgramThread(Redraw);
    Wait(1000);
    ASSERT_EQ(g_Marquee.running, 1);
    OnProgramThread([] { SetCurrentScreen(kOther); });
    Wait(500);
    EXPECT_EQ(g_Marquee.running, 0);
    EXPECT_EQ(g_Marquee.owner, 0u);
    int32_t paints = g_Paints[2];
    Wait(2000);
    EXPECT_EQ(g_Paints[2], paints) << "no timer redraws after the stop";
}

class MarqueeClip : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        MakeScreen(800, 480);
        UseSampleFonts();
        Fill(0);
    }
    int32_t Red(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += Px(x, y) == kRed565;
        return n;
    }
};

TEST_F(MarqueeClip, TheShiftedTextShowsOnlyInsideItsBox) {
    const char16_t* text = u"abcdefghijklmnopqrstuvwxyz0123";
    // Rows 100..120 keep 21 x 600 pixels beside the box: they fit.
    DrawScrolledLine(300, 100, 500, 120, 200, text, nullptr, kRed, kNone, 0, 1, 2);
    EXPECT_GT(Red(300, 500, 90, 130), 50);
    EXPECT_EQ(Red(0, 300, 0, 480), 0);
    EXPECT_EQ(Red(500, 800, 0, 480), 0);
}

TEST_F(MarqueeClip, ANarrowBoxOnAWideScreenDrawsTheTextCutToItsBox) {
    // Rows 0..40 beside a 10-pixel box keep 41 x 790 pixels, more than the 25,600 the buffer
    // holds: the text is drawn unscrolled and cut to the box.
    const char16_t* text = u"abcdefghijklmnopqrstuvwxyz0123";
    DrawScrolledLine(100, 0, 130, 40, 40, text, nullptr, kRed, kNone, 0, 1, 2);
    EXPECT_GT(Red(100, 130, 0, 48), 5) << "one character in the box";
    EXPECT_EQ(Red(0, 100, 0, 480), 0);
    EXPECT_EQ(Red(130, 800, 0, 480), 0);
    EXPECT_TRUE(GuardRowsClear());
}

} // namespace test_marquee
