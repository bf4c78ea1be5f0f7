/*
 * Draws the plug-in layer's points over the map and thins out search results by the same layer's
 * match names. Both jobs read the one shared g_PluginPoiLayer, so each first calls
 * LoadPluginDistrict with its own argument, 1 for drawing and 2 for the search, and gives up when
 * that returns a negative value. Drawing narrows the points by world position, then by screen
 * position, before painting icon and name; filtering closes up the result rows in place.
 */
#include "hmi/screens/map/plugin_poi_draw.h"

#include <cstring>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/skin_map.h"
#include "params/plugin_poi_layer.h"
#include "platform/pinyin.h"
#include "render/view/view_transform.h"

namespace {

constexpr int16_t kNameFont = 1;
constexpr uint32_t kDayInk = 0x000000, kNightInk = 0xFFFFFF;
// One row of the texts array: 64 characters of two bytes.
constexpr int32_t kTextRowBytes = 128;

// Compares exact character units at each possible start: "cd" in "abcde" is tried at 0, 1 and 2
// and found there. An empty part matches nothing; otherwise one record without a match name would
// let every result through.
bool Holds(const char16_t* text, int32_t length, const char16_t* part) {
    int32_t n = 0;
    while (n < PLUGIN_NAME_UNITS && part[n] != 0)
        ++n;
    if (n == 0 || n > length) return false;
    for (int32_t i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, part, size_t(n) * sizeof(char16_t)) == 0) return true;
    return false;
}

// A match name that runs past the first 19 characters of the result's name is not found.
bool MatchesAnyPoint(const char16_t* name) {
    int32_t length = 0;
    while (length < PLUGIN_MATCH_CHARS && name[length] != 0)
        ++length;
    const PluginPoiLayer& layer = g_PluginPoiLayer;
    for (int32_t i = 0; i < layer.loadedCount && i < PLUGIN_RECORD_LIMIT; ++i)
        if (Holds(name, length, layer.records[i].matchName)) return true;
    return false;
}

} // namespace

int32_t PluginPoiDraw(const ViewTransform* view, const int32_t worldRect[4],
                      const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface) {
    if (view == nullptr || worldRect == nullptr || screenRect == nullptr) return 0;
    if (LoadPluginDistrict(1) < 0) return 0;
    // Widens the area by half its size on each side, so 1000 to 3000 becomes 0 to 4000, in 64 bits
    // so the edges cannot overflow. The rectangle must run from smaller to larger values, or no
    // point passes.
    const int64_t halfW = (int64_t(worldRect[2]) - worldRect[0]) / 2,
                  halfH = (int64_t(worldRect[3]) - worldRect[1]) / 2;
    const int64_t left = worldRect[0] - halfW, right = worldRect[2] + halfW,
                  top = worldRect[1] - halfH, bottom = worldRect[3] + halfH;
    const PluginPoiLayer& layer = g_PluginPoiLayer;
    for (int32_t i = 0; i < layer.loadedCount && i < PLUGIN_RECORD_LIMIT; ++i) {
        const PluginPoiRecord& r = layer.records[i];
        if (r.x < left || r.x > right || r.y < top || r.y > bottom) continue;
        int16_t sx = 0, sy = 0;
        // A point the view cannot transform is skipped and the rest are still drawn.
        if (TransformWorldToScreen16(view, r.x, r.y, &sx, &sy) != 0) continue;
        const int64_t x = int64_t(sx) + dx, y = int64_t(sy) + dy;
        // The exact test, on the shifted position: points slightly outside are kept because their
        // icons can still reach into the area.
        if (x < screenRect[0] - PLUGIN_POINT_SLACK || x > screenRect[2] + PLUGIN_POINT_SLACK ||
            y < screenRect[1] - PLUGIN_POINT_SLACK || y > screenRect[3] + PLUGIN_POINT_SLACK)
            continue;
        DrawPluginPoint(int32_t(x), int32_t(y), &r, 0, surface);
    }
    return 0;
}

void DrawPluginPoint(int32_t x, int32_t y, const PluginPoiRecord* record, int32_t,
                     int16_t surface) {
    if (record == nullptr) return;
    const MainSettings* s = g_MainSettings;
    int16_t font = kNameFont;
    int32_t zone = -1;
    // Only view mode 2 sorts points into zones, which choose both the font and the icon; otherwise
    // zone stays -1 and icon 0 is used.
    if (s != nullptr && s->MapViewMode == 2) {
        zone = ClassifyPointInView(GetNavContext(), x, y);
        font = zone == 2 ? int16_t(5120) : int16_t(3072);
    }
    SkinPicture icon{};
    GetSkinPicture(SKIN_PLUGIN_POI_ICONS, zone == 1 || zone == 2 ? zone : 0, &icon);
    // Without a picture the name is still drawn.
    if (icon.picture != 0)
        DrawBitmap(x - icon.w / 2, y + g_NaviConfig.PluginIconOffsetY - icon.h / 2, icon.w, icon.h,
                   icon.picture, 0xFF00FF, surface, 1);
    uint16_t w = 0, h = 0;
    TextExtent(font, record->displayName, &w, &h);
    // Leaves half a text height free on each side. A name 60 wide and 16 high gets a box from x -
    // 38 to x + 38 and from y + 12 to y + 36.
    const int32_t boxW = w + h;
    const uint32_t ink = s != nullptr && s->NightBySchedule != 0 ? kNightInk : kDayInk;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, x - boxW / 2, y + 12, x - boxW / 2 + boxW,
                  y + 12 + h + h / 2, record->displayName, ink, 0xFFFFFFFFu, font, surface);
}

void FilterByPluginPoiNames(SearchResultRecord* results, int32_t* count, char16_t (*texts)[64],
                            uint8_t* flags) {
    if (results == nullptr || count == nullptr) return;
    // When the load fails or the switch is off, the results stay as they are.
    if (LoadPluginDistrict(2) < 0 || PluginFilterSwitch() == 0 || *count < 1) return;
    int32_t n = *count;
    for (int32_t i = 0; i < n;) {
        if (MatchesAnyPoint(results[i].name)) {
            ++i;
            continue;
        }
        // Removing a row moves the later ones down, so i stays put to test the row that has just
        // arrived. Of three rows with the second failing, the third moves to index 1 and n becomes
        // 2. The texts and flags must shift alike to stay matched to their results.
        const int32_t after = n - i - 1;
        if (after > 0) {
            std::memmove(&results[i], &results[i + 1], size_t(after) * sizeof *results);
            if (texts != nullptr)
                std::memmove(texts[i], texts[i + 1], size_t(after) * kTextRowBytes);
            if (flags != nullptr) std::memmove(flags + i, flags + i + 1, size_t(after));
        }
        --n;
    }
    *count = n;
}
