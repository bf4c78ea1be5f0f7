// The around-POI display settings (590) and the category choice of one slot (591): the radius,
// the three categories and their switches, edited on a working copy that only the save control
// stores into the settings. The category is chosen in two levels, a group, then one of its
// kinds. Only the screen table reaches 590. Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t AROUND_POI_DISPLAY_SCREEN = 590;
constexpr int32_t AROUND_POI_CATEGORY_SCREEN = 591;
constexpr int32_t AROUND_POI_DISPLAY_CONTROLS = 17;
constexpr int32_t AROUND_POI_CATEGORY_CONTROLS = 2;
constexpr int32_t AROUND_POI_CATEGORY_STYLE = 10;
constexpr int32_t AROUND_POI_RADII = 5;
extern const uint32_t g_AroundPoiRadii[AROUND_POI_RADII]; // 500, 1000, 2000, 10000, 20000 m

enum AroundPoiDisplayControl : int32_t {
    AD_BACK = 0,
    AD_MAP = 1,
    AD_SWITCH_FIRST = 2,   // 2..4: slot 1..3 on or off
    AD_CAPTION_FIRST = 5,  // 5..7: the slots' captions
    AD_CATEGORY_FIRST = 8, // 8..10: choose slot 1..3's category
    AD_SMALLER = 11,
    AD_RADIUS_TEXT = 12,
    AD_LARGER = 13,
    AD_SAVE = 14,
};
// Pictures of SKIN_AROUND_POI_DISPLAY after the controls' runs: the switched-off looks of 2, 3
// and 4; the title bar.
constexpr int32_t AD_PICTURE_OFF_FIRST = 4 * AROUND_POI_DISPLAY_CONTROLS;
constexpr int32_t AD_PICTURE_TITLE = AD_PICTURE_OFF_FIRST + 12;
constexpr int32_t AC_PICTURE_TITLE = 4 * AROUND_POI_CATEGORY_CONTROLS;

// The working copy of screen 590.
struct AroundPoiDisplayEdit {
    int32_t radiusIndex; // into g_AroundPoiRadii
    uint32_t category[3];
    uint8_t enabled[3];
};
extern AroundPoiDisplayEdit g_AroundPoiDisplayEdit;

// The table's index of a radius, or `otherwise` when the radius is not in the table.
int32_t AroundPoiRadiusIndex(uint32_t radius, int32_t otherwise);

void OpenAroundPoiDisplayScreen(int32_t from, int32_t param);
void CreateAroundPoiDisplayScreen();
void EnterAroundPoiDisplayScreen(int32_t from);
void DrawAroundPoiDisplayScreen();
void PaintAroundPoiDisplayScreen();
int32_t OnAroundPoiDisplayInput(InputEvent* event, const ScreenRecord* record);
int32_t AroundPoiDisplayCommand(int32_t index);

void OpenAroundPoiCategoryScreen(int32_t from, int32_t slot);
void CreateAroundPoiCategoryScreen();
void EnterAroundPoiCategoryScreen(int32_t from);
void DrawAroundPoiCategoryScreen();
void PaintAroundPoiCategoryScreen();
int32_t OnAroundPoiCategoryInput(InputEvent* event, const ScreenRecord* record);
int32_t AroundPoiCategoryCommand(int32_t index);
void PaintAroundPoiCategoryRow(int32_t row, ControlRecord* rect);
int32_t ChooseAroundPoiCategoryRow(int32_t row);
// The category screen's level (0 groups, 1 kinds) and its list's item count.
int32_t AroundPoiCategoryLevel();
