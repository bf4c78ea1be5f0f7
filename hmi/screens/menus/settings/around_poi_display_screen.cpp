/*
 * Runs two screens for the places shown around the car: one sets the radius, three switches and
 * three categories, the other picks a category in two steps, group then kind. Both work on
 * g_AroundPoiDisplayEdit, which OpenAroundPoiDisplayScreen loads from the settings and the save
 * command writes back. The category screen puts its choice into one slot of that copy and returns;
 * entering the display screen again only lays it out, so unsaved changes survive. Both screens use
 * the shared g_ControlArray and therefore lay it out afresh whenever they are entered.
 */
#include "hmi/screens/menus/settings/around_poi_display_screen.h"

#include <cstdio>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/district_directory.h"
#include "search/poi_categories.h"

// In metres and ascending: the smaller and larger buttons step through the indices, so the order
// matters. AROUND_POI_RADII must match the number of entries.
const uint32_t g_AroundPoiRadii[AROUND_POI_RADII] = {500, 1000, 2000, 10000, 20000};
// Starting values until the settings are loaded: index 2, which is 2000 m, with all three
// categories switched on.
AroundPoiDisplayEdit g_AroundPoiDisplayEdit = {2, {1921, 1920, 1101}, {1, 1, 1}};

namespace {

constexpr uint32_t kAroundPoiDisplayRowTextColour = 0x000000;
constexpr int32_t kAroundPoiDisplayRowFontSize = 2;

struct DisplayState {
    int32_t from = 0;
    int32_t param = 0;
    uint16_t focus = 0;
    ControlList list{AROUND_POI_DISPLAY_CONTROLS, g_ControlArray};
};
DisplayState s_Display;

// State of the category choice. level is 0 while groups are listed and 1 while the kinds of one
// group are; items and count describe the list on show and are kept while the screen is away.
struct CategoryState {
    int32_t from = AROUND_POI_DISPLAY_SCREEN;
    int32_t slot = 1; // 1..3
    int32_t level = 0;
    int32_t group = 0; // the chosen group's value (its first kind's index)
    uint16_t focus = 1;
    int32_t count = 0;
    SearchListItem items[CATEGORY_KIND_COUNT];
    ControlList list{AROUND_POI_CATEGORY_CONTROLS, g_ControlArray};
};
CategoryState s_AroundPoiDisplayCategory;

// Lays out the display screen's controls and registers them for focus. Layout comes first, since
// the steps after it change or use the records it fills.
void LayOutDisplay() {
    LayMenuControls(SKIN_AROUND_POI_DISPLAY, AROUND_POI_DISPLAY_CONTROLS);
    // Controls 15 and 16 have no place in any skin.
    g_ControlArray[15] = ControlRecord{};
    g_ControlArray[16] = ControlRecord{};
    for (int32_t i = 0; i < 3; ++i)
        MakeMenuPicture(AD_CAPTION_FIRST + i);
    MakeMenuPicture(AD_RADIUS_TEXT);
    s_Display.list = {AROUND_POI_DISPLAY_CONTROLS, g_ControlArray};
    ResetPopupLayers(AROUND_POI_DISPLAY_SCREEN);
    RegisterControlGroup(&s_Display.focus, FOCUS_SCREEN, &s_Display.list);
}

// Writes the category names and the radius over the painted controls, so it has to run after
// PaintControls.
void DrawDisplayTexts() {
    const AroundPoiDisplayEdit& e = g_AroundPoiDisplayEdit;
    for (int32_t i = 0; i < 3; ++i) {
        char16_t name[CATEGORY_NAME_CHARS + 1] = {};
        GetCategoryKindName(e.category[i], name);
        // Ends the name in any case, so a name that fills the buffer cannot run on.
        name[CATEGORY_NAME_CHARS] = 0;
        DrawMenuLabel(g_ControlArray[AD_CATEGORY_FIRST + i], name);
    }
    char narrow[24];
    std::snprintf(narrow, sizeof narrow, "%u", unsigned(g_AroundPoiRadii[e.radiusIndex]));
    char16_t text[24] = {};
    int32_t n = 0;
    // The digits are plain ASCII, so widening each char is enough. Index 2 gives "2000", then n =
    // 4 takes the unit sign and n = 5 the zero; ten digits would still fit into 24.
    for (; narrow[n] != 0; ++n)
        text[n] = char16_t(narrow[n]);
    text[n++] = u'米';
    text[n] = 0;
    // The box only shows the radius: its text is never greyed.
    const ControlRecord& box = g_ControlArray[AD_RADIUS_TEXT];
    if (box.enabled != 0)
        DrawTextInBox(kAlignCentreX | kAlignCentreY, box.left, box.top, box.right, box.bottom, text,
                      g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, g_SkinFontStyle, GetDisplaySurface());
}

// Reads the rows for the current level, the groups or the kinds of the chosen group, and tells the
// list control how many there are. level and group must be set before the call.
void FillCategoryList() {
    s_AroundPoiDisplayCategory.count = 0;
    SearchCategoryNames(
        s_AroundPoiDisplayCategory.level == 0 ? CATEGORY_GROUPS : s_AroundPoiDisplayCategory.group,
        nullptr, 0, &s_AroundPoiDisplayCategory.count, s_AroundPoiDisplayCategory.items, 0);
    // A count outside the array is treated as an empty list, so painting and choosing never index
    // past items.
    if (s_AroundPoiDisplayCategory.count < 0 ||
        s_AroundPoiDisplayCategory.count > CATEGORY_KIND_COUNT)
        s_AroundPoiDisplayCategory.count = 0;
    ListSetCount(s_AroundPoiDisplayCategory.count);
}

// Attaches the list control to this screen's row callbacks. ListSetup comes after the controls are
// laid out, and the callers that need a row count set it afterwards.
void LayOutCategory() {
    LayMenuControls(SKIN_AROUND_POI_CATEGORY, AROUND_POI_CATEGORY_CONTROLS);
    s_AroundPoiDisplayCategory.list = {AROUND_POI_CATEGORY_CONTROLS, g_ControlArray};
    ResetPopupLayers(AROUND_POI_CATEGORY_SCREEN);
    RegisterControlGroup(&s_AroundPoiDisplayCategory.focus, FOCUS_SCREEN,
                         &s_AroundPoiDisplayCategory.list);
    ListSetup(AROUND_POI_CATEGORY_SCREEN, AROUND_POI_CATEGORY_STYLE, PaintAroundPoiCategoryRow,
              ChooseAroundPoiCategoryRow);
}

} // namespace

// Finds the table index of a radius by exact match: 10000 gives 3, while 1500 is not in the table
// and gives otherwise.
int32_t AroundPoiRadiusIndex(uint32_t radius, int32_t otherwise) {
    for (int32_t i = 0; i < AROUND_POI_RADII; ++i)
        if (g_AroundPoiRadii[i] == radius) return i;
    return otherwise;
}

// ---- 590 ----

void OpenAroundPoiDisplayScreen(int32_t from, int32_t param) {
    s_Display.from = from;
    s_Display.param = param;
    s_Display.focus = 0;
    AroundPoiDisplayEdit& e = g_AroundPoiDisplayEdit;
    if (const MainSettings* s = g_MainSettings) {
        const AroundPoiSettings& a = s->AroundPoiSettings;
        // A stored radius that is not in the table keeps the index the working copy already had.
        e.radiusIndex = AroundPoiRadiusIndex(a.radius, e.radiusIndex);
        for (int32_t i = 0; i < 3; ++i) {
            e.category[i] = a.category[i];
            e.enabled[i] = a.enabled[i];
        }
    }
    // The index is used on g_AroundPoiRadii without further checks when drawing and saving, so it
    // is brought into range here.
    if (e.radiusIndex < 0 || e.radiusIndex >= AROUND_POI_RADII) e.radiusIndex = 2;
    LayOutDisplay();
}

void CreateAroundPoiDisplayScreen() {
    LayOutDisplay();
}

void EnterAroundPoiDisplayScreen(int32_t) {
    LayOutDisplay();
}

void DrawAroundPoiDisplayScreen() {
    const int16_t surface = GetDisplaySurface();
    const AroundPoiDisplayEdit& e = g_AroundPoiDisplayEdit;
    DrawMenuBackground(SKIN_AROUND_POI_DISPLAY, AD_PICTURE_TITLE);
    SetFocusControl(&s_Display.list, s_Display.focus == NO_FOCUS ? -1 : s_Display.focus, surface);
    // The switch pictures are set before PaintControls draws them. A switch that is on uses its
    // own pictures, starting at four times its control index; one that is off uses a separate run,
    // also four apart, so the second switch starts at AD_PICTURE_OFF_FIRST + 4.
    for (int32_t i = 0; i < 3; ++i)
        SetMenuControlLooks(AD_SWITCH_FIRST + i, SKIN_AROUND_POI_DISPLAY,
                            e.enabled[i] == 1 ? 4 * (AD_SWITCH_FIRST + i)
                                              : AD_PICTURE_OFF_FIRST + 4 * i);
    // At either end of the radius table the button leading further is disabled: at index 0 the
    // smaller one, at the last index the larger one.
    SetMenuControlEnabled(AD_SMALLER, e.radiusIndex > 0);
    SetMenuControlEnabled(AD_LARGER, e.radiusIndex < AROUND_POI_RADII - 1);
    DrawBottomBar(surface);
    PaintControls(&s_Display.list);
    DrawDisplayTexts();
}

void PaintAroundPoiDisplayScreen() {
    DrawAroundPoiDisplayScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Changes only the working copy, except for the save command. Back and map leave without saving,
// and the next OpenAroundPoiDisplayScreen loads the stored values over the edits.
int32_t AroundPoiDisplayCommand(int32_t index) {
    const int32_t screen = AROUND_POI_DISPLAY_SCREEN;
    AroundPoiDisplayEdit& e = g_AroundPoiDisplayEdit;
    if (index < 0 || index > AD_SAVE) return screen;
    s_Display.focus = uint16_t(index);
    switch (index) {
    case AD_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(screen, s_Display.from);
    case AD_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case AD_SWITCH_FIRST:
    case AD_SWITCH_FIRST + 1:
    case AD_SWITCH_FIRST + 2:
        // Any value other than 1 counts as off, so an odd stored value becomes 1 on the first
        // press.
        e.enabled[index - AD_SWITCH_FIRST] = e.enabled[index - AD_SWITCH_FIRST] == 1 ? 0 : 1;
        return screen;
    case AD_CATEGORY_FIRST:
    case AD_CATEGORY_FIRST + 1:
    case AD_CATEGORY_FIRST + 2:
        // The category screen numbers its slots from 1, hence the + 1; it takes it off again when
        // it writes the choice.
        OpenAroundPoiCategoryScreen(screen, index - AD_CATEGORY_FIRST + 1);
        return AROUND_POI_CATEGORY_SCREEN;
    case AD_SMALLER:
        // The limits are tested here as well as in the button states, so a command that arrives
        // anyway cannot move the index out of the table.
        if (e.radiusIndex > 0) --e.radiusIndex;
        return screen;
    case AD_LARGER:
        if (e.radiusIndex < AROUND_POI_RADII - 1) ++e.radiusIndex;
        return screen;
    case AD_SAVE:
        // Copies the working copy into the settings before SaveParamsLogged, so that the save sees
        // the new values. The stored radius is the distance in metres and not the index.
        if (MainSettings* s = g_MainSettings) {
            AroundPoiSettings& a = s->AroundPoiSettings;
            a.radius = g_AroundPoiRadii[e.radiusIndex];
            for (int32_t i = 0; i < 3; ++i) {
                a.category[i] = e.category[i];
                a.enabled[i] = e.enabled[i];
            }
        }
        SaveParamsLogged(SAVE_SETTINGS);
        return SwitchScreen(screen, s_Display.from);
    default:
        return screen;
    }
}

int32_t OnAroundPoiDisplayInput(InputEvent* e, const ScreenRecord*) {
    const ButtonScreen model{AROUND_POI_DISPLAY_SCREEN,
                             &s_Display.focus,
                             &s_Display.list,
                             AroundPoiDisplayCommand,
                             PaintAroundPoiDisplayScreen,
                             54,
                             nullptr};
    return MenuScreenInput(model, e);
}

// ---- 591 ----

void OpenAroundPoiCategoryScreen(int32_t from, int32_t slot) {
    s_AroundPoiDisplayCategory.from = from;
    // A slot outside 1 to 3 becomes 1, which keeps the later write to category[slot - 1] inside
    // the array.
    s_AroundPoiDisplayCategory.slot = slot >= 1 && slot <= 3 ? slot : 1;
    s_AroundPoiDisplayCategory.level = 0;
    s_AroundPoiDisplayCategory.group = 0;
    // The old list position is dropped first; the list is then set up, and last FillCategoryList
    // gives it its rows.
    ListReset();
    LayOutCategory();
    s_AroundPoiDisplayCategory.focus = 1;
    FillCategoryList();
}

void CreateAroundPoiCategoryScreen() {
    LayOutCategory();
}

void EnterAroundPoiCategoryScreen(int32_t) {
    LayOutCategory();
    // LayOutCategory sets the list up again, so the row count has to be given again. The rows are
    // still in items and are not searched anew.
    ListSetCount(s_AroundPoiDisplayCategory.count);
}

int32_t AroundPoiCategoryLevel() {
    return s_AroundPoiDisplayCategory.level;
}

void DrawAroundPoiCategoryScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_AROUND_POI_CATEGORY, AC_PICTURE_TITLE);
    SetFocusControl(&s_AroundPoiDisplayCategory.list,
                    s_AroundPoiDisplayCategory.focus == NO_FOCUS ? -1
                                                                 : s_AroundPoiDisplayCategory.focus,
                    surface);
    PaintControls(&s_AroundPoiDisplayCategory.list);
}

void PaintAroundPoiCategoryScreen() {
    DrawAroundPoiCategoryScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// List callback that draws one row; rows outside the filled part are ignored.
void PaintAroundPoiCategoryRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= s_AroundPoiDisplayCategory.count) return;
    char16_t name[32];
    std::memcpy(name, s_AroundPoiDisplayCategory.items[row].name, sizeof name);
    // Ends the copy at its last unit, so a name without a terminator cannot run past the buffer.
    name[31] = 0;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  name, kAroundPoiDisplayRowTextColour, 0xFFFFFFFFu, kAroundPoiDisplayRowFontSize,
                  GetDisplaySurface());
}

// List callback for a chosen row. On level 0 it goes into the group and stays on the screen; on
// level 1 it puts the kind into the slot and goes back. The settings are not changed until the
// display screen saves.
int32_t ChooseAroundPoiCategoryRow(int32_t row) {
    const int32_t screen = AROUND_POI_CATEGORY_SCREEN;
    if (row < 0 || row >= s_AroundPoiDisplayCategory.count) return screen;
    if (s_AroundPoiDisplayCategory.level == 0) {
        // The code must be taken before FillCategoryList, which overwrites items with the kinds of
        // that group.
        s_AroundPoiDisplayCategory.group = int32_t(s_AroundPoiDisplayCategory.items[row].code);
        s_AroundPoiDisplayCategory.level = 1;
        FillCategoryList();
        // The new list starts at its first row, as the row chosen among the groups means nothing
        // here.
        ListSelect(0);
        return screen;
    }
    g_AroundPoiDisplayEdit.category[s_AroundPoiDisplayCategory.slot - 1] =
        s_AroundPoiDisplayCategory.items[row].code;
    return SwitchScreen(screen, s_AroundPoiDisplayCategory.from);
}

int32_t AroundPoiCategoryCommand(int32_t index) {
    const int32_t screen = AROUND_POI_CATEGORY_SCREEN;
    if (index == 0) {
        // Back undoes one step at a time: from the kinds to the groups, and from the groups to the
        // screen that opened this one, leaving the slot as it was.
        if (s_AroundPoiDisplayCategory.level == 1) {
            s_AroundPoiDisplayCategory.level = 0;
            FillCategoryList();
            return screen;
        }
        return SwitchScreen(screen, s_AroundPoiDisplayCategory.from);
    }
    if (index == 1) return ReturnToMap();
    return screen;
}

int32_t OnAroundPoiCategoryInput(InputEvent* e, const ScreenRecord*) {
    const ButtonScreen model{AROUND_POI_CATEGORY_SCREEN,
                             &s_AroundPoiDisplayCategory.focus,
                             &s_AroundPoiDisplayCategory.list,
                             AroundPoiCategoryCommand,
                             PaintAroundPoiCategoryScreen,
                             54,
                             nullptr,
                             true};
    return MenuScreenInput(model, e);
}
