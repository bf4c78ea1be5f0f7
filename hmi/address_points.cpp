/*
 * Gives bounded access to the address-book entries held in the settings, finds the entry whose
 * marker lies under the pen and labels it on the map. The search stores the index it finds in one
 * shared variable, which the label drawing reads later, so a search or an explicit set must come
 * before the label can show. Each reader goes through the clamped count, which is 0 while no
 * entries exist.
 */
#include "hmi/address_points.h"

#include <algorithm>
#include "search/selected_point.h"

#include "params/addrparams.h"
#include "core/mainsettings.h"
#include "core/frame_state.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"

namespace {

int32_t s_HitEntry = -1;

constexpr int32_t NAME_CHARS = sizeof(AddressBookEntry::name) / sizeof(char16_t);

const AddressBookEntry* Entry(int32_t i) {
    return AddressEntries() + i;
}

// The target needs NAME_CHARS + 1 characters, since a name that fills its field carries no
// terminator and gets one added here.
void CopyName(const char16_t* from, char16_t* to) {
    int32_t i = 0;
    for (; i < NAME_CHARS && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// An entry's name (n characters, maybe unterminated) against the selected point's.
bool SameName(const char16_t* entry, const char16_t* selected, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (entry[i] != selected[i]) return false;
        if (entry[i] == 0) return true;
    }
    // All n characters matched without a terminator, so the names are equal only if the selected
    // one ends here too; it must therefore have n + 1 readable characters.
    return selected[n] == 0;
}

} // namespace

AddressBookEntry* AddressEntries() {
    return g_MainSettings != nullptr ? static_cast<AddressBookEntry*>(g_MainSettings->AddrEntries)
                                     : nullptr;
}

int32_t AddressEntryCapacity() {
    return std::clamp(g_AddrEntryCapacity, 0, ADDR_ENTRY_CAPACITY_MAX);
}

int32_t AddressEntryCount() {
    if (AddressEntries() == nullptr) return 0;
    return std::clamp<int32_t>(g_MainSettings->AddrEntryCount, 0, AddressEntryCapacity());
}

int32_t AddressMarkerSize(int32_t index) {
    // The index counts from zero: 98, the 99th entry, still takes size 0, while 99 takes size 1
    // and 999 size 2.
    if (index < 99) return 0;
    return index >= 999 ? 2 : 1;
}

void SetHitAddressEntry(int32_t index) {
    s_HitEntry = index;
}

int32_t GetHitAddressEntry() {
    return s_HitEntry;
}

int32_t FindAddressEntryAtPen(int32_t x, int32_t y) {
    s_HitEntry = -1;
    const int32_t count = AddressEntryCount();
    if (count < 1) return -1;
    // The marker shape is laid around the pen rather than around each entry, so only three quads
    // are converted to map units however many entries are tested.
    MapPoint quads[3][4];
    for (int32_t size = 0; size < 3; ++size) {
        SkinPicture marker;
        GetSkinPicture(SKIN_USER_POINT_MARKERS, size, &marker);
        ScreenIconQuadToMap(x, y, marker.w, marker.h, quads[size]);
    }
    for (int32_t i = 0; i < count; ++i) {
        const AddressBookEntry* e = Entry(i);
        if (PointInConvexPolygon(e->x, e->y, quads[AddressMarkerSize(i)], 4) != 0) {
            s_HitEntry = i;
            break;
        }
    }
    return s_HitEntry;
}

void DrawAddressEntryLabel() {
    // The stored index may be older than the list, so it is checked against the present count
    // before it is used.
    if (s_HitEntry < 0 || s_HitEntry >= AddressEntryCount()) return;
    if (g_MainSettings->ScaleLevel >= ADDRESS_LABEL_LEVELS) return;
    const AddressBookEntry* e = Entry(s_HitEntry);
    const int32_t screen = GetCurrentScreen();
    // The point screens label their own point already when it is this entry.
    if ((screen == 573 || screen == 575 || screen == 577) &&
        SameName(e->name, g_SelectedPoint.name, NAME_CHARS))
        return;
    int16_t sx = 0, sy = 0;
    if (MapPointToScreenAt(g_MainSettings->MapCentreX, g_MainSettings->MapCentreY, e->x, e->y, &sx,
                           &sy) != 0)
        return;
    SkinPicture marker;
    GetSkinPicture(SKIN_USER_POINT_MARKERS, AddressMarkerSize(s_HitEntry), &marker);
    char16_t name[NAME_CHARS + 1];
    CopyName(e->name, name);
    // Raising the anchor by the marker's height keeps the bubble off the marker picture.
    DrawLabelBubble(0, sx, sy - marker.h, name, g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu,
                    LABEL_SIZE_CODE, LABEL_BUBBLE_COLOUR, LABEL_BUBBLE_COLOUR, 1,
                    GetDisplaySurface());
}
