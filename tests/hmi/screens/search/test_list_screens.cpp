// What the list screens share: the key rule over a screen of three controls (Enter with and
// without focus, Esc, the arrows, ignored indexes), the pen's press and release (also the
// variant that lets go of the pressed look before testing the pen-up place), Back to the owner,
// and the point-on-map screen that a chosen place opens for each caller of the search.
#include "hmi/screens/search/list_screens.h"

#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/name_search_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_list_screens {

std::vector<std::string> g_Notes;
int32_t g_CommandResult = 617;

template <int Id>
void Open(int32_t from, int32_t param) {
    g_Notes.push_back("open " + std::to_string(Id) + " " + std::to_string(from) + " " +
                      std::to_string(param));
}
template <int Id>
void Enter(int32_t from) {
    g_Notes.push_back("enter " + std::to_string(Id) + " from " + std::to_string(from));
}
template <int Id>
void Nothing() {}

#define ROW(id)                                                                                    \
    {                                                                                              \
        id, Nothing<id>, Nothing<id>, nullptr, Nothing<id>, Open<id>, Enter<id>, nullptr, nullptr, \
            nullptr                                                                                \
    }
const ScreenRecord kRows[] = {ROW(568), ROW(572), ROW(573), ROW(577), ROW(614), ROW(617)};
#undef ROW

int32_t Command(int32_t index) {
    g_Notes.push_back("command " + std::to_string(index));
    return g_CommandResult;
}
void Paint() {}

class ListScreens : public ::testing::Test {
protected:
    void SetUp() override {
        UseScreenTable(kRows, int32_t(sizeof kRows / sizeof kRows[0]));
        SetCurrentScreen(617);
        g_Notes.clear();
        g_CommandResult = 617;
        ClearControlArray();
        // Three buttons side by side.
        for (int32_t i = 0; i < 3; ++i) {
            ControlRecord& c = g_ControlArray[i];
            c.left = int16_t(100 * i + 10);
            c.right = int16_t(100 * i + 90);
            c.top = 10;
            c.bottom = 60;
            c.enabled = 1;
            c.state = 0;
        }
        list_ = {3, g_ControlArray};
        focus_ = NO_FOCUS;
        RegisterControlGroup(&focus_, FOCUS_SCREEN, &list_);
    }
    void TearDown() override {
        UseScreenTable(nullptr, 0);
        NameSearchReturn none{0, 0};
        SetNameSearchReturn(&none);
    }
    int32_t Key(int32_t index, bool releaseBeforeHit = false) {
        InputEvent e{};
        e.type = 0;
        e.key = index;
        return SearchScreenInput(Model(releaseBeforeHit), &e);
    }
    int32_t Pen(int32_t type, int32_t x, int32_t y, bool releaseBeforeHit = false) {
        InputEvent e{};
        e.type = type;
        e.x = x;
        e.y = y;
        return SearchScreenInput(Model(releaseBeforeHit), &e);
    }
    SearchScreenModel Model(bool releaseBeforeHit) {
        return {617, &focus_, &list_, Command, Paint, true, releaseBeforeHit};
    }
    ControlList list_{};
    uint16_t focus_ = NO_FOCUS;
};

TEST_F(ListScreens, KeysFollowTheSharedRule) {
    struct Case {
        uint16_t focusBefore;
        int32_t key;
        uint16_t focusAfter;
        const char* note; // the command that ran, "" none
    } cases[] = {
        {NO_FOCUS, 0, 0, ""},   // Enter with nothing focused focuses control 0
        {1, 0, 1, "command 1"}, // Enter runs the focused control's command
        {2, 1, NO_FOCUS, ""},   // Esc clears the focus
        {NO_FOCUS, 1, NO_FOCUS, ""},
        {0, 5, 1, ""},               // right: the next button
        {1, 4, 0, ""},               // left
        {2, 5, 2, ""},               // nothing further right
        {NO_FOCUS, 5, NO_FOCUS, ""}, // arrows move nothing without a focus
        {1, 13, 1, ""},              // indexes outside the rule are ignored
        {1, 15, 1, ""},
        {1, 18, 1, ""},
        {1, 53, 1, ""},
        {1, 61, 1, ""},
    };
    for (const Case& c : cases) {
        focus_ = c.focusBefore;
        g_Notes.clear();
        SetFocusMoved(0); // the dispatcher clears it before each event
        EXPECT_EQ(Key(c.key), 617) << "key " << c.key;
        EXPECT_EQ(focus_, c.focusAfter) << "key " << c.key << " from focus " << c.focusBefore;
        EXPECT_EQ(g_Notes.empty() ? std::string() : g_Notes.back(), c.note) << "key " << c.key;
    }
}

TEST_F(ListScreens, TheBoundKeysAreTheRulesIndexes) {
    for (int32_t k = 0; k < 100; ++k) {
        const bool bound =
            k == 10 || k == 11 || k == 12 || k == 14 || k == 16 || k == 17 || (k >= 54 && k <= 60);
        EXPECT_EQ(IsSearchScreenBoundKey(k), bound ? 1 : 0) << k;
    }
}

TEST_F(ListScreens, PenUpOnThePressedControlRunsItsCommand) {
    EXPECT_EQ(Pen(1, 150, 30), 617);
    EXPECT_EQ(focus_, 1);
    EXPECT_EQ(g_ControlArray[1].state, 1); // pressed
    g_CommandResult = 614;
    EXPECT_EQ(Pen(2, 160, 40), 614);
    EXPECT_EQ(g_Notes, std::vector<std::string>{"command 1"});
    // Up elsewhere: nothing runs, the pressed look goes.
    g_Notes.clear();
    Pen(1, 250, 30);
    EXPECT_EQ(focus_, 2);
    EXPECT_EQ(Pen(2, 50, 30), 617);
    EXPECT_TRUE(g_Notes.empty());
    EXPECT_NE(g_ControlArray[2].state, 1);
    // A pen down beside every control changes nothing.
    EXPECT_EQ(Pen(1, 400, 300), 617);
    EXPECT_EQ(focus_, 2);
}

TEST_F(ListScreens, TheReleasingVariantLetsGoBeforeTheCommand) {
    Pen(1, 50, 30, true);
    ASSERT_EQ(g_ControlArray[0].state, 1);
    uint8_t stateSeen = 0xFF;
    g_CommandResult = 617;
    // The command sees the control no longer pressed.
    static uint8_t* seen;
    seen = &stateSeen;
    const SearchScreenModel m{617,
                              &focus_,
                              &list_,
                              [](int32_t) {
                                  *seen = g_ControlArray[0].state;
                                  return 573;
                              },
                              Paint,
                              false,
                              true};
    InputEvent e{};
    e.type = 2;
    e.x = 50;
    e.y = 30;
    EXPECT_EQ(SearchScreenInput(m, &e), 573);
    EXPECT_NE(stateSeen, 1);
    // Off the control: released, no command.
    Pen(1, 50, 30, true);
    EXPECT_EQ(Pen(2, 350, 30, true), 617);
    EXPECT_NE(g_ControlArray[0].state, 1);
}

TEST_F(ListScreens, BackReturnsToTheOwner) {
    EXPECT_EQ(ListScreenBack(617, 614), 614);
    EXPECT_EQ(GetCurrentScreen(), 614);
    EXPECT_EQ(g_Notes, std::vector<std::string>{"enter 614 from 617"});
}

TEST_F(ListScreens, AChosenPlaceOpensThePointScreenOfTheCaller) {
    struct Case {
        int32_t caller;
        int32_t screen;
    } cases[] = {{594, 577}, {605, 577}, {634, 577}, {595, 572}, {0, 573},
                 {568, 573}, {571, 573}, {603, 573}, {633, 573}};
    for (const Case& c : cases) {
        NameSearchReturn r{c.caller, 7};
        SetNameSearchReturn(&r);
        g_Notes.clear();
        EXPECT_EQ(OpenPointScreenByCaller(619, 12), c.screen) << c.caller;
        EXPECT_EQ(g_Notes, std::vector<std::string>{"open " + std::to_string(c.screen) + " 619 12"})
            << c.caller;
    }
}

TEST_F(ListScreens, TheNoResultFlagRestsAtMinusOne) {
    NoResultFlag flag;
    EXPECT_EQ(flag.rows, -1);
    EXPECT_EQ(ShowNoResultOnce(&flag, nullptr), 0);
    NoteSearchRows(&flag, 5);
    EXPECT_EQ(ShowNoResultOnce(&flag, nullptr), 0);
    EXPECT_EQ(flag.rows, 5);
    EXPECT_EQ(flag.boxes, 0);
    EXPECT_EQ(GetCurrentScreen(), 617);
}

} // namespace test_list_screens
