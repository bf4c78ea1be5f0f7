// Punctuation as a user writes it with the pen on the handwriting panel: the common forms of
// . - : ( ) ' and of the other marks the few-stroke rules read, in the pixels of the landscape
// writing area (384 x 222), each point where the panel keeps it (more than 5 px from the one
// before), with the first candidate the panel offers (range 511, its first usable code), the
// first in the symbols' own range (0x40) and why. Where the recogniser's rules as they are
// written put another form first (a dot's "‧" before ".", a wide line's "一" or "_"), that form
// is the answer. Shared by the recogniser's tests, the panel's end-to-end test and hwr_evaluate.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HwrMark {
    char16_t mark;    // what the user meant
    const char* what; // how it is written
    std::vector<std::vector<std::pair<int16_t, int16_t>>> strokes;
    std::u16string panel; // the panel's first usable code is one of these
    std::u16string own;   // the first code with range 0x40 is one of these
    const char* why;
};

const std::vector<HwrMark>& HwrMarks();
// The panel's point list of a mark: (-1, -1) after each stroke, (-2, -2) at the end.
std::vector<int16_t> HwrMarkPen(const HwrMark& mark);
