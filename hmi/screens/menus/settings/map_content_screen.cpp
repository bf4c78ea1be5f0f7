/*
 * Runs a settings page whose ticks live in s_Content, where items[i] and flags[i] describe the
 * same category. Creating the page lays the controls, builds the category list if none is held,
 * and then derives the flags from the map's content mode. Row taps and the check-all button change
 * flags in memory, and each draw turns the flags into check box pictures. The settings and the
 * render options change on OK; Back, Cancel and Map do not write the ticks.
 */
#include "hmi/screens/menus/settings/map_content_screen.h"

#include <algorithm>
#include <cstring>

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/list_control.h"
#include "hmi/map_symbol_icons.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/skin_map.h"
#include "mapdb/map_instance.h"
#include "params/saveparams.h"
#include "params/shown_categories.h"
#include "render/view/map_view.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/district_directory.h"
#include "search/poi_categories.h"

namespace {

constexpr int32_t kNameColour = 60; // colour word of the category names
constexpr int32_t kNameSize = 3;
constexpr int32_t kRowsShown = 6;
constexpr uint32_t kDroppedKind = 1924;
// Bounds the scan of the map description, so that a text without a terminator is not read beyond
// this many bytes.
constexpr uint32_t kMapInfoBytes = HDR_CODING_METHOD - HDR_EDITION;
// Kinds the map content page never offers.
const char16_t* const kDroppedNames[] = {u"道路",     u"立交桥",   u"桥梁",     u"隧道",
                                         u"驻华使馆", u"公墓",     u"其它",     u"赛事场馆",
                                         u"展览场馆", u"交通设施", u"其它场所", u"休闲观光"};

struct MapContentState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    SearchListItem items[MAP_CONTENT_CAPACITY] = {};
    int32_t count = 0;
    bool built = false;
    // Parallel to items: 1 is checked, 0 unchecked. Whatever reorders or rebuilds items has to set
    // the flags afresh.
    uint8_t flags[MAP_CONTENT_CAPACITY] = {};
    uint8_t someUnchecked = 0;
    ControlList list{MAP_CONTENT_CONTROLS, g_ControlArray};
};
MapContentState s_Content;

// Matches by code or by the whole name. The memcmp alone would also accept a longer name that
// merely begins with a dropped one; the zero test after the n units rules that out. The longest
// name here has four units, so the item's name is read up to index 4 at most.
bool Dropped(const SearchListItem& item) {
    if (item.code == kDroppedKind) return true;
    for (const char16_t* name : kDroppedNames) {
        size_t n = 0;
        while (name[n] != 0)
            ++n;
        if (std::memcmp(item.name, name, n * sizeof(char16_t)) == 0 && item.name[n] == 0)
            return true;
    }
    return false;
}

// Needs 0 <= at < *count. With a count of 5 and at 1, entries 2 to 4 move to 1 to 3, slot 4 is
// zeroed and the count becomes 4.
void RemoveAt(SearchListItem* items, int32_t* count, int32_t at) {
    std::memmove(&items[at], &items[at + 1], size_t(*count - at - 1) * sizeof *items);
    --*count;
    std::memset(&items[*count], 0, sizeof *items);
}

MapRenderOptions* MapContentRenderOptions() {
    return g_EngineParams != nullptr ? g_EngineParams->renderOptions : nullptr;
}

// The flags are cleared first because they belong to the old list positions.
void BuildList() {
    std::memset(s_Content.flags, 0, sizeof s_Content.flags);
    SearchListItem all[CATEGORY_KIND_COUNT] = {};
    int32_t n = 0;
    SearchCategoryNames(-2, nullptr, 0, &n, all, 0);
    // The reported count is held to the smaller of the two arrays, so that the copy below neither
    // reads past all nor writes past items.
    n = std::clamp(n, 0, std::min<int32_t>(CATEGORY_KIND_COUNT, MAP_CONTENT_CAPACITY));
    std::memcpy(s_Content.items, all, size_t(n) * sizeof all[0]);
    const char* info = nullptr;
    // A failed query counts as no description, which makes the trimming skip its J05 rule.
    if (GetMapDataInfo(&info) != 0) info = nullptr;
    s_Content.count = TrimContentCategories(s_Content.items, n, info);
    // An empty result does not count as built, so the next creation of the page tries again.
    s_Content.built = s_Content.count > 0;
}

bool Saved(uint32_t code) {
    const MainSettings* s = g_MainSettings;
    if (s == nullptr) return false;
    // The stored count is clamped before use, so a bad value in the settings cannot lead the
    // search outside the array. The binary search needs ascending ids, which
    // SaveMapContentSelection provides by sorting.
    const int32_t n = std::clamp(s->MapContentIdCount, 0, MAP_CONTENT_CAPACITY);
    const uint32_t* ids = reinterpret_cast<const uint32_t*>(s->MapContentIds);
    return std::binary_search(ids, ids + n, code);
}

// Mode 1 checks everything, 2 nothing, and 3 what the settings hold. With another mode, or 0 for
// lack of render options, the flags stay as they are, which right after BuildList means all
// unchecked.
void SetFlagsByMode() {
    const MapRenderOptions* o = MapContentRenderOptions();
    const int32_t mode = o != nullptr ? o->poiListMode : 0;
    if (mode == 1)
        std::memset(s_Content.flags, 1, sizeof s_Content.flags);
    else if (mode == 2)
        std::memset(s_Content.flags, 0, sizeof s_Content.flags);
    else if (mode == 3)
        for (int32_t i = 0; i < s_Content.count; ++i)
            s_Content.flags[i] = Saved(s_Content.items[i].code) ? 1 : 0;
}

void PaintRow(int32_t i, ControlRecord* row) {
    if (i < 0 || i >= s_Content.count || row == nullptr) return;
    const int16_t surface = GetDisplaySurface();
    const int32_t l = row->left, t = row->top, r = row->right, b = row->bottom;
    // The icon sits two thirds down the row, less 5: a row from 100 to 160 gives 100 + 120 / 3 - 5
    // = 135.
    DrawMapSymbolIcon(l + 40, t + (2 * (b - t)) / 3 - 5, int32_t(s_Content.items[i].code), 1, 0,
                      surface, 0);
    char16_t name[33] = {};
    std::memcpy(name, s_Content.items[i].name, sizeof s_Content.items[i].name);
    // Ends the text after at most 31 units, even when the item's name field is filled without a
    // terminator.
    name[31] = 0;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, l + 30, t, r + 20, b, name,
                  g_UiColors[kNameColour], 0xFFFFFFFFu, kNameSize, surface);
    // The row's check box beside it, drawn with the row so that the list's layer keeps it.
    const int32_t k = i - ListFirstRow();
    // Rows outside the six that own a check box get just the icon and the name.
    if (k < 0 || k >= kRowsShown) return;
    const ControlRecord& box = g_ControlArray[MC_FIRST_ROW_BOX + k];
    // The state picks one of four pictures; a value above 3 falls back to the first so that the
    // index stays inside the array.
    const uint32_t picture = box.bitmap[box.state <= 3 ? box.state : 0];
    if (box.enabled != 0 && picture != 0)
        DrawBitmap(box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1, picture,
                   0xFF00FF, surface, 1);
}

// Serves as the list's tap handler and as the target of the check box commands. An entry outside
// the list is ignored, so a tap on an empty row changes nothing.
int32_t ToggleEntry(int32_t i) {
    if (i >= 0 && i < s_Content.count) s_Content.flags[i] = s_Content.flags[i] != 0 ? 0 : 1;
    return MAP_CONTENT_SCREEN;
}

} // namespace

constexpr char kJ05[] = "J05";

// The steps depend on their order: the swap and the count from the end both apply to the list
// after the unwanted kinds are gone.
int32_t TrimContentCategories(SearchListItem* items, int32_t count, const char* mapInfo) {
    for (int32_t i = 0; i < count;) {
        if (Dropped(items[i]))
            RemoveAt(items, &count, i);
        else
            ++i;
    }
    if (count >= 2) std::swap(items[count - 1], items[count - 2]);
    // The 30th from the end exists only from 30 entries on: a count of 30 removes index 0, a count
    // of 45 index 15. The search length of 3 leaves out the terminator of the constant.
    if (mapInfo != nullptr && count >= 30) {
        const size_t n = strnlen(mapInfo, kMapInfoBytes);
        if (std::search(mapInfo, mapInfo + n, kJ05, kJ05 + 3) != mapInfo + n)
            RemoveAt(items, &count, count - 30);
    }
    return count;
}

int32_t MapContentCount() {
    return s_Content.count;
}
const SearchListItem* MapContentItems() {
    return s_Content.items;
}
const uint8_t* MapContentFlags() {
    return s_Content.flags;
}
// Items and flags can stay: a count of 0 hides them, and BuildList overwrites them.
void ForgetMapContentList() {
    s_Content.count = 0;
    s_Content.built = false;
}

void OpenMapContentScreen(int32_t from, int32_t param) {
    s_Content.from = from;
    s_Content.param = param;
    s_Content.focus = 0;
    ListReset();
    CreateMapContentScreen();
}

// Also discards unsaved ticks when the mode is 1, 2 or 3, since the flags are derived again each
// time the page is created.
void CreateMapContentScreen() {
    LaySettingsControls(MAP_CONTENT_SCREEN, SKIN_MAP_CONTENT, MAP_CONTENT_CONTROLS,
                        &s_Content.focus, &s_Content.list);
    g_ControlArray[MC_UNUSED] = ControlRecord{};
    ListSetup(MAP_CONTENT_SCREEN, MAP_CONTENT_LIST_STYLE, PaintRow, ToggleEntry);
    // A taller list area (portrait) still pages by the six rows that have check boxes.
    if (ListRowsPerPage() > kRowsShown) ListSetRowsPerPage(kRowsShown);
    ListAttachRowMarkers(&g_ControlArray[MC_FIRST_ROW_BOX],
                         &g_ControlArray[MC_FIRST_ROW_BOX + kRowsShown - 1]);
    if (!s_Content.built) BuildList();
    // Must follow the build, because mode 3 looks up the code of every item in the list.
    SetFlagsByMode();
    ListSetCount(s_Content.count);
}

void DrawMapContentScreen() {
    // Looks at the whole list, not just the visible rows. An empty list leaves this 0 and so shows
    // the all-checked picture.
    s_Content.someUnchecked = 0;
    for (int32_t i = 0; i < s_Content.count; ++i)
        if (s_Content.flags[i] == 0) s_Content.someUnchecked = 1;
    const int32_t first = ListFirstRow();
    for (int32_t k = 0; k < kRowsShown; ++k) {
        ControlRecord& box = g_ControlArray[MC_FIRST_ROW_BOX + k];
        const int32_t entry = first + k;
        // With 14 entries and first at 12, boxes 0 and 1 show entries 12 and 13, and boxes 2 to 5
        // are blanked. PaintRow reads these records, so they are set before the frame is drawn.
        if (entry < s_Content.count) {
            SetMenuControlEnabled(MC_FIRST_ROW_BOX + k, true);
            SetControlPictures(MC_FIRST_ROW_BOX + k, SKIN_MAP_CONTENT,
                               s_Content.flags[entry] != 0 ? MC_PICTURE_CHECK_ON
                                                           : MC_PICTURE_CHECK_OFF);
        } else if (box.enabled != 0) {
            // A row past the end of the list shows nothing and takes no pen.
            for (uint32_t& b : box.bitmap)
                b = 0;
            box.state = 3;
        }
    }
    SetControlPictures(MC_CHECK_ALL, SKIN_MAP_CONTENT,
                       s_Content.someUnchecked != 0 ? MC_PICTURE_SOME_UNCHECKED
                                                    : MC_PICTURE_ALL_CHECKED);
    DrawSettingsFrame(SKIN_MAP_CONTENT, MC_PICTURE_TITLE, &s_Content.list, s_Content.focus, true);
    ListPaintRowMarkers();
    PaintControls(&s_Content.list);
}

void PaintMapContentScreen() {
    DrawMapContentScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void SaveMapContentSelection() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    uint32_t codes[MAP_CONTENT_CAPACITY] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < s_Content.count && n < MAP_CONTENT_CAPACITY; ++i)
        if (s_Content.flags[i] == 1) codes[n++] = s_Content.items[i].code;
    // Sorted for the binary search in Saved: ticks on codes 30, 12 and 25 are stored as 12, 25,
    // 30.
    std::sort(codes, codes + n);
    // Clearing first keeps codes of a longer earlier selection from staying behind the new ones.
    std::memset(s->MapContentIds, 0, sizeof s->MapContentIds);
    std::memcpy(s->MapContentIds, codes, size_t(n) * sizeof codes[0]);
    s->MapContentIdCount = n;
    MapRenderOptions* o = MapContentRenderOptions();
    // Checking every category also gives mode 3, not 1. The mode is set before the rebuild and the
    // save, so both run with the new choice in place.
    if (o != nullptr) o->poiListMode = n > 0 ? 3 : 2;
    RebuildShownCategoryList();
    s->MapRedrawRequest = 1;
    SaveSettings(SAVE_SETTINGS, "map content");
}

int32_t MapContentCommand(int32_t index) {
    switch (index) {
    case MC_BACK:
    case MC_CANCEL:
        RequestScreenTransition(index == MC_BACK ? SETTINGS_STEP_TRANSITION
                                                 : SETTINGS_LEAVE_TRANSITION);
        return SwitchScreen(MAP_CONTENT_SCREEN, s_Content.from);
    case MC_MAP:
        return SettingsPageToMap(MAP_CONTENT_SCREEN, true);
    // One unchecked entry is enough to make this check everything; a press with all checked clears
    // everything. With 39 of 40 checked, the first press gives 40 and the second 0.
    case MC_CHECK_ALL: {
        bool all = true;
        for (int32_t i = 0; i < s_Content.count; ++i)
            if (s_Content.flags[i] == 0) all = false;
        std::memset(s_Content.flags, all ? 0 : 1, sizeof s_Content.flags);
        return MAP_CONTENT_SCREEN;
    }
    case MC_OK:
        SaveMapContentSelection();
        return LeaveToSettingsMenu(MAP_CONTENT_SCREEN, SETTINGS_LEAVE_TRANSITION);
    default:
        break;
    }
    // Turns a box into a list entry: with the first row at 12, control 5 is entry 12 + 5 - 3 = 14.
    if (index >= MC_FIRST_ROW_BOX && index < MC_FIRST_ROW_BOX + kRowsShown)
        return ToggleEntry(ListFirstRow() + index - MC_FIRST_ROW_BOX);
    return MAP_CONTENT_SCREEN;
}

int32_t OnMapContentInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{MAP_CONTENT_SCREEN,
                            &s_Content.focus,
                            &s_Content.list,
                            MapContentCommand,
                            PaintMapContentScreen,
                            false,
                            nullptr,
                            nullptr};
    return SettingsPageInput(page, e);
}
