// The keys of a menu screen through the port, as a driver's keyboard sends them: Esc, Enter
// without a focus, a key the screen ignores, an arrow (it stays on the screen), and Enter on the
// focused back button.
// Each screen's probe gives its screen id, its focused control and its controls' centres.
#pragma once

#include "tests/harness/harness.h"
#include "port/win_display.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace screen_keys {

constexpr unsigned kEnter = 13, kEsc = 27, kDown = 40, kIgnored = 'Z';
constexpr int kOffX = 400, kOffY = 8; // the title bar: no control of these screens lies there

struct Case {
    int32_t screen, from, param;
    bool enterFocusesFirst; // Enter without a focus focuses control 0 (else it does nothing)
    int32_t escTo;          // the screen Esc leads to; -1: Esc clears the focus
    int32_t back, backTo;   // the back control and where it leads
};

// `open(c)` opens the screen as its caller does and returns its probe; `read()` reads it.
template <class Open, class Read>
void Check(const Case& c, Open open, Read read) {
    SCOPED_TRACE(c.screen);
    auto key = [&](unsigned vk) {
        HarnessKey(vk);
        HarnessAdvance(200);
        return read();
    };
    auto p = open(c);
    ASSERT_EQ(p.screen, c.screen);
    p = key(kEsc);
    if (c.escTo >= 0) {
        EXPECT_EQ(p.screen, c.escTo);
        p = open(c);
        ASSERT_EQ(p.screen, c.screen);
    } else {
        EXPECT_EQ(p.screen, c.screen);
        EXPECT_EQ(p.focus, -1) << "Esc clears the focus";
    }
    if (p.focus == -1) { // (a screen reopened after Esc may keep its opening focus)
        p = key(kEnter);
        EXPECT_EQ(p.screen, c.screen) << "Enter without a focus runs nothing";
        EXPECT_EQ(p.focus, c.enterFocusesFirst ? 0 : -1);
    }
    // The pen on back focuses it without running it (released elsewhere).
    HarnessPen(port::kPenDown, p.centreX[c.back], p.centreY[c.back]);
    HarnessPen(port::kPenUp, kOffX, kOffY);
    HarnessAdvance(200);
    p = read();
    ASSERT_EQ(p.screen, c.screen);
    EXPECT_EQ(p.focus, c.back);
    p = key(kIgnored);
    EXPECT_EQ(p.screen, c.screen);
    EXPECT_EQ(p.focus, c.back) << "a key without a binding here changes nothing";
    p = key(kDown);
    EXPECT_EQ(p.screen, c.screen) << "an arrow only moves the focus";
    HarnessPen(port::kPenDown, p.centreX[c.back], p.centreY[c.back]);
    HarnessPen(port::kPenUp, kOffX, kOffY);
    HarnessAdvance(200);
    p = key(kEnter);
    EXPECT_EQ(p.screen, c.backTo) << "Enter runs the focused back";
}

} // namespace screen_keys
