// The map pop-ups by script on the program's window procedure, over a screen of our own, on the
// sample skin and the virtual clock: the countdown question (582) and the date reminder (583),
// both orientations, with every pen and key event posted as the touch screen and keys send it.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/screens/map/map_popups.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "script_fixture.h"

namespace test_map_popups_script {

// Each pop-up is opened on the program thread above a plain owner screen, then worked by keys,
// taps and waiting, and judged by the current screen, the control states and the recorded answers.
// The callbacks Yes, No and Tick only write to globals, which SetUp clears for every test. Each
// test runs once in landscape and once in portrait. A pop-up must be open before its controls are
// read, because Centre and the state checks look at whatever g_ControlArray holds at that moment.
constexpr int32_t kOwner = 700;
int32_t g_Yes, g_No;
std::vector<int32_t> g_Ticks;
MainSettings g_Settings;
int32_t g_OwnerPaints;

void PaintOwner() {
    ++g_OwnerPaints;
    PresentFrame(GetDisplaySurface(), 0);
}
// Input is ignored and the owner's id returned, so a screen change seen in a test comes from the
// pop-up.
int32_t StayOwner(InputEvent*, const ScreenRecord*) {
    return kOwner;
}
void Yes() {
    ++g_Yes;
}
void No() {
    ++g_No;
}
void Tick(int32_t left) {
    g_Ticks.push_back(left);
}

// Start is given the row count 3 as a plain number, so adding a row here means changing that call
// too.
const ScreenRecord kRows[] = {
    {kOwner, PaintOwner, PaintOwner, StayOwner, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {582, PaintTimedConfirm, DrawTimedConfirm, HandleTimedConfirmInput, CreateTimedConfirm,
     OpenTimedConfirm, [](int32_t) {}, nullptr, nullptr, nullptr},
    {583, PaintDateReminder, DrawDateReminder, HandleDateReminderInput, CreateDateReminder,
     OpenDateReminder, [](int32_t) {}, nullptr, nullptr, nullptr},
};

class MapPopupsScript : public ScriptFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_Yes = g_No = 0;
        g_Ticks.clear();
        g_OwnerPaints = 0;
        g_Settings = MainSettings{};
        g_MainSettings = &g_Settings;
        const bool portrait = GetParam();
        UseSampleSkin(portrait ? 480 : 800, portrait ? 800 : 480);
        UseSampleFonts();
        // Started last, once the settings pointer, the skin and the fonts are in place.
        Start(kRows, 3, kOwner);
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_MainSettings = nullptr;
    }
    static void Ask() {
        ShowTimedConfirm(
            MakeTimedConfirmRequest(10, kOwner, u"您是否要继续上次导航?", Yes, No, Tick));
    }
    // On 582 control 2 is Yes and 3 is No; on 583 control 1 is later and 2 is never.
    void Centre(int32_t control, int* x, int* y) {
        const ControlRecord& c = g_ControlArray[control];
        *x = (c.left + c.right) / 2;
        *y = (c.top + c.bottom) / 2;
    }
    // Gives each orientation its own reference picture, such as confirm_582_portrait. The pointer
    // belongs to name_ and is good only until the next call.
    const char* Name(const char* base) {
        name_ = std::string(base) + (GetParam() ? "_portrait" : "_landscape");
        return name_.c_str();
    }
    std::string name_;
};

TEST_P(MapPopupsScript, TheCountdownClosesAfterTenTicksAnsweringNothing) {
    OnProgramThread(Ask);
    EXPECT_EQ(GetCurrentScreen(), 582);
    EXPECT_EQ(TimedConfirmSecondsLeft(), 10);
    const ControlRecord& panel = g_ControlArray[0];
    // The right and bottom edges are part of the panel, hence the + 1: left 100 and right 299 make
    // 200 pixels.
    ExpectFrameMatches(Name("confirm_582"), panel.left, panel.top, panel.right - panel.left + 1,
                       panel.bottom - panel.top + 1);
    EXPECT_EQ(g_Settings.MapRedrawRequest, 1) << "the map is drawn in full afterwards";
    Wait(1000);
    EXPECT_EQ(TimedConfirmSecondsLeft(), 9);
    // One second plus eight leaves 1 on the counter with the pop-up still open. The tenth second
    // closes it without calling Tick, which is why the list ends at 1 and has nine entries.
    Wait(8000);
    EXPECT_EQ(GetCurrentScreen(), 582);
    Wait(1000);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
    EXPECT_EQ(g_Ticks, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(g_Yes + g_No, 0);
    // The timer stopped: no more ticks.
    Wait(3000);
    EXPECT_EQ(g_Ticks.size(), 9u);
}

TEST_P(MapPopupsScript, EscThenEnterFocusesYesAndASecondEnterAnswers) {
    OnProgramThread(Ask);
    // Esc takes the focus away, so the next Enter only puts it on Yes. The right key moves it to
    // No, and the second Enter then gives that answer.
    Key(27);
    EXPECT_EQ(GetCurrentScreen(), 582) << "Esc keeps the pop-up";
    EXPECT_NE(g_ControlArray[2].state, 2) << "and nothing is focused";
    EXPECT_NE(g_ControlArray[3].state, 2);
    Key(13);
    EXPECT_EQ(GetCurrentScreen(), 582);
    EXPECT_EQ(g_Yes, 0);
    Key(39); // right: No
    Key(13);
    EXPECT_EQ(g_No, 1);
    EXPECT_EQ(g_Yes, 0);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
    // No whole second was waited, so the countdown has not ticked.
    EXPECT_TRUE(g_Ticks.empty());
}

TEST_P(MapPopupsScript, PenDownOnYesAndUpOnNoDoesNothing) {
    OnProgramThread(Ask);
    int yx = 0, yy = 0, nx = 0, ny = 0;
    Centre(2, &yx, &yy);
    Centre(3, &nx, &ny);
    Down(yx, yy);
    EXPECT_EQ(g_ControlArray[2].state, 1) << "pressed";
    // The release lands on a different button from the press, so neither is answered. The full tap
    // on No that follows shows the pop-up still works.
    Up(nx, ny);
    EXPECT_EQ(GetCurrentScreen(), 582);
    EXPECT_EQ(g_Yes + g_No, 0);
    EXPECT_EQ(g_ControlArray[2].state, 2) << "back to its focused look";
    Tap(nx, ny);
    EXPECT_EQ(g_No, 1);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
}

TEST_P(MapPopupsScript, TheQuestionIconShowsForAQuestion) {
    // The second text has a question mark as well but expects icon 9, so the mark alone does not
    // decide.
    struct Case {
        const char16_t* text;
        int32_t icon;
    } cases[] = {{u"继续导航?", 10}, {u"好?", 9}, {u"继续导航", 9}};
    for (const Case& c : cases) {
        // Static, so that the lambda can read it without a capture. It is assigned on its own line
        // because a static initialiser would run only for the first case.
        static const char16_t* s_Text;
        s_Text = c.text;
        OnProgramThread(
            [] { ShowTimedConfirm(MakeTimedConfirmRequest(3, kOwner, s_Text, Yes, No, nullptr)); });
        SkinPicture icon;
        GetSkinPicture(SKIN_CONFIRM_POPUP, c.icon, &icon);
        EXPECT_EQ(g_ControlArray[1].bitmap[0], icon.picture) << int(c.icon);
        // One Enter is enough here, since without an Esc the pop-up still has a focused button.
        Key(13);
        EXPECT_EQ(GetCurrentScreen(), kOwner);
    }
}

// A text longer than the request holds is cut to 33 characters and terminated.
TEST_P(MapPopupsScript, ALongTextIsCut) {
    const std::u16string text(40, u'长');
    const TimedConfirmRequest r =
        MakeTimedConfirmRequest(5, kOwner, text.c_str(), Yes, No, nullptr);
    EXPECT_EQ(std::u16string(r.text), std::u16string(33, u'长'));
    // Characters 0 to 32 are kept and index 33 holds the terminator.
    EXPECT_EQ(r.text[33], 0);
}

struct ReminderCase {
    int32_t kind;
    PackedDate before, today, after;
    int32_t control; // 1 later, 2 never
};

TEST_P(MapPopupsScript, RemindLaterAndNever) {
    static ReminderCase s_Case;
    // Later adds three months to whichever is later, the stored date or today: 20 May becomes 20
    // August, while a stored 1 July wins over 20 May and becomes 1 October. With today in 2001 the
    // stored 1 March wins and becomes 1 June. Never sets only the year, to 65535, and leaves month
    // and day.
    const ReminderCase cases[] = {
        {0, {2011, 3, 1}, {2011, 5, 20}, {2011, 8, 20}, 1}, // from today
        {1, {2011, 7, 1}, {2011, 5, 20}, {2011, 10, 1}, 1}, // from its own later date
        {1, {2011, 3, 1}, {2001, 5, 20}, {2011, 6, 1}, 1},  // no GPS date yet
        {0, {2011, 3, 1}, {2011, 5, 20}, {65535, 3, 1}, 2},
    };
    for (const ReminderCase& c : cases) {
        s_Case = c;
        // Kind 1 uses the update date and kind 0 the tip date. The reference lets the checks below
        // read the field the pop-up changed.
        PackedDate& date = c.kind == 1 ? g_Settings.UpdateNoticeDate : g_Settings.TipNoticeDate;
        date = c.before;
        g_Settings.CurrentDate = c.today;
        OnProgramThread([] {
            OpenDateReminder(kOwner, s_Case.kind);
            SetCurrentScreen(583);
        });
        Wait(10); // the pop-up shows on its timer
        SkinPicture panel;
        GetSkinPicture(SKIN_REMINDER_POPUP, 8 + c.kind, &panel);
        EXPECT_EQ(g_ControlArray[0].bitmap[0], panel.picture);
        int x = 0, y = 0;
        Centre(c.control, &x, &y);
        Tap(x, y);
        EXPECT_EQ(GetCurrentScreen(), kOwner);
        EXPECT_EQ(date.year, c.after.year) << c.before.year << "-" << int(c.before.month);
        EXPECT_EQ(date.month, c.after.month);
        EXPECT_EQ(date.day, c.after.day);
    }
    // Esc and Enter as on 582: no focus, then the never button, then its command.
    g_Settings.TipNoticeDate = {2011, 3, 1};
    OnProgramThread([] {
        OpenDateReminder(kOwner, 0);
        SetCurrentScreen(583);
    });
    Wait(10);
    const ControlRecord& p = g_ControlArray[0];
    // Compared before any key is sent, because Esc would change how the focused button looks.
    ExpectFrameMatches(Name("reminder_583"), p.left, p.top, p.right - p.left + 1,
                       p.bottom - p.top + 1);
    Key(27);
    Key(13);
    EXPECT_EQ(GetCurrentScreen(), 583);
    Key(13);
    EXPECT_EQ(GetCurrentScreen(), kOwner);
    EXPECT_EQ(g_Settings.TipNoticeDate.year, 65535);
}

// False is landscape, 800 by 480, and true is portrait, 480 by 800.
INSTANTIATE_TEST_SUITE_P(Orientations, MapPopupsScript, ::testing::Values(false, true));

} // namespace test_map_popups_script
