// What the point-on-map screens (571..577) tell the route commands about the point they show:
// its name, and the destination that the around-search result screen (574) makes of it. The
// screens' own state lives here so that their module, when it lands, fills it. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t FIRST_POINT_MAP_SCREEN = 571;
constexpr int32_t POINT_MAP_SCREEN_COUNT = 7;
// A route point's name holds at most this many characters.
constexpr int32_t POINT_ITEM_CHARS = 19;

struct PointMapScreenState {
    uint32_t opener, openerParam;
    int32_t listPos; // the shown item of the opener's list
    uint8_t moved;   // 1 once the user moved the point: it is then named by its place
    uint8_t panelHidden;
    uint8_t panning;
    uint16_t focus;
    // 577 keeps the opener it replaced: its back button returns to the current one, then the
    // kept pair becomes the opener again.
    uint32_t keptOpener, keptOpenerParam;
    int16_t savedScaleLevel; // 576: the map's own level while it shows its own, -1 none
};
extern PointMapScreenState g_PointMapScreens[POINT_MAP_SCREEN_COUNT];
// The state of screen id, nullptr for any other id.
PointMapScreenState* PointMapScreen(int32_t id);

// Where the around-search results come from; tests put their own in.
struct PointMapLinks {
    // Result index: 1 with its position and name (20 characters), 0 when there is none.
    int32_t (*GetAroundSearchResult)(int32_t index, int32_t* x, int32_t* y, char16_t* name20);
};
extern PointMapLinks g_PointMapLinks;
extern const PointMapLinks g_DefaultPointMapLinks;

// The name of the point the route-point caller (or, without one, the current screen) shows, into
// item (20 characters): a moved point by its place, else the shown item's stored name; other
// screens leave the item as given. At most 19 characters either way.
void FillPointMapItem(char16_t* item);
// Screen 574's navigate command: the start on the car, the destination on the shown result when
// the point still lies near it, else on the point named by its place.
void StorePointMap574Destination();
