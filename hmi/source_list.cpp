/*
 * Moves the selected point one item along a list picked by a source number. StepSourceListItem
 * gets the bounds from GetSourceListIndex, then hands the new index to the selection routine for
 * that source. Cameras come from a global array, previous destinations are decoded from raw
 * settings bytes, and other sources go to the search lists. The caller's index changes only when 1
 * is returned. LayoutSettingsRows works apart from this, on the shared g_ControlArray.
 */
#include "hmi/source_list.h"
#include "search/result_selection.h"

#include "core/mainsettings.h"
#include "params/userlists.h"
#include "hmi/controls.h"
#include "hmi/list_control.h"
#include "hmi/skin_map.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t UserCameraCount() {
    return g_UserCameraCount < 0                      ? 0
           : g_UserCameraCount > USER_CAMERA_CAPACITY ? USER_CAMERA_CAPACITY
                                                      : g_UserCameraCount;
}

// Writes up to limit characters plus a terminator, so the point's name needs room for limit + 1.
void SourceListCopyName(const char16_t* from, int32_t limit) {
    int32_t i = 0;
    for (; i < limit && from[i] != 0; ++i)
        g_SelectedPoint.name[i] = from[i];
    g_SelectedPoint.name[i] = 0;
}

// Needs g_MainSettings to be set; StepSourceListItem tests it before any camera is selected.
void SelectPoint(int32_t x, int32_t y) {
    g_SelectedPoint.x = x;
    g_SelectedPoint.y = y;
    g_MainSettings->MapCentreX = x;
    g_MainSettings->MapCentreY = y;
}

void SelectOldDestinationAt(int32_t index) {
    OldDestinationRecord r{};
    if (ReadOldDestination(index, &r) != 0) SelectOldDestination(&r);
}

void SelectUserCamera(int32_t index) {
    const UserCamera& c = g_UserCameras[index];
    SelectPoint(c.x, c.y);
    SourceListCopyName(c.place, CAMERA_PLACE_NAME);
    g_SelectedPoint.kind = int32_t(c.kind);
}

} // namespace

int32_t OldDestinationCount() {
    if (g_MainSettings == nullptr) return 0;
    // The records fill the area after the count word; a damaged count reads no further.
    const int32_t room =
        int32_t((sizeof g_MainSettings->OldDestinationArea - 2) / OLD_DESTINATION_BYTES);
    const int32_t n = g_MainSettings->OldDestinationCount;
    return std::clamp(n, 0, std::min(room, OLD_DESTINATION_LIMIT));
}

int32_t ReadOldDestination(int32_t index, OldDestinationRecord* out) {
    if (out == nullptr || index < 0 || index >= OldDestinationCount()) return 0;
    const uint8_t* at =
        g_MainSettings->OldDestinationArea + 2 + size_t(index) * OLD_DESTINATION_BYTES;
    *out = {};
    out->kind = GetLe32(at);
    out->x = GetLeI32(at + 4);
    out->y = GetLeI32(at + 8);
    // Character bytes are stored low first, so 41 00 becomes 0x0041. Clearing the record
    // beforehand leaves no old text behind the copied characters.
    for (int32_t i = 0; i < 19; ++i)
        out->name[i] = char16_t(at[12 + 2 * i] | at[13 + 2 * i] << 8);
    return 1;
}

void GetSourceListIndex(int32_t source, int32_t* first, int32_t* count) {
    *first = source == 621 ? SearchListFirstRow(source) : 0;
    switch (source) {
    case 595:
        *count = UserCameraCount();
        break;
    case 596:
        *count = 0;
        break;
    case 617:
        *count = OldDestinationCount();
        break;
    default:
        *count = SearchListCount(source);
        break;
    }
}

int32_t StepSourceListItem(uint16_t forward, int32_t source, int32_t* index) {
    if (g_MainSettings == nullptr || index == nullptr) return 0;
    int32_t first = 0, count = 0;
    GetSourceListIndex(source, &first, &count);
    int32_t i = *index;
    // With first 0 and count 5, forward from 3 goes on to 4, while forward from 4 stops here.
    if (forward != 0 ? i >= count - 1 : i <= first) return 0;
    i += forward != 0 ? 1 : -1;
    // Catches a starting index that was already outside the list: back from 9 in a list of 5 gives
    // 8, which is refused.
    if (i < first || i >= count) return 0;
    switch (source) {
    case 595:
        SelectUserCamera(i);
        break;
    case 617:
        SelectOldDestinationAt(i);
        break;
    case 596:
        return 0;
    default:
        if (SelectSearchListItem(source, i) == 0) return 0;
        break;
    }
    *index = i;
    return 1;
}

void LayoutSettingsRows(int16_t firstRow, int16_t lastRow, int32_t, int16_t selected,
                        int16_t firstVisible) {
    const int32_t n = ListCount();
    SkinPicture normal, pressed, highlight;
    GetSkinPicture(SKIN_LIST_ROWS, 0, &normal);
    GetSkinPicture(SKIN_LIST_ROWS, 1, &pressed);
    GetSkinPicture(SKIN_LIST_ROWS, 2, &highlight);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        if (row < 0 || row >= CONTROL_ARRAY_SIZE) continue;
        ControlRecord& c = g_ControlArray[row];
        // Undoes the greying of an earlier layout before the row is judged again; other states are
        // kept.
        if (c.state == 3) c.state = 0;
        c.bitmap[0] = normal.picture;
        c.bitmap[1] = pressed.picture;
        c.bitmap[2] = highlight.picture;
        c.bitmap[3] = normal.picture;
        // With firstRow 10, lastRow 14, firstVisible 5 and 8 items, rows 10 to 12 show items 5 to
        // 7, and rows 13 and 14 are greyed.
        if (firstVisible + (row - firstRow) >= n) c.state = 3;
    }
    const int32_t page = lastRow - firstRow + 1;
    // A selection on another page highlights nothing. In the example above, selected 6 lands on
    // row 11, where only the normal picture is replaced.
    if (selected >= firstVisible && selected < n && selected < firstVisible + page) {
        int32_t row = firstRow + (selected - firstVisible);
        if (row >= 0 && row < CONTROL_ARRAY_SIZE) g_ControlArray[row].bitmap[0] = highlight.picture;
    }
}
