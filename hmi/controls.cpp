/*
 * Keeps the state of a screen's controls, finds the one under the pen and paints those that
 * changed. A hit test yields an index, pressing or releasing it sets the state, and the next paint
 * pass picks the picture for that state. For each popup layer a memory of the last picture and
 * enabled flag lets unchanged controls be skipped, unless the redraw mode asks for everything. The
 * hit zone of the shaped button is shared with its painting code.
 */
#include "hmi/controls.h"

#include <cstring>

#include "core/config.h"
#include "platform/osadapt.h"
#include "hmi/bitmap_draw.h"
#include "hmi/button_cache.h"
#include "gfx/gfx_convex.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"

ControlRecord g_ControlArray[CONTROL_ARRAY_SIZE];
ControlList g_ControlArrayList = {CONTROL_ARRAY_SIZE, g_ControlArray};
uint8_t g_RedrawMode = 1;
int16_t g_PaintLayerIndex;
uint32_t g_PaintedBitmaps[PAINT_SLOTS];
uint8_t g_PaintedEnabled[PAINT_SLOTS];
int32_t g_WaitCursorShown;

namespace {

bool IsShapedButton(const ControlRecord& c) {
    // The test for 0 keeps controls without a picture from passing as the shaped button when the
    // skin has none.
    return g_ShapedButtonPicture != 0 && c.bitmap[0] == g_ShapedButtonPicture;
}

bool ValidIndex(int32_t index, const ControlList* list) {
    return list != nullptr && list->first != nullptr && index >= 0 && index < list->count;
}

// Press (1) or release (2): at most one control of a list is pressed or focused at a time.
void SetPressState(int32_t index, ControlList* list, uint8_t state) {
    if (!ValidIndex(index, list)) return;
    ControlRecord& c = list->first[index];
    // A control in state 3 or not enabled is refused before the loop, so the control pressed
    // earlier keeps its state.
    if (c.state == 3 || c.enabled != 1) return;
    for (int32_t i = 0; i < list->count; ++i) {
        ControlRecord& o = list->first[i];
        if (o.enabled == 1 && (o.state == 1 || o.state == 2)) o.state = 0;
    }
    c.state = state;
}

} // namespace

void ClearControlArray() {
    std::memset(g_ControlArray, 0, sizeof g_ControlArray);
}

int32_t ShapedMaskZone(int32_t row, int32_t column) {
    // The control's rectangle comes from the skin and may be larger than the mask.
    if (row < 0 || column < 0 || row >= SHAPED_MASK_ROWS || column >= SHAPED_MASK_ROW) return 0;
    return g_ShapedButtonHitMask[row * SHAPED_MASK_ROW + column];
}

int32_t ControlHitTest(const ControlList* list, const InputEvent* event) {
    if (list == nullptr || list->first == nullptr || event == nullptr) return -1;
    const int32_t x = event->x, y = event->y;
    // Searched from last to first, since painting runs in rising order and a later control lies on
    // top where two overlap.
    for (int32_t i = list->count - 1; i >= 0; --i) {
        const ControlRecord& c = list->first[i];
        if (c.enabled == 0) continue;
        // The edges themselves do not count: with left 10 and right 20, only x from 11 to 19 hits.
        if (!(c.left < x && x < c.right && c.top < y && y < c.bottom)) continue;
        // A control in state 3 still covers what lies beneath it, so the search ends here with -2
        // instead of -1.
        if (c.state == 3) return -2;
        if (c.state > 3) continue;
        if (IsShapedButton(c)) {
            g_HitZoneCode = ShapedMaskZone(y - c.top, x - c.left);
            // Zone 0 ends the search as a miss, even if another control lies under the button's
            // rectangle.
            return g_HitZoneCode == 0 ? -1 : i;
        }
        return i;
    }
    return -1;
}

void PressControl(int16_t index, ControlList* list) {
    SetPressState(index, list, 1);
}

void PressControlAndRedraw(int16_t index, ControlList* list) {
    PressControl(index, list);
    RedrawScreen();
}

void ReleaseControl(int32_t index, ControlList* list) {
    SetPressState(index, list, 2);
}

void DisableIfLess(uint8_t* state, int32_t a, int32_t b) {
    if (state == nullptr) return;
    // State 3 is set while a is below b and lifted to 0 once it no longer is; states 1 and 2
    // survive when a reaches b. With b = 3, a = 2 gives 3, and a = 3 turns that 3 back into 0.
    if (a < b)
        *state = 3;
    else if (*state == 3)
        *state = 0;
}

uint8_t* SetRedrawMode(uint8_t mode) {
    if (mode == 1) {
        // With the remembered pictures at 0, any real picture counts as changed on the next pass.
        std::memset(g_PaintedBitmaps, 0, sizeof g_PaintedBitmaps);
        std::memset(g_PaintedEnabled, 0xFF, CONTROL_ARRAY_SIZE);
    }
    g_RedrawMode = mode;
    return &g_RedrawMode;
}

int32_t GetRedrawMode() {
    // With the setting off the answer is 1 whatever mode was set, so every pass paints in full.
    return g_NaviConfig.RedrawModeEnabled == 0 ? 1 : g_RedrawMode;
}

void SetPaintLayerIndex(int16_t index) {
    g_PaintLayerIndex = index;
}

int16_t GetPaintLayerIndex() {
    return g_PaintLayerIndex;
}

// Decides whether a control must be drawn and records what it was asked about, so a second call
// with the same values may answer differently. Call it once for each control in a pass.
int32_t ControlNeedsPaint(int16_t index, uint32_t picture, uint8_t enabled,
                          const ControlList* list) {
    if (!ValidIndex(index, list)) return 0;
    const ControlRecord& c = list->first[index];
    // The popup stack holds more layers, and a list more controls, than the memory has slots:
    // those are painted on every pass.
    if (g_PaintLayerIndex < 0 || g_PaintLayerIndex >= PAINT_LAYER_SLOTS ||
        index >= CONTROL_ARRAY_SIZE)
        return enabled != 0 ? 1 : 0;
    // Each layer owns a run of CONTROL_ARRAY_SIZE slots: control 5 on layer 2 uses slot 2 *
    // CONTROL_ARRAY_SIZE + 5.
    int32_t slot = g_PaintLayerIndex * CONTROL_ARRAY_SIZE + index;
    bool changed = g_PaintedBitmaps[slot] != picture;
    if (changed) g_PaintedBitmaps[slot] = picture;
    // A control that is not enabled is never painted here, but its 0 is remembered, so it is drawn
    // on the first pass after it is enabled again, even with the same picture.
    bool paint = enabled != 0 && (g_PaintedEnabled[slot] == 0 || GetRedrawMode() == 1 ||
                                  c.alwaysPaint == 1 || changed);
    g_PaintedEnabled[slot] = enabled;
    return paint ? 1 : 0;
}

int32_t PaintControls(ControlList* list) {
    // Leaves before the copies are invalidated, so a pass skipped during panning does not use them
    // up.
    if (IsMapPanning() != 0 && IsPointMapScreen() != 0) return 0;
    NoopControlPaintHook();
    int32_t painted = 0;
    int16_t surface = GetDisplaySurface();
    for (int32_t i = 0; list != nullptr && list->first != nullptr && i < list->count; ++i) {
        ControlRecord& c = list->first[i];
        // States 1 to 3 select their own picture; one that is missing falls back to the normal
        // picture, and a control with neither is skipped.
        uint32_t picture = c.state >= 1 && c.state <= 3 ? c.bitmap[c.state] : c.bitmap[0];
        if (picture == 0) picture = c.bitmap[0];
        if (picture == 0) continue;
        if (ControlNeedsPaint(int16_t(i), picture, c.enabled, list) == 0) continue;
        ++painted;
        if (IsShapedButton(c)) {
            PaintShapedControl(&c);
            continue;
        }
        // Right and bottom are inclusive: left 10 and right 49 make a width of 40.
        int32_t w = c.right - c.left + 1, h = c.bottom - c.top + 1;
        // Must come before the drawing: a translucent picture would otherwise blend over the
        // button's previous image.
        RestoreButtonBackground(c.left, c.top, int16_t(w), int16_t(h), surface);
        DrawBitmap(c.left, c.top, w, h, picture, 0xFF00FF, surface, 1);
    }
    // The copies serve one pass only; they have to be saved or marked valid again before the next.
    InvalidateButtonBackgrounds();
    return painted;
}

void DrawBackground(uint32_t picture, int16_t surface) {
    if (GetRedrawMode() != 1) return;
    SkinPicture title;
    GetSkinPicture(SKIN_TITLE_BAR, 0, &title);
    // The picture is as large as the screen but starts below the title bar, so its last rows run
    // past the bottom and are clipped.
    DrawBitmap(0, title.y + title.h, g_ScreenWidth, g_ScreenHeight, picture, 0xFF00FF, surface, 1);
}

void DrawTitleBar(uint32_t picture, int16_t surface) {
    if (GetRedrawMode() != 1 || picture == 0) return;
    SkinPicture title;
    GetSkinPicture(SKIN_TITLE_BAR, 0, &title);
    DrawBitmap(0, 0, title.w, title.h, picture, 0xFF00FF, surface, 1);
}

void DrawBottomBar(int16_t surface) {
    int32_t screen = GetCurrentScreen();
    // Screens 568 and 570 draw the bar in every redraw mode.
    if (GetRedrawMode() != 1 && screen != 568 && screen != 570) return;
    if (IsMapPanning() != 0 && IsPointMapScreen() != 0) return;
    SkinPicture bar;
    if (!GetSkinPicture(SKIN_BOTTOM_BAR, 0, &bar) || bar.picture == 0) return;
    DrawBitmap(0, g_ScreenHeight - bar.h, bar.w, bar.h, bar.picture, 0xFF00FF, surface, 1);
}

void ShowWaitCursor() {
    ShowBusyCursor();
    g_WaitCursorShown = 1;
}

void HideWaitCursor() {
    // Without a matching show nothing is hidden, so extra calls do no harm.
    if (g_WaitCursorShown != 1) return;
    HideBusyCursor();
    g_WaitCursorShown = 0;
}

void MakeRect(int32_t* rect, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    // The arguments arrive as left, right, top, bottom but are stored as left, top, right, bottom.
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

uint32_t GetTextColorByKind(uint8_t kind) {
    if (kind == 1) return g_UiColors[UI_COLOR_TEXT_KIND1];
    if (kind == 3) return g_UiColors[UI_COLOR_TEXT_KIND3];
    return g_UiColors[UI_COLOR_TEXT];
}

void SetControlRange(ControlList* list, uint8_t enabled, uint8_t state, int32_t first,
                     int32_t end) {
    if (list == nullptr || list->first == nullptr) return;
    if (state > 3) state = 0;
    // The end index is exclusive, and the range is cut to the list at both ends.
    for (int32_t i = first < 0 ? 0 : first; i < end && i < list->count; ++i) {
        list->first[i].enabled = enabled;
        list->first[i].state = state;
    }
}

void SetRowControlsEnabled(int32_t first, int32_t count, int32_t a, int32_t b, ControlList* list) {
    if (list == nullptr || list->first == nullptr) return;
    for (int32_t k = 0; k < count; ++k) {
        int32_t i = first + k;
        if (i < 0 || i >= list->count) continue;
        // Enables as many rows as there are items from a up to b and turns off the rest: a = 8, b
        // = 10 and count = 5 leave the first two on. With b at or below a, all go off.
        list->first[i].enabled = k < b - a ? 1 : 0;
    }
}

int32_t RunControlCommand(int32_t fallback, int32_t mode, int32_t index, int32_t index2,
                          ControlCommand command, ControlList* list) {
    // Mode 0 takes the first index and mode 1 the second; any other mode gives -1, which fails the
    // index check and returns the fallback.
    int32_t i = mode == 0 ? index : mode == 1 ? index2 : -1;
    if (command == nullptr || !ValidIndex(i, list) || list->first[i].enabled == 0) return fallback;
    return command(i, &list->first[i], 1, i);
}

void DrawControlFrame(const ControlRecord* c, int16_t surface) {
    if (c == nullptr) return;
    uint32_t colour = c->enabled == 1 ? 0x0000FFu : 0x7D7D7Du;
    GfxFillRect(c->left, c->top, c->right, c->bottom, 2, colour, 0xFFFFFFFFu, surface);
}
