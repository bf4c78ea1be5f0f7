// The demonstration menus: the menu (649) the tools menu opens, its routes driven by the
// simulation in the current view (610) or in the 3D view (650), the rotation show's cities (651)
// and their places (652..655), and the entry page (607) that nothing opens. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t DEMO_ENTRY_SCREEN = 607;
constexpr int32_t DEMO_ROUTE_SCREEN = 610;
constexpr int32_t DEMO_MENU_SCREEN = 649;
constexpr int32_t DEMO_3D_ROUTE_SCREEN = 650;
constexpr int32_t ROTATION_CITY_SCREEN = 651;
constexpr int32_t ROTATION_PLACE_SCREEN_FIRST = 652; // Beijing, Shanghai, Guangzhou, Shenzhen

enum DemoMenuControl : int32_t {
    DM_BACK = 0,
    DM_MAP = 1,
    DM_ROUTES = 3,
    DM_3D_ROUTES = 4,
    DM_ROTATION = 5
};
enum DemoRouteControl : int32_t { DR_PICTURE = 0, DR_BACK = 1, DR_MAP = 2, DR_FIRST_ROUTE = 3 };

// The rows of the screen table: each screen id's Paint, Draw, OnInput, Create, Open, Enter.
template <int Id>
void PaintDemoScreen();
template <int Id>
void DrawDemoScreen();
template <int Id>
int32_t OnDemoScreenInput(InputEvent* event, const ScreenRecord* record);
template <int Id>
void CreateDemoScreen();
template <int Id>
void OpenDemoScreen(int32_t from, int32_t param);
template <int Id>
void EnterDemoScreen(int32_t from);

// The command of control `index` on screen `id`: the next screen.
int32_t DemoScreenCommand(int32_t id, int32_t index);
// What the screen holds: its opener, its focus (65535 none), its pen parity (652..655).
int32_t DemoScreenFrom(int32_t id);
uint16_t DemoScreenFocus(int32_t id);
uint8_t DemoScreenPenParity(int32_t id);

#define DEMO_SCREEN_ROW(id)                                                                        \
    {                                                                                              \
        id, PaintDemoScreen<id>, DrawDemoScreen<id>, OnDemoScreenInput<id>, CreateDemoScreen<id>,  \
            OpenDemoScreen<id>, EnterDemoScreen<id>, nullptr, nullptr, nullptr                     \
    }
