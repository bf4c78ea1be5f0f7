// The message box by script, over a screen of our own, on the sample skin.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "port/win_window.h"
#include "script_fixture.h"

namespace test_message_box_script {

constexpr int32_t kOwner = 700, kOpener = 701;
std::vector<int32_t> g_Yes;
int32_t g_No;
MainSettings g_Settings;

void PaintPlain() {
    PresentFrame(GetDisplaySurface(), 0);
}
int32_t Stay700(InputEvent*, const ScreenRecord*) {
    return kOwner;
}
int32_t Stay701(InputEvent*, const ScreenRecord*) {
    return kOpener;
}
void YesCallback(uint16_t argument) {
    g_Yes.push_back(argument);
}
void NoCallback() {
    ++g_No;
}

const ScreenRecord kRows[] = {
    {kOwner, PaintPlain, PaintPlain, Stay700, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kOpener, PaintPlain, PaintPlain, Stay701, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {613, MessageBoxPaint, MessageBoxDraw, MessageBoxOnInput, MessageBoxCreate, MessageBoxOpen,
     MessageBoxEnter, nullptr, nullptr, nullptr},
};

class MessageBoxScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_Yes.clear();
        g_No = 0;
        g_Settings = MainSettings{};
        g_MainSettings = &g_Settings;
        g_MessageBoxKeepScreen = 0;
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_MainSettings = nullptr;
    }
    void Open(void (*show)()) {
        OnProgramThread(show);
        OnProgramThread([] { RedrawScreen(); });
    }
};

TEST_F(MessageBoxScript, OkOnlyIsCentredAndConfirmsOnTheSecondEnter) {
    UseSampleSkin(800, 480);
    UseSampleFonts();
    Start(kRows, 3, kOwner);
    Open([] {
        SetCurrentScreen(ShowMessageBoxEx(1, MB_BUTTONS_OK, YesCallback, 9, u"已保存", kOwner));
    });
    EXPECT_EQ(GetCurrentScreen(), 613);
    const ControlRecord& ok = g_ControlArray[1];
    const ControlRecord& panel = g_ControlArray[0];
    EXPECT_EQ(g_ControlArray[2].enabled, 0);
    EXPECT_NEAR((ok.left + ok.right) / 2, (panel.left + panel.right) / 2, 2) << "centred";
    ExpectFrameMatches("msgbox_ok_landscape", panel.left, panel.top, panel.right - panel.left + 1,
                       panel.bottom - panel.top + 1);
    Key(27); // cancel: no focus
    Key(13); // confirm without a focus focuses OK
    EXPECT_EQ(GetCurrentScreen(), 613);
    EXPECT_TRUE(g_Yes.empty());
    Key(13);
    EXPECT_EQ(g_Yes, std::vector<int32_t>{9});
    EXPECT_EQ(GetCurrentScreen(), kOwner);
}

TEST_F(MessageBoxScript, YesNoOpensOnNoAndNoGoesBackToTheOpener) {
    UseSampleSkin(480, 800);
    UseSampleFonts();
    Start(kRows, 3, kOpener);
    Open([] {
        SetCurrentScreen(ShowYesNoBox(0, u"删除这条记录?", YesCallback, 1));
        g_MessageBoxRequest.no = NoCallback;
        SetMessageBoxOwner(kOwner);
    });
    EXPECT_EQ(g_MessageBoxRequest.icon, 3) << "a question ends with '?'";
    const ControlRecord& panel = g_ControlArray[0];
    ExpectFrameMatches("msgbox_yesno_portrait", panel.left, panel.top, panel.right - panel.left + 1,
                       panel.bottom - panel.top + 1);
    Key(13);
    EXPECT_TRUE(g_Yes.empty());
    EXPECT_EQ(g_No, 1);
    EXPECT_EQ(GetCurrentScreen(), kOpener) << "No returns to the screen the box came from";
    Open([] { SetCurrentScreen(ShowYesNoBox(0, u"?", YesCallback, 2)); });
    EXPECT_EQ(g_MessageBoxRequest.icon, 0) << "'?' alone is no question";
    SetMessageBoxOwner(kOwner);
    const ControlRecord yes = g_ControlArray[1];
    Tap((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
    EXPECT_EQ(g_Yes, std::vector<int32_t>{2});
    EXPECT_EQ(GetCurrentScreen(), kOwner) << "Yes returns to the owner";
}

TEST_F(MessageBoxScript, SingleTapCountdownClosesWithoutYes) {
    UseSampleSkin(800, 480);
    UseSampleFonts();
    g_NaviConfig.SingleTapMode = 1;
    Start(kRows, 3, kOwner);
    Open([] {
        g_MessageBoxRequest = MessageBoxRequest{};
        g_MessageBoxRequest.owner = kOwner;
        g_MessageBoxRequest.yes = YesCallback;
        SetCurrentScreen(ShowMessageBox(567, 0, MB_BUTTONS_YES_NO));
    });
    EXPECT_EQ(GetCurrentScreen(), 613);
    Wait(1000);
    EXPECT_EQ(g_MessageBoxCountdown, 2);
    Wait(2100);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
    EXPECT_TRUE(g_Yes.empty());
    g_NaviConfig.SingleTapMode = 0;
}

} // namespace test_message_box_script
