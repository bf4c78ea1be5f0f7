// The tools menu (584), the hub from the map to the user's data and the system's functions:
// address book, history tracks, settings, user cameras, route points, demonstrations (or the
// connected services where they are configured), help and leaving the program; and the about
// screen (597) with the product's title, the versions and the service lines. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t TOOLS_MENU_SCREEN = 584;
constexpr int32_t ABOUT_SCREEN = 597;
constexpr int32_t TOOLS_MENU_CONTROLS = 11;
constexpr int32_t ABOUT_CONTROLS = 3;

enum ToolsMenuControl : int32_t {
    TM_BACK = 0,
    TM_MAP = 1,
    TM_ADDRESS_BOOK = 2,
    TM_TRACKS = 3,
    TM_SETTINGS = 4,
    TM_CAMERAS = 5,
    TM_ROUTE_POINTS = 6,
    TM_DEMO = 7, // not offered where the connected services are
    TM_HELP = 8, // disabled without the help resource
    TM_LEAVE = 9,
    TM_SERVICES = 10, // only where the traffic or the one-key service is configured
};
constexpr int32_t TM_PICTURE_TITLE = 4 * TOOLS_MENU_CONTROLS;

enum AboutControl : int32_t { AB_PICTURE = 0, AB_BACK = 1, AB_MAP = 2 };
// Pictures of SKIN_ABOUT after the controls' runs: the plate from y = 50, the title bar.
constexpr int32_t AB_PICTURE_PLATE = 4 * ABOUT_CONTROLS;
constexpr int32_t AB_PICTURE_TITLE = AB_PICTURE_PLATE + 1;

// OpenToolsMenuScreen is declared with the screens the map opens (hmi/screen_manager.h).
void EnterToolsMenuScreen(int32_t from);
void CreateToolsMenuScreen();
void DrawToolsMenuScreen();
void PaintToolsMenuScreen();
int32_t OnToolsMenuInput(InputEvent* event, const ScreenRecord* record);
int32_t ToolsMenuCommand(int32_t index);
// 1 where the traffic or the one-key service is configured: the services replace the
// demonstrations.
int32_t ToolsMenuOffersServices();

void OpenAboutScreen(int32_t from, int32_t param);
void CreateAboutScreen();
void DrawAboutScreen();
void PaintAboutScreen();
int32_t OnAboutInput(InputEvent* event, const ScreenRecord* record);
int32_t AboutCommand(int32_t index);
// Top row of about line 1..5 on a screen `height` pixels high (each box is 30 rows high).
int32_t AboutLineTop(int32_t line, int32_t height);
