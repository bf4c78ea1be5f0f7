// The message box by script, over a screen of our own, on the sample skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_context.h"
#include "hmi/controls.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "port/win_window.h"
#include "script_fixture.h"

namespace test_message_box_script {

// The two screens a box can return to. Yes and the countdown lead to the owner (700), while No
// leads to the screen the box was opened from (701), so the tests can tell the two routes apart.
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
// Keeps the argument of each call, so one comparison with a one-element vector checks both that
// Yes ran exactly once and that it was handed the right value.
void YesCallback(uint16_t argument) {
    g_Yes.push_back(argument);
}
void NoCallback() {
    ++g_No;
}
// The screen under a box: black, so that boxes opened one after the other dim the same picture.
void ClearDisplay() {
    // The null check sits in the loop condition, so with no display surface nothing is touched.
    // Rows are cleared one by one through SurfaceRow, over the width of the slot.
    SurfaceSlot* slot = GfxDrawableSurface(GetDisplaySurface());
    for (int32_t y = 0; slot != nullptr && y < slot->height; ++y)
        std::fill_n(SurfaceRow(slot, y), slot->width, uint16_t(0));
}

// The tests pass this table to Start with a literal count of 3, so a row added here needs that
// number changed in each of them.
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
        // The base class is taken down while g_MainSettings still points at g_Settings, and the
        // pointer is cleared only afterwards.
        ScriptFixture::TearDown();
        g_MainSettings = nullptr;
    }
    // Shows the box and then redraws, as two separate calls on the program thread, so the frame is
    // painted before the test reads it. The parameter is a plain function pointer, so the lambdas
    // passed in cannot capture anything.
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
    // Integer halves can differ by a pixel between the button and the panel, hence the tolerance
    // of 2.
    EXPECT_NEAR((ok.left + ok.right) / 2, (panel.left + panel.right) / 2, 2) << "centred";
    // Right and bottom edges count as part of the panel, hence the + 1: edges 100 and 299 give a
    // width of 200.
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
        // ShowYesNoBox takes only a Yes callback, so the No callback and the owner are put into
        // the request after it has been called.
        g_MessageBoxRequest.no = NoCallback;
        SetMessageBoxOwner(kOwner);
    });
    EXPECT_EQ(g_MessageBoxRequest.icon, 3) << "a question ends with '?'";
    const ControlRecord& panel = g_ControlArray[0];
    ExpectFrameMatches("msgbox_yesno_portrait", panel.left, panel.top, panel.right - panel.left + 1,
                       panel.bottom - panel.top + 1);
    // One Enter is enough here because the box opens with the focus on No. The OK box above needs
    // a first Enter just to set its focus.
    Key(13);
    EXPECT_TRUE(g_Yes.empty());
    EXPECT_EQ(g_No, 1);
    EXPECT_EQ(GetCurrentScreen(), kOpener) << "No returns to the screen the box came from";
    Open([] { SetCurrentScreen(ShowYesNoBox(0, u"?", YesCallback, 2)); });
    EXPECT_EQ(g_MessageBoxRequest.icon, 0) << "'?' alone is no question";
    SetMessageBoxOwner(kOwner);
    // A copy, not a reference, because the tap closes the box that this control belongs to.
    const ControlRecord yes = g_ControlArray[1];
    Tap((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
    EXPECT_EQ(g_Yes, std::vector<int32_t>{2});
    EXPECT_EQ(GetCurrentScreen(), kOwner) << "Yes returns to the owner";
}

TEST_F(MessageBoxScript, SingleTapCountdownClosesWithoutYes) {
    UseSampleSkin(800, 480);
    UseSampleFonts();
    // The mode lives in the global configuration, which this fixture's TearDown does not restore.
    // The checks below are all EXPECTs, so the line that sets it back to 0 is reached even when
    // one fails.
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
    // 3100 ms in all: the count stood at 2 after the first second, and two more seconds plus a 100
    // ms margin bring it to the end.
    Wait(2100);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
    EXPECT_TRUE(g_Yes.empty());
    g_NaviConfig.SingleTapMode = 0;
}

// The title: "提示" from every show operation, the caller's own where it fills the request,
// cut at 80 units; the box draws no title, so the frame is the same whatever it holds.
TEST_F(MessageBoxScript, TheTitleIsTheNoticeUnlessTheCallerSetsOneAndIsNotDrawn) {
    UseSampleSkin(800, 480);
    UseSampleFonts();
    Start(kRows, 3, kOwner);
    const std::u16string notice = u"提示";
    Open([] {
        ClearDisplay();
        g_MessageBoxRequest = MessageBoxRequest{};
        SetMessageBoxTitle(u"自定标题");
        SetCurrentScreen(ShowOkBox(u"已保存"));
    });
    EXPECT_EQ(std::u16string(g_MessageBoxRequest.title), notice) << "a show operation's title";
    // Copied once, so that shown() reads the same rectangle for each later box and the frames can
    // be compared pixel by pixel.
    const ControlRecord panel = g_ControlArray[0];
    const auto shown = [&] {
        return FrameRegion(panel.left, panel.top, panel.right - panel.left + 1,
                           panel.bottom - panel.top + 1);
    };
    const std::vector<uint16_t> withNotice = shown();
    // The first Enter focuses OK and the second confirms it, which leaves the owner screen ready
    // for the next box.
    Key(13);
    Key(13);
    ASSERT_EQ(GetCurrentScreen(), kOwner);
    // A caller's own title, and one too long for the field.
    std::u16string longTitle(90, u'题');
    // A short title is kept whole, 90 units are cut to the first 80, and an empty title falls back
    // to the notice.
    struct Case {
        std::u16string set, kept;
    } cases[] = {{u"路况", u"路况"}, {longTitle, longTitle.substr(0, 80)}, {u"", notice}};
    for (const Case& c : cases) {
        // Static, so the lambda below can use it without a capture, which Open's function pointer
        // would not accept.
        static std::u16string title;
        title = c.set;
        Open([] {
            ClearDisplay();
            MessageBoxRequest& r = g_MessageBoxRequest;
            r = MessageBoxRequest{};
            // The size includes the closing zero: three characters and the zero make 4 units, or 8
            // bytes.
            std::memcpy(r.text, u"已保存", sizeof u"已保存");
            r.owner = kOwner;
            r.icon = 1;
            SetMessageBoxTitle(title.c_str());
            SetCurrentScreen(ShowMessageBox(kOwner, 0, MB_BUTTONS_OK));
        });
        EXPECT_EQ(std::u16string(g_MessageBoxRequest.title), c.kept);
        // The unit at the limit must stay zero even for the 90-unit title, otherwise reading the
        // field as a string would run past its end.
        EXPECT_EQ(g_MessageBoxRequest.title[MESSAGE_TITLE_LIMIT], 0);
        EXPECT_EQ(shown(), withNotice) << "nothing of the title is drawn";
        Key(13);
        Key(13);
        ASSERT_EQ(GetCurrentScreen(), kOwner);
    }
    // A request filled from nothing gets the notice title when it opens.
    Open([] {
        g_MessageBoxRequest = MessageBoxRequest{};
        g_MessageBoxRequest.owner = kOwner;
        SetCurrentScreen(ShowMessageBox(kOwner, 0, MB_BUTTONS_OK));
    });
    EXPECT_EQ(std::u16string(g_MessageBoxRequest.title), notice);
}

} // namespace test_message_box_script
