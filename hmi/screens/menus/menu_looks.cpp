#include "hmi/screens/menus/menu_looks.h"

#include "hmi/controls.h"
#include "hmi/skin_map.h"

void SetMenuControlLooks(int32_t index, int32_t element, int32_t first) {
    if (index < 0 || index >= CONTROL_ARRAY_SIZE) return;
    ControlRecord& c = g_ControlArray[index];
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p{};
        if (GetSkinPicture(element, first + i, &p) == 0) return;
        c.bitmap[i] = p.picture;
    }
}
