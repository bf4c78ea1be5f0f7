// The help screen (609): pages that come wholly from the help resource, each a background and up
// to 100 items (picture buttons, text buttons, description panels), with a stack of the pages
// visited so that a page can lead back to the one that opened it. Items go back, go to the map,
// go to another page (with or without a transition) or start a demonstration (a route in 2D or
// 3D, a map-rotation show), which comes back to the same page with its focus. Main thread.
#pragma once

#include <cstdint>

#include "hmi/screens/menus/help/help_resource.h"

struct InputEvent;
struct ScreenRecord;

constexpr int32_t HELP_SCREEN = 609;
constexpr int32_t HELP_STACK_LIMIT = 100;

struct HelpPageEntry {
    uint32_t page;
    uint8_t focus;
};
struct HelpPageStack {
    HelpPageEntry entry[HELP_STACK_LIMIT];
    uint8_t depth; // the top entry is the page on screen
};

extern HelpPageStack g_HelpPageStack;
extern int16_t g_HelpFocus; // -1 none
extern HelpBackground g_HelpBackground;
extern HelpItem g_HelpItems[HELP_ITEM_LIMIT];

// Help item actions.
enum HelpAction : uint16_t {
    HELP_BACK = 1,
    HELP_GO_TO_PAGE = 2,
    HELP_TO_MAP = 3,
    HELP_DEMO_ROUTE = 4,
    HELP_DEMO_3D_ROUTE = 5,
    HELP_DEMO_ROUTE_TOO = 6,
    HELP_ROTATION_SHOW = 7,
    HELP_PAGE_CUBE = 8, // 8..13: to a page with transition 6, 3, 1, 2, 4, 5
    HELP_PAGE_SLIDE_OUT_TOP = 13,
};

void OpenHelpScreen(int32_t from, int32_t param);
void CreateHelpScreen();
void EnterHelpScreen(int32_t from);
void DrawHelpScreen();
void PaintHelpScreen();
int32_t OnHelpInput(InputEvent* event, const ScreenRecord* record);
int32_t OnHelpKey(int32_t key);

void LoadCurrentHelpPage();
// 0, or -1 when the resource has no such page (nothing changes then).
int32_t GoToHelpPage(int32_t page);
void ClearHelpPageStack();
// Next screen id.
int32_t RunHelpItem(int32_t index);
int32_t StartHelpDemoRoute(int32_t preset);
int32_t StartHelp3DDemoRoute(int32_t preset);
int32_t StartHelpRotationShow(int32_t place);
// The last enabled item not disabled whose rectangle strictly holds the point, -1 none.
int32_t HelpHitTest(int32_t x, int32_t y);
// The first item with that id, -1 when none or for id 255.
int32_t FindHelpItemById(int32_t id);
int32_t HelpItemCount();
int32_t HelpOpener();

void DrawHelpItems();
void DrawHelpItemText(int32_t l, int32_t t, int32_t r, int32_t b, const char16_t* text,
                      uint32_t colour, int32_t fontCode, int32_t alignment);
// Lines drawn (see docs/help.md).
int32_t DrawHelpTextLines(int16_t surface, const char16_t* text, int16_t style, uint32_t colour,
                          uint32_t background, int32_t firstLine, int32_t l, int32_t t, int32_t r,
                          int32_t b);
int32_t HelpLinesThatFit(int32_t height, int16_t style);
// Half-width units: a character with any of the bits 0xFF00 counts 2.
int32_t HelpTextUnits(const char16_t* text);
