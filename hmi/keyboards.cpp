/*
 * Drives two 26-key on-screen keyboards through shared helpers that take the Keyboard record to
 * work on; the public functions mostly bind a helper to the letter or the symbol record. Set-up
 * lays out the keys, then pushes the popup layer and registers the focus group. Events reach
 * Input, which remembers the pressed key in focus and hands a completed press to the type
 * callback, and from there its character goes to the input field. Greyed letters are worked out at
 * paint time, just before the keys are drawn.
 */
#include "hmi/keyboards.h"

#include "core/config.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "search/keyword_search.h"

// The list points at the record's own keys, so a copied Keyboard would still refer to the keys of
// the original.
Keyboard g_LetterKeyboard = {{}, {KEYBOARD_KEYS, g_LetterKeyboard.keys}, NO_FOCUS, 0, {}};
Keyboard g_SymbolKeyboard = {{}, {KEYBOARD_KEYS, g_SymbolKeyboard.keys}, NO_FOCUS, 0, {}};

namespace {

constexpr char16_t kSymbols[KEYBOARD_KEYS + 1] = u"0123456789.,;_\"+-:()/@#*%&";

// Resets every key record, which also drops greying and pressed states. Each key owns four
// consecutive pictures, so key 2 starts at picture 8.
void Layout(Keyboard& k, int32_t element) {
    k.list = {KEYBOARD_KEYS, k.keys};
    for (int32_t i = 0; i < KEYBOARD_KEYS; ++i) {
        k.keys[i] = ControlRecord{};
        PlaceSkinControl(&k.keys[i], element, i * 4);
    }
}

// The layout callback fills the control list before the group is registered with it. The layer
// starts active, so a caller that wants the keyboard hidden must clear the flag afterwards.
void SetUp(Keyboard& k, int32_t host, void (*layout)(), int32_t (*input)(InputEvent*, PopupLayer*),
           void (*paint)(), int32_t kind, GroupShownFn shown) {
    k.focus = NO_FOCUS;
    layout();
    k.host = host;
    k.layer = {1, input, paint};
    PushPopupLayer(&k.layer);
    RegisterControlGroup(&k.focus, kind, &k.list);
    SetFocusGroupShownTest(kind, shown);
}

// An index of -1 leaves the focus alone and types nothing. A key in 0..25 takes the focus, sends
// its character and answers with the host.
int32_t Type(Keyboard& k, int32_t i, char16_t character) {
    if (i != -1) k.focus = uint16_t(i);
    if (i < 0 || i >= KEYBOARD_KEYS) return 0;
    InputFieldApplyKey(character);
    return k.host;
}

// The range test depends on the order of the key codes: a code inserted between KEY_SEARCH and
// KEY_CLEAR_ROUTE is forwarded too.
bool ForwardedKey(int32_t index) {
    return index == KEY_MENU || index == KEY_ZOOM_IN || index == KEY_ZOOM_OUT || index == KEY_MAP ||
           index == KEY_VOLUME_UP || index == KEY_VOLUME_DOWN ||
           (index >= KEY_SEARCH && index <= KEY_CLEAR_ROUTE);
}

int32_t Input(Keyboard& k, InputEvent* event, int32_t (*type)(int32_t), void (*paint)(),
              int32_t kind) {
    if (event == nullptr) return 0;
    if (event->type == 1) {
        const int32_t hit = ControlHitTest(&k.list, event);
        if (hit < 0) return 0;
        ResetGroupFocus();
        // Stored after the group reset, so that the reset cannot wipe the new focus.
        k.focus = uint16_t(hit);
        PressControl(int16_t(hit), &k.list);
        return k.host;
    }
    if (event->type == 2) {
        int32_t result = 0;
        // A key types on release, and only if the pen is still over the key it pressed; sliding
        // off cancels it.
        if (k.focus != NO_FOCUS && ControlHitTest(&k.list, event) == k.focus)
            result = type(k.focus);
        if (k.focus != NO_FOCUS) ReleaseControl(k.focus, &k.list);
        return result;
    }
    if (event->type != 0) return 0;
    const int32_t index = event->key;
    if (index == KEY_CONFIRM) return k.focus != NO_FOCUS ? type(k.focus) : 0;
    if (index == KEY_CANCEL) {
        k.focus = NO_FOCUS;
        return 0;
    }
    if (index >= 2 && index <= 9) {
        // Direction keys move an existing focus but do not create one.
        if (k.focus == NO_FOCUS) return 0;
        return MoveFocus(kind, k.focus, KeyToDirection(index), &g_FocusGroupTable) >= 0 ? k.host
                                                                                        : 0;
    }
    if (ForwardedKey(index)) return RunKeyBinding(k.host, 0, index, paint);
    return 0;
}

void Paint(Keyboard& k) {
    SetFocusControl(&k.list, k.focus == NO_FOCUS ? -1 : k.focus, GetDisplaySurface());
    PaintControls(&k.list);
}

} // namespace

void LayoutLetterKeyboard() {
    Layout(g_LetterKeyboard, SKIN_LETTER_KEYS);
    // The fresh records are all enabled, so the remembered mask is cleared to match them.
    ClearInitialKeyMask();
}

void LayoutSymbolKeyboard() {
    Layout(g_SymbolKeyboard, SKIN_SYMBOL_KEYS);
}

void SetUpLetterKeyboard(int32_t host) {
    SetUp(g_LetterKeyboard, host, LayoutLetterKeyboard, HandleLetterKeyboardEvent,
          PaintLetterKeyboard, FOCUS_LETTER_KEYBOARD, IsLetterKeyboardShown);
}

void SetUpSymbolKeyboard(int32_t host) {
    SetUp(g_SymbolKeyboard, host, LayoutSymbolKeyboard, HandleSymbolKeyboardEvent,
          PaintSymbolKeyboard, FOCUS_SYMBOL_KEYBOARD, IsSymbolKeyboardShown);
}

void SetLetterKeyboardShown(uint32_t flag) {
    g_LetterKeyboard.layer.active = flag;
}
void SetSymbolKeyboardShown(uint32_t flag) {
    g_SymbolKeyboard.layer.active = flag;
}
int32_t IsLetterKeyboardShown() {
    return g_LetterKeyboard.layer.active != 0 ? 1 : 0;
}
int32_t IsSymbolKeyboardShown() {
    return g_SymbolKeyboard.layer.active != 0 ? 1 : 0;
}

char16_t LetterKeyCharacter(int32_t i) {
    return i >= 0 && i < KEYBOARD_KEYS ? char16_t(u'A' + i) : 0;
}

char16_t SymbolKeyCharacter(int32_t i) {
    // Index 10 gives the full stop and index 25 the ampersand.
    return i >= 0 && i < KEYBOARD_KEYS ? kSymbols[i] : 0;
}

int32_t TypeLetterKey(int32_t i) {
    return Type(g_LetterKeyboard, i, LetterKeyCharacter(i));
}

int32_t TypeSymbolKey(int32_t i) {
    return Type(g_SymbolKeyboard, i, SymbolKeyCharacter(i));
}

// State 3 is the disabled look. A mask starting 1, 0 leaves A enabled and greys B; a null mask
// enables all letters again.
void ApplyInitialsMask(const uint8_t* mask) {
    Keyboard& k = g_LetterKeyboard;
    for (int32_t i = 0; i < KEYBOARD_KEYS; ++i) {
        const bool disabled = mask != nullptr && mask[i] == 0;
        ControlRecord& key = k.keys[i];
        // A focused letter keeps its look unless it was greyed before.
        if (i == k.focus && !disabled && key.state != 3) continue;
        key.state = disabled ? 3 : 0;
    }
}

int32_t HandleLetterKeyboardEvent(InputEvent* event, PopupLayer*) {
    return Input(g_LetterKeyboard, event, TypeLetterKey, PaintLetterKeyboard,
                 FOCUS_LETTER_KEYBOARD);
}

int32_t HandleSymbolKeyboardEvent(InputEvent* event, PopupLayer*) {
    return Input(g_SymbolKeyboard, event, TypeSymbolKey, PaintSymbolKeyboard,
                 FOCUS_SYMBOL_KEYBOARD);
}

void PaintLetterKeyboard() {
    // Outside the open letter panel the mask is not applied and the keys keep their last states.
    if (GetInputFrameState() == INPUT_FRAME_PANEL_OPEN && GetInputMethod() == INPUT_METHOD_LETTERS)
        ApplyInitialsMask(GetInitialKeyMask());
    Paint(g_LetterKeyboard);
}

void PaintSymbolKeyboard() {
    Paint(g_SymbolKeyboard);
}
