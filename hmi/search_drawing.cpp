/*
 * Puts a map preview and control texts on the display surface for the search screens. The text
 * functions take their rectangle from a ControlRecord and return without drawing when the control
 * or the text is null. DrawFittedControlText picks a font size by length, tries to fit one line
 * and splits the text over two when it does not fit.
 */
#include "hmi/search_drawing.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"
#include "hmi/marquee.h"
#include "hmi/screen_manager.h"
#include "platform/strutil.h"
#include "render/view/draw_request.h"
#include "render/view/map_view.h"
#include "search/result_table.h"

namespace {

constexpr uint32_t kCentred = 3, kCentreX = 1, kBottom = 8;
constexpr uint32_t kNoBackground = 0xFFFFFFFFu;
constexpr int16_t kPerspective = 35;

} // namespace

// The point starts at 0, 0 and stays there if ResultOrigin does not set it.
void DrawSearchPreviewMap() {
    MapViewSetParams(0, 0, kPerspective, 0);
    int32_t x = 0, y = 0;
    ResultOrigin(0, &x, &y);
    const MapViewport& v = g_MapViewport;
    MapViewDraw(x, y, v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY, ScaleOfLevel(0, 0),
                v.angle, 1);
    // The preview has moved the map view, so the map screen must not reuse its last picture.
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

void DrawControlText(const ControlRecord* control, const char16_t* text, uint32_t colour,
                     int32_t fontSize) {
    if (control == nullptr || text == nullptr) return;
    DrawTextInBox(kCentred, control->left, control->top, control->right - 3, control->bottom, text,
                  colour, kNoBackground, fontSize, GetDisplaySurface());
}

void DrawControlTextOrMarquee(uint32_t scroll, const ControlRecord* control, const char16_t* text,
                              uint32_t colour, int32_t fontSize) {
    if (control == nullptr || text == nullptr) return;
    DrawTextOrMarquee(scroll, kCentred, control->left, control->top, control->right - 3,
                      control->bottom, text, colour, kNoBackground, fontSize, GetDisplaySurface());
}

int32_t FittedTextSize(const char16_t* text) {
    const int32_t n = GetWideLength(text);
    return n < 7 ? 2 : n <= 14 ? 1 : 5;
}

void DrawFittedControlText(const ControlRecord* control, const char16_t* text, uint32_t colour) {
    if (control == nullptr || text == nullptr) return;
    const int32_t size = FittedTextSize(text);
    // For a control from 10 to 110 this gives 101 in the layout variant and 85 otherwise.
    const int32_t width =
        control->right - control->left + (g_NaviConfig.LayoutVariant != 0 ? 1 : -15);
    // first holds 127 characters and the end mark. Texts of 127 or more are not split: rest is set
    // to the text itself, which leads to the single line below.
    char16_t first[128] = {};
    const char16_t* rest = GetWideLength(text) < 127
                               ? TruncateTextToWidth(text, first, int16_t(size), width, 1)
                               : text;
    const int16_t surface = GetDisplaySurface();
    // Nothing left over, or nothing split off, means one centred line.
    if (rest == nullptr || rest[0] == 0 || rest == text) {
        DrawTextInBox(kCentred, control->left, control->top, control->right, control->bottom, text,
                      colour, kNoBackground, size, surface);
        return;
    }
    // The lines are pushed apart inside the control: the first starts 8 pixels below the top, the
    // second ends 6 above the bottom.
    DrawTextInBox(kCentreX, control->left, control->top + 8, control->right, control->bottom, first,
                  colour, kNoBackground, size, surface);
    DrawTextInBox(kCentreX | kBottom, control->left, control->top + 4, control->right,
                  control->bottom - 6, rest, colour, kNoBackground, size, surface);
}
