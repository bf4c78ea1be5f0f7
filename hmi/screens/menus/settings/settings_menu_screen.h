// The settings menu (598): the six settings pages (day and night, sound, voice, over-speed
// warning, map content, route options), the factory reset and, where the customer library
// offers it, the touch calibration. Opened by the tools menu and by the settings key (from the
// route simulation with the reset disabled). Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t SETTINGS_MENU_CONTROLS = 10;
enum SettingsMenuControl : int32_t {
    SMN_BACK = 0,
    SMN_MAP = 1,
    SMN_DAY_NIGHT = 2,
    SMN_SOUND = 3,
    SMN_VOICE = 4,
    SMN_SPEED_ALARM = 5,
    SMN_MAP_CONTENT = 6,
    SMN_FACTORY_RESET = 7,
    SMN_ROUTE_OPTIONS = 8,
    SMN_TOUCH_CALIBRATION = 9,
};
// SKIN_SETTINGS_MENU: the ten controls' runs, then the title bar.
constexpr int32_t SMN_PICTURE_TITLE = 4 * SETTINGS_MENU_CONTROLS;

void OpenSettingsMenuScreen(int32_t from, int32_t param);
void CreateSettingsMenuScreen();
void EnterSettingsMenuScreen(int32_t from);
void DrawSettingsMenuScreen();
void PaintSettingsMenuScreen();
int32_t OnSettingsMenuInput(InputEvent* event, const ScreenRecord* record);
int32_t SettingsMenuCommand(int32_t index);
// Where the menu was opened from (its back button leads there).
int32_t SettingsMenuOpener();
// 1 when the customer library has the touch calibration and the configuration offers it.
int32_t TouchCalibrationOffered();

// The Yes answer of the factory-reset question: every user setting to its default, the route
// and its points forgotten, the user's own data kept, everything saved.
void FactoryReset(uint16_t argument);
