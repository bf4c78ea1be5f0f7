// The handwriting panel by script: the pen goes through the stand-in's screen input to the window
// under it (the input-panel window while it writes, the main window elsewhere), the program's
// window procedure and the panel's run on a program thread over a search-like host of our own,
// on the sample skin in both orientations and the virtual clock. A recogniser double answers
// with lists of the test's choosing (kana, full-width forms, gesture codes among them); the
// phrase library is its stand-in over a table of the test's own, the association table one the
// test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_ink.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/query_history_popup.h"
#include "hmi/skin_map.h"
#include "hwr/hwr.h"
#include "port/win_display.h"
#include "port/win_library.h"
#include "port/win_window.h"
#include "search/assoc_table.h"
#include "search/keyword_search.h"
#include "search/phrase_library.h"
#include "script_fixture.h"
#include "tests/build_paths.h"
#include "tools/searchkit/assoc_table_writer.h"

namespace test_handwriting_panel_script {

constexpr int32_t kHost = SEARCH_REGION_SCREEN;
constexpr int32_t kTimerMs = 800;

MainSettings g_Settings;
uint16_t g_HostFocus = NO_FOCUS;
ControlList g_NoControls{0, g_ControlArray};

// The recogniser double: the codes it answers with, what it was handed.
HwrResult g_Result;
std::vector<uint16_t> g_Answer;
std::vector<int16_t> g_Handed;
int32_t g_Recognised;
alignas(16) uint8_t g_StateBytes[64];

HwrResult* RecogniserDouble(HandwritingState* state, uint16_t rangeMask, uint16_t flags,
                            const int16_t* points) {
    if (state == nullptr || rangeMask != 511 || flags != 17) return nullptr;
    ++g_Recognised;
    g_Handed.clear();
    for (int32_t i = 0; i < HWR_POINT_VALUES; i += 2) {
        g_Handed.push_back(points[i]);
        g_Handed.push_back(points[i + 1]);
        if (points[i] == -2 && points[i + 1] == -2) break;
    }
    g_Result = HwrResult{};
    g_Result.count = uint16_t(std::min<size_t>(g_Answer.size(), HWR_RESULT_CODES));
    std::copy_n(g_Answer.begin(), g_Result.count, g_Result.codes);
    return &g_Result;
}

void DrawHost() {
    if (GetRedrawMode() != 1) return;
    const int16_t s = GetDisplaySurface();
    DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, s);
    DrawSkinPicture(SKIN_TITLE_BAR, 0, s);
}
void PaintHost() {
    DrawHost();
    PresentFrame(GetDisplaySurface(), 0);
}
void PaintRow(int32_t, ControlRecord*) {}
int32_t RunRow(int32_t) {
    return GetCurrentScreen();
}
// As the search screens bind theirs: the list, then the frame over it.
void CreateHost() {
    const int32_t host = GetCurrentScreen();
    ClearControlArray();
    ResetPopupLayers(host);
    RegisterControlGroup(&g_HostFocus, FOCUS_SCREEN, &g_NoControls);
    ListReset();
    ListSetup(host, 0, PaintRow, RunRow);
    InputFieldInit(20, nullptr);
    InputFrameSetup(host, 2, INPUT_FRAME_PANEL_OPEN);
}
int32_t HostInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 0) return ScreenKeyDefault(GetCurrentScreen(), e->key, PaintHost);
    return GetCurrentScreen();
}

const ScreenRecord kRows[] = {
    {kHost, PaintHost, DrawHost, HostInput, CreateHost, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {NAME_SEARCH_SCREEN, PaintHost, DrawHost, HostInput, CreateHost, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {INPUT_METHOD_POPUP_SCREEN, PaintInputMethodPopupScreen, DrawInputMethodPopupScreen,
     HandleInputMethodPopupScreenInput, CreateInputMethodPopupScreen, OpenInputMethodPopupScreen,
     EnterInputMethodPopupScreen, nullptr, nullptr, nullptr},
    {SORT_OPTION_POPUP_SCREEN, PaintSortOptionPopupScreen, DrawSortOptionPopupScreen,
     HandleSortOptionPopupScreenInput, CreateSortOptionPopupScreen, OpenSortOptionPopupScreen,
     EnterSortOptionPopupScreen, nullptr, nullptr, nullptr},
    {QUERY_HISTORY_POPUP_SCREEN, PaintQueryHistoryPopupScreen, DrawQueryHistoryPopupScreen,
     HandleQueryHistoryPopupScreenInput, CreateQueryHistoryPopupScreen, OpenQueryHistoryPopupScreen,
     EnterQueryHistoryPopupScreen, nullptr, nullptr, nullptr},
};

class HandwritingScript : public ScriptFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Another test of this program may have bound (or failed to bind) the phrase library
        // of its own folder: each script binds the one of its card.
        ClosePhraseLibrary();
        g_Settings = MainSettings{};
        g_Settings.InputMethod = INPUT_METHOD_HANDWRITING;
        g_MainSettings = &g_Settings;
        saved_ = g_NaviConfig;
        g_NaviConfig.InputPanelTimerMs = kTimerMs;
        g_NaviConfig.InputPanelDivisor = 0;
        g_NaviConfig.SingleTapMode = 0;
        g_NaviConfig.InputPanelPaintMode = 0;
        g_NaviConfig.TapIntervalMs = 800; // a tap on Delete deletes one character
        g_Answer.clear();
        g_Handed.clear();
        g_Recognised = 0;
        g_HwrState = reinterpret_cast<HandwritingState*>(g_StateBytes);
        g_HwrRecognizeSlot = RecogniserDouble;
        const bool portrait = GetParam();
        UseSampleSkin(portrait ? 480 : 800, portrait ? 800 : 480);
        UseSampleFonts();
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        if (g_InputPanelWnd != nullptr) win::DestroyWindow(g_InputPanelWnd);
        g_InputPanelWnd = nullptr;
        g_InputPopupState = 0;
        g_HwrRecognizeSlot = HwrRecognize;
        g_HwrState = nullptr;
        ClosePhraseLibrary();
        port::UnmapLibraries();
        AssocClose();
        g_AssocTableId = -1;
        g_NaviConfig = saved_;
        g_MainSettings = nullptr;
    }
    void StartOn(int32_t screen = kHost) {
        Start(kRows, int32_t(std::size(kRows)), screen);
        area_ = {};
        GetSkinPicture(SKIN_HANDWRITING_AREA, 0, &area_);
    }
    // The pen on the screen, as the touch screen reports it: to the window under it.
    void Pen(int kind, int x, int y) {
        ASSERT_TRUE(port::InjectPen(kind, x, y)) << kind << " " << x << "," << y;
        Wait(20);
    }
    // A stroke in writing-area coordinates: down, moves every 10 pixels of the way, up.
    void Stroke(int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 10 + 1;
        Pen(port::kPenDown, area_.x + x0, area_.y + y0);
        for (int i = 1; i <= steps; ++i)
            Pen(port::kPenMove, area_.x + x0 + (x1 - x0) * i / steps,
                area_.y + y0 + (y1 - y0) * i / steps);
        Pen(port::kPenUp, area_.x + x1, area_.y + y1);
    }
    // Writes a 十 and lets the recogniser's timer run out.
    void WriteCharacter(const std::vector<uint16_t>& answer) {
        g_Answer = answer;
        Stroke(40, 100, 200, 100);
        Stroke(120, 30, 120, 180);
        Wait(kTimerMs + 20);
    }
    static void Centre(const ControlRecord& c, int* x, int* y) {
        *x = (c.left + c.right) / 2;
        *y = (c.top + c.bottom) / 2;
    }
    void TapControl(const ControlRecord& c) {
        int x = 0, y = 0;
        Centre(c, &x, &y);
        Pen(port::kPenDown, x, y);
        Pen(port::kPenUp, x, y);
    }
    void TapButton(int32_t i) { TapControl(g_HandwritingPanel.buttons[i]); }
    void TapFrame(int32_t control) { TapControl(g_InputFrame.controls[control]); }
    static std::u16string Text() { return InputFieldText(); }
    static std::u16string Offered() {
        const HandwritingPanel& p = g_HandwritingPanel;
        return std::u16string(p.candidates, size_t(std::clamp(p.candidateCount, 0, 11)));
    }
    static bool PanelVisible() {
        return g_InputPanelWnd != nullptr && win::IsWindowVisible(g_InputPanelWnd) != 0;
    }
    void UsePhraseStandIn(const std::string& table) {
        std::ofstream(card + "/PHRASE2.TBL") << table;
        ASSERT_EQ(port::MapLibrary("Phrase2.dll",
                                   NaviBinaryDir() + "/host/standins/phrase/libphrasestandin.so"),
                  1);
    }
    // Binds the library on the program thread before the script: its loading waits on the
    // file layer, which the settling would take for the thread's rest.
    void BindPhraseLibrary() {
        OnProgramThread([] {
            char16_t out[2] = {};
            Phrase2Associate(u'十', 1, out, 1);
        });
        Wait(20);
    }
    const char* Name(const char* base) {
        name_ = std::string(base) + (GetParam() ? "_portrait" : "_landscape");
        return name_.c_str();
    }
    SkinPicture area_{};
    std::string name_;

private:
    NaviConfig saved_{};
};

// The window is a real child of the main window at the skin's writing area; the ink is drawn
// in it as it is written; the timer recognises 800 ms after the last pen up; the best usable code
// goes into the text and at most ten buttons offer the usable ones in the recogniser's order.
TEST_P(HandwritingScript, WritingRecognisesAndOffersTheUsableCodes) {
    StartOn();
    ASSERT_NE(g_InputPanelWnd, nullptr);
    EXPECT_TRUE(PanelVisible());
    EXPECT_EQ(win::GetParent(g_InputPanelWnd), window);
    win::RECT r{};
    win::GetWindowRect(g_InputPanelWnd, &r);
    EXPECT_EQ(r.left, area_.x);
    EXPECT_EQ(r.top, area_.y);
    EXPECT_EQ(r.right - r.left, area_.w);
    EXPECT_EQ(r.bottom - r.top, area_.h);
    EXPECT_EQ(port::WindowAtPoint(area_.x + 5, area_.y + 5), g_InputPanelWnd);

    // Kana, full-width forms, a gesture code and a control code are passed over; ASCII, CJK
    // and 〇 are kept, in order, ten at most.
    g_Answer = {0x3042, u'十', 0xFF21, u'+',  0x0008, u'干', 0x3007, u'千',
                u'土',  u'士', u'斗',  u'寸', u'午',  u'牛', u'丰'};
    Stroke(40, 100, 200, 100);
    EXPECT_EQ(g_HandwritingPanel.inkState, uint32_t(INK_PENDING));
    // The ink is on the screen, in the writing area's window over the main window.
    EXPECT_EQ(port::DisplayPixel(area_.x + 120, area_.y + 100), 0x10A2) << "ink 0x141414";
    EXPECT_EQ(port::DisplayPixel(area_.x + 120, area_.y + 110), 0xCE59) << "background 0xC8C8C8";
    Wait(kTimerMs / 2);
    Stroke(120, 30, 120, 180); // the pen came down again: the timer starts anew at its up
    Wait(kTimerMs - 100);
    EXPECT_EQ(g_Recognised, 0);
    Wait(120);
    ASSERT_EQ(g_Recognised, 1);
    EXPECT_EQ(Text(), u"十");
    EXPECT_EQ(Offered(), u"十+干〇千土士斗寸午");
    EXPECT_EQ(g_HandwritingPanel.associationCount, 0u);
    for (int32_t i = 0; i < HANDWRITING_BUTTONS; ++i)
        EXPECT_EQ(g_HandwritingPanel.buttons[i].state, i < 10 ? 0 : 3) << i;
    // Two strokes handed over in window coordinates, each closed, then the ink end.
    ASSERT_GE(g_Handed.size(), 6u);
    EXPECT_EQ(g_Handed[0], 40);
    EXPECT_EQ(g_Handed[1], 100);
    EXPECT_EQ(std::count(g_Handed.begin(), g_Handed.end(), -1), 4) << "two stroke ends";
    EXPECT_EQ(g_Handed[g_Handed.size() - 2], -2);
    // The ink went with the recognition: the area is blank again.
    EXPECT_EQ(port::DisplayPixel(area_.x + 120, area_.y + 100), 0xCE59);

    // Nothing usable: no character added, every button greyed.
    WriteCharacter({0x3042, 0xFF10});
    EXPECT_EQ(Text(), u"十");
    EXPECT_EQ(Offered(), u"");
    EXPECT_EQ(g_HandwritingPanel.buttons[0].state, 3);
}

// A gesture comes back as its key code alone; the space's (0x5200) and the "16" gesture's
// (0x5300) are also the codes of 刀 and 匀: alone, none of them enters the text or a button;
// a written 刀 among its candidates enters 刀.
TEST_P(HandwritingScript, AGesturesKeyCodeEntersNothing) {
    StartOn();
    WriteCharacter({u'十'});
    ASSERT_EQ(Text(), u"十");
    for (const uint16_t key : {0x5200, 0x5300, 0x1C0D, 0x0E08}) {
        SCOPED_TRACE(key);
        WriteCharacter({key});
        EXPECT_EQ(Text(), u"十");
        EXPECT_EQ(Offered(), u"");
        EXPECT_EQ(g_HandwritingPanel.buttons[0].state, 3);
    }
    WriteCharacter({u'刀', u'力', u'匀'});
    EXPECT_EQ(Text(), u"十刀");
    EXPECT_EQ(Offered(), u"刀力匀");
}

// A stroke that leaves the writing area goes on as moves of the main window, which sends the
// panel message 1124: the stroke ends there, and the pen's up over the main window is not ink.
TEST_P(HandwritingScript, AStrokeLeavingTheAreaEndsThere) {
    StartOn();
    g_Answer = {u'一'};
    Pen(port::kPenDown, area_.x + 20, area_.y + 50);
    Pen(port::kPenMove, area_.x + 60, area_.y + 50);
    ASSERT_EQ(g_Ink.count, 2);
    Pen(port::kPenMove, area_.x + 60, area_.y + area_.h + 3); // over the main window
    EXPECT_EQ(g_HandwritingPanel.inkState, uint32_t(INK_PENDING));
    ASSERT_EQ(g_Ink.count, 3);
    EXPECT_EQ(g_Ink.points[2].x, -1) << "the stroke ended";
    Pen(port::kPenMove, area_.x + 80, area_.y + 60); // back in: not writing any more
    Pen(port::kPenUp, area_.x + 80, area_.y + 60);
    EXPECT_EQ(g_Ink.count, 3);
    Wait(kTimerMs + 20);
    EXPECT_EQ(g_Recognised, 1);
    EXPECT_EQ(Text(), u"一");
}

// Choosing 3 replaces the inserted character and offers next characters from the phrase
// library (not on the name search), at most 11; choosing one appends it; Delete offers what
// follows the new last character, nothing after the only one.
TEST_P(HandwritingScript, ChoiceAndAssociationFromThePhraseLibrary) {
    UsePhraseStandIn("干\t部净杯涉线扰旱活预事燥饭\n十\t分字足年\n");
    StartOn();
    BindPhraseLibrary();
    WriteCharacter({u'十', u'千', u'土', u'干', u'士'});
    ASSERT_EQ(Text(), u"十");
    TapButton(3);
    EXPECT_EQ(Text(), u"干");
    EXPECT_EQ(g_HandwritingPanel.associationCount, 1u);
    EXPECT_EQ(Offered(), u"部净杯涉线扰旱活预事燥") << "11 asked of the library";
    EXPECT_EQ(g_HandwritingPanel.buttons[9].state, 0);
    EXPECT_EQ(g_HandwritingPanel.buttons[10].state, 3) << "never laid out";
    TapButton(0);
    EXPECT_EQ(Text(), u"干部");
    EXPECT_EQ(g_HandwritingPanel.associationCount, 2u);
    EXPECT_EQ(Offered(), u"") << "nothing follows 部 in the table";
    TapFrame(FRAME_DELETE);
    Wait(10);
    EXPECT_EQ(Text(), u"干");
    EXPECT_EQ(Offered(), u"部净杯涉线扰旱活预事燥");
    TapFrame(FRAME_DELETE);
    EXPECT_EQ(Text(), u"");
    EXPECT_EQ(Offered(), u"") << "nothing after the only character";
    // A new character after recognition: its candidates again, the best one typed.
    WriteCharacter({u'十', u'千'});
    EXPECT_EQ(Text(), u"十");
    TapButton(0);
    EXPECT_EQ(Text(), u"十") << "the best one chosen: replaced by itself";
    EXPECT_EQ(Offered(), u"分字足年");
}

// On the name search the association table comes first for the whole text; without an entry,
// the phrase library for the chosen character.
TEST_P(HandwritingScript, OnTheNameSearchTheTableComesFirst) {
    UsePhraseStandIn("京\t剧城\n");
    const std::string path = card + "/tatotblx.pak";
    std::vector<uint8_t> bytes;
    std::string error;
    const std::vector<AssocWord> words = {{u"北京路", 2}, {u"北京站", 1}, {u"北海公园", 1}};
    ASSERT_TRUE(AssocFileBytes({{10000, {}, 0}}, {AssocSubTableBytes(BuildAssocBlocks(words))},
                               &bytes, &error))
        << error;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(AssocOpen("tatotblx.pak"), 0);
    g_AssocTableId = -1;
    ASSERT_EQ(SelectAssocSubTable(10000), 1);
    StartOn(NAME_SEARCH_SCREEN);
    BindPhraseLibrary();
    WriteCharacter({u'比', u'北'});
    TapButton(1);
    EXPECT_EQ(Text(), u"北");
    EXPECT_EQ(Offered(), u"京海");
    TapButton(0);
    EXPECT_EQ(Text(), u"北京");
    EXPECT_EQ(Offered(), u"路站");
    SelectAssocSubTable(-1);
    TapFrame(FRAME_DELETE);
    EXPECT_EQ(Text(), u"北");
    WriteCharacter({u'京'});
    TapButton(0);
    EXPECT_EQ(Text(), u"北京");
    EXPECT_EQ(Offered(), u"剧城") << "no table selected: the library";
    std::filesystem::remove(path);
}

// While 629, 630 or 664 shows, the panel is hidden and it comes back afterwards: the pop-up
// that opens over the writing panel asks the main window for its activation (InputPanelPaintMode
// 0) or its paint (1), on which the window procedure hands the panel over, and the pop-up's next
// draw hides it; nothing of the script sends either. A tap on the panel meanwhile reaches the
// pop-up.
TEST_P(HandwritingScript, PopUpsHideAndRestoreThePanel) {
    StartOn();
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        g_NaviConfig.InputPanelPaintMode = mode;
        ASSERT_TRUE(PanelVisible());
        for (int32_t key : {FRAME_SORT, FRAME_METHOD, FRAME_TEXT_FIELD}) {
            SCOPED_TRACE(key);
            TapFrame(key);
            const int32_t popup = GetCurrentScreen();
            ASSERT_NE(popup, kHost);
            EXPECT_EQ(g_InputPopupState, 3u);
            EXPECT_FALSE(PanelVisible());
            // The pop-up's own pixels where the panel stood.
            EXPECT_NE(port::WindowAtPoint(area_.x + 4, area_.y + 4), g_InputPanelWnd);
            // A tap outside the pop-up closes it and shows the panel again.
            Pen(port::kPenDown, area_.x + 4, area_.y + area_.h - 4);
            Pen(port::kPenUp, area_.x + 4, area_.y + area_.h - 4);
            EXPECT_EQ(GetCurrentScreen(), kHost);
            EXPECT_EQ(g_InputPopupState, 0u);
            EXPECT_TRUE(PanelVisible());
            EXPECT_EQ(g_Ink.count, 0) << "no ink written under a pop-up";
        }
    }
}

// The golden frame of the host writing: ink in the area and the candidates of the last
// character on their buttons.
TEST_P(HandwritingScript, GoldenFrameWithInkAndCandidates) {
    StartOn(NAME_SEARCH_SCREEN);
    WriteCharacter({u'十', u'千', u'土', u'干', u'士', u'斗', u'寸', u'午', u'牛', u'丰'});
    ASSERT_EQ(Text(), u"十");
    // The next character's ink: only the window paints, the screen keeps the last candidates.
    Stroke(60, 60, 180, 60);
    Stroke(120, 20, 90, 160);
    ExpectFrameMatches(Name("handwriting_ink_candidates"), 0, 0, g_ScreenWidth, g_ScreenHeight);
}

INSTANTIATE_TEST_SUITE_P(Orientations, HandwritingScript, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Portrait" : "Landscape";
                         });

} // namespace test_handwriting_panel_script
