// What the settings menu (598) and its six pages share: pending values edited on the page and
// written only by OK; leaving to the menu with a transition; the map button's rule while the
// route simulation's demo drive is paused; the keys; the draw order; check boxes and radio
// buttons as picture sets of the page's skin element. Main thread.
#pragma once

#include "hmi/screens/map/route_simulation_screen.h"

#include <cstdint>
#include <initializer_list>

struct ControlList;
struct InputEvent;

constexpr int32_t SETTINGS_MENU_SCREEN = 598;

// Transition kinds requested before a settings screen is left.
constexpr int32_t SETTINGS_STEP_TRANSITION = 6;  // into a page or back out of it
constexpr int32_t SETTINGS_LEAVE_TRANSITION = 5; // OK or cancel of a page
constexpr int32_t SETTINGS_MAP_TRANSITION = 3;   // the jump to the map

struct SettingsPage {
    int32_t screen;
    uint16_t* focus; // NO_FOCUS when none
    ControlList* list;
    int32_t (*command)(int32_t index); // the next screen
    void (*paint)();
    // Enter without a focus: false (a page) only focuses control 0; true (the menu) focuses
    // control 0 and runs it.
    bool enterRunsFirst;
    // Runs after the common pen-down handling (the sound page's slider); null: nothing.
    void (*penDown)(InputEvent* event);
    // Sees a key first; true when it took it (the sound page's knob keys); null: nothing.
    bool (*key)(InputEvent* event);
};

// The next screen id.
int32_t SettingsPageInput(const SettingsPage& page, InputEvent* event);

// Back to the menu: the transition, the menu's Enter; 598.
int32_t LeaveToSettingsMenu(int32_t page, int32_t transition);
// The map button: transition 3, then the route simulation (570) while its demo drive is paused
// (only when honourPause), else the main map.
int32_t SettingsPageToMap(int32_t page, bool honourPause);
bool DemoDrivePausedNow();

// Lays out controls 0..count-1 from the runs of `element`, gives the popup layers to the screen
// and registers the controls as the screen's focus group.
void LaySettingsControls(int32_t screen, int32_t element, int32_t count, uint16_t* focus,
                         ControlList* list);
// The page's frame before its own images: the common settings background, the focus, the
// title picture (`titleIndex` of `element`), the bottom bar when `bottomBar`.
void DrawSettingsFrame(int32_t element, int32_t titleIndex, ControlList* list, uint16_t focus,
                       bool bottomBar);
// Gives control `index` the four pictures of `element` from `first` (the on or off set of a
// check box or radio button); the state is kept.
void SetControlPictures(int32_t index, int32_t element, int32_t first);
// Controls whose look or text changes without a change of picture: painted on every draw.
void RepaintEveryDraw(std::initializer_list<int32_t> indexes);
// A toggle turns 0 into 1 and any other value into 0.
inline uint8_t ToggleSetting(uint32_t value) {
    return value == 0 ? 1 : 0;
}
// The page's texts: centred in control `index`, size code `size`, colour word `colour`, no
// background.
void DrawSettingsText(int32_t index, const char16_t* text, int32_t colour, int32_t size);
// The same in a colour given as RGB.
void DrawSettingsTextRgb(int32_t index, const char16_t* text, uint32_t rgb, int32_t size);
// The settings' save; a failed save is logged, the new values stay in memory.
void SaveSettings(uint32_t mask, const char* page);
