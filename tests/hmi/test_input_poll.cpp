/*
 * Posts window messages to a test window and checks the input events the poll makes of them. A
 * poll takes a message off the queue, so each check posts first and polls afterwards, and a second
 * poll shows that nothing was left. Key releases are translated through the global binding table,
 * which the first test replaces and later restores. The counted poll delivers the same events and
 * also keeps a global count of pen-ups while its switch is on.
 */
#include "hmi/input_dispatch.h"
#include "hmi/keybind.h"

#include "tests/platform/window_fixture.h"

namespace test_input_poll {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using InputPoll = WindowTest;

TEST_F(InputPoll, PollInputEventTurnsMessagesIntoEvents) {
    int16_t codes[KEY_BINDING_COUNT];
    for (int16_t& c : codes)
        c = -1;
    // Slot 5 is the one slot bound, to code 0x26, so releasing that key must report key 5, while
    // 0x41 finds no slot and reports 0xFFFF.
    codes[5] = 0x26;
    int16_t builtIn[KEY_BINDING_COUNT];
    // LoadKeyBindings() changes the shared table, so the built-in codes are copied first and
    // loaded again at the end.
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i)
        builtIn[i] = int16_t(KeyBindingTable[i].code);
    LoadKeyBindings(codes);
    InputEvent e{};
    // Empty queue.
    EXPECT_EQ(PollInputEvent(&e), 0);
    EXPECT_EQ(e.type, 0xFFFF);
    EXPECT_EQ(e.key, 0xFFFF);

    struct Case {
        win::UINT message;
        win::WPARAM wParam;
        int result;
        uint16_t type, key, x, y;
    };
    const win::LPARAM at = win::MAKELPARAM(120, 340);
    const Case cases[] = {
        {win::WM_KEYUP, 0x26, 1, 0, 5, 0, 0},      // bound key
        {win::WM_KEYUP, 0x41, 1, 0, 0xFFFF, 0, 0}, // no binding
        {win::WM_KEYDOWN, 0x26, 0, 0xFFFF, 0xFFFF, 0, 0},
        {win::WM_CHAR, 'a', 0, 0xFFFF, 0xFFFF, 0, 0},
        {win::WM_TIMER, 10, 0, 0xFFFF, 0xFFFF, 0, 0}, // dropped with the range
        {win::WM_MOUSEMOVE, 0, 0, 1, 0, 120, 340},    // a move reads as a down, result 0
        {win::WM_LBUTTONDOWN, 0, 1, 1, 0, 120, 340},
        {win::WM_LBUTTONUP, 0, 1, 2, 0, 120, 340},
        {win::WM_LBUTTONDBLCLK, 0, 0, 0xFFFF, 0xFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        Post(c.message, c.wParam, at);
        e = InputEvent{};
        EXPECT_EQ(PollInputEvent(&e), c.result) << c.message;
        EXPECT_EQ(e.type, c.type) << c.message;
        EXPECT_EQ(e.key, c.key) << c.message;
        EXPECT_EQ(e.x, c.x) << c.message;
        EXPECT_EQ(e.y, c.y) << c.message;
        // The message was taken off the queue.
        EXPECT_EQ(PollInputEvent(&e), 0) << c.message;
        EXPECT_EQ(e.type, 0xFFFF);
    }
    // Messages outside 256..522 stay queued.
    Post(win::WM_USER, 0, 0);
    // WM_USER is 1024, above the polled range, so the poll reports an empty queue and the message
    // can still be fetched directly.
    EXPECT_EQ(PollInputEvent(&e), 0);
    win::MSG msg;
    EXPECT_TRUE(win::PeekMessageW(&msg, window_, win::WM_USER, win::WM_USER, win::PM_REMOVE));
    EXPECT_EQ(msg.message, win::WM_USER);
    LoadKeyBindings(builtIn);
}

TEST_F(InputPoll, CountedPollCountsPenUpsWhileCountingIsOn) {
    g_TouchUpCount = 0;
    g_TouchCountingOn = 1;
    InputEvent e{};
    Post(win::WM_LBUTTONDOWN, 0, 0);
    Post(win::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(PollInputEventCounted(&e), 1);
    EXPECT_EQ(PollInputEventCounted(&e), 1);
    EXPECT_EQ(g_TouchUpCount, 1u);
    // Switching the count off does not stop delivery: the pen-up still gives result 1, but the
    // count stays at 1.
    g_TouchCountingOn = 0;
    Post(win::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(PollInputEventCounted(&e), 1);
    EXPECT_EQ(g_TouchUpCount, 1u);
}

} // namespace test_input_poll
