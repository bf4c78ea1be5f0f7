// Hardware keys: the key-binding table maps a virtual-key code to an index, and the indexes
// that screens do not handle themselves run program-wide handlers (zoom, volume, night mode,
// map panning, going to the map or the menus, leaving). The configuration's last 63 entries
// replace all 63 codes at start-up.
#pragma once

#include <cstdint>

constexpr int32_t KEY_BINDING_COUNT = 63;

enum KeyIndex : int32_t {
    KEY_CONFIRM = 0,
    KEY_CANCEL = 1,
    KEY_UP = 2, // 2..9: the arrows and diagonals
    KEY_DOWN_RIGHT = 9,
    KEY_MENU = 10,
    KEY_ZOOM_IN = 11,
    KEY_ZOOM_OUT = 12,
    KEY_EMPTY = 13,
    KEY_MAP = 14,
    KEY_BACKSPACE = 15,
    KEY_VOLUME_UP = 16,
    KEY_VOLUME_DOWN = 17,
    KEY_DIGIT_0 = 18,
    KEY_LETTER_A = 28,
    KEY_SEARCH = 54,
    KEY_NIGHT = 55,
    KEY_VIEW_MODE = 56,
    KEY_MUTE = 57,
    KEY_SETTINGS = 58,
    KEY_CLEAR_ROUTE = 59,
    KEY_QUIT = 60,
};

// screen id, argument for the menu it may open, the screen's Paint; returns the next screen.
using KeyHandler = int32_t (*)(int32_t screen, int32_t arg, void (*paint)());

struct KeyBinding {
    int32_t code; // virtual-key code, -1 = no key
    KeyHandler handler;
};

extern KeyBinding KeyBindingTable[KEY_BINDING_COUNT];

// Takes the configured codes (-1 = no key).
void LoadKeyBindings(const int16_t* codes);
// The first index whose code equals the key, -1 when none (the key poll's lookup).
int32_t FindKeyCodeIndex(int32_t keyCode);
// The same, but no key (-1) is never bound.
int32_t FindKeyBinding(int32_t keyCode);
int32_t RunKeyBinding(int32_t screen, int32_t arg, int32_t index, void (*paint)());
// 2..9 -> 241..248, anything else 240.
int32_t KeyToDirection(int32_t index);
// What a simple screen does with a key: its own id, or the binding's answer.
int32_t ScreenKeyDefault(int32_t screen, int32_t index, void (*paint)());

int32_t PanMapKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t ToolsMenuKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t ZoomInKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t ZoomOutKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t EmptyKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t HomeKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t VolumeUpKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t VolumeDownKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t NameSearchKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t NightKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t ViewModeKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t MuteKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t SettingsKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t ClearRouteKeyHandler(int32_t screen, int32_t arg, void (*paint)());
int32_t QuitKeyHandler(int32_t screen, int32_t arg, void (*paint)());
void PostTap(int32_t x, int32_t y);
