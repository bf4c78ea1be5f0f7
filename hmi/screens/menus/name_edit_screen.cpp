/*
 * Edits one name for several openers: address groups, tracks, common places, route plans, point
 * options and user cameras. Opening stores the opener and its parameter, lays out the screen and
 * puts the current or proposed name into the input field. OK reads the field and passes the text
 * to the confirm function of that opener, which either stores it and leaves or shows a box because
 * the name is taken. Back and map first put back what an earlier OK may have written. The state in
 * s_Edit lives across the box, so the typed text can be shown again.
 */
#include "hmi/screens/menus/name_edit_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/places/address_groups_screen.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/skin_map.h"
#include "params/addrparams.h"
#include "params/userlists.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/strutil.h"

namespace {

constexpr char16_t kNameTaken[] = u"该名称已经存在,请重新输入!";
constexpr char16_t kGroupNameTaken[] = u"分组名称已存在，请重新命名!";
constexpr int32_t kNameEditGroupNameUnits = 20;
constexpr int32_t kTrackNameUnits = 20;
constexpr int32_t kPlaceNameUnits = 20;
constexpr int32_t kEntryNameUnits = 20;
constexpr int32_t kCameraTextUnits = 32;
constexpr int32_t kTextColour = 0x000000;
constexpr int32_t kNameEditTextSize = 2;

// `opener` selects the kind of name and `param` the record within it. `initial` is the text at the
// opening, used when the field is left empty and for putting a name back; `kept` is what the last
// OK read from the field.
struct NameEditState {
    int32_t opener = MAIN_MAP_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    char16_t initial[NAME_EDIT_INITIAL_UNITS + 1] = {};
    char16_t kept[NAME_EDIT_KEPT_UNITS + 1] = {};
    uint32_t proposedGroupId = 0;
    ControlList list{NAME_EDIT_CONTROLS, g_ControlArray};
};
NameEditState s_Edit;

// Without a settings block the other layout, whose pictures start at 0, is used.
bool Handwriting() {
    return g_MainSettings != nullptr && g_MainSettings->InputMethod == INPUT_METHOD_HANDWRITING;
}

// Copies at most `units` units of a field (terminated or not) into out, terminated.
void TakeField(char16_t* out, int32_t outUnits, const char16_t* field, int32_t units) {
    int32_t i = 0;
    for (; field != nullptr && i < units && i < outUnits && field[i] != 0; ++i)
        out[i] = field[i];
    out[i] = 0;
}

// Writes a text into a field of `units` units: the text cut to fit, the rest zero. A name may
// fill its field (no terminator then); a plan's name keeps one.
void PutField(char16_t* field, int32_t units, const char16_t* text) {
    // A text of 25 units put into a field of 20 is cut to its first 20 and leaves no terminator,
    // so such a field must be read with its length, as TakeField does. The plan's field is told by
    // its length.
    const int32_t most = units == ROUTE_PLAN_NAME_UNITS ? units - 1 : units;
    int32_t i = 0;
    for (; text != nullptr && i < most && text[i] != 0; ++i)
        field[i] = text[i];
    for (; i < units; ++i)
        field[i] = 0;
}

bool NameEditSameName(const char16_t* field, int32_t units, const char16_t* text) {
    // The field's length is passed as the limit because a full field has no terminator to stop at.
    return CompareWideN(field, text, units) == 0;
}

HistoryTrack* NameEditTracks() {
    return g_MainSettings != nullptr ? static_cast<HistoryTrack*>(g_MainSettings->Tracks) : nullptr;
}

int32_t NameEditTrackCount() {
    if (NameEditTracks() == nullptr) return 0;
    // The stored count is held within the capacity, so that the loops and index checks built on it
    // stay inside the array; a missing track array counts as 0.
    return std::clamp<int32_t>(g_MainSettings->TrackCount, 0, HISTORY_TRACK_CAPACITY);
}

// Null when the parameter names no track, which callers have to check.
HistoryTrack* EditedTrack() {
    return s_Edit.param >= 0 && s_Edit.param < NameEditTrackCount()
               ? &NameEditTracks()[s_Edit.param]
               : nullptr;
}

FrequentPlace* EditedPlace() {
    return s_Edit.param >= 0 && s_Edit.param < FREQUENT_PLACE_COUNT
               ? &g_CommonPlacesEdit[s_Edit.param]
               : nullptr;
}

// The record is a plain byte buffer seen as a plan. Writing the name here changes the working
// record at once, before anything is saved.
RoutePlanEntry& EditedPlan() {
    return *reinterpret_cast<RoutePlanEntry*>(g_RoutePlanEditRecord);
}

int32_t NameEditGroupCount() {
    return std::clamp<int32_t>(g_AddrGroupCount, 0, ADDR_GROUP_CAPACITY);
}

AddressBookEntry& EditedEntry() {
    return g_EditedAddressBookEntry;
}

// Fills `initial` for the opener. It stays empty for an unknown opener or a parameter outside its
// list.
void PickInitialText() {
    char16_t* initial = s_Edit.initial;
    initial[0] = 0;
    switch (s_Edit.opener) {
    case ADDRESS_GROUPS_SCREEN:
        if (s_Edit.param == NAME_EDIT_NEW_GROUP) {
            const int32_t n = NameEditGroupCount();
            // The new id is one above the last group's, or 0 without groups, and is kept until OK
            // so that the number in the proposed name and the stored id agree: after a last id of
            // 7 the name is "分组8" and the id 8.
            s_Edit.proposedGroupId = n > 0 ? g_AddrGroups[n - 1].id + 1 : 0;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%u", unsigned(s_Edit.proposedGroupId));
            CopyWideN(initial, u"分组", NAME_EDIT_INITIAL_UNITS);
            int32_t at = GetWideLength(initial);
            // The digits stop at NAME_EDIT_INITIAL_UNITS, which leaves the last unit of the buffer
            // for the terminator.
            for (int32_t i = 0; digits[i] != 0 && at < NAME_EDIT_INITIAL_UNITS; ++i)
                initial[at++] = char16_t(digits[i]);
            initial[at] = 0;
        } else if (s_Edit.param >= 0 && s_Edit.param < NameEditGroupCount()) {
            TakeField(initial, NAME_EDIT_INITIAL_UNITS, g_AddrGroups[s_Edit.param].name,
                      kNameEditGroupNameUnits);
        }
        break;
    case NAME_EDIT_FROM_TRACKS:
        if (HistoryTrack* t = EditedTrack())
            TakeField(initial, NAME_EDIT_INITIAL_UNITS, t->name, kTrackNameUnits);
        break;
    case NAME_EDIT_FROM_COMMON_PLACES:
        if (FrequentPlace* p = EditedPlace())
            TakeField(initial, NAME_EDIT_INITIAL_UNITS, p->name, kPlaceNameUnits);
        break;
    case ROUTE_POINTS_SCREEN:
    case ROUTE_OPTION_LIST_SCREEN:
        TakeField(initial, NAME_EDIT_INITIAL_UNITS, EditedPlan().name, ROUTE_PLAN_NAME_UNITS);
        break;
    case NAME_EDIT_FROM_POINT_OPTIONS:
        TakeField(initial, NAME_EDIT_INITIAL_UNITS, EditedEntry().name, kEntryNameUnits);
        break;
    case NAME_EDIT_FROM_CAMERA:
        TakeField(initial, NAME_EDIT_INITIAL_UNITS, g_EditedUserCamera.place, kCameraTextUnits);
        break;
    default:
        break;
    }
}

// NameEditBack and map: what was written before OK goes back.
void Restore() {
    if (s_Edit.opener == NAME_EDIT_FROM_TRACKS) {
        if (HistoryTrack* t = EditedTrack()) PutField(t->name, kTrackNameUnits, s_Edit.initial);
    } else if (s_Edit.opener == ROUTE_OPTION_LIST_SCREEN) {
        PutField(EditedPlan().name, ROUTE_PLAN_NAME_UNITS, s_Edit.initial);
    }
}

int32_t StayWithBox(const char16_t* text, int16_t icon) {
    return ShowMessageBoxEx(icon, MB_BUTTONS_OK, nullptr, 0, text, NAME_EDIT_SCREEN);
}

int32_t NameEditBack() {
    return SwitchScreen(NAME_EDIT_SCREEN, s_Edit.opener);
}

// A new group's place: the list shows it on the last page, selected.
void KeepNewGroupPosition() {
    // Has to be called once the count includes the new group: its row is then n - 1.
    const int32_t n = NameEditGroupCount();
    KeepAddressGroupsPosition(n - ADDRESS_GROUP_PAGE_ROWS, n - 1);
}

// `except` is the group being renamed, so that its own name does not count as taken; -1 compares
// with every group.
bool GroupNameTaken(const char16_t* name, int32_t except) {
    for (int32_t i = 0; i < NameEditGroupCount(); ++i)
        if (i != except && NameEditSameName(g_AddrGroups[i].name, kNameEditGroupNameUnits, name))
            return true;
    return false;
}

// A new group is appended behind the last one, and an empty field gives it the proposed name. For
// an existing group an empty field or a parameter outside the list changes nothing. Both paths
// save the groups after a change, and a taken name returns before anything is written.
int32_t ConfirmGroup(const char16_t* text) {
    const bool empty = text[0] == 0;
    if (s_Edit.param == NAME_EDIT_NEW_GROUP) {
        const int32_t n = NameEditGroupCount();
        if (n >= ADDR_GROUP_CAPACITY) return NameEditBack();
        if (!empty && GroupNameTaken(text, -1)) return StayWithBox(kGroupNameTaken, 1);
        AddrParamsGroup& g = g_AddrGroups[n];
        g.id = s_Edit.proposedGroupId;
        PutField(g.name, kNameEditGroupNameUnits, empty ? s_Edit.initial : text);
        // The count is raised after the record is filled, and before the position is kept, which
        // reads it.
        g_AddrGroupCount = n + 1;
        KeepNewGroupPosition();
        SaveAddrParams(ADDR_PART_GROUPS);
        return NameEditBack();
    }
    if (empty || s_Edit.param < 0 || s_Edit.param >= NameEditGroupCount()) return NameEditBack();
    if (GroupNameTaken(text, s_Edit.param)) return StayWithBox(kGroupNameTaken, 1);
    PutField(g_AddrGroups[s_Edit.param].name, kNameEditGroupNameUnits, text);
    SaveAddrParams(ADDR_PART_GROUPS);
    return NameEditBack();
}

// An empty field puts the opening name back. The new name goes into the track array in memory;
// nothing is saved here.
int32_t ConfirmTrack(const char16_t* text) {
    HistoryTrack* t = EditedTrack();
    if (t == nullptr) return NameEditBack();
    if (text[0] == 0) {
        PutField(t->name, kTrackNameUnits, s_Edit.initial);
        return NameEditBack();
    }
    // Only a name no other track has is stored: the old one stays until then.
    for (int32_t i = 0; i < NameEditTrackCount(); ++i)
        if (i != s_Edit.param && NameEditSameName(NameEditTracks()[i].name, kTrackNameUnits, text))
            return StayWithBox(kNameTaken, 1);
    PutField(t->name, kTrackNameUnits, text);
    return NameEditBack();
}

int32_t ConfirmCommonPlace(const char16_t* text) {
    FrequentPlace* p = EditedPlace();
    // An empty field or a parameter outside the places leaves the name as it was.
    if (text[0] == 0 || p == nullptr) return NameEditBack();
    // The check comes before the write, so g_CommonPlacesEdit keeps the old name while the box is
    // shown.
    if (FindFrequentPlaceByName(text) != -1) return StayWithBox(kNameTaken, 1);
    PutField(p->name, kPlaceNameUnits, text);
    return NameEditBack();
}

// Another stored plan named `name` (the record at `except` aside, -1 none); the plans are read
// into a buffer of their own for the whole list.
bool PlanNameTaken(const char16_t* name, int32_t except) {
    const int32_t capacity = RoutePlanCapacity();
    const size_t bytes = size_t(capacity) * ROUTE_PLAN_ENTRY_SIZE;
    auto* buffer = static_cast<uint8_t*>(PlainMalloc(uint32_t(bytes)));
    // Without memory for the list the name counts as free, and the confirmation goes on.
    if (buffer == nullptr) return false;
    // The buffer has room for `capacity` plans, so a larger count is cut to that; a negative one
    // skips the loop.
    const int32_t count = std::min(LoadRoutePlanList(buffer), capacity);
    bool taken = false;
    // The loop ends through `taken` instead of a return, so that the buffer is freed on this path
    // too.
    for (int32_t i = 0; i < count && !taken; ++i) {
        if (i == except) continue;
        RoutePlanEntry plan;
        // The plan is copied out of the byte buffer, where a record need not lie at an address
        // aligned for its type.
        std::memcpy(&plan, buffer + size_t(i) * ROUTE_PLAN_ENTRY_SIZE, sizeof plan);
        taken = NameEditSameName(plan.name, ROUTE_PLAN_NAME_UNITS, name);
    }
    PlainFree(buffer);
    return taken;
}

// The name is written first and compared afterwards in its stored form, so a text that was cut to
// fit is checked as it will be saved. An empty field takes the opening name. Coming from the
// option list the plan is replaced, otherwise a new one is added; both end on the option list and
// not on the opener.
int32_t ConfirmRoutePlan(const char16_t* text) {
    RoutePlanEntry& plan = EditedPlan();
    PutField(plan.name, ROUTE_PLAN_NAME_UNITS, text[0] != 0 ? text : s_Edit.initial);
    const bool replace = s_Edit.opener == ROUTE_OPTION_LIST_SCREEN;
    // A replaced plan must not collide with itself: with g_RoutePlanIndex 5 and parameter 2,
    // record 7 is passed over. A new plan is compared with the whole list.
    if (PlanNameTaken(plan.name, replace ? g_RoutePlanIndex + s_Edit.param : -1))
        return StayWithBox(kNameTaken, 1);
    // A failed save is logged, and the list is opened all the same.
    if (EditRoutePlanList(replace ? 2 : 1, replace ? s_Edit.param : 0) == 0)
        RunLog("name edit: the route plans were not saved");
    OpenRouteOptionListScreen(ROUTE_POINTS_SCREEN, 0);
    return ROUTE_OPTION_LIST_SCREEN;
}

int32_t ConfirmPointName(const char16_t* text) {
    AddressBookEntry& e = EditedEntry();
    // An unchanged name skips the search, which could otherwise find the entry's own stored copy.
    if (!NameEditSameName(e.name, kEntryNameUnits, text) && FindAddressEntryByName(text) != -1)
        return StayWithBox(kNameTaken, 1);
    if (text[0] != 0) PutField(e.name, kEntryNameUnits, text);
    return NameEditBack();
}

int32_t ConfirmCameraText(const char16_t* text) {
    UserCamera& c = g_EditedUserCamera;
    if (text[0] == 0) {
        PutField(c.place, kCameraTextUnits, s_Edit.initial);
        return NameEditBack();
    }
    // An unchanged text leaves at once. A changed one is compared with the other cameras, the
    // edited one aside, before it is written.
    if (NameEditSameName(s_Edit.initial, NAME_EDIT_INITIAL_UNITS, text)) return NameEditBack();
    const int32_t own = GetEditedCameraIndex();
    const int32_t n = std::clamp(g_UserCameraCount, 0, USER_CAMERA_CAPACITY);
    for (int32_t i = 0; i < n; ++i)
        if (i != own && NameEditSameName(g_UserCameras[i].place, kCameraTextUnits, text))
            return StayWithBox(kNameTaken, 1);
    PutField(c.place, kCameraTextUnits, text);
    return NameEditBack();
}

int32_t Confirm() {
    HideInputPanel(0);
    // The text is kept before it is checked, so that EnterNameEditScreen can show it again after a
    // box about a taken name.
    TakeField(s_Edit.kept, NAME_EDIT_KEPT_UNITS, InputFieldText(), NAME_EDIT_KEPT_UNITS);
    char16_t text[NAME_EDIT_KEPT_UNITS + 1];
    CopyWideN(text, s_Edit.kept, NAME_EDIT_KEPT_UNITS + 1);
    switch (s_Edit.opener) {
    case ADDRESS_GROUPS_SCREEN:
        return ConfirmGroup(text);
    case NAME_EDIT_FROM_TRACKS:
        return ConfirmTrack(text);
    case NAME_EDIT_FROM_COMMON_PLACES:
        return ConfirmCommonPlace(text);
    case ROUTE_POINTS_SCREEN:
    case ROUTE_OPTION_LIST_SCREEN:
        return ConfirmRoutePlan(text);
    case NAME_EDIT_FROM_POINT_OPTIONS:
        return ConfirmPointName(text);
    case NAME_EDIT_FROM_CAMERA:
        return ConfirmCameraText(text);
    default:
        return NameEditBack();
    }
}

int32_t LayoutFirstPicture() {
    return Handwriting() ? NE_PICTURE_HANDWRITING_LAYOUT : 0;
}

// Lays the controls from the pictures of the current input method; a control without a picture is
// emptied and disabled. The list is set up again with it, but registering the group is left to the
// caller.
void NameEditLayOut() {
    ClearControlArray();
    const int32_t first = LayoutFirstPicture();
    for (int32_t i = 0; i < NAME_EDIT_CONTROLS; ++i) {
        ControlRecord& c = g_ControlArray[i];
        if (PlaceSkinControl(&c, SKIN_NAME_EDIT, first + 4 * i) == 0 || c.bitmap[0] == 0) {
            c = ControlRecord{};
            c.state = 3;
        }
    }
    MakeMenuPicture(NE_FIELD);
    // The text is drawn over this picture, so it has to be painted on every draw, or the last text
    // would show through a shorter one.
    g_ControlArray[NE_FIELD].alwaysPaint = 1;
    s_Edit.list = {NAME_EDIT_CONTROLS, g_ControlArray};
}

} // namespace

// Returns where the visible end of the text begins, so that the user sees what was typed last.
// Widths are added from the last character back, and the one that reaches the width is already
// left out: where the width is exactly three wide characters, two stay, and a text of five starts
// at 3. At most NAME_EDIT_TAIL_LIMIT units are shown in any case. A null text gives 0.
int32_t NameEditTailStart(const char16_t* text, int32_t width) {
    if (text == nullptr) return 0;
    const int32_t n = GetWideLength(text);
    int32_t sum = 0;
    int32_t start = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const char16_t c = text[i];
        sum += c >= 1 && c <= 126 ? NAME_EDIT_NARROW_PIXELS : NAME_EDIT_WIDE_PIXELS;
        if (sum >= width) {
            start = i + 1;
            break;
        }
    }
    return std::max(start, n - NAME_EDIT_TAIL_LIMIT);
}

const char16_t* NameEditInitialText() {
    return s_Edit.initial;
}

void OpenNameEditScreen(int32_t from, int32_t param) {
    s_Edit.opener = from;
    s_Edit.param = param;
    s_Edit.kept[0] = 0;
    // The screen is created first because it initialises the input field; the text is put in
    // afterwards. PickInitialText needs the opener and parameter stored above.
    CreateNameEditScreen();
    PickInitialText();
    InputFieldSetText(s_Edit.initial);
}

// Serves opening and re-entry alike, so it leaves opener, parameter and both texts alone.
void CreateNameEditScreen() {
    s_Edit.focus = NE_BACK;
    NameEditLayOut();
    ResetPopupLayers(NAME_EDIT_SCREEN);
    RegisterControlGroup(&s_Edit.focus, FOCUS_SCREEN, &s_Edit.list);
    InputFieldInit(NAME_EDIT_TEXT_LIMIT, nullptr);
    ListReset();
    InputFrameSetup(NAME_EDIT_SCREEN, 2, INPUT_FRAME_PANEL_OPEN);
    SetInputFrameActive(0);
    EnableInputFrameControls(0);
}

void EnterNameEditScreen(int32_t) {
    CreateNameEditScreen();
    // Creating the screen has initialised the field again, so the text read by the last OK is put
    // back.
    if (s_Edit.initial[0] != 0) InputFieldSetText(s_Edit.kept);
}

void DrawNameEditScreen() {
    const int16_t surface = GetDisplaySurface();
    // The method may have changed through the frame's pop-up: the layout follows it.
    SkinPicture field{};
    GetSkinPicture(SKIN_NAME_EDIT, LayoutFirstPicture() + 4 * NE_FIELD, &field);
    // The field's place in the current method's layout is compared with the one laid out; a
    // difference means that the other layout is on screen. Without a field picture there is
    // nothing to compare, and the layout stays.
    if (field.picture != 0 &&
        (field.x != g_ControlArray[NE_FIELD].left || field.y != g_ControlArray[NE_FIELD].top)) {
        NameEditLayOut();
        RegisterControlGroup(&s_Edit.focus, FOCUS_SCREEN, &s_Edit.list);
    }
    SkinPicture background{};
    GetSkinPicture(SKIN_NAME_EDIT, NE_PICTURE_BACKGROUND + (Handwriting() ? 1 : 0), &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(&s_Edit.list, s_Edit.focus == NO_FOCUS ? -1 : s_Edit.focus, surface);
    SkinPicture title{};
    if (GetSkinPicture(SKIN_NAME_EDIT, NE_PICTURE_TITLE, &title) != 0)
        DrawTitleBar(title.picture, surface);
    PaintControls(&s_Edit.list);
    const ControlRecord& c = g_ControlArray[NE_FIELD];
    // A skin without the field has no box to draw the text in.
    if (c.enabled == 0) return;
    const char16_t* text = InputFieldText();
    // The edges are inclusive, hence the 1 added to the width.
    const int32_t start = NameEditTailStart(text, c.right - c.left + 1);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text + start,
                  kTextColour, 0xFFFFFFFFu, kNameEditTextSize, surface);
}

void PaintNameEditScreen() {
    DrawNameEditScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t NameEditCommand(int32_t index) {
    switch (index) {
    case NE_BACK:
        // Restore runs before the switch, so the opener does not draw a name that was refused.
        Restore();
        HideInputPanel(0);
        return NameEditBack();
    case NE_MAP:
        Restore();
        HideInputPanel(0);
        return ReturnToMap();
    case NE_OK:
        return Confirm();
    default:
        return NAME_EDIT_SCREEN;
    }
}

int32_t OnNameEditInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return NAME_EDIT_SCREEN;
    const ButtonScreen model{NAME_EDIT_SCREEN, &s_Edit.focus,       &s_Edit.list,
                             NameEditCommand,  PaintNameEditScreen, 54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
