/*
 * Turns key and pen events into focus moves and commands for the settings menu and its pages, and
 * gives them common layout, drawing, leaving and saving. A screen describes itself in a
 * SettingsPage; SettingsPageInput changes the focus through its pointer and returns the next
 * screen's id, which is page.screen when nothing leaves. LaySettingsControls must run first, since
 * the picture, repaint and text helpers work on the records it lays in g_ControlArray and skip
 * those whose enabled is 0.
 */
#include "hmi/screens/menus/settings/settings_page.h"

#include "core/frame_state.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/settings_menu_screen.h"
#include "hmi/skin_map.h"
#include "locate/gps/demo_drive.h"
#include "params/saveparams.h"
#include "platform/debuglog.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

// Keys 13 and 15 fall between the accepted values and are left out, so they do nothing unless the
// page's own key hook takes them.
bool BoundKey(int32_t key) {
    return (key >= 10 && key <= 12) || key == 14 || key == 16 || key == 17 ||
           (key >= 54 && key <= 60);
}

} // namespace

int32_t SettingsPageInput(const SettingsPage& page, InputEvent* e) {
    if (e == nullptr) return page.screen;
    uint16_t& focus = *page.focus;
    if (e->type == 0) {
        if (page.key != nullptr && page.key(e)) return page.screen;
        const int32_t key = e->key;
        if (key == 0) {
            if (focus != NO_FOCUS) return page.command(focus);
            focus = 0;
            return page.enterRunsFirst ? page.command(0) : page.screen;
        }
        if (key == 1) {
            focus = NO_FOCUS;
            return page.screen;
        }
        if (key >= 2 && key <= 9) {
            // Direction keys need a starting point: without a focus they do nothing until Enter or
            // a pen press sets one.
            if (focus == NO_FOCUS) return page.screen;
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            // A negative answer means there is no control to move to, and the focus stays where it
            // is.
            if (next >= 0) focus = uint16_t(next);
            return page.screen;
        }
        if (BoundKey(key)) return RunKeyBinding(page.screen, 0, key, page.paint);
        return page.screen;
    }
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(page.list, e);
        if (hit >= 0) {
            focus = uint16_t(hit);
            PressControl(int16_t(hit), page.list);
        }
        // Called after a miss too, so a page can react to a press that hit no control.
        if (page.penDown != nullptr) page.penDown(e);
        return page.screen;
    }
    if (e->type == 2 && focus != NO_FOCUS) {
        // `focus` refers to the page's own state, which the command may change; the copy keeps the
        // index of the control that was pressed.
        const int32_t pressed = focus;
        if (ControlHitTest(page.list, e) == pressed) {
            const int32_t next = page.command(pressed);
            // Released only when the screen stays. OpenPage and LeaveToSettingsMenu have already
            // laid out the next screen, so a release then would touch one of its controls.
            if (next == page.screen) ReleaseControl(pressed, page.list);
            return next;
        }
        // Lifting the pen elsewhere cancels the press: the control is released and no command
        // runs.
        ReleaseControl(pressed, page.list);
    }
    return page.screen;
}

int32_t LeaveToSettingsMenu(int32_t page, int32_t transition) {
    (void)page;
    RequestScreenTransition(transition);
    // The menu's controls are laid out before its id is returned, so they are in place when the
    // caller receives it.
    EnterSettingsMenuScreen(page);
    return SETTINGS_MENU_SCREEN;
}

bool DemoDrivePausedNow() {
    return g_DemoDrivePaused.load() != 0;
}

int32_t SettingsPageToMap(int32_t page, bool honourPause) {
    RequestScreenTransition(SETTINGS_MAP_TRANSITION);
    if (honourPause && DemoDrivePausedNow()) return SwitchScreen(page, ROUTE_SIMULATION_SCREEN_ID);
    return ReturnToMap();
}

void LaySettingsControls(int32_t screen, int32_t element, int32_t count, uint16_t* focus,
                         ControlList* list) {
    LayMenuControls(element, count);
    *list = {int16_t(count), g_ControlArray};
    ResetPopupLayers(screen);
    RegisterControlGroup(focus, FOCUS_SCREEN, list);
}

void DrawSettingsFrame(int32_t element, int32_t titleIndex, ControlList* list, uint16_t focus,
                       bool bottomBar) {
    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    // A skin without the settings background, or with picture 0 there, falls back to the general
    // screen background.
    if (GetSkinPicture(SKIN_SETTINGS_BACKGROUND, 0, &background) == 0 || background.picture == 0)
        GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(list, focus == NO_FOCUS ? -1 : focus, surface);
    SkinPicture title{};
    if (GetSkinPicture(element, titleIndex, &title) != 0 && title.picture != 0)
        DrawTitleBar(title.picture, surface);
    // The controls are not painted here: the page first sets its check and radio pictures, then
    // calls PaintControls itself.
    if (bottomBar) DrawBottomBar(surface);
}

void SetControlPictures(int32_t index, int32_t element, int32_t first) {
    ControlRecord& c = g_ControlArray[index];
    if (c.enabled == 0) return;
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p{};
        // A picture the skin lacks leaves the old one in its slot. With `first` 60, pictures 60 to
        // 63 go to slots 0 to 3.
        if (GetSkinPicture(element, first + i, &p) != 0 && p.picture != 0) c.bitmap[i] = p.picture;
    }
}

void RepaintEveryDraw(std::initializer_list<int32_t> indexes) {
    for (int32_t i : indexes)
        if (g_ControlArray[i].enabled != 0) g_ControlArray[i].alwaysPaint = 1;
}

void DrawSettingsText(int32_t index, const char16_t* text, int32_t colour, int32_t size) {
    // `colour` is an index into g_UiColors and is used unchecked, so it must be a valid one.
    DrawSettingsTextRgb(index, text, g_UiColors[colour], size);
}

void DrawSettingsTextRgb(int32_t index, const char16_t* text, uint32_t rgb, int32_t size) {
    const ControlRecord& c = g_ControlArray[index];
    if (c.enabled == 0 || text == nullptr) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text, rgb,
                  0xFFFFFFFFu, size, GetDisplaySurface());
}

// Nothing is returned, so a page leaves as usual after a failed save; `page` serves only the log
// line.
void SaveSettings(uint32_t mask, const char* page) {
    const int32_t result = SaveParams(mask);
    if (result != 0)
        RunLog("settings: %s saved with mask 0x%X failed (%d); the values stay in memory", page,
               unsigned(mask), int(result));
}
