// The two small menus that choose where a nearby search looks: near the destination, along the
// route, or near the car (near the map cursor when the search did not start on a map screen).
// The nearby menu (585) comes before the around search (624) while its switch is on, and can
// switch itself off; the nearby options (587) offer the same choice from within the around
// search (624, 626) and go back to it. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t NEARBY_MENU_SCREEN = 585;
constexpr int32_t NEARBY_OPTIONS_SCREEN = 587;
constexpr int32_t NEARBY_MENU_CONTROLS = 7;
constexpr int32_t NEARBY_OPTIONS_CONTROLS = 5;

enum NearbyControl : int32_t {
    NB_BACK = 0,
    NB_MAP = 1,
    NB_DESTINATION = 2,
    NB_ALONG_ROUTE = 3,
    NB_NEAR_CAR = 4, // near the map cursor when not started on a map screen
    NB_SWITCH = 5,   // 585 only: the box of "show this menu"
    NB_SWITCH_LABEL = 6,
};

// Pictures of SKIN_NEARBY_MENU after the controls' runs: near-the-cursor set of control 4, the
// switch's off set, the picture for a start on a map screen, the other picture, the title bar.
constexpr int32_t NB_PICTURE_NEAR_CURSOR = 4 * NEARBY_MENU_CONTROLS;
constexpr int32_t NB_PICTURE_SWITCH_OFF = NB_PICTURE_NEAR_CURSOR + 4;
constexpr int32_t NB_PICTURE_FROM_MAP = NB_PICTURE_SWITCH_OFF + 4;
constexpr int32_t NB_PICTURE_ELSEWHERE = NB_PICTURE_FROM_MAP + 1;
constexpr int32_t NB_PICTURE_TITLE = NB_PICTURE_ELSEWHERE + 1;
// The same of SKIN_NEARBY_OPTIONS (no switch).
constexpr int32_t NO_PICTURE_NEAR_CURSOR = 4 * NEARBY_OPTIONS_CONTROLS;
constexpr int32_t NO_PICTURE_FROM_MAP = NO_PICTURE_NEAR_CURSOR + 4;
constexpr int32_t NO_PICTURE_ELSEWHERE = NO_PICTURE_FROM_MAP + 1;
constexpr int32_t NO_PICTURE_TITLE = NO_PICTURE_ELSEWHERE + 1;

// OpenNearbyMenuScreen is declared with the screens the map opens (hmi/screen_manager.h).
void CreateNearbyMenuScreen();
void DrawNearbyMenuScreen();
void PaintNearbyMenuScreen();
int32_t OnNearbyMenuInput(InputEvent* event, const ScreenRecord* record);
int32_t NearbyMenuCommand(int32_t index);
// 1 when the nearby menu was last opened from map screen 568 or 569.
int32_t IsNearbyMenuFromMap();
// Who opened the nearby menu last.
int32_t NearbyMenuOpener();

void OpenNearbyOptionsScreen(int32_t from, int32_t param);
void CreateNearbyOptionsScreen();
void DrawNearbyOptionsScreen();
void PaintNearbyOptionsScreen();
int32_t OnNearbyOptionsInput(InputEvent* event, const ScreenRecord* record);
int32_t NearbyOptionsCommand(int32_t index);
