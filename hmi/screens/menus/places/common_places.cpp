/*
 * Drives two screens over the same eight place slots: one with a key per slot that plans a route,
 * and one that edits the slots. The first reads g_FrequentPlaces directly; the second works on
 * g_CommonPlacesEdit, which is loaded when editing starts and written back whole by CopyBack.
 * Entering the editing screen also writes the copy back, so it must be loaded before that happens.
 * The kept slot links the two: it names the slot being set, renamed or deleted and is selected
 * again on return.
 */
#include "hmi/screens/menus/places/common_places.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/marquee.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "hmi/bitmap_draw.h"
#include "locate/gps/demo_drive.h"
#include "platform/strutil.h"
#include "render3d/transitions/screen_transitions.h"

// Edits touch only this array until CopyBack. As CopyBack replaces all the saved places, a copy
// that was not loaded first would overwrite them with old or empty slots.
FrequentPlace g_CommonPlacesEdit[FREQUENT_PLACE_COUNT];

namespace {

constexpr int32_t kCommonPlacesNameUnits = int32_t(sizeof(FrequentPlace::name) / sizeof(char16_t));
// Slots 0 and 1 get no text area: their keys are painted without a name.
constexpr int32_t kCommonSlots = 6; // slots 2..7

struct FrequentState {
    int32_t opener = 633;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{FREQUENT_PLACES_CONTROLS, g_ControlArray};
};
FrequentState s_Frequent;

struct CommonState {
    int32_t opener = FREQUENT_PLACES_SCREEN;
    // Outlives visits to the name search, the name editor and the message box, so that the entry
    // afterwards can select the slot again.
    int32_t keptSlot = -1;
    uint16_t focus = NO_FOCUS;
    ControlList list{COMMON_PLACES_CONTROLS, g_ControlArray};
};
CommonState s_Common;

// The name alone decides, not the position, so a slot without a name counts as unset whatever its
// coordinates are.
bool CommonPlacesIsSet(const FrequentPlace& p) {
    return p.name[0] != 0;
}

// The field may be full and have no terminator, so the whole field is copied and one is added;
// `out` needs one unit more than the field.
void Name(const char16_t* field, char16_t out[kCommonPlacesNameUnits + 1]) {
    std::memcpy(out, field, kCommonPlacesNameUnits * sizeof(char16_t));
    out[kCommonPlacesNameUnits] = 0;
}

// The number is the slot less one, because numbering starts at slot 2: slot 2 ends in 1 and slot 7
// in 6. The caller's buffer must be as long as a name field, since that many units are cleared.
void DefaultLabel(int32_t slot, char16_t* label) {
    char narrow[8];
    std::snprintf(narrow, sizeof narrow, "%d", int(slot - 1));
    std::memset(label, 0, kCommonPlacesNameUnits * sizeof(char16_t));
    CopyWide(label, u"常用地点");
    WidenNarrow(narrow, label + GetWideLength(label), 8);
}

// Copies before saving, so the save already sees the edited slots.
void CopyBack() {
    std::memcpy(g_FrequentPlaces, g_CommonPlacesEdit, sizeof g_FrequentPlaces);
    SaveAddrParams(ADDR_PART_PLACES);
}

int32_t CommonPlacesSelected() {
    const int32_t s = ListSelected();
    return s >= 0 && s < FREQUENT_PLACE_COUNT ? s : -1;
}

void LayOutFrequent() {
    LayMenuControls(SKIN_FREQUENT_PLACES, FREQUENT_PLACES_CONTROLS);
    // The text areas are the places of the common-place keys' texts: never pressed or focused.
    for (int32_t i = 0; i < kCommonSlots; ++i) {
        // The key of slot 2 + i lends its rectangle: i = 0 pairs key 4 with area 10, and i = 5
        // pairs key 9 with area 15. The keys must therefore be laid out first.
        const ControlRecord& key = g_ControlArray[FP_FIRST_KEY + 2 + i];
        ControlRecord& area = g_ControlArray[FP_FIRST_TEXT + i];
        area = ControlRecord{};
        area.left = key.left;
        area.top = key.top;
        area.right = key.right;
        area.bottom = key.bottom;
        area.state = 3;
    }
    s_Frequent.list = {FREQUENT_PLACES_CONTROLS, g_ControlArray};
    ResetPopupLayers(FREQUENT_PLACES_SCREEN);
    RegisterControlGroup(&s_Frequent.focus, FOCUS_SCREEN, &s_Frequent.list);
}

// The box is owned by the editing screen although the question is raised from the keys; the Yes
// callback prepares that screen's state for the slot. An empty label of slots 2..7 has been filled
// by the last draw of the keys, so the question can name the place.
int32_t AskToSet(int32_t slot) {
    MessageBoxRequest* r = SetMessageBoxOwner(COMMON_PLACES_SCREEN);
    char16_t label[kCommonPlacesNameUnits + 1];
    Name(g_FrequentPlaces[slot].label, label);
    // Room for the longest question: 4 units, a label of up to 20 and 11 more make 35, plus the
    // terminator.
    char16_t text[64] = {};
    CopyWide(text, u"请先设置");
    AppendWide(text, label);
    AppendWide(text, u"的地址,是否开始设置?");
    std::memset(r->text, 0, sizeof r->text);
    // Copies at most one unit less than the cleared buffer holds, so the text stays terminated.
    CopyWideN(r->text, text, int32_t(sizeof r->text / sizeof r->text[0]) - 1);
    r->icon = 3;
    r->yes = StartFrequentPlaceSetup;
    r->argument = int16_t(slot);
    r->no = nullptr;
    r->after = nullptr;
    SetMessageBoxTitle(nullptr);
    return ShowMessageBox(FREQUENT_PLACES_SCREEN, slot, MB_BUTTONS_ALT);
}

void LayOutCommon() {
    LayMenuControls(SKIN_COMMON_PLACES, COMMON_PLACES_CONTROLS);
    s_Common.list = {COMMON_PLACES_CONTROLS, g_ControlArray};
    ResetPopupLayers(COMMON_PLACES_SCREEN);
    RegisterControlGroup(&s_Common.focus, FOCUS_SCREEN, &s_Common.list);
    ListSetup(COMMON_PLACES_SCREEN, COMMON_PLACES_LIST_STYLE, PaintCommonPlaceRow,
              ChooseCommonPlaceRow);
    ListAttachRowMarkers(&g_ControlArray[CP_FIRST_ROW],
                         &g_ControlArray[CP_FIRST_ROW + COMMON_PLACES_PAGE_ROWS - 1]);
    // The count is fixed: unset slots are rows too, so a list row and a slot number are the same
    // thing.
    ListSetCount(FREQUENT_PLACE_COUNT);
}

// Exchanges position and name but leaves the labels, which belong to the slot and its number
// rather than to the place.
void Swap(int32_t a, int32_t b) {
    FrequentPlace& p = g_CommonPlacesEdit[a];
    FrequentPlace& q = g_CommonPlacesEdit[b];
    std::swap(p.x, q.x);
    std::swap(p.y, q.y);
    char16_t name[kCommonPlacesNameUnits];
    std::memcpy(name, p.name, sizeof name);
    std::memcpy(p.name, q.name, sizeof name);
    std::memcpy(q.name, name, sizeof name);
}

} // namespace

int32_t GetCommonPlacesKeptSlot() {
    return s_Common.keptSlot;
}

// Anything outside 0..7 becomes -1, so the kept slot can index the working copy once it is known
// not to be negative.
void SetCommonPlacesKeptSlot(int32_t slot) {
    s_Common.keptSlot = slot >= 0 && slot < FREQUENT_PLACE_COUNT ? slot : -1;
}

int32_t FindFrequentPlaceByName(const char16_t* name) {
    if (name == nullptr) return -1;
    // Without a kept slot no place stands apart: every slot's position differs from none.
    const int32_t keptSlot = s_Common.keptSlot;
    const FrequentPlace* kept = keptSlot >= 0 ? &g_CommonPlacesEdit[keptSlot] : nullptr;
    for (int32_t i = 0; i < FREQUENT_PLACE_COUNT; ++i) {
        const FrequentPlace& p = g_CommonPlacesEdit[i];
        // The comparison is bounded by the field length, as a full name may lack a terminator.
        if (CompareWideN(p.name, name, kCommonPlacesNameUnits) != 0) continue;
        // This also passes over the kept slot itself, so a place does not clash with its own name.
        if (kept != nullptr && p.x == kept->x && p.y == kept->y) continue;
        return i;
    }
    return -1;
}

void OpenFrequentPlacesScreen(int32_t from, int32_t param) {
    s_Frequent.opener = from;
    s_Frequent.param = param;
    CreateFrequentPlacesScreen();
    s_Frequent.focus = FP_BACK;
}

void CreateFrequentPlacesScreen() {
    LayOutFrequent();
}

// Only lays out again; opener and focus stay as they were, so coming back does not lose the way
// out.
void EnterFrequentPlacesScreen(int32_t) {
    CreateFrequentPlacesScreen();
}

void DrawFrequentPlacesScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_FREQUENT_PLACES, FP_PICTURE_TITLE);
    SetFocusControl(&s_Frequent.list, s_Frequent.focus == NO_FOCUS ? -1 : s_Frequent.focus,
                    surface);
    DrawBottomBar(surface);
    PaintControls(&s_Frequent.list);
    for (int32_t slot = 2; slot < FREQUENT_PLACE_COUNT; ++slot) {
        FrequentPlace& p = g_FrequentPlaces[slot];
        char16_t text[kCommonPlacesNameUnits + 1];
        // The text is the place's name, else the slot's label, else a default label. The default
        // is stored in the slot itself, where AskToSet reads it later.
        Name(CommonPlacesIsSet(p) ? p.name : p.label, text);
        if (text[0] == 0) {
            DefaultLabel(slot, p.label);
            Name(p.label, text);
        }
        // Slot 5 is drawn in area 13 and belongs to key 7. The text takes its colour from the
        // key's state, because the area's own state never changes.
        const ControlRecord& area = g_ControlArray[FP_FIRST_TEXT + slot - 2];
        const ControlRecord& key = g_ControlArray[FP_FIRST_KEY + slot];
        DrawTextInBox(kAlignCentreX | kAlignCentreY, area.left, area.top, area.right, area.bottom,
                      text, GetTextColorByKind(key.state), 0xFFFFFFFFu, 2, surface);
    }
}

void PaintFrequentPlacesScreen() {
    DrawFrequentPlacesScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Prepares the editing screen without laying it out. The copy is loaded here because
// EnterCommonPlacesScreen writes it back before anything else, and the kept slot makes that entry
// select the row in question.
void StartFrequentPlaceSetup(uint16_t slot) {
    s_Common.opener = FREQUENT_PLACES_SCREEN;
    SetCommonPlacesKeptSlot(slot);
    std::memcpy(g_CommonPlacesEdit, g_FrequentPlaces, sizeof g_CommonPlacesEdit);
}

int32_t FrequentPlacesCommand(int32_t index) {
    const int32_t screen = FREQUENT_PLACES_SCREEN;
    switch (index) {
    case FP_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(screen, s_Frequent.opener);
    case FP_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case FP_EDIT:
        OpenCommonPlacesScreen(screen, 0);
        return COMMON_PLACES_SCREEN;
    default:
        break;
    }
    // Controls 2..9 stand for slots 0..7, so control 6 is slot 4.
    if (index >= FP_FIRST_KEY && index < FP_FIRST_KEY + FREQUENT_PLACE_COUNT) {
        const int32_t slot = index - FP_FIRST_KEY;
        if (CommonPlacesIsSet(g_FrequentPlaces[slot])) return PlanRouteFromScreen(screen, slot);
        return AskToSet(slot);
    }
    return screen;
}

int32_t OnFrequentPlacesInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return FREQUENT_PLACES_SCREEN;
    const SearchScreenModel model{FREQUENT_PLACES_SCREEN,    &s_Frequent.focus,
                                  &s_Frequent.list,          FrequentPlacesCommand,
                                  PaintFrequentPlacesScreen, true};
    return SearchScreenInput(model, e);
}

void OpenCommonPlacesScreen(int32_t from, int32_t slot) {
    s_Common.opener = from;
    SetCommonPlacesKeptSlot(slot);
    s_Common.focus = CP_BACK;
    ListReset();
    CreateCommonPlacesScreen();
    // Loading belongs to opening only. If entering did it as well, a name or position changed by
    // another screen in the working copy would be lost.
    std::memcpy(g_CommonPlacesEdit, g_FrequentPlaces, sizeof g_CommonPlacesEdit);
}

void CreateCommonPlacesScreen() {
    LayOutCommon();
}

// Saves what was changed in the working copy while another screen or a box was up, then lays out.
// The selection comes last because the layout sets up the list and its count.
void EnterCommonPlacesScreen(int32_t) {
    CopyBack();
    CreateCommonPlacesScreen();
    if (s_Common.keptSlot >= 0) ListSelectAndShow(s_Common.keptSlot);
}

void DrawCommonPlacesScreen() {
    const int16_t surface = GetDisplaySurface();
    const int32_t s = CommonPlacesSelected();
    const bool set = s >= 0 && CommonPlacesIsSet(g_CommonPlacesEdit[s]);
    // All five keys start from whether a row is selected; the rules below only take keys away.
    for (int32_t i = CP_SET; i <= CP_DELETE; ++i)
        SetMenuControlEnabled(i, s >= 0);
    if (s >= 0) {
        // Slots 0 and 1 are fixed: they can be set and deleted but not renamed or moved. Slot 2
        // cannot go up, as that would displace slot 1, and slot 7 has nothing below it.
        if (s <= 1)
            for (int32_t i : {int32_t(CP_RENAME), int32_t(CP_UP), int32_t(CP_DOWN)})
                SetMenuControlEnabled(i, false);
        if (s == 2) SetMenuControlEnabled(CP_UP, false);
        if (s == FREQUENT_PLACE_COUNT - 1) SetMenuControlEnabled(CP_DOWN, false);
        // An unset slot offers nothing but CP_SET.
        if (!set)
            for (int32_t i = CP_RENAME; i <= CP_DELETE; ++i)
                SetMenuControlEnabled(i, false);
    }
    LayoutSettingsRows(CP_FIRST_ROW, CP_FIRST_ROW + COMMON_PLACES_PAGE_ROWS - 1, -1, int16_t(s),
                       int16_t(ListFirstRow()));
    DrawMenuBackground(SKIN_COMMON_PLACES, CP_PICTURE_TITLE);
    ListPaintRowMarkers();
    SetFocusControl(&s_Common.list, s_Common.focus == NO_FOCUS ? -1 : s_Common.focus, surface);
    PaintControls(&s_Common.list);
}

void PaintCommonPlacesScreen() {
    DrawCommonPlacesScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintCommonPlaceRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= FREQUENT_PLACE_COUNT) return;
    const int16_t surface = GetDisplaySurface();
    SkinPicture icon{};
    int32_t iconWidth = 0;
    // The picture belongs to the slot, but its place on the screen belongs to the visible line.
    // With first row 2, row 6 takes its image from picture 76 and its x and y from picture 68,
    // that of the fifth line.
    if (GetSkinPicture(SKIN_COMMON_PLACES, CP_PICTURE_ICONS + 4 * row, &icon) != 0 &&
        icon.picture != 0) {
        iconWidth = icon.w;
        SkinPicture place{};
        GetSkinPicture(SKIN_COMMON_PLACES, CP_PICTURE_ICONS + 4 * (row - ListFirstRow()), &place);
        DrawBitmap(place.x, place.y, icon.w, icon.h, icon.picture, 0xFF00FF, surface, 1);
    }
    const FrequentPlace& p = g_CommonPlacesEdit[row];
    // An unset slot shows only its icon.
    if (!CommonPlacesIsSet(p)) return;
    char16_t name[kCommonPlacesNameUnits + 1];
    Name(p.name, name);
    // Leaves a gap of a quarter of the icon: a 40-pixel icon starts the text 50 pixels in. Without
    // an icon the text starts at the row's edge.
    const int32_t left = rect->left + iconWidth + iconWidth / 4;
    // Passes 1 for the selected row alone, so the other names are not marked for scrolling.
    DrawTextOrMarquee(row == CommonPlacesSelected() ? 1 : 0, kAlignCentreY, left, rect->top,
                      rect->right - 10, rect->bottom, name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu,
                      2, surface);
}

int32_t ChooseCommonPlaceRow(int32_t) {
    return COMMON_PLACES_SCREEN;
}

// Empties the slot in the working copy only; the saved places follow at the next CopyBack. The
// label is kept.
void ClearCommonPlace(uint16_t slot) {
    if (slot >= FREQUENT_PLACE_COUNT) return;
    FrequentPlace& p = g_CommonPlacesEdit[slot];
    p.x = 0;
    p.y = 0;
    std::memset(p.name, 0, sizeof p.name);
}

int32_t CommonPlacesCommand(int32_t index) {
    const int32_t screen = COMMON_PLACES_SCREEN;
    const int32_t s = CommonPlacesSelected();
    const bool set = s >= 0 && CommonPlacesIsSet(g_CommonPlacesEdit[s]);
    switch (index) {
    case CP_BACK:
        // Must precede the switch, because the screen with the keys draws from g_FrequentPlaces
        // and not from the working copy.
        CopyBack();
        return SwitchScreen(screen, s_Common.opener);
    case CP_MAP:
        if (g_DemoDrivePaused.load() != 0) return SwitchScreen(screen, ROUTE_SIMULATION_SCREEN_ID);
        CopyBack();
        return ReturnToMap();
    case CP_SET:
        if (s < 0) return screen;
        // Kept before leaving, so that the entry on return selects this slot again.
        s_Common.keptSlot = s;
        OpenNameSearchScreen(screen, s);
        return NAME_SEARCH_SCREEN;
    case CP_RENAME:
        if (s < 2 || !set) return screen;
        s_Common.keptSlot = s;
        OpenNameEditScreen(screen, s);
        return NAME_EDIT_SCREEN;
    case CP_UP:
        // Slot 3 is the first that may go up, since slot 2 would change places with a fixed slot.
        if (s < 3 || !set) return screen;
        Swap(s, s - 1);
        // The selection follows the moved place, so pressing the key again carries the same place
        // further.
        ListSelectAndShow(s - 1);
        return screen;
    case CP_DOWN:
        // Slots 2..6 may move down, 6 into the last slot, 7. Only the moved slot has to be set;
        // its neighbour may be empty.
        if (s < 2 || s > 6 || !set) return screen;
        Swap(s, s + 1);
        ListSelectAndShow(s + 1);
        return screen;
    case CP_DELETE:
        if (s < 0 || !set) return screen;
        s_Common.keptSlot = s;
        return ShowMessageBoxHere(0, MB_BUTTONS_YES_NO, ClearCommonPlace, int16_t(s),
                                  u"您确定要删除该常用地点吗?");
    default:
        break;
    }
    // Controls 2..7 are the visible rows: control 5 with first row 2 selects slot 5.
    if (index >= CP_FIRST_ROW && index < CP_FIRST_ROW + COMMON_PLACES_PAGE_ROWS)
        ListSelect(ListFirstRow() + index - CP_FIRST_ROW);
    return screen;
}

int32_t OnCommonPlacesInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return COMMON_PLACES_SCREEN;
    const SearchScreenModel model{COMMON_PLACES_SCREEN, &s_Common.focus,         &s_Common.list,
                                  CommonPlacesCommand,  PaintCommonPlacesScreen, true};
    return SearchScreenInput(model, e);
}
