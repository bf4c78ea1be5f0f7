/*
 * Paints one search result row from the content a screen fills in, and builds the distance text
 * for it. Each part is placed by the skin element's offsets from the row's top left corner. A
 * missing second line, icon or distance is left out without moving the other parts.
 */
#include "hmi/screens/search/result_row.h"

#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/input_field.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"

#include <cstring>

namespace {

constexpr int32_t kSecondLineFont = 5;

} // namespace

void PaintResultRow(const ResultRowContent& row, const ControlRecord* rowControl) {
    if (row.result == nullptr || rowControl == nullptr) return;
    const int16_t surface = GetDisplaySurface();
    const int32_t x = rowControl->left, y = rowControl->top;
    int32_t l = 0, t = 0, rt = 0, b = 0;
    // Sets the shared edges l, t, rt and b for one place, so it must run before each part is
    // drawn, or that part lands on the previous place. Edges are inclusive: a row at left 20 with
    // a place at x 10 and width 100 gives 30 to 129, and rt - l + 1 is 100 again.
    auto box = [&](int32_t place) {
        SkinPicture p{};
        GetSkinPicture(row.element, place, &p);
        l = x + p.x;
        t = y + p.y;
        rt = l + p.w - 1;
        b = t + p.h - 1;
    };
    box(RESULT_ROW_NAME);
    char16_t name[33] = {}, copy[33] = {};
    // The whole name array is copied, so it must not be larger than the 33 characters here.
    std::memcpy(copy, row.result->name, sizeof row.result->name);
    TruncateTextToWidth(copy, name, row.nameFont, rt - l + 1, 1);
    char16_t localised[33] = {};
    const char16_t* keyword =
        LocalizeDistrictName(row.result, nullptr, InputFieldText(), localised);
    DrawTextHighlightKeyword(kAlignCentreY, l, t, rt, b, name, keyword,
                             g_UiColors[UI_COLOR_HIGHLIGHT], g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu,
                             row.nameFont, surface);
    if (row.secondLine != nullptr) {
        // The text is cut to one character less than the buffer, whose zeroed last character then
        // ends it.
        char16_t first[RESULT_TEXT_CHARS] = {};
        for (int32_t i = 0; i < RESULT_TEXT_CHARS - 1 && row.secondLine[i] != 0; ++i)
            first[i] = row.secondLine[i];
        char16_t shown[RESULT_TEXT_CHARS] = {};
        box(RESULT_ROW_SECOND_LINE);
        TruncateTextToWidth(first, shown, kSecondLineFont, rt - l + 1, 1);
        DrawTextInBox(kAlignBottom, l, t, rt, b, shown,
                      g_UiColors[row.selected ? UI_COLOR_HIGHLIGHT : UI_COLOR_TEXT_KIND1],
                      0xFFFFFFFFu, kSecondLineFont, surface);
    }
    if (row.icon != 0) {
        box(row.iconPlace);
        // iconDy moves the icon up or down without changing its size.
        DrawBitmap(l, t + row.iconDy, rt - l + 1, b - t + 1, row.icon, 0xFF00FF, surface, 1);
    }
    if (row.distance != nullptr) {
        box(RESULT_ROW_DISTANCE);
        DrawTextInBox(kAlignRight | kAlignCentreY, l, t, rt, b, row.distance,
                      g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, row.distanceFont, surface);
    }
}

// On failure out is an empty string, provided it has room for one. Text that does not fit is cut
// and still terminated: number "12" and unit "km" with capacity 4 give "12k".
bool ResultDistanceText(int32_t originMode, SearchResultRecord* result, char16_t* out,
                        int32_t capacity) {
    if (out == nullptr || capacity < 1) return false;
    out[0] = 0;
    char16_t number[24] = {}, unit[8] = {};
    if (FormatResultDistance(originMode == ORIGIN_CAR ? 1 : 0, result, number, unit) < 0)
        return false;
    int32_t n = 0;
    for (const char16_t* p :
         {static_cast<const char16_t*>(number), static_cast<const char16_t*>(unit)})
        for (int32_t i = 0; p[i] != 0 && n < capacity - 1; ++i)
            out[n++] = p[i];
    out[n] = 0;
    return true;
}
