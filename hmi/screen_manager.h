// Screen manager: the screen table, the current screen, switching, redraw and presentation,
// and the program's own window message AppMessage.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord {
    uint32_t id;
    void (*Paint)(); // draws and presents
    void (*Draw)();  // draws without presenting (popup layers go on top)
    // Next screen id: own id to stay, -1 to leave the program, another id once entered.
    int32_t (*OnInput)(InputEvent* event, const ScreenRecord* record);
    void (*Create)();
    void (*Open)(int32_t from, int32_t param);
    void (*Enter)(int32_t from); // may be empty: Create runs instead
    int32_t (*OnPenDown)(InputEvent* event, const ScreenRecord* record);
    int32_t (*OnPenUp)(InputEvent* event, const ScreenRecord* record);
    int32_t (*OnPenMove)(InputEvent* event, const ScreenRecord* record);
};

constexpr int32_t MAIN_MAP_SCREEN = 568;
constexpr int32_t MESSAGE_BOX_SCREEN = 613;
constexpr int32_t SCREEN_HISTORY_SIZE = 10;

extern const ScreenRecord ScreenTable[];
extern const int32_t ScreenTableRows;
// The rows the manager looks screens up in: ScreenTable unless a test installs its own.
extern const ScreenRecord* g_ScreenRows;
extern int32_t g_ScreenRowCount;
void UseScreenTable(const ScreenRecord* rows, int32_t count);

extern int32_t g_LastDrawnScreenId;
extern int32_t g_RedrawBusy;
extern int32_t g_WindowCovered;
extern int32_t g_DemoPausedByCover;
extern int32_t g_FirstPaintDone;
extern int32_t g_ScreenHistory[SCREEN_HISTORY_SIZE];
extern int32_t g_ScreenHistoryTop;

const ScreenRecord* FindScreenRecord(int32_t id);
int32_t FindScreenIndex();
int32_t SwitchScreen(int32_t from, int32_t to);
int32_t ReturnToMap();
int32_t ReturnToMapEntry();
void PushScreenHistory(int32_t id);
int32_t PopScreenHistory();
void RedrawScreen();
void PaintCurrentScreenAndWait();
void ReenterCurrentScreen();
void PresentFrame(int16_t surface, int32_t flag);
void OnPaintMessage();
int32_t IsMapFamilyScreen(int32_t id);
int32_t IsPointMapScreen();
int32_t IsCarMapScreen();
// Copies an RGB565 frame to the main window on 24- and 32-bit displays; 0 when nothing was
// copied (other depths: the caller presents the frame itself).
int32_t BlitBackBufferToWindow(const uint16_t* pixels, int32_t width, int32_t height);
int32_t GetDisplayBitDepth();
int32_t QueryDisplayBitDepth();
void PresentSurfaceGdi(int16_t surface);
// The display surface of MapDrawParams; surface 2 until the map view exists.
int16_t GetDisplaySurface();
// Top-level window enumeration callback of the covered-window test.
win::BOOL FindCoveringWindow(win::HWND window, win::LPARAM unused);

void OpenMainMapScreen(int32_t from, int32_t param);
void OpenMapInfoScreen(int32_t from, int32_t page);
void OpenEngineeringScreen(int32_t from, int32_t param);
void OpenVksMainScreen(int32_t from, int32_t param);
void OpenVksCallScreen(int32_t from, int32_t param);
// Screens the main map opens (the route menu: hmi/screens/menus/route/route_menu_screen.h).
void OpenRouteMenuScreen(int32_t from, int32_t param);
void OpenFrequentPlacesScreen(int32_t from, int32_t param);
void OpenAroundSearchScreen(int32_t from, int32_t param);
void OpenNearbyMenuScreen(int32_t from, int32_t param);
void OpenAroundPoiListScreen(int32_t from, int32_t category);
// The district name search (621), opened from the route menu.
void OpenDistrictNameSearchScreen(int32_t from, int32_t param);
// The route simulation screen (570).
void OpenRouteSimulationScreen(int32_t from, int32_t param);
void OpenToolsMenuScreen(int32_t from, int32_t param);
// The settings menu (598): hmi/screens/menus/settings/settings_menu_screen.h.
void OpenSettingsMenuScreen(int32_t from, int32_t param);
// The gesture screen (567), opened by the stroke capture from the main map.
void OpenGestureScreen(int32_t from, int32_t param);
// A screen's name in the screen list ("" for an id it does not hold).
const char* ScreenNameOf(int32_t id);
// Opens the name search (615) from `from` with `param`; 615.
int32_t GoToNameSearch(int32_t from, int32_t param);
