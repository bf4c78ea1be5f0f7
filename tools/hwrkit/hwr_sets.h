// The held-out writings the recogniser is measured on (docs/handwriting.md): each set a writer
// and a change of stroke order or direction, from seeds that training never draws, so that no
// writing of a set was ever trained on. Shared by the accuracy tests, hwr_evaluate and the
// benchmark.
#pragma once

#include "tools/hwrkit/pen_simulator.h"

#include <cstdint>
#include <vector>

struct HwrResult;

enum class HwrSet {
    Clean,        // C: the medians as they are
    Writer,       // V: the training writer's variations
    Reversed,     // R: as V, one stroke written end to start
    Reordered,    // O: as V, neighbours swapped or a stroke moved two or three places
    OtherHand,    // H: another writer (PenStyle::Hand), three writings in ten with one of its
                  // own orders or directions
    HandReversed, // HR: that writer with one stroke reversed
    Careless,     // N: wider variations, hooks, strokes joined or swapped, shaky lines
};
constexpr int32_t kHwrSetCount = 7;
const char* HwrSetName(HwrSet set);
// Writing k of the set for a character (or a kit writing's private-use code).
std::vector<int16_t> HwrSetPen(const HanziMedians& medians, uint16_t code, HwrSet set, int32_t k);

// How the handwriting panel reads a result: the codes it may offer (printable ASCII,
// U+4E00..U+9FA5, U+3007; nothing for a gesture's key code alone), the rank of `want` among its
// first ten, -1 when absent, and its first usable code, 0 when none.
bool HwrPanelUsable(uint16_t code);
int32_t HwrPanelRank(const HwrResult* result, uint16_t want);
uint16_t HwrPanelFirst(const HwrResult* result);
// A letter written alike in both cases (COPSVWXZ) read as the other case counts as read.
bool HwrSameLetter(uint16_t got, uint16_t want);
// Shapes no recogniser can tell apart in one writing, which the panel offers both of: a ring
// (0 O o), an upright line (1 l I |), a flat line (- _ 一), a cross (+ 十), a slanted cross
// (x X), a serifed I and 工, and a comma and an apostrophe, one shape at two heights.
bool HwrSameShape(uint16_t a, uint16_t b);
// The form the recogniser's rules as they are written put first for a mark, counted as its
// answer where a set's own range is read: a dot is "‧" and "." at one score, "‧" first; a wide
// flat line keeps the template's "_" ahead of the "-" the rules add behind it; a tick is "," and
// "'" at one score, "," first.
bool HwrRulesForm(uint16_t got, uint16_t want);
// The ASCII punctuation marks: ! " ' ( ) , - . / : ; ? [ ] { }.
bool HwrIsAsciiPunctuation(uint16_t code);
