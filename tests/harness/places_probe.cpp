// The places screens' probe of the test twin (navi_probe.h).
#include "tests/harness/navi_probe.h"
#include "tests/harness/probe_reading.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "guidance/voice/prompt_table.h"
#include "hmi/controls.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/screens/menus/locationcode/location_code_screens.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "params/addrparams.h"
#include "params/userlists.h"
#include "search/selected_point.h"

namespace {

// The copy length is that of the source name, so out->name must be at least that large and also
// have an index 20, where the terminator goes. The terminator is written after the copy because
// the copy could otherwise overwrite it.
void Entry(const AddressBookEntry& e, NaviPlacesEntryProbe* out) {
    out->x = e.x;
    out->y = e.y;
    out->kind = e.kind;
    out->alert = e.alertChoice;
    out->group = e.groupId;
    std::memcpy(out->name, e.name, sizeof e.name);
    out->name[20] = 0;
}

void Camera(const UserCamera& c, NaviPlacesCameraProbe* out) {
    out->kind = c.kind;
    out->x = c.x;
    out->y = c.y;
    out->limit = c.speedLimit;
    out->distance = c.alertDistance;
    std::memcpy(out->place, c.place, sizeof c.place);
    out->place[32] = 0;
}

// Copies exactly 20 char16_t units without looking for an earlier terminator, so field must have
// 20 readable units and out must have room for 21.
void Field20(const char16_t* field, char16_t* out) {
    std::memcpy(out, field, 20 * sizeof(char16_t));
    out[20] = 0;
}

} // namespace

// Fills one flat snapshot from the globals and screen getters and returns 1. C linkage and default
// visibility keep the symbol exported under its plain name, so renaming it breaks lookups by name.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbePlaces(NaviPlacesProbe* out) {
    // Returning 0 here happens before any write, so the caller's struct keeps its old contents.
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // Later steps rely on this zeroing: array slots past a short list stay zero, and selectedName
    // gets its terminator from it.
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    // Gives -1 for no focus. The helper does not stop at its first match, so the last screen group
    // with a focus pointer decides.
    out->focus = probe_reading::ScreenFocus();
    for (int32_t i = 0; i < 48; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        out->state[i] = c.state;
        out->enabled[i] = c.enabled;
        out->centreX[i] = (c.left + c.right) / 2;
        out->centreY[i] = (c.top + c.bottom) / 2;
        // The state doubles as the bitmap index: state 2 reports bitmap[2], while state 4 or above
        // reports 0 without indexing.
        out->picture[i] = c.state <= 3 ? c.bitmap[c.state] : 0;
    }
    out->listCount = ListCount();
    out->listFirstRow = ListFirstRow();
    out->listSelected = ListSelected();
    out->listRowsPerPage = ListRowsPerPage();
    out->entryCapacity = g_AddrEntryCapacity;
    // This clamped count bounds the entry reads below. With a capacity of 500, a stored 620
    // becomes 500 and a stored -1 becomes 0.
    out->entryCount = std::clamp<int32_t>(s->AddrEntryCount, 0, g_AddrEntryCapacity);
    const auto* entries = static_cast<const AddressBookEntry*>(s->AddrEntries);
    if (entries != nullptr) {
        // Only the first 40 entries fit here, so the final one is reported separately: with 65
        // entries, entries[0] to entries[39] are copied and lastEntry takes entries[64]. With 3,
        // lastEntry repeats entries[2].
        for (int32_t i = 0; i < 40 && i < out->entryCount; ++i)
            Entry(entries[i], &out->entries[i]);
        if (out->entryCount > 0) Entry(entries[out->entryCount - 1], &out->lastEntry);
    }
    Entry(g_EditedAddressBookEntry, &out->edited);
    // Reported as it stands, so it can exceed the 20 groups copied: 25 groups give a count of 25
    // and 20 filled slots.
    out->groupCount = g_AddrGroupCount;
    for (int32_t i = 0; i < 20 && i < g_AddrGroupCount; ++i) {
        out->groupId[i] = g_AddrGroups[i].id;
        Field20(g_AddrGroups[i].name, out->groupName[i]);
    }
    out->alertsOn = s->UserPointAlertsOn;
    out->alertLevel = s->UserPointAlertLevel;
    out->cameraAlertsOn = g_UserCameraAlertsOn;
    out->cameraCount = g_UserCameraCount;
    out->addingCamera = IsAddingCamera();
    out->editedCameraIndex = GetEditedCameraIndex();
    // cameraCount above keeps the raw value for the caller, while this clamped copy is the one
    // used for indexing.
    const int32_t cameras = std::clamp(g_UserCameraCount, 0, USER_CAMERA_CAPACITY);
    for (int32_t i = 0; i < 8 && i < cameras; ++i)
        Camera(g_UserCameras[i], &out->cameras[i]);
    if (cameras > 0) Camera(g_UserCameras[cameras - 1], &out->lastCamera);
    Camera(g_EditedUserCamera, &out->editedCamera);
    for (int32_t i = 0; i < FREQUENT_PLACE_COUNT; ++i) {
        out->placeX[i] = g_FrequentPlaces[i].x;
        out->placeY[i] = g_FrequentPlaces[i].y;
        Field20(g_FrequentPlaces[i].name, out->placeName[i]);
        Field20(g_FrequentPlaces[i].label, out->placeLabel[i]);
        // The edit copy sits at the same index as the stored place, so the two can be compared
        // slot by slot.
        out->editX[i] = g_CommonPlacesEdit[i].x;
        out->editY[i] = g_CommonPlacesEdit[i].y;
        Field20(g_CommonPlacesEdit[i].name, out->editName[i]);
    }
    out->pointOptionsOpener = GetPointOptionsOpener();
    out->shownGroup = ShownAddressGroup();
    // The destination sets the length, so the entry's text must be at least as large as out->code.
    // No terminator is added.
    std::memcpy(out->code, g_LocationCodeEntry.text, sizeof out->code);
    out->codeCount = g_LocationCodeEntry.count;
    LocationCodeOfOpener(LocationCodeChoiceOpener(), out->choiceCode);
    out->selectedX = g_SelectedPoint.x;
    out->selectedY = g_SelectedPoint.y;
    // Leaves the last two bytes alone; still zero from the memset, they hold one char16_t
    // terminator.
    std::memcpy(out->selectedName, g_SelectedPoint.name, sizeof out->selectedName - 2);
    out->centreMapX = s->MapCentreX;
    out->centreMapY = s->MapCentreY;
    out->carX = g_VehicleState.x;
    out->carY = g_VehicleState.y;
    std::memcpy(out->message, g_MessageBoxRequest.text, sizeof out->message);
    // Must follow the copy, which spans the whole destination and would overwrite an earlier
    // terminator.
    out->message[80] = 0;
    out->messageOwner = g_MessageBoxRequest.owner;
    out->messageIcon = g_MessageBoxRequest.icon;
    for (int32_t i = 0; i < ALERT_CHOICE_COUNT; ++i)
        out->alertChoiceText[i] = g_AlertPromptChoices[i].text[0];
    return 1;
}

// The meaning of a and b depends on action, and b matters only to action 0. An unknown action
// returns 0, which a case that returns a value read from the program may also produce.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePlacesAction(int32_t action, int32_t a, int32_t b) {
    switch (action) {
    case 0:
        g_VehicleState.x = a;
        g_VehicleState.y = b;
        return 1;
    case 1: {
        // A negative a picks the last camera: with 5 cameras, -1 becomes index 4.
        const int32_t index = a < 0 ? g_UserCameraCount - 1 : a;
        return GetCameraAlertFlag(index);
    }
    case 2:
        ListSetFirstRow(a);
        // Reads the row back instead of echoing a, so the caller sees the position the list
        // reports after the call.
        return ListFirstRow();
    default:
        return 0;
    }
}
