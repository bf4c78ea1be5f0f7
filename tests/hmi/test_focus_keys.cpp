/*
 * Checks how direction keys move the focus between controls and groups, and what key codes do once
 * they are bound. The focus tests register a screen group and a keyboard group in
 * g_FocusGroupTable, and MoveFocus then searches that table and writes the new index through the
 * registered focus pointer. The key test loads a code table, looks up codes and runs the bindings
 * against a local MainSettings. The tables, flags and volume limits are global, so they are reset
 * before use or put back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "platform/osadapt.h"
#include "core/mainsettings.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/map_view_control.h"

namespace test_focus_keys {

ControlRecord Box(int16_t l, int16_t t, int16_t r, int16_t b) {
    ControlRecord c{};
    c.bitmap[0] = 1;
    c.left = l, c.top = t, c.right = r, c.bottom = b;
    c.enabled = 1;
    return c;
}

// The shown test is a plain function without arguments, so the tests steer its answer through this
// global.
int32_t g_KeyboardShown;
int32_t KeyboardShown() {
    return g_KeyboardShown;
}

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(screen, 0, sizeof screen);
        std::memset(keyboard, 0, sizeof keyboard);
        // The table outlives the fixture and still points into the previous one's members.
        g_FocusGroupTable.count = 0;
        g_FocusMoved = 0;
        // The screen group has to come first, because registering it starts the table afresh and
        // would drop a keyboard group already there.
        RegisterControlGroup(&screenFocus, FOCUS_SCREEN, &screenList);
        RegisterControlGroup(&keyboardFocus, FOCUS_LETTER_KEYBOARD, &keyboardList);
        SetFocusGroupShownTest(FOCUS_LETTER_KEYBOARD, KeyboardShown);
        g_KeyboardShown = 0;
    }
    ControlRecord screen[4];
    ControlRecord keyboard[1];
    ControlList screenList{4, screen};
    ControlList keyboardList{1, keyboard};
    uint16_t screenFocus = NO_FOCUS, keyboardFocus = NO_FOCUS;
};

TEST_F(FocusTest, MovesAsTheKeysSay) {
    struct Case {
        ControlRecord a, b, c;
        int32_t direction;
        int32_t keyboardShown;
        int32_t result;
        const char* why;
    } cases[] = {
        {Box(0, 0, 50, 50), Box(700, 0, 750, 50), Box(60, 200, 110, 250), DIR_RIGHT, 0, 1,
         "side by side at the same height: the overlap rule, whatever the distance"},
        {Box(0, 0, 50, 50), Box(100, 100, 150, 150), Box(100, -400, 150, -350), DIR_RIGHT, 0, 1,
         "nothing straight right: the nearer of the two diagonals"},
        {Box(0, 0, 50, 50), Box(0, 300, 50, 350), Box(0, 0, 0, 0), DIR_UP, 0, -1,
         "nothing up and nothing diagonal: -1"},
        {Box(0, 0, 50, 50), Box(400, 0, 450, 50), Box(0, 0, 0, 0), DIR_RIGHT, 1, -1,
         "the shown keyboard's key is nearer: the focus leaves the group"},
        {Box(0, 0, 50, 50), Box(400, 0, 450, 50), Box(0, 0, 0, 0), DIR_RIGHT, 0, 1,
         "a hidden keyboard is never chosen"},
    };
    for (const Case& c : cases) {
        screen[0] = c.a, screen[1] = c.b, screen[2] = c.c;
        screenList.count = 3;
        // Straight to the right of control 0 and 50 pixels from it, against 350 for the control at
        // x = 400. It therefore wins whenever the keyboard is shown.
        keyboard[0] = Box(100, 0, 150, 50);
        g_KeyboardShown = c.keyboardShown;
        // A successful move leaves this set, and the next move would then return -1 whatever the
        // boxes.
        g_FocusMoved = 0;
        EXPECT_EQ(MoveFocus(FOCUS_SCREEN, 0, c.direction, &g_FocusGroupTable), c.result) << c.why;
    }
    g_FocusMoved = 0;
    // The last case left the keyboard hidden, so its nearer key does not count and the focus
    // reaches control 1.
    screen[1] = Box(700, 0, 750, 50);
    EXPECT_EQ(MoveFocus(FOCUS_SCREEN, 0, DIR_RIGHT, &g_FocusGroupTable), 1);
    EXPECT_EQ(MoveFocus(FOCUS_SCREEN, 1, DIR_LEFT, &g_FocusGroupTable), -1)
        << "a second move before the next key-down moves nothing";
    EXPECT_EQ(screenFocus, 1);
}

TEST_F(FocusTest, RegisteringGroups) {
    EXPECT_EQ(g_FocusGroupTable.count, 2);
    // A null focus pointer takes no place in the table: the next registration returns 3, the new
    // count. The same pointer and kind registered again still adds a group.
    EXPECT_EQ(RegisterControlGroup(nullptr, 3, &screenList), 0);
    uint16_t f = 0;
    for (int i = 3; i <= 20; ++i)
        EXPECT_EQ(RegisterControlGroup(&f, 3, &screenList), i);
    EXPECT_EQ(RegisterControlGroup(&f, 3, &screenList), 20) << "a 21st group is ignored";
    EXPECT_EQ(RegisterControlGroup(&f, FOCUS_SCREEN, &screenList), 1) << "kind 0 starts afresh";
}

TEST(KeyBindings, CodesHandlersAndVolume) {
    KeyBinding saved[KEY_BINDING_COUNT];
    std::memcpy(saved, KeyBindingTable, sizeof saved);
    int16_t codes[KEY_BINDING_COUNT];
    for (int16_t& c : codes)
        c = -1;
    codes[16] = 117;
    codes[30] = 117; // the same code twice: the lower index binds
    codes[17] = 118;
    LoadKeyBindings(codes);
    EXPECT_EQ(FindKeyBinding(117), 16);
    EXPECT_EQ(FindKeyBinding(13), -1);
    // Unbound entries hold -1 themselves, yet looking up -1 must not find one of them.
    EXPECT_EQ(FindKeyBinding(-1), -1);
    // 2 and 9 map by adding 239, but 10 gives 240 and not 249.
    EXPECT_EQ(KeyToDirection(2), 241);
    EXPECT_EQ(KeyToDirection(9), 248);
    EXPECT_EQ(KeyToDirection(10), 240);
    EXPECT_EQ(RunKeyBinding(600, 0, 15, nullptr), 600) << "an index without a handler";
    EXPECT_EQ(RunKeyBinding(600, 0, 99, nullptr), 600);

    MainSettings s{};
    g_MainSettings = &s;
    g_NaviConfig.VolumeMode = 3;
    g_MinVolume = 0;
    g_MaxVolume = 1000;
    struct Case {
        uint32_t start;
        int32_t index;
        uint32_t after;
    } cases[] = {{1000, 16, 1000}, {950, 16, 1000}, {50, 17, 0}, {0, 17, 0}, {500, 16, 600}};
    for (const Case& c : cases) {
        SetVolume(c.start);
        EXPECT_EQ(RunKeyBinding(568, 0, c.index, nullptr), 568);
        // The key has to change both the stored setting and the volume in use.
        EXPECT_EQ(s.Volume, c.after) << c.start << " " << c.index;
        EXPECT_EQ(GetVolume(), c.after);
    }
    s.VoiceMuted = 1;
    RunKeyBinding(568, 0, 16, nullptr);
    EXPECT_EQ(s.Volume, 600u) << "muted: nothing";
    // The voice is still muted here, so this also shows that muting does not block the night key.
    RunKeyBinding(568, 0, KEY_NIGHT, nullptr);
    EXPECT_EQ(s.NightBySchedule, 1);
    EXPECT_EQ(RunKeyBinding(570, 0, KEY_SEARCH, nullptr), 570)
        << "nothing of the name search is set up from the simulation screen";
    // s is local, so the global pointer to it must be cleared before the test returns.
    g_MainSettings = nullptr;
    g_NaviConfig.VolumeMode = 0;
    g_MaxVolume = 65535;
    std::memcpy(KeyBindingTable, saved, sizeof saved);
}

} // namespace test_focus_keys
