/*
 * Runs the two location-code screens, 648 showing a code and 647 taking a typed one. Opening a
 * screen stores where the user came from and lays its controls into the shared control array.
 * Input passes the screen's own key rules, then the search screens' common handler, and ends in a
 * command function that returns the id of the next screen; drawing reads the same state. A
 * confirmed code moves the map centre, fills the selected point from that centre and opens 571,
 * and it has to happen in this order.
 */
#include "hmi/screens/menus/locationcode/location_code_screens.h"

#include <algorithm>
#include <cstring>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "locate/gps/fix_handler.h"
#include "platform/qcode.h"
#include "platform/strutil.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "search/keyword_search.h"
#include "search/selected_point.h"

LocationCodeEntry g_LocationCodeEntry{};

namespace {

constexpr int32_t kPointMap571 = 571;
// Indexed by control number less LE_FIRST_KEY: control 17 gives index 12, which is 'b'. The space
// holds the place of control 15, so that the letters after it stay in step with their keys.
constexpr char kKeyCharacters[] = "0123456789 abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kAllSources = -1;
constexpr int32_t kLocationCodeSizeCode = 3;

struct ChoiceState {
    int32_t from = MAIN_MAP_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{LOCATION_CODE_CHOICE_CONTROLS, g_ControlArray};
};
ChoiceState s_Choice;
ControlList s_EntryList{LOCATION_CODE_ENTRY_CONTROLS, g_ControlArray};

LocationCodeEntry& E() {
    return g_LocationCodeEntry;
}

// Draws characters 0-2, 3-5 and 6-8 of the code, a group centred in each box; a null box is
// skipped. A group is read at its own offset whatever the one before held, so a code shorter than
// nine must be followed by zeros up to the ninth character. With "58b3" the boxes show "58b", "3"
// and nothing.
void DrawGroups(const char* code, const ControlRecord* boxes[3], uint32_t colour, int16_t size) {
    for (int32_t g = 0; g < 3; ++g) {
        char16_t part[4] = {};
        for (int32_t i = 0; i < 3 && code[g * 3 + i] != 0; ++i)
            part[i] = char16_t(uint8_t(code[g * 3 + i]));
        if (boxes[g] == nullptr) continue;
        const ControlRecord& b = *boxes[g];
        DrawTextInBox(kAlignCentreX | kAlignCentreY, b.left, b.top, b.right, b.bottom, part, colour,
                      0xFFFFFFFFu, size, GetDisplaySurface());
    }
}

// Returns true when the key was used, with the next screen in `next`. Key 0 runs the focused
// control, or stays on the screen when there is no focus; key 1 does what the map button does.
bool ChoiceKey(InputEvent* e, int32_t* next) {
    if (e->type != 0) return false;
    if (e->key == 0) {
        *next = s_Choice.focus != NO_FOCUS ? LocationCodeChoiceCommand(s_Choice.focus)
                                           : LOCATION_CODE_CHOICE_SCREEN;
        return true;
    }
    if (e->key == 1) {
        *next = LocationCodeChoiceCommand(LC_MAP);
        return true;
    }
    return false;
}

void LayOutEntry() {
    LayMenuControls(SKIN_LOCATION_CODE_ENTRY, LOCATION_CODE_ENTRY_CONTROLS);
    for (int32_t i : {2, 3, 4, 44, 45, 46})
        MakeMenuPicture(i);
    // This has to follow LayMenuControls, which clears the array and with it the states. State 3
    // keeps these three keys disabled.
    for (int32_t i : {int32_t(LE_SPACE), int32_t(LE_KEY_L), int32_t(LE_KEY_O)})
        g_ControlArray[i].state = 3;
    s_EntryList = {LOCATION_CODE_ENTRY_CONTROLS, g_ControlArray};
    ResetPopupLayers(LOCATION_CODE_ENTRY_SCREEN);
    RegisterControlGroup(&E().focus, FOCUS_SCREEN, &s_EntryList);
}

// The delete key held: one character on a release within the tap interval, the whole code when
// the hold outlasts it, nothing when the pen slides off. Waits for input in between.
int32_t HoldDelete() {
    const int32_t screen = LOCATION_CODE_ENTRY_SCREEN;
    E().focus = LE_DELETE;
    PressControl(LE_DELETE, &s_EntryList);
    RedrawScreen();
    const int32_t interval = std::max(0, g_NaviConfig.TapIntervalMs);
    const uint32_t start = win::GetTickCount();
    for (;;) {
        InputEvent e{};
        PollInputEvent(&e);
        if (e.type == 1 && ControlHitTest(&s_EntryList, &e) != LE_DELETE) {
            ReleaseControl(LE_DELETE, &s_EntryList);
            return screen;
        }
        if (e.type == 2) {
            RunLocationCodeEntryCommand(LE_DELETE);
            ReleaseControl(LE_DELETE, &s_EntryList);
            return screen;
        }
        // With 0xFFFF no event was waiting. Any other event that gets this far is dropped, and the
        // next one is polled before the time is looked at.
        if (e.type != 0xFFFF) continue;
        // The difference is unsigned, so it stays right when the tick counter wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        const uint32_t elapsed = win::GetTickCount() - start;
        if (elapsed > uint32_t(interval)) {
            // The pen stays on the key: it stays pressed, and its release deletes from the
            // empty code, which changes nothing.
            RunLocationCodeEntryCommand(LE_CLEAR);
            // The clear command has just moved the focus to its own key, so it is put back on the
            // key the pen is holding.
            E().focus = LE_DELETE;
            return screen;
        }
        // `elapsed` is at most `interval` here, so the subtraction cannot wrap. The extra
        // millisecond carries the wait past the limit: with an interval of 500 and 120 elapsed it
        // waits 381 ms, and 501 then passes the test above.
        win::MsgWaitForMultipleObjects(0, nullptr, 0, uint32_t(interval) - elapsed + 1,
                                       win::QS_INPUT);
    }
}

} // namespace

int32_t IsMapViewScreen(int32_t id) {
    return id >= 568 && id <= 577 ? 1 : 0;
}

void LocationCodeHook() {}

void LocationCodeOfOpener(int32_t from, char out[10]) {
    int32_t x = 0, y = 0;
    if (from == MAIN_MAP_SCREEN || from == MAP_BROWSE_SCREEN_ID) {
        x = g_VehicleState.x;
        y = g_VehicleState.y;
    } else if (g_MainSettings != nullptr) {
        x = g_MainSettings->MapCentreX;
        y = g_MainSettings->MapCentreY;
    }
    CoordToQCode(x, y, out);
}

int32_t LocationCodeChoiceOpener() {
    return s_Choice.from;
}

void OpenLocationCodeChoiceScreen(int32_t from, int32_t param) {
    // The opener is used twice later: Back returns to it, and the draw picks by it whose code is
    // shown.
    s_Choice.from = from;
    s_Choice.param = param;
    CreateLocationCodeChoiceScreen();
    s_Choice.focus = 0;
    g_TrackBrowseActive = 0;
}

void CreateLocationCodeChoiceScreen() {
    LayMenuControls(SKIN_LOCATION_CODE_CHOICE, LOCATION_CODE_CHOICE_CONTROLS);
    MakeMenuPicture(LC_FRAME);
    s_Choice.list = {LOCATION_CODE_CHOICE_CONTROLS, g_ControlArray};
    ResetPopupLayers(LOCATION_CODE_CHOICE_SCREEN);
    RegisterControlGroup(&s_Choice.focus, FOCUS_SCREEN, &s_Choice.list);
}

// The argument is ignored: opener and focus stay those of the last opening, so Back still leads to
// the first opener after a visit to 647. The control array is shared with other screens, so the
// controls have to be laid again.
void EnterLocationCodeChoiceScreen(int32_t) {
    CreateLocationCodeChoiceScreen();
}

void DrawLocationCodeChoiceScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_LOCATION_CODE_CHOICE, LC_PICTURE_TITLE);
    DrawBottomBar(surface);
    SetFocusControl(&s_Choice.list, s_Choice.focus == NO_FOCUS ? -1 : s_Choice.focus, surface);
    PaintControls(&s_Choice.list);
    ControlRecord boxes[3] = {};
    const ControlRecord* places[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        SkinPicture p{};
        if (GetSkinPicture(SKIN_LOCATION_CODE_CHOICE, LC_PICTURE_BOXES + i, &p) == 0) continue;
        DrawSkinPicture(SKIN_LOCATION_CODE_CHOICE, LC_PICTURE_BOXES + i, surface);
        boxes[i].left = p.x;
        boxes[i].top = p.y;
        // The edges are inclusive: a picture at x 100 with a width of 60 gives a right edge of
        // 159. A box whose picture is missing keeps a null place, and DrawGroups leaves its group
        // out.
        boxes[i].right = int16_t(p.x + p.w - 1);
        boxes[i].bottom = int16_t(p.y + p.h - 1);
        boxes[i].enabled = 1;
        places[i] = &boxes[i];
    }
    char code[10];
    LocationCodeOfOpener(s_Choice.from, code);
    DrawGroups(code, places, 0x000000, kLocationCodeSizeCode);
}

void PaintLocationCodeChoiceScreen() {
    DrawLocationCodeChoiceScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t LocationCodeChoiceCommand(int32_t index) {
    switch (index) {
    case LC_BACK:
        return SwitchScreen(LOCATION_CODE_CHOICE_SCREEN, s_Choice.from);
    case LC_MAP:
        OpenMainMapScreen(LOCATION_CODE_CHOICE_SCREEN, 0);
        return MAIN_MAP_SCREEN;
    case LC_KEYBOARD:
        // Naming 648 as the opener makes the keyboard's Back return here.
        OpenLocationCodeEntryScreen(LOCATION_CODE_CHOICE_SCREEN, 0);
        return LOCATION_CODE_ENTRY_SCREEN;
    default:
        return LOCATION_CODE_CHOICE_SCREEN;
    }
}

int32_t OnLocationCodeChoiceInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return LOCATION_CODE_CHOICE_SCREEN;
    int32_t next = LOCATION_CODE_CHOICE_SCREEN;
    // ChoiceKey comes first, so keys 0 and 1 do not reach the common handler; the four keys tested
    // next are swallowed as well.
    if (ChoiceKey(e, &next)) return next;
    // Key bindings 59 and 60 stay unbound here.
    if (e->type == 0 && (e->key == 59 || e->key == 60 || e->key == 16 || e->key == 17))
        return LOCATION_CODE_CHOICE_SCREEN;
    const SearchScreenModel model{LOCATION_CODE_CHOICE_SCREEN,
                                  &s_Choice.focus,
                                  &s_Choice.list,
                                  LocationCodeChoiceCommand,
                                  PaintLocationCodeChoiceScreen,
                                  true};
    return SearchScreenInput(model, e);
}

// An opening starts with an empty code, while Enter keeps text, count and focus, so that the code
// is still there on a return. The whole buffer is zeroed because DrawGroups reads into all three
// groups.
void OpenLocationCodeEntryScreen(int32_t from, int32_t param) {
    LocationCodeEntry& e = E();
    e.from = from;
    e.param = param;
    std::memset(e.text, 0, sizeof e.text);
    e.count = 0;
    e.focus = 0;
    CloseSearchSources(kAllSources);
    CreateLocationCodeEntryScreen();
    LocationCodeHook();
}

void CreateLocationCodeEntryScreen() {
    LayOutEntry();
}

void EnterLocationCodeEntryScreen(int32_t) {
    CreateLocationCodeEntryScreen();
}

void DrawLocationCodeEntryScreen() {
    const int16_t surface = GetDisplaySurface();
    // OK follows the count and must be set before the controls are painted: disabled below nine
    // characters, normal again at nine. A pressed or focused OK is left as it is.
    ControlRecord& ok = g_ControlArray[LE_OK];
    if (E().count < LOCATION_CODE_CHARS)
        ok.state = 3;
    else if (ok.state == 3 && ok.enabled != 0)
        ok.state = 0;
    DrawMenuBackground(SKIN_LOCATION_CODE_ENTRY, LE_PICTURE_TITLE);
    SetFocusControl(&s_EntryList, E().focus == NO_FOCUS ? -1 : E().focus, surface);
    PaintControls(&s_EntryList);
    const ControlRecord* boxes[3] = {&g_ControlArray[LE_FIRST_BOX],
                                     &g_ControlArray[LE_FIRST_BOX + 1],
                                     &g_ControlArray[LE_FIRST_BOX + 2]};
    // The boxes are painted only when their state changes: their picture goes under the code
    // again on every draw, so that a shorter or longer code leaves nothing of the last one.
    for (const ControlRecord* b : boxes)
        if (b->bitmap[0] != 0)
            DrawBitmap(b->left, b->top, b->right - b->left + 1, b->bottom - b->top + 1,
                       b->bitmap[0], 0xFF00FF, surface, 1);
    DrawGroups(E().text, boxes, g_UiColors[UI_COLOR_INPUT_TEXT], kLocationCodeSizeCode);
}

void PaintLocationCodeEntryScreen() {
    DrawLocationCodeEntryScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Takes its position from the map centre, so the caller has to move the centre first. It also
// needs the full nine characters, since a zero among them would end the name early. "58b3k7m2p"
// gives the name "Q码:58b 3k7 m2p".
void SelectLocationCodePoint() {
    if (g_MainSettings != nullptr) {
        g_SelectedPoint.x = g_MainSettings->MapCentreX;
        g_SelectedPoint.y = g_MainSettings->MapCentreY;
    }
    std::memset(g_SelectedPoint.name, 0, sizeof g_SelectedPoint.name);
    const char* t = E().text;
    const char spaced[12] = {t[0], t[1], t[2], ' ', t[3], t[4], t[5], ' ', t[6], t[7], t[8], 0};
    char16_t* out = g_SelectedPoint.name;
    CopyWide(out, u"Q码:");
    const int32_t at = GetWideLength(out);
    // The 12 covers the eleven characters of the spaced code and its terminator.
    WidenNarrow(spaced, out + at, 12);
}

// Decodes the code and encodes the result again. The point is refused when either the typed code
// or the encoded one is QCODE_OUTSIDE, or when the first character is '1' to '4'. A refusal leaves
// the map centre, the selected point and the typed text unchanged, so the user can go on editing.
int32_t ConfirmLocationCode() {
    const int32_t screen = LOCATION_CODE_ENTRY_SCREEN;
    LocationCodeEntry& e = E();
    if (e.count != LOCATION_CODE_CHARS) return GetCurrentScreen();
    int32_t x = 0, y = 0;
    QCodeToCoord(e.text, &x, &y);
    char check[10];
    CoordToQCode(x, y, check);
    const bool firstForm = e.text[0] >= '1' && e.text[0] <= '4';
    if (std::strcmp(check, QCODE_OUTSIDE) == 0 || std::strcmp(e.text, QCODE_OUTSIDE) == 0 ||
        firstForm) {
        const int32_t next = ShowOkBox(u"查找无结果!");
        SetCurrentScreen(next);
        RedrawScreen();
        return next;
    }
    // The centre is set before SelectLocationCodePoint, which copies it into the selected point.
    if (g_MainSettings != nullptr) {
        g_MainSettings->MapCentreX = x;
        g_MainSettings->MapCentreY = y;
    }
    SelectLocationCodePoint();
    OpenPointMapScreen571(screen, 0);
    return kPointMap571;
}

// Changes the typed code or leaves the screen, and returns the next screen. The focus follows the
// control that was run; -1 runs nothing and leaves it where it is.
int32_t RunLocationCodeEntryCommand(int32_t index) {
    const int32_t screen = LOCATION_CODE_ENTRY_SCREEN;
    LocationCodeEntry& e = E();
    if (index != -1) e.focus = uint16_t(index);
    switch (index) {
    case LE_BACK:
        return SwitchScreen(screen, e.from);
    case LE_MAP:
        return SwitchScreen(screen, MAIN_MAP_SCREEN);
    case LE_SPACE:
    case LE_KEY_O:
        e.focus = NO_FOCUS;
        return screen;
    case LE_DELETE:
        // Writing a zero over the last character keeps everything behind the count zero; on an
        // empty code nothing happens.
        if (e.count > 0) e.text[--e.count] = 0;
        return screen;
    case LE_CLEAR:
        std::memset(e.text, 0, sizeof e.text);
        e.count = 0;
        return screen;
    case LE_OK:
        return ConfirmLocationCode();
    default:
        break;
    }
    if (index < LE_FIRST_KEY || index > LE_LAST_KEY) return screen;
    // A tenth character is refused with a tone. The count therefore ends at 9 at most, and the
    // terminator below still fits at text[9].
    if (e.count >= LOCATION_CODE_CHARS) {
        PlayFeedbackTone();
        return screen;
    }
    e.text[e.count++] = kKeyCharacters[index - LE_FIRST_KEY];
    e.text[e.count] = 0;
    return screen;
}

int32_t OnLocationCodeEntryInput(InputEvent* e, const ScreenRecord*) {
    const int32_t screen = LOCATION_CODE_ENTRY_SCREEN;
    if (e == nullptr) return screen;
    // The delete key is taken out before the common handler, because a tap and a hold differ
    // there: HoldDelete polls the input itself until one of them is settled.
    if (e->type == 1 && ControlHitTest(&s_EntryList, e) == LE_DELETE &&
        !IsMenuControlDisabled(LE_DELETE))
        return HoldDelete();
    if (e->type == 0 && e->key == 60) return screen;
    const SearchScreenModel model{
        screen, &E().focus, &s_EntryList, RunLocationCodeEntryCommand, PaintLocationCodeEntryScreen,
        true};
    return SearchScreenInput(model, e);
}
