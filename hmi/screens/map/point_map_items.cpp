/*
 * Keeps one state record for each of the screens 571 to 577 and answers two questions about the
 * point such a screen shows: what it is called, and what destination it makes. Both answers work
 * from the same facts: the record's moved flag, the map centre in g_MainSettings and, for 574, the
 * result at listPos fetched through g_PointMapLinks.
 */
#include "hmi/screens/map/point_map_items.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "hmi/map_geometry.h"
#include "search/result_selection.h"
#include "search/selected_point.h"
#include "hmi/place_descriptions.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/screens/search/around_search_screen.h"

PointMapScreenState g_PointMapScreens[POINT_MAP_SCREEN_COUNT];
const PointMapLinks g_DefaultPointMapLinks = {GetAroundResultRow};
PointMapLinks g_PointMapLinks = g_DefaultPointMapLinks;

namespace {

constexpr int32_t kPointMapItemsAroundResultScreen = 574;
constexpr int32_t kItemChars = POINT_ITEM_CHARS + 1;

// The result screen 574 shows; false when there is none.
bool ShownResult(int32_t* x, int32_t* y, char16_t* name20) {
    const PointMapScreenState* st = PointMapScreen(kPointMapItemsAroundResultScreen);
    // Cleared before the tests, so a caller that ignores the return value, as FillPointMapItem
    // does, still gets an empty name.
    std::memset(name20, 0, kItemChars * sizeof(char16_t));
    return st != nullptr && g_PointMapLinks.GetAroundSearchResult != nullptr &&
           g_PointMapLinks.GetAroundSearchResult(st->listPos, x, y, name20) == 1;
}

void PointMapItemsCopyName(char16_t* item, const char16_t* from, int32_t chars) {
    std::memset(item, 0, kItemChars * sizeof(char16_t));
    for (int32_t i = 0; i < chars && from[i] != 0; ++i)
        item[i] = from[i];
}

} // namespace

PointMapScreenState* PointMapScreen(int32_t id) {
    const int32_t i = id - FIRST_POINT_MAP_SCREEN;
    return i >= 0 && i < POINT_MAP_SCREEN_COUNT ? &g_PointMapScreens[i] : nullptr;
}

void FillPointMapItem(char16_t* item) {
    if (item == nullptr) return;
    const int32_t caller = GetRoutePointCallerScreen();
    // The route-point caller wins over the current screen; -1 means there is none.
    const int32_t screen = caller != -1 ? caller : GetCurrentScreen();
    const PointMapScreenState* st = PointMapScreen(screen);
    const MainSettings* s = g_MainSettings;
    // Without settings there is no map centre to describe, so a moved point falls back to its
    // stored name.
    const bool moved = st != nullptr && st->moved != 0 && s != nullptr;
    if (screen == 573 || screen == 575 || screen == 577) {
        if (moved) {
            std::memset(item, 0, kItemChars * sizeof(char16_t));
            DescribePosition(s->MapCentreX, s->MapCentreY, item);
        } else {
            PointMapItemsCopyName(item, g_SelectedPoint.name, POINT_ITEM_CHARS);
        }
    } else if (screen == kPointMapItemsAroundResultScreen) {
        if (moved) {
            std::memset(item, 0, kItemChars * sizeof(char16_t));
            DescribePosition(s->MapCentreX, s->MapCentreY, item);
        } else {
            char16_t name[kItemChars];
            int32_t x = 0, y = 0;
            ShownResult(&x, &y, name);
            PointMapItemsCopyName(item, name, kItemChars);
        }
    }
    // Runs for other screens too, so item needs room for 20 units even when nothing else is
    // written to it.
    item[POINT_ITEM_CHARS] = 0;
}

void StorePointMap574Destination() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    SetRouteToMapCentre();
    char16_t name[kItemChars];
    int32_t x = 0, y = 0;
    // When the map centre has left the result, the else branch stores the centre itself and names
    // it by its place.
    if (ShownResult(&x, &y, name) && IsNearPoint(s->MapCentreX, s->MapCentreY, x, y) == 1) {
        s->Destination.x = x;
        s->Destination.y = y;
        name[POINT_ITEM_CHARS] = 0;
        SetRoutePointName(&s->Destination, name);
    } else {
        s->Destination.x = s->MapCentreX;
        s->Destination.y = s->MapCentreY;
        char16_t place[kItemChars] = {};
        DescribePosition(s->Destination.x, s->Destination.y, place);
        SetRoutePointName(&s->Destination, place);
    }
    s->Destination.valid = 1;
}
