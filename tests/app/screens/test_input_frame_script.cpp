// The input frame, its keyboards and the input-method and sort pop-ups by script: pen and key
// messages through the program's window procedure over a search-like host of our own (a list
// and the frame, as the search screens set them up) and over the name editor's arrangement, on
// the sample skin in both orientations and the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/keyboards.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/resource_file.h"
#include "hmi/skin_map.h"
#include "hmi/stroke_input.h"
#include "search/district_directory.h"
#include "search/keyword_search.h"
#include "search/search_slots.h"
#include "script_fixture.h"

namespace test_input_frame_script {

// The rows, the list, the pop-up layers, the frame and the arrange hook are all bound to this one
// number, so a change here moves them together.
constexpr int32_t kHost = SEARCH_REGION_SCREEN;
// SetUp puts this into the configuration, and DeleteHold measures its holds from it: 700 ms counts
// as a tap and 900 ms as a hold.
constexpr int32_t kTapIntervalMs = 800;

MainSettings g_Settings;
// The row count the host would find for the current text. Assigning it does not touch the list;
// CreateHost or the field's change callback hands it over.
int32_t g_Count;
int32_t g_ArrangeCalls;
std::vector<uint32_t> g_Saves;
uint16_t g_HostFocus = NO_FOCUS;
// An empty group: the host has no controls of its own, yet still registers a screen-level focus
// group beside those of the list and the frame.
ControlList g_NoControls{0, g_ControlArray};
// CreateHost reads this, so a test that wants another opening state must set it before StartOn.
uint32_t g_InitialState;

// Puts the last digit of the zero-based item into the label, so item 12 paints as 第2项 and labels
// repeat every ten rows.
void PaintRow(int32_t item, ControlRecord* row) {
    char16_t text[8] = u"第0项";
    text[1] = char16_t(u'0' + item % 10);
    DrawControlText(row, text, g_UiColors[UI_COLOR_TEXT], 2);
}
// The return value is the screen to go to next; answering with the host keeps a chosen row from
// leaving it.
int32_t RunRow(int32_t) {
    return kHost;
}
void Arrange() {
    ++g_ArrangeCalls;
}
// Paints the background only in redraw mode 1. A test that needs the whole screen drawn afresh has
// to set that mode before RedrawScreen.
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
// As the search screens bind theirs: the list first, then the frame over it.
void CreateHost() {
    ClearControlArray();
    ResetPopupLayers(kHost);
    RegisterControlGroup(&g_HostFocus, FOCUS_SCREEN, &g_NoControls);
    ListReset();
    ListSetup(kHost, 0, PaintRow, RunRow);
    // The callback reads g_Count when it runs, not when it is bound, so a count changed by a test
    // reaches the list at the next edit of the text.
    InputFieldInit(20, [] { ListSetCount(g_Count); });
    InputFrameSetup(kHost, 2, g_InitialState);
    // The count is handed over once both list and frame are set up. No text has been edited yet,
    // so the change callback cannot be relied on for the first count.
    ListSetCount(g_Count);
}
// The name editor has no list.
void CreateNameEdit() {
    ClearControlArray();
    ResetPopupLayers(NAME_EDIT_SCREEN);
    RegisterControlGroup(&g_HostFocus, FOCUS_SCREEN, &g_NoControls);
    ListReset();
    // With no list to fill there is nothing to do when the text changes, hence no callback.
    InputFieldInit(20, nullptr);
    InputFrameSetup(NAME_EDIT_SCREEN, 2, INPUT_FRAME_PANEL_OPEN);
    SetInputFrameActive(0);
}
// Type 0 is a key message, which goes to the default key handling with PaintHost as the repaint;
// whatever else gets this far leaves the screen as it is.
int32_t HostInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 0) return ScreenKeyDefault(kHost, e->key, PaintHost);
    return kHost;
}
int32_t NameEditInput(InputEvent*, const ScreenRecord*) {
    return NAME_EDIT_SCREEN;
}
// Takes the place of the search slot's save routine, so that a save leaves an entry to count in
// g_Saves instead of writing settings.
int32_t RecordSave(uint32_t mask) {
    g_Saves.push_back(mask);
    return 0;
}

// StartOn passes the number of these rows as a literal 4, so a row added or removed here needs
// that number changed too.
const ScreenRecord kRows[] = {
    {kHost, PaintHost, DrawHost, HostInput, CreateHost, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {NAME_EDIT_SCREEN, PaintHost, DrawHost, NameEditInput, CreateNameEdit, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {629, PaintInputMethodPopupScreen, DrawInputMethodPopupScreen,
     HandleInputMethodPopupScreenInput, CreateInputMethodPopupScreen, OpenInputMethodPopupScreen,
     EnterInputMethodPopupScreen, nullptr, nullptr, nullptr},
    {630, PaintSortOptionPopupScreen, DrawSortOptionPopupScreen, HandleSortOptionPopupScreenInput,
     CreateSortOptionPopupScreen, OpenSortOptionPopupScreen, EnterSortOptionPopupScreen, nullptr,
     nullptr, nullptr},
};

// The parameter is true for portrait. The settings, counters and hook are globals the program
// reads directly, so each test gets them reset in SetUp and put back in TearDown.
class InputFrameScript : public ScriptFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_Settings = MainSettings{};
        g_MainSettings = &g_Settings;
        g_Count = 0;
        g_ArrangeCalls = 0;
        g_Saves.clear();
        g_InitialState = INPUT_FRAME_PANEL_OPEN;
        // The configuration and the save slot outlive the test, so their old values are kept here
        // and restored in TearDown for whatever test runs next.
        savedTap_ = g_NaviConfig.TapIntervalMs;
        g_NaviConfig.TapIntervalMs = kTapIntervalMs;
        savedSave_ = g_SearchSlots.SaveParams;
        g_SearchSlots.SaveParams = RecordSave;
        // The hook has to be in place before a test calls StartOn, because setting up the frame
        // already runs it.
        SetInputFrameArrangeHook(kHost, Arrange);
        const bool portrait = GetParam();
        UseSampleSkin(portrait ? 480 : 800, portrait ? 800 : 480);
        UseSampleFonts();
    }
    void TearDown() override {
        // The base class finishes first, while the settings pointer, the hook and the save slot
        // are still set; only then are they taken away.
        ScriptFixture::TearDown();
        SetInputFrameArrangeHook(kHost, nullptr);
        g_SearchSlots.SaveParams = savedSave_;
        g_NaviConfig.TapIntervalMs = savedTap_;
        g_MainSettings = nullptr;
    }
    // Creating the screen reads g_Settings, g_Count and g_InitialState, so tests assign these
    // before calling this.
    void StartOn(int32_t screen = kHost) { Start(kRows, 4, screen); }
    static void Centre(const ControlRecord& c, int* x, int* y) {
        *x = (c.left + c.right) / 2;
        *y = (c.top + c.bottom) / 2;
    }
    // Works out the point before the tap, so a control that moves or disappears in the relayout it
    // causes does no harm.
    void TapControl(const ControlRecord& c) {
        int x = 0, y = 0;
        Centre(c, &x, &y);
        Tap(x, y);
    }
    void TapFrame(int32_t control) { TapControl(g_InputFrame.controls[control]); }
    std::u16string Text() { return InputFieldText(); }
    // The pointer belongs to name_ and holds only until the next call, so use it at once. The
    // suffix gives each orientation its own reference picture.
    const char* Name(const char* base) {
        name_ = std::string(base) + (GetParam() ? "_portrait" : "_landscape");
        return name_.c_str();
    }
    // The right and bottom edges belong to the control, hence the + 1 in both sizes: a field from
    // 10 to 19 is 10 pixels wide.
    std::vector<uint16_t> FieldPixels() {
        const ControlRecord& f = g_InputFrame.controls[FRAME_TEXT_FIELD];
        return FrameRegion(f.left, f.top, f.right - f.left + 1, f.bottom - f.top + 1);
    }
    std::string name_;

private:
    int32_t savedTap_ = 0;
    int32_t (*savedSave_)(uint32_t) = nullptr;
};

TEST_P(InputFrameScript, LetterKeysTypeAndTheHostArrangesOnEveryRelayout) {
    g_Count = 5;
    StartOn();
    EXPECT_GE(g_ArrangeCalls, 1) << "the host's hook ran at set-up";
    EXPECT_EQ(IsLetterKeyboardShown(), 1);
    EXPECT_EQ(IsSymbolKeyboardShown(), 0);
    // Letter keys are indexed by their place in the alphabet, so 1, 0 and 25 type B, A and Z.
    for (int32_t key : {1, 0, 25})
        TapControl(g_LetterKeyboard.keys[key]);
    EXPECT_EQ(Text(), u"BAZ");
    // Set-up may run the hook more than once, so the toggle's single relayout is measured as a
    // difference from here.
    const int32_t before = g_ArrangeCalls;
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(g_ArrangeCalls, before + 1);
    ExpectFrameMatches(Name("input_frame_letters_list"), 0, 0, g_ScreenWidth, g_ScreenHeight);
}

TEST_P(InputFrameScript, SymbolKeysTypeTheirCharacters) {
    // Set before StartOn, because the frame's set-up chooses the keyboard from this setting.
    g_Settings.InputMethod = INPUT_METHOD_SYMBOLS;
    StartOn();
    EXPECT_EQ(IsSymbolKeyboardShown(), 1);
    EXPECT_EQ(IsLetterKeyboardShown(), 0);
    ExpectFrameMatches(Name("input_frame_symbols"), 0, 0, g_ScreenWidth, g_ScreenHeight);
    struct Case {
        int32_t key;
        char16_t typed;
    } cases[] = {{0, u'0'}, {9, u'9'}, {10, u'.'}, {14, u'"'}, {21, u'@'}, {25, u'&'}};
    // Grows with each key, so every comparison also shows that the characters typed earlier are
    // still there: 0, then 09, then 09. and so on.
    std::u16string want;
    for (const Case& c : cases) {
        TapControl(g_SymbolKeyboard.keys[c.key]);
        want += c.typed;
        EXPECT_EQ(Text(), want) << c.key;
    }
    TapFrame(FRAME_SPACE);
    EXPECT_EQ(Text(), want + u" ");
}

TEST_P(InputFrameScript, TheLetterKeyboardShows) {
    StartOn();
    ExpectFrameMatches(Name("input_frame_letters"), 0, 0, g_ScreenWidth, g_ScreenHeight);
}

// The Delete key: a release within the tap interval deletes one character, a longer hold the
// whole text, and the pen going down elsewhere during the hold does neither.
TEST_P(InputFrameScript, DeleteHold) {
    StartOn();
    int dx = 0, dy = 0, ox = 0, oy = 0;
    Centre(g_InputFrame.controls[FRAME_DELETE], &dx, &dy);
    Centre(g_LetterKeyboard.keys[2], &ox, &oy);
    // The holds are 700, 900 and 2800 ms. The longest shows that holding on past the interval does
    // no more than clear the text. In the last case the pen lands on the C key during a short
    // hold, and the unchanged ABCD means that neither Delete nor C acted.
    struct Case {
        uint32_t holdMs;
        bool otherKey;
        const char16_t* left;
    } cases[] = {
        {kTapIntervalMs - 100, false, u"ABC"},
        {kTapIntervalMs + 100, false, u""},
        {kTapIntervalMs + 2000, false, u""},
        {kTapIntervalMs - 100, true, u"ABCD"},
    };
    for (const Case& c : cases) {
        // A static can be named in a lambda that captures nothing, which is how these tests pass
        // values to the program thread.
        static const char16_t* s_Start = u"ABCD";
        OnProgramThread([] { InputFieldSetText(s_Start); });
        Down(dx, dy);
        Wait(c.holdMs);
        // A second pen-down without a pen-up between them. The release then comes at the same
        // other place, yet the focus stays on Delete throughout.
        if (c.otherKey) Down(ox, oy);
        EXPECT_EQ(g_InputFrame.focus, FRAME_DELETE) << c.holdMs;
        Up(c.otherKey ? ox : dx, c.otherKey ? oy : dy);
        EXPECT_EQ(Text(), c.left) << c.holdMs << " " << c.otherKey;
    }
}

TEST_P(InputFrameScript, TheListHasTwoRowsUnderAKeyboardAndFourWithout) {
    // More than either page size, so the rows per page show the layout and not a shortage of
    // items.
    g_Count = 30;
    StartOn();
    EXPECT_EQ(ListRowsPerPage(), 2);
    EXPECT_EQ(ListIsActive(), 1u);
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_LIST_SHOWN));
    EXPECT_EQ(ListRowsPerPage(), 4);
    EXPECT_EQ(IsLetterKeyboardShown(), 0) << "the panel closed";
    EXPECT_EQ(g_InputFrame.controls[FRAME_SPACE].enabled, 0);
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(ListRowsPerPage(), 2);
    EXPECT_EQ(IsLetterKeyboardShown(), 1);
    // Handwriting hides the list while its panel is open.
    OnProgramThread([] {
        // Changing the setting alone lays nothing out; the SetInputFrameState call after it makes
        // the frame act on the new method.
        g_Settings.InputMethod = INPUT_METHOD_HANDWRITING;
        SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
    });
    EXPECT_EQ(ListIsActive(), 0u);
    EXPECT_EQ(IsLetterKeyboardShown(), 0);
    EXPECT_EQ(GetInputModeFlag(), 0);
    // In the list state the list is active again even though handwriting is still the method, and
    // it gets the full four rows.
    OnProgramThread([] { SetInputFrameState(INPUT_FRAME_LIST_SHOWN); });
    EXPECT_EQ(ListIsActive(), 1u);
    EXPECT_EQ(ListRowsPerPage(), 4);
    EXPECT_EQ(GetInputModeFlag(), 1) << "Back reopens the writing panel";
}

TEST_P(InputFrameScript, TheListToggleIsGreyedOnlyWhileTheListIsEmptyUnderThePanel) {
    StartOn();
    // A reference into the live frame, so each later check sees the state after the latest
    // relayout. State 3 is greyed.
    const ControlRecord& toggle = g_InputFrame.controls[FRAME_LIST_TOGGLE];
    EXPECT_EQ(toggle.state, 3) << "state 0, empty list";
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_PANEL_OPEN)) << "a greyed toggle";
    g_Count = 5;
    TapControl(g_LetterKeyboard.keys[0]); // the host's callback fills the list
    EXPECT_NE(toggle.state, 3);
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_LIST_SHOWN));
    g_Count = 0;
    // Empties the list without an edit, while the frame is in its list state. Greying the toggle
    // here would leave the user no way back to the panel.
    OnProgramThread([] { ListSetCount(0); });
    EXPECT_NE(toggle.state, 3) << "the list state keeps the way back to the panel";
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_PANEL_OPEN));
}

// The field shows "<请选择>" while it or the drop-down has the focus, whatever the text,
// "<在此输入>" when empty, else the text.
TEST_P(InputFrameScript, TheFieldsHints) {
    StartOn();
    struct View {
        const char16_t* text;
        uint16_t focus;
    };
    // The two middle views share the focus but differ in text, so equal pixels prove that focus
    // wins. The first and last differ only in text and must show the text and the empty hint.
    const View views[] = {
        {u"ABC", NO_FOCUS}, {u"ABC", FRAME_TEXT_FIELD}, {u"", FRAME_TEXT_FIELD}, {u"", NO_FOCUS}};
    std::vector<std::vector<uint16_t>> seen;
    for (const View& v : views) {
        static View s_View;
        // The loop variable cannot be used in a lambda without captures, so the view is copied
        // into a static first.
        s_View = v;
        OnProgramThread([] {
            InputFieldSetText(s_View.text);
            g_InputFrame.focus = s_View.focus;
            // DrawHost returns early in other modes, which would leave the earlier background
            // under the field and spoil the pixel comparison.
            SetRedrawMode(1);
            RedrawScreen();
        });
        seen.push_back(FieldPixels());
    }
    EXPECT_EQ(seen[1], seen[2]) << "the focused field ignores the text";
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[3], seen[1]);
    EXPECT_NE(seen[3], seen[0]);
}

TEST_P(InputFrameScript, TheNameEditorHasNoHistoryNoToggleAndItsOwnDelete) {
    StartOn(NAME_EDIT_SCREEN);
    const ControlRecord* c = g_InputFrame.controls;
    EXPECT_EQ(c[FRAME_TEXT_FIELD].enabled, 0);
    EXPECT_EQ(c[FRAME_HISTORY].enabled, 0);
    EXPECT_EQ(c[FRAME_LIST_TOGGLE].state, 3);
    // In this arrangement Delete takes the place given by picture 2 of the skin's frame places, so
    // the expected corner is read from the skin and not written as numbers.
    SkinPicture place{};
    ASSERT_EQ(GetSkinPicture(SKIN_INPUT_FRAME_PLACES, 2, &place), 1);
    EXPECT_EQ(c[FRAME_DELETE].left, place.x);
    EXPECT_EQ(c[FRAME_DELETE].top, place.y);
    OnProgramThread([] { InputFieldSetText(u"XY"); });
    TapFrame(FRAME_DELETE);
    EXPECT_EQ(Text(), u"X");
    // The toggle is greyed here, so a tap on it must leave the panel open.
    TapFrame(FRAME_LIST_TOGGLE);
    EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_PANEL_OPEN));
}

// The letter keyboard greys, at its next paint, the letters that cannot follow the typed
// initials in any name (the search engine's mask), keeps a focused letter that stays enabled,
// and greys nothing while the option is off.
TEST_P(InputFrameScript, TheInitialsMaskGreysWhatCannotContinue) {
    const int32_t savedOptions = g_NaviConfig.SearchOptions;
    StartOn();
    // After B, the second characters 京 and 金 allow J and 大 allows D or T, which gives the first
    // case its DJT.
    static const char16_t* const kNames[] = {u"北京市", u"北大", u"白金汉宫"};
    static SearchListItem s_Items[3];
    // copy writes no terminator; the statics start zeroed, so the character after each name
    // already ends it.
    for (int32_t i = 0; i < 3; ++i)
        std::u16string(kNames[i]).copy(s_Items[i].name, 31);
    // The second and third cases differ only in the options value: with 111 the keys outside FHS
    // are greyed, with 11 none are.
    struct Case {
        int32_t options;
        const char16_t* typed;
        const char* enabled; // "" for all
    } cases[] = {{111, u"B", "DJT"}, {111, u"BJ", "FHS"}, {11, u"BJ", ""}};
    for (const Case& c : cases) {
        static const Case* s_Case;
        s_Case = &c;
        g_NaviConfig.SearchOptions = c.options;
        OnProgramThread([] {
            static const int32_t count = 3;
            const uint8_t* mask = nullptr;
            // Dropped before each computation so that nothing from the previous case can show up
            // in this one. The returned mask pointer is not read here; the test looks at what the
            // redraw does to the keys.
            ClearInitialKeyMask();
            ComputeListInitialKeys(s_Case->typed, nullptr, s_Items, &count, &mask);
            g_LetterKeyboard.focus = uint16_t('J' - 'A');
            RedrawScreen();
        });
        for (int32_t i = 0; i < KEYBOARD_KEYS; ++i) {
            const bool on = c.enabled[0] == 0 ||
                            std::string(c.enabled).find(char('A' + i)) != std::string::npos;
            // Greyed is 3, focused 2 and plain 0, and greying beats focus. With B typed, J is
            // allowed and stays at 2; with BJ typed, J is not among FHS and becomes 3 although it
            // had the focus.
            const int32_t want = !on ? 3 : i == 'J' - 'A' ? 2 : 0;
            EXPECT_EQ(g_LetterKeyboard.keys[i].state, want) << char('A' + i) << " " << c.options;
        }
    }
    // A greyed key types nothing.
    g_NaviConfig.SearchOptions = 111;
    OnProgramThread([] {
        static const int32_t count = 3;
        const uint8_t* mask = nullptr;
        ComputeListInitialKeys(u"B", nullptr, s_Items, &count, &mask);
        InputFieldSetText(u"B");
        RedrawScreen();
    });
    TapControl(g_LetterKeyboard.keys['Q' - 'A']); // 大 reads da or tai: D, J and T follow
    EXPECT_EQ(Text(), u"B");
    TapControl(g_LetterKeyboard.keys['D' - 'A']);
    EXPECT_EQ(Text(), u"BD");
    // The mask is kept outside the keyboard record, so it is cleared here and not left for a later
    // test.
    OnProgramThread([] { ClearInitialKeyMask(); });
    g_NaviConfig.SearchOptions = savedOptions;
}

int32_t g_Forwarded;
// Answers with the screen it was given, so a nonzero result from a keyboard handler shows that the
// binding's answer was passed back.
int32_t Forward(int32_t screen, int32_t, void (*)()) {
    ++g_Forwarded;
    return screen;
}

// The keyboards' keys: Enter types the focused key, Esc clears the focus, bound hardware keys
// but index 60 go to the key bindings.
TEST_P(InputFrameScript, KeyboardKeys) {
    StartOn();
    // Every binding is replaced while the indexes are tried, so a forwarded key is only counted
    // and its real command does not run.
    KeyHandler saved[KEY_BINDING_COUNT];
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i) {
        saved[i] = KeyBindingTable[i].handler;
        KeyBindingTable[i].handler = Forward;
    }
    struct Case {
        int32_t index;
        bool forwarded;
    } cases[] = {{10, true}, {11, true},  {14, true},  {16, true},  {54, true},
                 {59, true}, {60, false}, {13, false}, {15, false}, {20, false}};
    for (const Case& c : cases) {
        static int32_t s_Index, s_Result;
        s_Index = c.index;
        g_Forwarded = 0;
        OnProgramThread([] {
            InputEvent e{0, uint16_t(s_Index), 0, 0, 0};
            // The bitwise or evaluates both sides, so both keyboards get every event. A forwarded
            // key therefore counts 2; with a logical or, the second handler would be skipped after
            // the first answered.
            s_Result =
                HandleLetterKeyboardEvent(&e, nullptr) | HandleSymbolKeyboardEvent(&e, nullptr);
        });
        EXPECT_EQ(g_Forwarded, c.forwarded ? 2 : 0) << c.index;
        EXPECT_EQ(s_Result != 0, c.forwarded) << c.index;
    }
    // Put back before the key messages below, so that Enter and Esc travel through the real
    // bindings.
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i)
        KeyBindingTable[i].handler = saved[i];
    OnProgramThread([] {
        InputFieldSetText(u"");
        g_LetterKeyboard.focus = 3;
    });
    Key(13);
    EXPECT_EQ(Text(), u"D");
    Key(27);
    Key(13);
    EXPECT_EQ(Text(), u"D") << "nothing focused after Esc";
}

// 629: buttons 1..4 choose letters, strokes, symbols and handwriting, and the frame is laid out
// again with its panel open.
TEST_P(InputFrameScript, TheMethodPopUpChoosesAndLaysTheFrameOutAgain) {
    // Starting from the list state makes the later check meaningful: an open panel can then only
    // come from the choice in the pop-up.
    g_InitialState = INPUT_FRAME_LIST_SHOWN;
    StartOn();
    // Indexed by button, with entry 0 unused. Strokes and symbols are crossed: button 2 sets
    // method 2 and button 3 sets method 1.
    const int32_t methods[5] = {-1, 0, 2, 1, 3};
    for (int32_t button = 1; button <= 4; ++button) {
        TapFrame(FRAME_METHOD);
        ASSERT_EQ(GetCurrentScreen(), INPUT_METHOD_POPUP_SCREEN);
        if (button == 1)
            ExpectFrameMatches(Name("method_popup_629"), 0, 0, g_ScreenWidth, g_ScreenHeight);
        TapControl(g_InputMethodPopupLayout.controls[button]);
        EXPECT_EQ(GetCurrentScreen(), kHost) << button;
        EXPECT_EQ(g_Settings.InputMethod, methods[button]) << button;
        EXPECT_EQ(GetInputFrameState(), int32_t(INPUT_FRAME_PANEL_OPEN)) << button;
        EXPECT_EQ(IsLetterKeyboardShown(), methods[button] == 0 ? 1 : 0) << button;
        EXPECT_EQ(IsSymbolKeyboardShown(), methods[button] == 1 ? 1 : 0) << button;
        // Returns to the list state so that the next button starts from the same place.
        OnProgramThread([] { SetInputFrameState(INPUT_FRAME_LIST_SHOWN); });
    }
}

TEST_P(InputFrameScript, TheMethodPopUpFocusesTheCurrentMethod) {
    StartOn();
    // The same crossing seen from the other side, indexed by method: method 1 is button 3 and
    // method 2 is button 2.
    const int32_t buttons[4] = {1, 3, 2, 4};
    for (int32_t method = 0; method < 4; ++method) {
        static int32_t s_Method;
        s_Method = method;
        OnProgramThread([] {
            g_Settings.InputMethod = uint8_t(s_Method);
            LayoutInputMethodPopup();
            FocusCurrentInputMethod();
        });
        EXPECT_EQ(g_InputMethodPopupLayout.focus, buttons[method]) << method;
        SkinPicture mark{};
        // The marks are pictures 24 to 27, in button order and not method order. For method 1,
        // button 3 gives picture 26.
        GetSkinPicture(SKIN_INPUT_METHOD_POPUP, 24 + buttons[method] - 1, &mark);
        EXPECT_EQ(g_InputMethodPopupLayout.markX, mark.x) << method;
        EXPECT_EQ(g_InputMethodPopupLayout.markY, mark.y) << method;
    }
}

// 630 saves only a change, and closes either way.
TEST_P(InputFrameScript, TheSortPopUpSavesOnlyAChange) {
    StartOn();
    struct Case {
        uint16_t before;
        int32_t button;
        uint16_t after;
        size_t saves;
    } cases[] = {{0, 2, 0, 0}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 2, 0, 1}};
    // Button 1 sets the value to 1 and button 2 to 0. Going from 0 to button 2 saves nothing,
    // while 0 to button 1 saves once.
    for (const Case& c : cases) {
        g_Settings.SortByDistance = c.before;
        g_Saves.clear();
        TapFrame(FRAME_SORT);
        ASSERT_EQ(GetCurrentScreen(), SORT_OPTION_POPUP_SCREEN);
        if (c.before == 1 && c.button == 1)
            ExpectFrameMatches(Name("sort_popup_630"), 0, 0, g_ScreenWidth, g_ScreenHeight);
        TapControl(g_SortOptionPopupControls[0]); // the pop-up's plate chooses nothing
        EXPECT_EQ(GetCurrentScreen(), SORT_OPTION_POPUP_SCREEN);
        // g_Saves is not cleared after this Enter, so a save made here would also upset the count
        // checked at the end of the round.
        Key(13); // Enter on the focused option: the one in force
        EXPECT_EQ(GetCurrentScreen(), kHost);
        EXPECT_EQ(g_Settings.SortByDistance, c.before);
        TapFrame(FRAME_SORT);
        TapControl(g_SortOptionPopupControls[c.button]);
        EXPECT_EQ(GetCurrentScreen(), kHost);
        EXPECT_EQ(g_Settings.SortByDistance, c.after);
        EXPECT_EQ(g_Saves.size(), c.saves) << c.before << " " << c.button;
    }
}

// Keys on both pop-ups: Enter with and without focus, Esc, arrows, ignored bindings; a tap
// outside closes without a choice.
TEST_P(InputFrameScript, PopUpKeysAndATapOutside) {
    g_Settings.InputMethod = INPUT_METHOD_SYMBOLS;
    StartOn();
    TapFrame(FRAME_METHOD);
    ASSERT_EQ(GetCurrentScreen(), INPUT_METHOD_POPUP_SCREEN);
    // With the focus gone, Esc leaves the pop-up open, and the next Enter only brings a focus back
    // without choosing.
    Key(27);  // Esc: no focus
    Key(197); // a bound key (the menu) is ignored
    EXPECT_EQ(GetCurrentScreen(), INPUT_METHOD_POPUP_SCREEN);
    Key(13); // focuses the plate, chooses nothing
    EXPECT_EQ(GetCurrentScreen(), INPUT_METHOD_POPUP_SCREEN);
    EXPECT_EQ(g_Settings.InputMethod, INPUT_METHOD_SYMBOLS);
    Key(27);
    Tap(2, g_ScreenHeight - 3); // outside every control
    EXPECT_EQ(GetCurrentScreen(), kHost);
    EXPECT_EQ(g_Settings.InputMethod, INPUT_METHOD_SYMBOLS);
    EXPECT_EQ(g_PopupOwner, kHost) << "the host's layers are back";
    EXPECT_EQ(IsSymbolKeyboardShown(), 1);
    TapFrame(FRAME_METHOD);
    Key(13); // Enter on the focused current method applies it
    EXPECT_EQ(GetCurrentScreen(), kHost);
    EXPECT_EQ(g_Settings.InputMethod, INPUT_METHOD_SYMBOLS);
    // The table holds pointers to control lists, so the frame's group is recognised by the address
    // of its list.
    bool frameGroup = false;
    for (int32_t g = 0; g < g_FocusGroupTable.count; ++g)
        frameGroup = frameGroup || g_FocusGroupTable.list[g] == &g_InputFrame.list;
    EXPECT_TRUE(frameGroup) << "the host's focus groups are back";
    TapFrame(FRAME_METHOD);
    // Symbols is button 3, so one step down focuses button 4, handwriting; Enter then applies it.
    Key(40); // down: from symbols to handwriting
    EXPECT_EQ(g_InputMethodPopupLayout.controls[4].state, 2);
    Key(13);
    EXPECT_EQ(GetCurrentScreen(), kHost);
    EXPECT_EQ(g_Settings.InputMethod, INPUT_METHOD_HANDWRITING);
}

// Search reports arriving while a pop-up is open are kept: counts replace each other, the
// finished report carries its count; the application message reaches the pop-up as type 7.
TEST_P(InputFrameScript, ReportsArrivingWhileAPopUpIsOpenAreKept) {
    StartOn();
    // Code 12 and 13 carry a running count and 14 a finished one. A finished 12 is kept as 201 +
    // 12 = 213 and a finished -1 as 201. In the last case the count 3 arrives after the finish and
    // is kept as 200 + 3 = 203.
    struct Case {
        std::vector<std::pair<win::WPARAM, int32_t>> messages;
        int32_t pending;
    } cases[] = {
        {{{12, 4}, {13, 8}}, 8},
        {{{12, 12}, {14, 12}}, 213},
        {{{12, -1}, {14, -1}}, 201},
        {{{14, 12}, {12, 3}}, 203},
    };
    for (int32_t screen : {INPUT_METHOD_POPUP_SCREEN, SORT_OPTION_POPUP_SCREEN}) {
        for (const Case& c : cases) {
            TapFrame(screen == INPUT_METHOD_POPUP_SCREEN ? FRAME_METHOD : FRAME_SORT);
            ASSERT_EQ(GetCurrentScreen(), screen);
            // Opening starts the pending value afresh from the host's list, which is empty here,
            // so each case begins at 0 whatever the last one left.
            EXPECT_EQ(GetInputPopupPendingReport(screen), 0) << "the host list's count";
            for (const auto& [code, value] : c.messages)
                win::PostMessageW(window, g_AppMessageId, code, win::LPARAM(value));
            // The messages are only posted, so the program's loop needs time to take them from the
            // queue before the result is read.
            Wait(10);
            EXPECT_EQ(GetInputPopupPendingReport(screen), c.pending) << screen;
            Tap(2, g_ScreenHeight - 3);
            EXPECT_EQ(GetCurrentScreen(), kHost);
        }
    }
}

// The selection panel over the grid: the toggle switches the grid on and off, the caption
// answers with the owner, the caption keeps 7 characters (a GBK form converted first).
TEST_P(InputFrameScript, TheSelectionPanel) {
    StartOn();
    OnProgramThread([] {
        OpenSelectionPanel(kHost, PaintRow, RunRow);
        SetSelectionPanelCaption(u"一二三四五六七八九");
        SetSelectionPanelCount(12);
        RedrawScreen();
    });
    // Nine characters went in and the first seven remain.
    EXPECT_EQ(std::u16string(g_SelectionPanel.caption), u"一二三四五六七");
    EXPECT_EQ(g_Grid.owner, 618);
    EXPECT_EQ(g_Grid.count, 12);
    EXPECT_EQ(g_Grid.active, 0u);
    const ControlRecord& toggle = g_SelectionPanel.controls[1];
    // The toggle is expected at the same place in both orientations.
    EXPECT_EQ(toggle.left, 428);
    EXPECT_EQ(toggle.top, 60);
    TapControl(toggle);
    EXPECT_EQ(g_Grid.active, 1u);
    TapControl(toggle);
    EXPECT_EQ(g_Grid.active, 0u);
    EXPECT_EQ(GetCurrentScreen(), kHost);
    OnProgramThread([] {
        // A hex escape runs on through every hex digit after it, so A and B must stand in a
        // literal of their own or they would be taken into \xa9. The four bytes before them are
        // two GBK characters.
        SetSelectionPanelCaptionGbk("\xb1\xb1"
                                    "\xbe\xa9"
                                    "AB");
    });
    EXPECT_EQ(std::u16string(g_SelectionPanel.caption), u"北京AB");
    OnProgramThread([] { SetSelectionPanelActive(0); });
}

INSTANTIATE_TEST_SUITE_P(Orientations, InputFrameScript, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portrait" : "Landscape"; });

// The pending-report encoding: counts up to 200 replace each other; a finished report holds
// 201 + its count (0 for none) and stays finished.
TEST(InputPopupReports, FoldTable) {
    // 200 still counts as a running count, so 199 simply replaces it. A running count that follows
    // a finished report is kept as 200 + count (213 then 5 gives 205), while a finished one gives
    // 201 + count (3 gives 204). Finished with 0 or -1 both give 201.
    struct Case {
        int32_t pending, key, value, want;
    } cases[] = {
        {0, 0, 4, 4},       {4, 0, -1, -1},   {8, 1, 12, 213},  {12, 1, -1, 201},
        {200, 0, 199, 199}, {213, 0, 5, 205}, {201, 1, 3, 204}, {-1, 1, 0, 201},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldSearchReport(c.pending, c.key, c.value), c.want)
            << c.pending << " " << c.key << " " << c.value;
}

// The input-mode flag's two tests.
TEST(InputModeFlag, Tests) {
    MainSettings settings{};
    // There is no fixture here, so the test lends its own local settings and must clear the
    // pointer again before they go out of scope.
    g_MainSettings = &settings;
    ListReset();
    // Handwriting counts as open only with both the flag and method 3; the second answer also
    // needs an empty list, so four rows turn it to 0 and leave the first at 1.
    struct Case {
        uint16_t flag;
        uint8_t method;
        int32_t rows;
        int32_t open, withoutList;
    } cases[] = {
        {1, 3, 0, 1, 1}, {1, 3, 4, 1, 0}, {0, 3, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 2, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SetInputModeFlag(c.flag);
        settings.InputMethod = c.method;
        ListSetCount(c.rows);
        EXPECT_EQ(IsHandwritingInputOpen(), c.open) << c.flag << int(c.method) << c.rows;
        EXPECT_EQ(IsHandwritingInputWithoutList(), c.withoutList) << c.flag << int(c.method);
    }
    SetInputModeFlag(0);
    ListReset();
    g_MainSettings = nullptr;
}

// The stroke method in the frame: its panel over the keyboard area, the stroke keys and a
// candidate cell by taps, the frame's Delete taking a stroke before a character.
TEST_P(InputFrameScript, StrokeKeysPickACharacterThroughTheFrame) {
    g_Settings.InputMethod = INPUT_METHOD_STROKES;
    StartOn();
    ASSERT_EQ(IsStrokePanelShown(), 1);
    EXPECT_EQ(IsLetterKeyboardShown(), 0);
    for (int32_t kind : {2, 3}) // 撇 点
        TapControl(g_StrokePanelControls[STROKE_KEY_FIRST + kind]);
    ASSERT_EQ(g_StrokeCount, 2);
    // Checked before the next line because that one copies exactly three characters, however many
    // candidates there are.
    ASSERT_GE(g_StrokeCandidateCount, 3);
    EXPECT_EQ(std::u16string(g_StrokeCandidates, 3), u"人入八");
    ExpectFrameMatches(Name("input_frame_strokes"), 0, 0, g_ScreenWidth, g_ScreenHeight);
    // The candidate cells come first among the panel's controls, so index 1 is the second
    // candidate, 入. Picking it also uses up the strokes.
    TapControl(g_StrokePanelControls[1]);
    EXPECT_EQ(Text(), u"入");
    EXPECT_EQ(g_StrokeCount, 0);
    // One stroke is now pending over a text of one character, so the first Delete must empty the
    // strokes and only the second may touch the text.
    TapControl(g_StrokePanelControls[STROKE_KEY_FIRST]);
    TapFrame(FRAME_DELETE);
    EXPECT_EQ(g_StrokeCount, 0) << "Delete took the stroke";
    EXPECT_EQ(Text(), u"入");
    TapFrame(FRAME_DELETE);
    EXPECT_EQ(Text(), u"");
}

} // namespace test_input_frame_script
