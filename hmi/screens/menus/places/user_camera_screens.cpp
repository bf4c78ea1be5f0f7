/*
 * Keeps the user's camera points on two screens: a list that selects, shows and deletes them and
 * an editor for one camera. The editor works on g_EditedUserCamera, which must be filled before
 * OpenUserCameraScreen turns its type, speed limit and alert distance into small indices; the
 * arrows move these indices and SaveCamera turns them back into values. The selected row of the
 * list also names the record being edited, and s_Camera.adding decides whether a save replaces
 * that record or appends a new one. Saves and deletions end with SaveParams(SAVE_CAMERAS).
 */
#include "hmi/screens/menus/places/user_camera_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/menus/tools/tools_menu_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/saveparams.h"
#include "platform/strutil.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/selected_point.h"

// Working copy of one camera. The record in g_UserCameras stays as it was until SaveCamera writes
// the copy over it.
UserCamera g_EditedUserCamera;

namespace {

constexpr int32_t kPointMap572 = 572, kUserCameraPointMap575 = 575;
constexpr int32_t kShowParam = 15;
constexpr int32_t kUserCameraTextInset = 8;
constexpr int32_t kPlaceUnits = 32;

struct UserCameraCameraType {
    char16_t text[8];
    uint32_t kind;
};
// The position in this table is what the editor steps through, the kind is what a camera stores:
// position 2 stores kind 5. Of the three, kind 2 alone carries a speed limit.
constexpr UserCameraCameraType kTypes[CAMERA_TYPE_COUNT] = {
    {u"闯红灯", 1}, {u"限速", 2}, {u"监控拍照", 5}};

struct ListState {
    int32_t opener = TOOLS_MENU_SCREEN;
    int32_t param = 0;
    // selected is an index into g_UserCameras and also names the camera under edit; rowFocus is
    // the slot on the visible page. Both are -1 for none.
    int32_t selected = -1;
    int32_t rowFocus = -1;
    int32_t tapped = -1;
    uint16_t focus = NO_FOCUS;
    ControlList list{USER_CAMERA_LIST_CONTROLS, g_ControlArray};
};
ListState s_UserCameraList;

struct CameraState {
    int32_t opener = USER_CAMERA_LIST_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    // type, speed and distance are positions, not values: speed 0 stands for 40 km/h, and distance
    // picks an element of CAMERA_ALERT_METRES.
    int32_t type = 0;
    int32_t speed = 0;
    int32_t distance = 1;
    int32_t adding = 0;
    ControlList list{USER_CAMERA_CONTROLS, g_ControlArray};
};
CameraState s_Camera;

// The stored count is clamped before it is used as a loop bound or a size, so a count out of range
// cannot lead past USER_CAMERA_CAPACITY.
int32_t Count() {
    return std::clamp(g_UserCameraCount, 0, USER_CAMERA_CAPACITY);
}

bool UserCameraSelectionValid() {
    return s_UserCameraList.selected >= 0 && s_UserCameraList.selected < Count();
}

// Replaces the control's four bitmaps with the pictures from first to first + 3. A picture the
// skin does not have leaves the bitmap already there.
void UserCameraSetLooks(ControlRecord& c, int32_t element, int32_t first) {
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p{};
        if (GetSkinPicture(element, first + i, &p) != 0 && p.picture != 0) c.bitmap[i] = p.picture;
    }
}

void LayOutList() {
    LayMenuControls(SKIN_USER_CAMERA_LIST, USER_CAMERA_LIST_CONTROLS);
    MakeMenuPicture(CL_DISTANCE_BOX);
    s_UserCameraList.list = {USER_CAMERA_LIST_CONTROLS, g_ControlArray};
    ResetPopupLayers(USER_CAMERA_LIST_SCREEN);
    RegisterControlGroup(&s_UserCameraList.focus, FOCUS_SCREEN, &s_UserCameraList.list);
    ListSetup(USER_CAMERA_LIST_SCREEN, USER_CAMERA_LIST_STYLE, PaintUserCameraRow,
              ChooseUserCameraRow);
    ListAttachRowMarkers(&g_ControlArray[CL_FIRST_ROW],
                         &g_ControlArray[CL_FIRST_ROW + USER_CAMERA_PAGE_ROWS - 1]);
    // Part of the layout, so a return to the list picks up cameras added in the meantime.
    ListSetCount(Count());
}

// Hook for the delete-all box: it lays the list's controls out again after the box.
void LayOutListAfterBox() {
    LayOutList();
}

// shift moves the text box left at an unchanged width. A control from 100 to 200 gives 108 to 192
// with shift 0 and 100 to 184 with shift 8.
void DrawText(const ControlRecord& c, const char16_t* text, int32_t shift) {
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left + kUserCameraTextInset - shift, c.top,
                  c.right - kUserCameraTextInset - shift, c.bottom, text, g_UiColors[UI_COLOR_TEXT],
                  0xFFFFFFFFu, 2, GetDisplaySurface());
}

void LayOutCamera() {
    LayMenuControls(SKIN_USER_CAMERA, USER_CAMERA_CONTROLS);
    for (int32_t i : {int32_t(UC_TYPE_BOX), int32_t(UC_SPEED_BOX), int32_t(UC_DISTANCE_BOX),
                      int32_t(UC_PLACE_CAPTION)})
        MakeMenuPicture(i);
    s_Camera.list = {USER_CAMERA_CONTROLS, g_ControlArray};
    ResetPopupLayers(USER_CAMERA_SCREEN);
    RegisterControlGroup(&s_Camera.focus, FOCUS_SCREEN, &s_Camera.list);
}

// Back and map drop the edits: an edited camera comes back from the list.
void DropEdits() {
    const int32_t i = GetEditedCameraIndex();
    // A camera being added has no stored record to come back from, so it is left as it is.
    if (s_Camera.adding == 0 && i >= 0 && i < Count()) g_EditedUserCamera = g_UserCameras[i];
}

int32_t SaveCamera() {
    UserCamera& c = g_EditedUserCamera;
    // Turns the editor's positions back into stored values. The clamps keep each lookup inside its
    // table.
    c.kind = kTypes[std::clamp(s_Camera.type, 0, CAMERA_TYPE_COUNT - 1)].kind;
    // Position 4 gives (4 + 4) * 10 = 80 km/h. Kinds without a limit store 0, whatever position
    // the speed was left at.
    c.speedLimit = c.kind == 2 ? uint32_t((s_Camera.speed + 4) * 10) : 0;
    c.alertDistance = CAMERA_ALERT_METRES[std::clamp(s_Camera.distance, 0, 3)];
    if (s_Camera.adding == 0) {
        const int32_t i = GetEditedCameraIndex();
        // The index is held by the list screen, so it is checked against the present count; an
        // index outside it changes no record.
        if (i >= 0 && i < Count()) {
            std::memset(&g_UserCameras[i], 0, sizeof(UserCamera));
            g_UserCameras[i] = c;
        }
    } else {
        int32_t n = Count();
        if (n >= USER_CAMERA_CAPACITY) {
            // A full list gives up its first record: the others move down by one and the new
            // camera takes the last slot.
            std::memmove(&g_UserCameras[0], &g_UserCameras[1], size_t(n - 1) * sizeof(UserCamera));
            n = USER_CAMERA_CAPACITY - 1;
        }
        g_UserCameras[n] = c;
        g_UserCameraCount = n + 1;
        DedupUserCameras();
        // The count is read again because removing duplicates can change it.
        SetCameraAlertFlag(Count() - 1, 1);
    }
    SaveParams(SAVE_CAMERAS);
    // When the list opened the editor, the switch back keeps its selection. Otherwise the list is
    // opened afresh with this screen as its opener, a case UserCameraListCommand treats specially
    // on back.
    if (s_Camera.opener == USER_CAMERA_LIST_SCREEN)
        return SwitchScreen(USER_CAMERA_SCREEN, USER_CAMERA_LIST_SCREEN);
    OpenUserCameraListScreen(USER_CAMERA_SCREEN, 0);
    return USER_CAMERA_LIST_SCREEN;
}

} // namespace

// Tests against the capacity only, so a valid result can still lie beyond the last camera;
// DropEdits and SaveCamera compare it with Count() as well.
int32_t GetEditedCameraIndex() {
    return s_UserCameraList.selected >= 0 && s_UserCameraList.selected < USER_CAMERA_CAPACITY
               ? s_UserCameraList.selected
               : -1;
}

void SetEditedCameraIndex(int32_t index) {
    s_UserCameraList.selected = index >= 0 && index < USER_CAMERA_CAPACITY ? index : -1;
}

// Must be settled before SaveCamera runs, which appends for 1 and replaces for 0.
void SetCameraEditMode(int32_t adding) {
    s_Camera.adding = adding != 0 ? 1 : 0;
}

int32_t IsAddingCamera() {
    return s_Camera.adding;
}

// An unknown kind falls back to position 0, so saving such a camera stores kind 1.
int32_t CameraTypeIndex(uint32_t kind) {
    for (int32_t i = 0; i < CAMERA_TYPE_COUNT; ++i)
        if (kTypes[i].kind == kind) return i;
    return 0;
}

// Reverse of the formula in SaveCamera: 60 gives 6 - 4 = 2, and 65 gives 2 as well since the
// division drops the rest. A limit of 30 would give -1 and is raised to 0, which stands for 40
// km/h.
int32_t CameraSpeedIndex(uint32_t kind, uint32_t limit) {
    if (kind != 2) return 0;
    return std::clamp(int32_t(std::min<uint32_t>(limit, 100000) / 10) - 4, 0,
                      CAMERA_SPEED_STEPS - 1);
}

// Only an exact match counts. Any other distance gives position 1, which is also the initial value
// in CameraState.
int32_t CameraDistanceIndex(uint32_t metres) {
    for (int32_t i = 0; i < CAMERA_DISTANCE_STEPS; ++i)
        if (CAMERA_ALERT_METRES[i] == metres) return i;
    return 1;
}

// Examples: 500 gives 500m, 1000 gives 1km, 1500 gives 1.5km and 2000 gives 2.0km. Tenths are cut
// off, not rounded, so 1290 gives 1.2km.
void FormatCameraDistance(uint32_t metres, char16_t out[16]) {
    char narrow[16];
    if (metres < 1000)
        std::snprintf(narrow, sizeof narrow, "%um", unsigned(metres));
    else if (metres == 1000)
        std::snprintf(narrow, sizeof narrow, "%ukm", unsigned(metres / 1000));
    else
        std::snprintf(narrow, sizeof narrow, "%u.%ukm", unsigned(metres / 1000),
                      unsigned(metres % 1000 / 100));
    WidenNarrow(narrow, out, 16);
}

// A fresh opening forgets the selection and the scroll position; EnterUserCameraListScreen brings
// them back instead.
void OpenUserCameraListScreen(int32_t from, int32_t param) {
    s_UserCameraList.opener = from;
    s_UserCameraList.param = param;
    s_UserCameraList.selected = -1;
    s_UserCameraList.rowFocus = -1;
    s_UserCameraList.tapped = -1;
    s_UserCameraList.focus = CL_BACK;
    ListReset();
    CreateUserCameraListScreen();
}

void CreateUserCameraListScreen() {
    LayOutList();
}

void EnterUserCameraListScreen(int32_t) {
    CreateUserCameraListScreen();
    if (UserCameraSelectionValid()) {
        // Scrolls so that the selected camera returns to its old slot: camera 7 in slot 2 puts row
        // 5 at the top. Camera 1 in slot 3 would give -2, which is raised to 0.
        ListSetFirstRow(
            std::max(s_UserCameraList.selected - std::max(s_UserCameraList.rowFocus, 0), 0));
        ListSelect(s_UserCameraList.selected);
    }
}

void DrawUserCameraListScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_USER_CAMERA_LIST, CL_PICTURE_TITLE);
    ListPaintRowMarkers();
    const int32_t first = ListFirstRow();
    // With no valid selection but a focused slot, the camera now in that slot becomes the selected
    // one: row 5 at the top and slot 1 select camera 6. This comes before valid is computed, so
    // the buttons and the distance below already follow the new selection.
    if (!UserCameraSelectionValid() && s_UserCameraList.rowFocus >= 0 &&
        first + s_UserCameraList.rowFocus < ListCount()) {
        s_UserCameraList.selected = first + s_UserCameraList.rowFocus;
        ListSelect(s_UserCameraList.selected);
    }
    const bool valid = UserCameraSelectionValid();
    SetMenuControlEnabled(CL_SHOW, valid);
    SetMenuControlEnabled(CL_EDIT, valid);
    SetMenuControlEnabled(CL_DELETE, valid);
    SetMenuControlEnabled(CL_DELETE_ALL, Count() > 0);
    UserCameraSetLooks(g_ControlArray[CL_ALERT_SWITCH], SKIN_USER_CAMERA_LIST,
                       g_UserCameraAlertsOn != 0 ? CL_PICTURE_SWITCH_ON : CL_PICTURE_SWITCH_OFF);
    LayoutSettingsRows(CL_FIRST_ROW, CL_FIRST_ROW + USER_CAMERA_PAGE_ROWS - 1,
                       s_UserCameraList.rowFocus, int16_t(valid ? s_UserCameraList.selected : -1),
                       int16_t(first));
    SetFocusControl(&s_UserCameraList.list,
                    s_UserCameraList.focus == NO_FOCUS ? -1 : s_UserCameraList.focus, surface);
    PaintControls(&s_UserCameraList.list);
    if (valid) {
        char16_t text[16];
        FormatCameraDistance(g_UserCameras[s_UserCameraList.selected].alertDistance, text);
        DrawText(g_ControlArray[CL_DISTANCE_BOX], text, 0);
    }
}

void PaintUserCameraListScreen() {
    DrawUserCameraListScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintUserCameraRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= Count()) return;
    // The extra zero unit ends a place name that fills all 32 units.
    char16_t place[kPlaceUnits + 1] = {};
    std::memcpy(place, g_UserCameras[row].place, sizeof g_UserCameras[row].place);
    DrawNumberedRow(*rect, row, place, row == s_UserCameraList.selected);
}

// Stores the row without testing it; the code that uses the selection compares it with Count()
// first. The slot is the row's distance from the top row.
int32_t ChooseUserCameraRow(int32_t row) {
    s_UserCameraList.selected = row;
    s_UserCameraList.tapped = row;
    s_UserCameraList.rowFocus = row - ListFirstRow();
    return USER_CAMERA_LIST_SCREEN;
}

// Callback of the delete box, which passes on the index selected when it was opened.
void DeleteUserCameraAt(uint16_t index) {
    const int32_t n = Count();
    if (int32_t(index) >= n) return;
    // Closes the gap: deleting index 1 of five cameras moves three records down, and slot 4, now a
    // leftover copy, is cleared. For the last camera nothing moves.
    std::memmove(&g_UserCameras[index], &g_UserCameras[index + 1],
                 size_t(n - index - 1) * sizeof(UserCamera));
    std::memset(&g_UserCameras[n - 1], 0, sizeof(UserCamera));
    g_UserCameraCount = n - 1;
    ListSetCount(g_UserCameraCount);
    // The selection keeps its number, so the following camera takes it over. Only when the last
    // camera was selected and removed does it step back: 4 becomes 3 when four remain. Deleting
    // the only camera turns 0 into -1, the value for none.
    if (s_UserCameraList.selected >= g_UserCameraCount) {
        --s_UserCameraList.selected;
        if (s_UserCameraList.rowFocus > 0) --s_UserCameraList.rowFocus;
        ListSelect(s_UserCameraList.selected);
    }
    SaveParams(SAVE_CAMERAS);
}

void DeleteAllUserCameras(uint16_t) {
    // The records are cleared before the count is set to zero, because Count() supplies the size
    // to clear.
    std::memset(g_UserCameras, 0, sizeof(UserCamera) * size_t(Count()));
    g_UserCameraCount = 0;
    ListSetCount(0);
    s_UserCameraList.selected = -1;
    s_UserCameraList.rowFocus = -1;
    s_UserCameraList.tapped = -1;
    SaveParams(SAVE_CAMERAS);
}

int32_t UserCameraListCommand(int32_t index) {
    const int32_t screen = USER_CAMERA_LIST_SCREEN;
    switch (index) {
    case CL_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        // SaveCamera opens the list with the editor as its opener when the editor was entered from
        // elsewhere. Back then goes to the tools menu, not into the finished editor again.
        return SwitchScreen(screen, s_UserCameraList.opener == USER_CAMERA_SCREEN
                                        ? TOOLS_MENU_SCREEN
                                        : s_UserCameraList.opener);
    case CL_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case CL_SHOW: {
        if (!UserCameraSelectionValid()) return screen;
        const UserCamera& c = g_UserCameras[s_UserCameraList.selected];
        // The map centre is set only when main settings exist; the selected point is filled either
        // way, before screen 575 opens.
        if (g_MainSettings != nullptr) {
            g_MainSettings->MapCentreX = c.x;
            g_MainSettings->MapCentreY = c.y;
        }
        g_SelectedPoint.x = c.x;
        g_SelectedPoint.y = c.y;
        g_SelectedPoint.kind = int32_t(c.kind);
        std::memcpy(g_SelectedPoint.name, c.place, sizeof c.place);
        // Ends the name at unit 31, so a place that fills all 32 units loses its last one.
        g_SelectedPoint.name[kPlaceUnits - 1] = 0;
        OpenPointMapScreen575(screen, s_UserCameraList.selected);
        return kUserCameraPointMap575;
    }
    case CL_EDIT:
        if (!UserCameraSelectionValid()) return screen;
        // The copy has to come before OpenUserCameraScreen, which derives its positions from it.
        g_EditedUserCamera = g_UserCameras[s_UserCameraList.selected];
        SetCameraEditMode(0);
        OpenUserCameraScreen(screen, 0);
        return USER_CAMERA_SCREEN;
    case CL_ADD:
        // Adding goes to the name search, not straight to the editor; the mode set here later
        // makes SaveCamera append.
        SetCameraEditMode(1);
        OpenNameSearchScreen(screen, 0);
        return NAME_SEARCH_SCREEN;
    case CL_DELETE:
        if (!UserCameraSelectionValid()) return screen;
        return ShowYesNoBox(0, u"您确定要删除该电子眼吗?", DeleteUserCameraAt,
                            int16_t(s_UserCameraList.selected));
    case CL_DELETE_ALL: {
        if (Count() <= 0) return screen;
        const int32_t next = ShowMessageBoxEx(0, MB_BUTTONS_YES_NO, DeleteAllUserCameras, 0,
                                              u"您确定要删除所有电子眼吗?", screen);
        g_MessageBoxRequest.after = LayOutListAfterBox;
        return next;
    }
    // The caption and the switch act alike. The flag is saved with the settings, not with the
    // cameras.
    case CL_ALERT_CAPTION:
    case CL_ALERT_SWITCH:
        g_UserCameraAlertsOn = g_UserCameraAlertsOn != 0 ? 0 : 1;
        SaveParams(SAVE_SETTINGS);
        return screen;
    default:
        break;
    }
    // The slot is added to the top row without a bound. With three cameras, slot 4 gives selection
    // 4, which UserCameraSelectionValid rejects, so show, edit and delete then do nothing.
    if (index >= CL_FIRST_ROW && index < CL_FIRST_ROW + USER_CAMERA_PAGE_ROWS) {
        s_UserCameraList.rowFocus = index - CL_FIRST_ROW;
        s_UserCameraList.selected = ListFirstRow() + s_UserCameraList.rowFocus;
        ListSelect(s_UserCameraList.selected);
    }
    return screen;
}

int32_t OnUserCameraListInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return USER_CAMERA_LIST_SCREEN;
    const SearchScreenModel model{USER_CAMERA_LIST_SCREEN,   &s_UserCameraList.focus,
                                  &s_UserCameraList.list,    UserCameraListCommand,
                                  PaintUserCameraListScreen, true};
    return SearchScreenInput(model, e);
}

void OpenUserCameraScreen(int32_t from, int32_t param) {
    s_Camera.opener = from;
    s_Camera.param = param;
    const UserCamera& c = g_EditedUserCamera;
    // The positions are derived once, at opening, from g_EditedUserCamera.
    s_Camera.type = CameraTypeIndex(c.kind);
    s_Camera.speed = CameraSpeedIndex(c.kind, c.speedLimit);
    s_Camera.distance = CameraDistanceIndex(c.alertDistance);
    s_Camera.focus = UC_BACK;
    CreateUserCameraScreen();
}

void CreateUserCameraScreen() {
    LayOutCamera();
}

// Lays out only and does not derive the positions again, so steps made before a visit to the name
// editor or the map are kept.
void EnterUserCameraScreen(int32_t) {
    CreateUserCameraScreen();
}

void DrawUserCameraScreen() {
    const int16_t surface = GetDisplaySurface();
    const bool limit = kTypes[s_Camera.type].kind == 2;
    // An arrow is disabled at the end of its range. The speed arrows also need a type with a
    // limit.
    SetMenuControlEnabled(UC_TYPE_PREVIOUS, s_Camera.type > 0);
    SetMenuControlEnabled(UC_TYPE_NEXT, s_Camera.type < CAMERA_TYPE_COUNT - 1);
    SetMenuControlEnabled(UC_SPEED_DOWN, limit && s_Camera.speed > 0);
    SetMenuControlEnabled(UC_SPEED_UP, limit && s_Camera.speed < CAMERA_SPEED_STEPS - 1);
    SetMenuControlEnabled(UC_DISTANCE_DOWN, s_Camera.distance > 0);
    SetMenuControlEnabled(UC_DISTANCE_UP, s_Camera.distance < CAMERA_DISTANCE_STEPS - 1);
    DrawMenuBackground(SKIN_USER_CAMERA, UC_PICTURE_TITLE);
    DrawBottomBar(surface);
    SetFocusControl(&s_Camera.list, s_Camera.focus == NO_FOCUS ? -1 : s_Camera.focus, surface);
    PaintControls(&s_Camera.list);
    char16_t place[kPlaceUnits + 1] = {};
    std::memcpy(place, g_EditedUserCamera.place, sizeof g_EditedUserCamera.place);
    DrawText(g_ControlArray[UC_PLACE], place, 0);
    char16_t text[16];
    FormatCameraDistance(CAMERA_ALERT_METRES[s_Camera.distance], text);
    DrawText(g_ControlArray[UC_DISTANCE_BOX], text, 0);
    // With LayoutVariant 0 the type text moves 8 units to the left.
    DrawText(g_ControlArray[UC_TYPE_BOX], kTypes[s_Camera.type].text,
             g_NaviConfig.LayoutVariant != 0 ? 0 : kUserCameraTextInset);
    // Types without a limit leave the speed box empty, though the speed position is kept and shows
    // again when the type changes back.
    if (limit) {
        char narrow[16];
        std::snprintf(narrow, sizeof narrow, "%dkm/h", (s_Camera.speed + 4) * 10);
        WidenNarrow(narrow, text, 16);
        DrawText(g_ControlArray[UC_SPEED_BOX], text, 0);
    }
}

void PaintUserCameraScreen() {
    DrawUserCameraScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t UserCameraCommand(int32_t index) {
    const int32_t screen = USER_CAMERA_SCREEN;
    switch (index) {
    case UC_BACK:
        // The working copy is restored before the screen is left, so a later reader does not see
        // edits that were given up.
        DropEdits();
        return SwitchScreen(screen, s_Camera.opener);
    case UC_MAP:
        DropEdits();
        return ReturnToMap();
    case UC_PLACE:
        OpenNameEditScreen(screen, s_Camera.param);
        return NAME_EDIT_SCREEN;
    case UC_SPEED_DOWN:
        // Every step is clamped to its range, because drawing uses the type and distance positions
        // as table indices without a further test.
        s_Camera.speed = std::max(s_Camera.speed - 1, 0);
        return screen;
    case UC_SPEED_UP:
        s_Camera.speed = std::min(s_Camera.speed + 1, CAMERA_SPEED_STEPS - 1);
        return screen;
    case UC_TYPE_PREVIOUS:
        s_Camera.type = std::max(s_Camera.type - 1, 0);
        // The type decides whether a speed is shown and can be changed, so a new type also sets
        // redraw mode 1.
        SetRedrawMode(1);
        return screen;
    case UC_TYPE_NEXT:
        s_Camera.type = std::min(s_Camera.type + 1, CAMERA_TYPE_COUNT - 1);
        SetRedrawMode(1);
        return screen;
    case UC_DISTANCE_DOWN:
        s_Camera.distance = std::max(s_Camera.distance - 1, 0);
        return screen;
    case UC_DISTANCE_UP:
        s_Camera.distance = std::min(s_Camera.distance + 1, CAMERA_DISTANCE_STEPS - 1);
        return screen;
    case UC_SHOW:
        if (g_MainSettings != nullptr) {
            // The centre is moved to the edited camera before the map screen opens. The edits not
            // yet saved stay in place.
            g_MainSettings->MapCentreX = g_EditedUserCamera.x;
            g_MainSettings->MapCentreY = g_EditedUserCamera.y;
        }
        OpenPointMapScreen572(screen, kShowParam);
        return kPointMap572;
    case UC_SAVE:
        return SaveCamera();
    default:
        return screen;
    }
}

int32_t OnUserCameraInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return USER_CAMERA_SCREEN;
    const SearchScreenModel model{USER_CAMERA_SCREEN, &s_Camera.focus,       &s_Camera.list,
                                  UserCameraCommand,  PaintUserCameraScreen, true};
    return SearchScreenInput(model, e);
}
