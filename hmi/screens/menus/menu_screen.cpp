/*
 * Lays out and draws what the menu screens have in common. A screen lays its controls first, then
 * turns some into plain pictures or changes their state, since the layout clears the shared array;
 * the background is drawn before the controls.
 */
#include "hmi/screens/menus/menu_screen.h"

#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"

void LayMenuControls(int32_t element, int32_t count) {
    ClearControlArray();
    for (int32_t i = 0; i < count && i < CONTROL_ARRAY_SIZE; ++i) {
        ControlRecord& c = g_ControlArray[i];
        // The record is emptied so that nothing of a half-placed control remains, and state 3
        // keeps it disabled.
        if (PlaceSkinControl(&c, element, 4 * i) == 0 || c.bitmap[0] == 0) {
            c = ControlRecord{};
            c.state = 3;
        }
    }
}

void SetMenuControlEnabled(int32_t index, bool enabled) {
    ControlRecord& c = g_ControlArray[index];
    if (!enabled)
        c.state = 3;
    else if (c.state == 3 && c.enabled != 0)
        c.state = 0;
}

bool IsMenuControlDisabled(int32_t index) {
    return g_ControlArray[index].state == 3 || g_ControlArray[index].enabled == 0;
}

void MakeMenuPicture(int32_t index) {
    ControlRecord& c = g_ControlArray[index];
    for (uint32_t& b : c.bitmap)
        b = c.bitmap[0];
    c.state = 3;
}

void DrawMenuBackground(int32_t titleElement, int32_t titleIndex) {
    DrawMenuBackgroundOwn(titleElement, -1, titleIndex);
}

void DrawMenuBackgroundOwn(int32_t element, int32_t backgroundIndex, int32_t titleIndex) {
    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    // Without a background of its own (index -1, no entry or picture 0) the screen gets the common
    // one.
    if (backgroundIndex < 0 || GetSkinPicture(element, backgroundIndex, &background) == 0 ||
        background.picture == 0)
        GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    SkinPicture title{};
    if (GetSkinPicture(element, titleIndex, &title) != 0 && title.picture != 0)
        DrawTitleBar(title.picture, surface);
}

void DrawMenuLabel(const ControlRecord& c, const char16_t* text) {
    if (c.enabled == 0 || text == nullptr) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text,
                  g_UiColors[c.state == 3 ? UI_COLOR_TEXT_DISABLED : UI_COLOR_TEXT], 0xFFFFFFFFu,
                  g_SkinFontStyle, GetDisplaySurface());
}
