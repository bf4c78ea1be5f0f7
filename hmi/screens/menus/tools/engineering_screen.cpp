/*
 * Steps through the options of seven groups and applies the chosen ones on back.
 * InitEngineeringOptions copies the fixed texts and values into g_EngineeringOptions and must run
 * before the screen opens, because the counts it fills bound every later lookup. Opening
 * translates the current settings into option indexes, and a tap on a row moves only its index.
 * Control 0 turns the indexes back into values, which ApplyEngineeringOptions compares with
 * g_NaviConfig, stores and sends to the customer library. Control 1 goes to the map and leaves the
 * settings alone.
 */
#include "hmi/screens/menus/tools/engineering_screen.h"

#include "hmi/handwriting_panel.h"

#include <cstring>

#include "core/config.h"
#include "core/frame_state.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/hmi_slots.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/tools/debug_aids.h"
#include "hmi/skin_map.h"
#include "platform/cusdll.h"

// Zeroed until InitEngineeringOptions runs. With a count of 0 a group yields no label, so its row
// stays blank and a tap on it changes nothing.
EngineeringOptionGroup g_EngineeringOptions[ENGINEERING_GROUPS];

namespace {

constexpr uint32_t kEngineeringRowTextColour = 0xFFFFFF;
constexpr int32_t kEngineeringRowFontSize = 2;
constexpr int32_t kVersionUnits = 64;
constexpr int32_t kVersionLength = 23;
constexpr int32_t kVersionDateAt = 13;
constexpr int32_t kVersionDateDigits = 8;

// The numbers serve as index into kGroups, as list row and as position in the current[] array of
// OpenEngineeringScreen. A change of order has to be made in all of them.
enum Group : int32_t {
    G_RECEPTION = 0,
    G_VOLUME = 1,
    G_GPS_LOG = 2,
    G_GESTURE = 3,
    G_SCREENSHOT = 4,
    G_TOUCH = 5,
    G_COLD_START = 6,
};
// These numbers go to the library as they are and differ from the group numbers: the GPS log is
// group 2 but kind 0.
enum CommandKind : uint32_t { CMD_GPS_LOG = 0, CMD_RECEPTION = 1, CMD_VOLUME = 2, CMD_COLD = 5 };

struct OptionText {
    int32_t value;
    const char16_t* label;
};
// count must equal the number of options filled in, as the entries behind it are zero with a null
// label. Five places are enough for the largest group, the volume.
struct GroupText {
    int32_t count;
    OptionText options[5];
};
const GroupText kGroups[ENGINEERING_GROUPS] = {
    {4,
     {{0, u"GPS收星：中断（配置0）"},
      {1, u"GPS收星：正常（配置1）"},
      {11, u"GPS收星：正常冷启动（澄屿，配置11）"},
      {103, u"GPS收星：103通用格式（配置103）"}}},
    {5,
     {{0, u"音量：不使用系统音量（配置0）"},
      {1, u"音量：使用系统音量（配置2）"},
      {2, u"音量：使用导航音量，退出导航回复系统音量（配置2）"},
      {3, u"音量：导航音量与机器音量互不干扰（配置3）"},
      {4, u"音量：windows音量控制的方式（配置4）"}}},
    {3,
     {{0, u"GPS日志：不模拟，不记录日志（配置0）"},
      {1, u"GPS日志：日志模拟（配置1）"},
      {2, u"GPS日志：记录日志（配置2）"}}},
    {3, {{1, u"手势优化：配置为1"}, {2, u"手势优化：配置为2"}, {3, u"手势优化：配置为3"}}},
    {2, {{0, u"截图：关闭截图功能"}, {1, u"截图：开启截图功能"}}},
    {2, {{0, u"触摸调试：关闭调试UP和DOWN消息功能"}, {1, u"触摸调试：开启调试UP和DOWN消息功能"}}},
    {2, {{0, u"GPS冷启动关闭"}, {1, u"GPS冷启动开启"}}},
};

struct EngineeringState {
    int32_t from = 615;
    int32_t param = 0;
    uint16_t focus = 0;
    // Indexes into each group's options, not configuration values: reception 103 is held here as
    // 3.
    int32_t selected[ENGINEERING_GROUPS] = {};
    ControlList list{ENGINEERING_CONTROLS, g_ControlArray};
};
EngineeringState s_EngineeringScreen;

// Cuts a label at 31 units and always terminates it, so out must have room for
// ENGINEERING_LABEL_UNITS.
void CopyLabel(char16_t* out, const char16_t* label) {
    int32_t n = 0;
    for (; n < ENGINEERING_LABEL_UNITS - 1 && label[n] != 0; ++n)
        out[n] = label[n];
    out[n] = 0;
}

// An index outside the group's count gives 0, which a caller cannot tell from an option whose
// value is 0.
int32_t SelectedValue(int32_t group) {
    const EngineeringOptionGroup& g = g_EngineeringOptions[group];
    const int32_t i = s_EngineeringScreen.selected[group];
    return i >= 0 && i < g.count ? g.options[i].value : 0;
}

// The record lives on the stack, so its address is good only during the call. Without the
// library's entry point nothing is sent, though the caller has already changed the configuration.
void Send(uint32_t kind, uint32_t value) {
    if (g_CusDll.CusDLL_HMIReserve1 == nullptr) return;
    EngineeringCommand command{kind, value};
    g_CusDll.CusDLL_HMIReserve1(&command);
}

// g_ControlArray is shared between screens, so this screen's controls are laid into it again
// before the list is pointed at it.
void EngineeringLayOut() {
    LayMenuControls(SKIN_ENGINEERING, ENGINEERING_CONTROLS);
    s_EngineeringScreen.list = {ENGINEERING_CONTROLS, g_ControlArray};
}

} // namespace

void InitEngineeringOptions() {
    ResetDebugAids();
    std::memset(g_EngineeringOptions, 0, sizeof g_EngineeringOptions);
    for (int32_t g = 0; g < ENGINEERING_GROUPS; ++g) {
        g_EngineeringOptions[g].count = kGroups[g].count;
        // kGroups has at most 5 options a group and the destination holds 10, so the copy stays
        // within the table.
        for (int32_t i = 0; i < kGroups[g].count; ++i) {
            g_EngineeringOptions[g].options[i].value = kGroups[g].options[i].value;
            CopyLabel(g_EngineeringOptions[g].options[i].label, kGroups[g].options[i].label);
        }
    }
}

void EngineeringShutdown() {}

int32_t GetEngineeringGroupCount() {
    return ENGINEERING_GROUPS;
}

int32_t GetEngineeringOptionLabel(int32_t group, int32_t index, char16_t* out) {
    if (group < 0 || group >= ENGINEERING_GROUPS || out == nullptr) return -1;
    const EngineeringOptionGroup& g = g_EngineeringOptions[group];
    if (index < 0 || index >= g.count) return -1;
    CopyLabel(out, g.options[index].label);
    return 0;
}

// Steps in a ring: in a group of four, 2 gives 3 and 3 gives 0. On a bad group or index *index is
// left as it was.
int32_t NextEngineeringOption(int32_t group, int32_t* index) {
    if (group < 0 || group >= ENGINEERING_GROUPS || index == nullptr) return -1;
    const int32_t count = g_EngineeringOptions[group].count;
    if (*index < 0 || *index >= count) return -1;
    *index = *index + 1 >= count ? 0 : *index + 1;
    return *index;
}

void FindEngineeringOption(const EngineeringOptionGroup* group, int32_t value, int32_t* selected) {
    if (group == nullptr || selected == nullptr) return;
    // The second bound keeps the search inside the array even if count is larger than the table.
    for (int32_t i = 0; i < group->count && i < ENGINEERING_OPTIONS; ++i) {
        if (group->options[i].value == value) {
            *selected = i;
            return;
        }
    }
}

int32_t EngineeringSelection(int32_t group) {
    return group >= 0 && group < ENGINEERING_GROUPS ? s_EngineeringScreen.selected[group] : -1;
}

// Whatever cannot be read as a date counts as not old: a missing entry point, a length other than
// 23 or a non-digit among the eight date characters all return 0. The digits are gathered into one
// number that sorts like the date, so 20100315 is old and 20101227 itself is not.
int32_t IsOldCustomerLibrary() {
    if (g_CusDll.CusDLL_GetDLLVersion == nullptr) return 0;
    char16_t text[kVersionUnits] = {};
    g_CusDll.CusDLL_GetDLLVersion(text, kVersionUnits);
    // The library may leave the text unterminated: it is read within its buffer.
    text[kVersionUnits - 1] = 0;
    int32_t length = 0;
    while (length < kVersionUnits && text[length] != 0)
        ++length;
    if (length != kVersionLength) return 0;
    uint32_t date = 0;
    for (int32_t i = kVersionDateAt; i < kVersionDateAt + kVersionDateDigits; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return 0;
        date = date * 10 + uint32_t(text[i] - u'0');
    }
    return date < CUSTOMER_LIBRARY_CURRENT_DATE ? 1 : 0;
}

// Each setting is compared with its current value first, so that an unchanged one is neither
// stored nor sent again.
void ApplyEngineeringOptions() {
    NaviConfig& c = g_NaviConfig;
    if (IsOldCustomerLibrary() != 0) {
        const int32_t log = SelectedValue(G_GPS_LOG);
        if (log != c.GpsLogMode) {
            c.GpsLogMode = log;
            // An old library is told of modes 0 and 2 only; mode 1 is just stored in the
            // configuration.
            if (log == 2 || log == 0) Send(CMD_GPS_LOG, uint32_t(log));
            return;
        }
    } else {
        const int32_t reception = SelectedValue(G_RECEPTION);
        if (reception != c.GpsReceptionMode) {
            c.GpsReceptionMode = reception;
            Send(CMD_RECEPTION, uint32_t(reception));
        }
        const int32_t volume = SelectedValue(G_VOLUME);
        if (volume != c.VolumeMode) {
            c.VolumeMode = int16_t(volume);
            // Mode 3 also sets GpsPortOption, and does so before the library hears of the mode.
            // The other modes leave that option as it is.
            if (volume == 3) c.GpsPortOption = 1;
            Send(CMD_VOLUME, uint32_t(volume));
        }
        const int32_t log = SelectedValue(G_GPS_LOG);
        if (log != c.GpsLogMode) {
            c.GpsLogMode = log;
            Send(CMD_GPS_LOG, uint32_t(log));
        }
    }
    const int32_t gesture = SelectedValue(G_GESTURE);
    if (gesture != c.GestureTuning) {
        c.GestureTuning = gesture;
        // The hook takes no argument, so the new value is stored in the configuration before the
        // call.
        g_HmiSlots.ApplyGestureTuning();
    }
    g_ScreenshotSwitch = uint8_t(SelectedValue(G_SCREENSHOT));
    const int32_t touch = SelectedValue(G_TOUCH);
    // The counters restart only when the switch changes; pressing back with the same choice leaves
    // a running count intact.
    if (uint32_t(touch) != g_TouchCountingOn) {
        g_TouchCountingOn = uint32_t(touch);
        g_TouchDownCount = 0;
        g_TouchUpCount = 0;
    }
    // The cold start is a one-time command kept in no setting. It is sent after the other changes,
    // and its value is always 0.
    if (SelectedValue(G_COLD_START) != 0) Send(CMD_COLD, 0);
}

// ---- 586 ----

void OpenEngineeringScreen(int32_t from, int32_t param) {
    // Opened by a code typed on the name search: its handwriting window must not stay on top.
    HideInputPanel(0);
    s_EngineeringScreen.from = from;
    s_EngineeringScreen.param = param;
    s_EngineeringScreen.focus = 0;
    EngineeringLayOut();
    ResetPopupLayers(ENGINEERING_SCREEN);
    RegisterControlGroup(&s_EngineeringScreen.focus, FOCUS_SCREEN, &s_EngineeringScreen.list);
    ListSetup(ENGINEERING_SCREEN, ENGINEERING_LIST_STYLE, PaintEngineeringRow,
              OnEngineeringRowChosen);
    ListSetCount(ENGINEERING_GROUPS);
    // Index 0 is the fallback, since FindEngineeringOption leaves the index alone when no option
    // matches. A reception mode of 7 would show the first option, and back would then take that
    // option's value, 0, as a change.
    for (int32_t& s : s_EngineeringScreen.selected)
        s = 0;
    const NaviConfig& c = g_NaviConfig;
    // Listed in the order of Group. The cold start has no stored state, so its row is off at every
    // opening.
    const int32_t current[ENGINEERING_GROUPS] = {c.GpsReceptionMode,
                                                 c.VolumeMode,
                                                 c.GpsLogMode,
                                                 c.GestureTuning,
                                                 g_ScreenshotSwitch,
                                                 int32_t(g_TouchCountingOn),
                                                 0};
    for (int32_t g = 0; g < ENGINEERING_GROUPS; ++g)
        FindEngineeringOption(&g_EngineeringOptions[g], current[g],
                              &s_EngineeringScreen.selected[g]);
}

// Lays the controls only. The focus and the chosen options stay, whereas OpenEngineeringScreen
// sets both afresh.
void CreateEngineeringScreen() {
    EngineeringLayOut();
}

void DrawEngineeringScreen() {
    SkinPicture background{};
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, GetDisplaySurface());
    SkinPicture title{};
    if (GetSkinPicture(SKIN_ENGINEERING, EN_PICTURE_TITLE, &title) != 0 && title.picture != 0)
        DrawTitleBar(title.picture, GetDisplaySurface());
    PaintControls(&s_EngineeringScreen.list);
}

void PaintEngineeringScreen() {
    DrawEngineeringScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintEngineeringRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= ENGINEERING_GROUPS) return;
    char16_t label[ENGINEERING_LABEL_UNITS];
    // A row whose label cannot be fetched is left blank, because label is not filled in that case.
    if (GetEngineeringOptionLabel(row, s_EngineeringScreen.selected[row], label) != 0) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  label, kEngineeringRowTextColour, 0xFFFFFFFFu, kEngineeringRowFontSize,
                  GetDisplaySurface());
}

// Changes the index on the screen only; nothing takes effect before back. A row outside the groups
// is ignored.
int32_t OnEngineeringRowChosen(int32_t row) {
    if (row >= 0 && row < ENGINEERING_GROUPS)
        NextEngineeringOption(row, &s_EngineeringScreen.selected[row]);
    return ENGINEERING_SCREEN;
}

// The options are applied before the switch, while the selection is still this visit's.
int32_t EngineeringCommandOf(int32_t index) {
    if (index == 0) {
        ApplyEngineeringOptions();
        return SwitchScreen(ENGINEERING_SCREEN, s_EngineeringScreen.from);
    }
    if (index == 1) return ReturnToMap();
    return ENGINEERING_SCREEN;
}

int32_t OnEngineeringInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ENGINEERING_SCREEN;
    // Keys are handled here and other events go to ButtonScreenInput. Key 0 carries out the
    // focused control, key 1 goes to the map whatever has the focus, and keys 2 to 9 move the
    // focus.
    if (e->type == 0) {
        uint16_t& focus = s_EngineeringScreen.focus;
        if (e->key == 0)
            return focus == NO_FOCUS ? ENGINEERING_SCREEN : EngineeringCommandOf(focus);
        if (e->key == 1) return EngineeringCommandOf(1);
        if (e->key >= 2 && e->key <= 9 && focus != NO_FOCUS) {
            const int32_t next = MoveFocus(0, focus, KeyToDirection(e->key), &g_FocusGroupTable);
            // A negative result means there is nowhere to go, and the focus stays where it is.
            if (next >= 0) focus = uint16_t(next);
        }
        return ENGINEERING_SCREEN;
    }
    const ButtonScreen model{ENGINEERING_SCREEN,
                             &s_EngineeringScreen.focus,
                             &s_EngineeringScreen.list,
                             EngineeringCommandOf,
                             PaintEngineeringScreen,
                             61,
                             nullptr,
                             true};
    return ButtonScreenInput(model, e);
}
