// The input frame's two on-screen keyboards: 26 capital letters (pinyin initials and Latin
// names) and ten digits with sixteen punctuation characters. Each is a popup layer of its own
// that the frame activates while its panel is open; a key appends its character to the one
// input field. The letter keyboard greys the letters that cannot extend the typed initials to
// any name in the open index. Main thread only.
#pragma once

#include <cstdint>

#include "hmi/controls.h"
#include "hmi/popups.h"

struct InputEvent;

constexpr int32_t KEYBOARD_KEYS = 26;

struct Keyboard {
    ControlRecord keys[KEYBOARD_KEYS]; // key i: normal, pressed, focused, disabled
    ControlList list;
    uint16_t focus; // NO_FOCUS none
    int32_t host;   // the frame's host; the key handlers return it
    PopupLayer layer;
};
extern Keyboard g_LetterKeyboard;
extern Keyboard g_SymbolKeyboard;

void SetUpLetterKeyboard(int32_t host);
void SetUpSymbolKeyboard(int32_t host);
void LayoutLetterKeyboard();
void LayoutSymbolKeyboard();
void SetLetterKeyboardShown(uint32_t flag);
void SetSymbolKeyboardShown(uint32_t flag);
int32_t IsLetterKeyboardShown();
int32_t IsSymbolKeyboardShown();

// The character key i types; 0 outside 0..25.
char16_t LetterKeyCharacter(int32_t i);
char16_t SymbolKeyCharacter(int32_t i);
// Types key i: the host, 0 for an index outside 0..25.
int32_t TypeLetterKey(int32_t i);
int32_t TypeSymbolKey(int32_t i);
// Null or 26 bytes, one per letter: 0 greys the letter.
void ApplyInitialsMask(const uint8_t* mask);

int32_t HandleLetterKeyboardEvent(InputEvent* event, PopupLayer* layer);
int32_t HandleSymbolKeyboardEvent(InputEvent* event, PopupLayer* layer);
void PaintLetterKeyboard();
void PaintSymbolKeyboard();
