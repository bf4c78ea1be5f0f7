/*
 * Shared helpers of the tool menus: swapping a control's pictures, opening a screen through its
 * table row, and an input handler in front of ButtonScreenInput.
 */
#include "hmi/screens/menus/menu_looks.h"

#include "core/frame_state.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"

void SetMenuControlLooks(int32_t index, int32_t element, int32_t first) {
    if (index < 0 || index >= CONTROL_ARRAY_SIZE) return;
    ControlRecord& c = g_ControlArray[index];
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p{};
        // A missing picture ends the run; the ones already replaced stay replaced.
        if (GetSkinPicture(element, first + i, &p) == 0) return;
        c.bitmap[i] = p.picture;
    }
}

int32_t OpenScreenRow(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    // The id is returned even when no row or Open was found.
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

int32_t MenuScreenInput(const ButtonScreen& s, InputEvent* e) {
    if (e == nullptr) return s.screen;
    if (e->type == 0 && e->key == 0 && *s.focus == NO_FOCUS) {
        *s.focus = 0;
        return s.screen;
    }
    return ButtonScreenInput(s, e);
}
