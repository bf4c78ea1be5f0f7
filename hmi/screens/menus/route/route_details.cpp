/*
 * Lists the planned route's items page by page, with icon, distance, name and traffic mark, and
 * lets the driver show the selected item on the map or plan again around its road. An itinerary
 * iterator feeds the list; it is opened when the screen is created or entered and dropped when
 * Back, Map or a new plan makes it stale. Commands only change the page start, the selection or
 * the route, and the next draw works out control states and rows from those. Because the control
 * array is shared between screens, the states are copied into a separate view before leaving. The
 * selected row is global and counts items from the route's start, not from the page.
 */
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/map/point_map_screens.h"

#include <cstdio>
#include <cstring>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "guidance/itinerary.h"
#include "hmi/bitmap_draw.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/map_view_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "mapdb/road_search.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"
#include "services/traffic_routing.h"

// Null means no itinerary is open. OpenRouteItineraryView sets it and ForgetItinerary resets and
// clears it, so the item lookups here test it first.
ItineraryIterator* g_RouteItinerary;
// Index of the selected item in the whole itinerary, -1 for none. Paging leaves it alone, so it
// may lie outside the page shown.
int32_t g_RouteDetailRow = -1;

namespace {

constexpr int32_t kRoutePointType = 7;
constexpr int32_t kStartNumber = -1;
constexpr int32_t kViaNumbers = int32_t(sizeof(MainSettings::ViaPoints) / sizeof(RoutePoint));

bool RouteDetailsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// Stops at whichever comes first: the room in out less its terminator, the limit on units read, or
// the end of text. The limit matters for fixed fields that may be full and have no terminator.
void RouteDetailsCopy(char16_t* out, int32_t capacity, const char16_t* text, int32_t limit) {
    int32_t n = 0;
    for (; n < capacity - 1 && n < limit && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// A point's name, or the fallback when it has none.
void RouteDetailsPointName(char16_t* out, int32_t capacity, const RoutePoint& p,
                           const char16_t* fallback) {
    if (!RouteDetailsEmpty(p.name))
        RouteDetailsCopy(out, capacity, p.name, int32_t(sizeof p.name / sizeof p.name[0]));
    else
        RouteDetailsCopy(out, capacity, fallback, capacity);
}

// Resolves a planner point number: -1 is the start, 1 to kViaNumbers are via points, and any other
// number falls through to the destination. A point without a name gets a generic label.
void RoutePointName(int32_t number, char16_t* out, int32_t capacity) {
    // Stands in for each point when there are no settings; its empty name selects the fallback
    // label.
    static const RoutePoint kNone{};
    const MainSettings* s = g_MainSettings;
    const RoutePoint& start = s != nullptr ? s->StartPoint : kNone;
    const RoutePoint& via1 = s != nullptr ? s->ViaPoints[0] : kNone;
    const RoutePoint& via2 = s != nullptr ? s->ViaPoints[1] : kNone;
    const RoutePoint& destination = s != nullptr ? s->Destination : kNone;
    if (number == kStartNumber) {
        RouteDetailsPointName(out, capacity, start, u"出发地");
    } else if (number == 1) {
        // The planner numbers the points it was given: an unset first via point makes the
        // second the first leg's end.
        if (via1.valid == 0 && via2.valid != 0)
            RouteDetailsPointName(out, capacity, via2, u"经由地2");
        else
            RouteDetailsPointName(out, capacity, via1, u"经由地1");
    } else if (number >= 2 && number <= kViaNumbers) {
        // Past the second via point the name of its own point, not the destination's.
        char16_t fallback[8] = u"经由地";
        // Index 3 is the first unit after the three characters of the label, so number 3 ends it
        // with "3" and number 10 with "10". The rest of the array is zero and ends the string.
        fallback[3] = char16_t(u'0' + number % 10);
        if (number >= 10) fallback[3] = u'1', fallback[4] = u'0';
        RouteDetailsPointName(out, capacity, s != nullptr ? s->ViaPoints[number - 1] : kNone,
                              fallback);
    } else {
        RouteDetailsPointName(out, capacity, destination, u"目的地");
    }
}

} // namespace

// Returns 0 with the item's name in out, or ROUTE_ITEM_MISSING with out empty and the record
// zeroed and given no kind. The item argument may be null when only the name is wanted.
int32_t GetRouteItemName(int32_t i, char16_t* out, ItineraryRow* item, int32_t capacity) {
    ItineraryRow row{};
    ItineraryRow* r = item != nullptr ? item : &row;
    if (out != nullptr && capacity > 0) out[0] = 0;
    if (g_RouteItinerary == nullptr || i < 0 || i > INT16_MAX ||
        ItineraryGetItem(g_RouteItinerary, int16_t(i), r) < 0) {
        std::memset(r, 0, sizeof *r);
        r->type = ROUTE_ITEM_NO_KIND;
        return ROUTE_ITEM_MISSING;
    }
    // With no room for a name the call still succeeds, so a caller can fetch the record alone.
    if (out == nullptr || capacity < 1) return 0;
    if (r->type == kRoutePointType) {
        RoutePointName(r->pointOrKind, out, capacity);
        return 0;
    }
    // The map text may fill its field: converted from a terminated copy.
    uint8_t text[sizeof r->name + 2] = {};
    std::memcpy(text, r->name, sizeof r->name);
    char16_t wide[sizeof r->name + 2] = {};
    MapTextToUnicode(text, wide);
    RouteDetailsCopy(out, capacity, RouteDetailsEmpty(wide) ? u"岔路口" : wide, capacity);
    return 0;
}

// Returns 1 when the selected item is the destination, 0 for any other item and -1 when nothing is
// selected or the item cannot be read.
int32_t GetSelectedRouteItemKind() {
    if (g_RouteItinerary == nullptr || g_RouteDetailRow < 0 || g_RouteDetailRow > INT16_MAX)
        return -1;
    ItineraryRow row{};
    const int32_t rc = ItineraryGetItem(g_RouteItinerary, int16_t(g_RouteDetailRow), &row);
    if (rc < 0) return -1;
    return rc == ITINERARY_DESTINATION ? 1 : 0;
}

namespace {

constexpr int32_t kOverviewScreen = 579;
constexpr int32_t kPointMapScreen = 576;
constexpr int32_t kSimulationViewRunning = 2;
constexpr uint32_t kBandColour = 0x3E3E3E;
constexpr int32_t kTextGap = 10;
constexpr int32_t kSideRoadForm = 6;
constexpr int32_t kAvoidSlots = 10;
constexpr uint32_t kAvoidedRoad = 2;

// Screen state that outlives a visit: where Back leads, which page is shown and which control has
// the focus.
struct DetailState {
    int32_t opener, param;
    int32_t pageStart; // a multiple of the page
    uint16_t focus;
    ControlList list;
};
DetailState s_Detail{MAIN_MAP_SCREEN, 0, 0, NO_FOCUS, {ROUTE_DETAIL_CONTROLS, g_ControlArray}};
// What the last paint showed, for tests reading it after the screen was left.
RouteDetailView s_RouteDetailsShown;

MainSettings* RouteDetailsSettings() {
    return g_MainSettings;
}

void RouteDetailsMarkMapRefresh() {
    if (RouteDetailsSettings() != nullptr) RouteDetailsSettings()->MapRedrawRequest = 1;
}

SkinPicture RouteDetailsPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

void RouteDetailsLooks(ControlRecord& c, int32_t first) {
    for (int32_t i = 0; i < 4; ++i)
        c.bitmap[i] = RouteDetailsPicture(SKIN_ROUTE_DETAIL, first + i).picture;
}

// Right and bottom are inclusive: a picture at x 10 with width 50 ends at 59. A control placed as
// not enabled also starts in state 3, the disabled state.
void RouteDetailsPlace(ControlRecord& c, const SkinPicture& at, uint8_t enabled) {
    c.left = at.x;
    c.top = at.y;
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
    c.enabled = enabled;
    c.state = enabled != 0 ? 0 : 3;
}

void RouteDetailsLayOut() {
    ClearControlArray();
    // The order is that of the picture runs in the skin, not of the control numbers: RD_SHOW is
    // third and takes pictures 8 to 11.
    static constexpr int32_t kButtons[] = {RD_BACK,  RD_MAP,           RD_SHOW,
                                           RD_AVOID, RD_PREVIOUS_PAGE, RD_NEXT_PAGE};
    for (int32_t i = 0; i < 6; ++i) {
        ControlRecord& c = g_ControlArray[kButtons[i]];
        RouteDetailsLooks(c, 4 * i);
        RouteDetailsPlace(c, RouteDetailsPicture(SKIN_ROUTE_DETAIL, 4 * i), 1);
    }
    // The icon places and the panel are drawn, never pressed.
    for (int32_t k = 0; k < ROUTE_DETAIL_ROWS; ++k) {
        ControlRecord& icon = g_ControlArray[RD_FIRST_ICON + k];
        const SkinPicture p = RouteDetailsPicture(SKIN_ROUTE_DETAIL, RDP_FIRST_ICON + k);
        RouteDetailsPlace(icon, p, 0);
        for (uint32_t& b : icon.bitmap)
            b = 0; // the row's own icon is drawn instead
        ControlRecord& row = g_ControlArray[RD_FIRST_ROW + k];
        RouteDetailsPlace(row, RouteDetailsPicture(SKIN_ROUTE_DETAIL, RDP_FIRST_ROW + k), 1);
        RouteDetailsLooks(row, RDP_ROW_LOOKS);
        ControlRecord& button = g_ControlArray[RD_FIRST_ROW_BUTTON + k];
        RouteDetailsPlace(button, RouteDetailsPicture(SKIN_ROUTE_DETAIL, RDP_FIRST_ROW_BUTTON + k),
                          1);
        RouteDetailsLooks(button, RDP_ROW_BUTTON_LOOKS);
    }
    ControlRecord& panel = g_ControlArray[RD_PANEL];
    const SkinPicture p = RouteDetailsPicture(SKIN_ROUTE_DETAIL, RDP_PANEL);
    RouteDetailsPlace(panel, p, 0);
    // The panel has a single picture, so all four states show the same one.
    for (uint32_t& b : panel.bitmap)
        b = p.picture;
    s_Detail.list = {ROUTE_DETAIL_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_Detail.focus, FOCUS_SCREEN, &s_Detail.list);
}

// Changes the state only when it has to: enabling a control that is already enabled keeps its
// focused or pressed state, and only state 3 is set back to 0.
void RouteDetailsEnable(int32_t index, bool on) {
    ControlRecord& c = g_ControlArray[index];
    if (!on)
        c.state = 3;
    else if (c.state == 3)
        c.state = 0;
}

bool RouteDetailsDisabled(int32_t index) {
    return g_ControlArray[index].state == 3;
}

// Must run while the control array still holds this screen's controls, since other screens lay
// theirs in the same array.
void KeepStates() {
    for (int32_t i = 0; i < ROUTE_DETAIL_CONTROLS; ++i)
        s_RouteDetailsShown.state[i] = g_ControlArray[i].state;
}

// Tells whether item i exists, and fills row when one is given. A null row makes it a pure test,
// used for the page buttons and for empty rows.
bool ItemAt(int32_t i, ItineraryRow* row) {
    ItineraryRow scratch{};
    return g_RouteItinerary != nullptr && i >= 0 && i <= INT16_MAX &&
           ItineraryGetItem(g_RouteItinerary, int16_t(i), row != nullptr ? row : &scratch) >= 0;
}

// Resets the iterator before the pointer is dropped, because nothing else here holds it. Calling
// it with none open does nothing.
void ForgetItinerary() {
    if (g_RouteItinerary != nullptr) ItineraryReset(g_RouteItinerary);
    g_RouteItinerary = nullptr;
}

bool SimulationViewRuns() {
    return g_SimulationViewState == kSimulationViewRunning;
}

// Guidance is restarted only after the simulated drive has stopped and the vehicle flags are
// reset; the map is then marked for redrawing.
void StopSimulationViewForRoute() {
    StopSimulationView();
    ResetVehicleFlags();
    RestartGuidance(GetNavContext());
    RouteDetailsMarkMapRefresh();
}

// Derives each button's state from the itinerary, page and selection. The rules run from general
// to specific and later ones override earlier ones, so the route point test and the missing route
// test must stay last.
void ApplyControlStates() {
    const bool it = g_RouteItinerary != nullptr;
    const int32_t start = s_Detail.pageStart;
    RouteDetailsEnable(RD_PREVIOUS_PAGE, it && start >= ROUTE_DETAIL_ROWS);
    // A next page exists when the itinerary has an item just past the last row shown, so no item
    // count is needed.
    RouteDetailsEnable(RD_NEXT_PAGE, it && ItemAt(start + ROUTE_DETAIL_ROWS, nullptr));
    const int32_t selected = g_RouteDetailRow;
    if (selected < 0) {
        RouteDetailsEnable(RD_SHOW, false);
        RouteDetailsEnable(RD_AVOID, false);
    } else {
        RouteDetailsEnable(RD_SHOW, true);
        // Paging away leaves Avoid as it was.
        if (selected >= start && selected < start + ROUTE_DETAIL_ROWS)
            RouteDetailsEnable(RD_AVOID, true);
    }
    for (int32_t k = 0; k < ROUTE_DETAIL_ROWS; ++k) {
        const bool exists = ItemAt(start + k, nullptr);
        RouteDetailsEnable(RD_FIRST_ROW + k, exists);
        RouteDetailsEnable(RD_FIRST_ROW_BUTTON + k, exists);
        RouteDetailsLooks(g_ControlArray[RD_FIRST_ROW + k],
                          start + k == selected ? RDP_ROW_SELECTED_LOOKS : RDP_ROW_LOOKS);
    }
    // Type 7 is a route point, not a road, so there is nothing to avoid. This is tested on the
    // selected item even when its page is not shown.
    ItineraryRow row{};
    if (selected >= 0 && ItemAt(selected, &row) && row.type == 7)
        RouteDetailsEnable(RD_AVOID, false);
    if (!RoutePresent()) {
        RouteDetailsEnable(RD_SHOW, false);
        RouteDetailsEnable(RD_AVOID, false);
    }
}

// Writes at *at and moves it on, so calls can be chained into one string. Text that does not fit
// is cut and the result is always terminated; a null text adds nothing.
void RouteDetailsAppend(char16_t* out, int32_t capacity, int32_t* at, const char16_t* text) {
    for (int32_t i = 0; text != nullptr && text[i] != 0 && *at < capacity - 1; ++i)
        out[(*at)++] = text[i];
    out[*at] = 0;
}

void AppendAscii(char16_t* out, int32_t capacity, int32_t* at, const char* text) {
    for (int32_t i = 0; text[i] != 0 && *at < capacity - 1; ++i)
        out[(*at)++] = char16_t(text[i]);
    out[*at] = 0;
}

// A distance as "%d%s" from 100 on, else "%d.%d%s", in the row's own unit.
void AppendDistance(char16_t* out, int32_t capacity, int32_t* at, uint32_t metres) {
    // From 1,000 m the row uses unit 1, below that unit 2. The digit after the point is cut, not
    // rounded, and comes from the metres: 1,250 m gives 250 / 100 = 2. Below 1,000 m that digit is
    // 0.
    const bool km = metres >= 1000;
    const double value = ScaleDistanceForUnit(km ? 1 : 2, double(metres));
    char16_t unit[8] = {};
    GetDistanceUnitText(km ? 1 : 2, unit);
    const uint32_t whole = uint32_t(value);
    char digits[24];
    if (whole >= 100)
        std::snprintf(digits, sizeof digits, "%u", unsigned(whole));
    else
        std::snprintf(digits, sizeof digits, "%u.%u", unsigned(whole),
                      km ? unsigned((metres % 1000) / 100) : 0u);
    AppendAscii(out, capacity, at, digits);
    RouteDetailsAppend(out, capacity, at, unit);
}

// The road's number joined to its name.
void RoadName(int32_t i, char16_t* name, int32_t capacity) {
    uint32_t cell = 0, link = 0;
    // An item without a road link keeps the name it came with.
    if (ItineraryGetItemDetail(g_RouteItinerary, int16_t(i), &cell, &link) != 0) return;
    char raw[64] = {};
    // Two bytes are held back so the zeroed end of raw still terminates a number that fills the
    // rest.
    int32_t size = int32_t(sizeof raw) - 2;
    char16_t number[sizeof raw] = {};
    if (GetRoadNumber(int32_t(cell), int32_t(link), raw, &size) == 0 && size > 0)
        MapTextToUnicode(raw, number);
    char16_t joined[ROUTE_ITEM_NAME_UNITS + 24] = {};
    // The name is replaced only when there is a number and the joining succeeds. The join goes
    // through its own buffer because name is also its input.
    if (number[0] != 0 && FormatRoadNumberName(number, name, joined, int32_t(sizeof joined / 2)))
        RouteDetailsCopy(name, capacity, joined, capacity);
}

// Draws the traffic mark of row i's road in the row; the mark column's x, or -1 with no mark.
int32_t DrawTrafficMark(int32_t k, int32_t i, const ControlRecord& button, int16_t surface) {
    uint32_t cell = 0, link = 0;
    if (ItineraryGetItemDetail(g_RouteItinerary, int16_t(i), &cell, &link) != 0) return -1;
    const int32_t level = TrafficLevelAt(cell, int16_t(link));
    if (level < 0 || level >= ROUTE_TRAFFIC_LEVELS) return -1;
    // The level is recorded before the picture is looked up, so the view reports it even when the
    // skin has no mark to draw.
    s_RouteDetailsShown.rowTraffic[k] = level;
    const SkinPicture mark = RouteDetailsPicture(SKIN_ROUTE_TRAFFIC_MARKS, level);
    const SkinPicture column = RouteDetailsPicture(SKIN_ROUTE_DETAIL_PLACES, RDPL_TRAFFIC_COLUMN);
    if (mark.picture == 0) return -1;
    // Centres the mark on the button: top 100 and bottom 139 give a middle of 120, so a mark 20
    // high starts at 110.
    const int32_t y = (button.top + button.bottom + 1) / 2 - mark.h / 2;
    DrawBitmap(column.x, y, mark.w, mark.h, mark.picture, 0xFF00FF, surface, 1);
    return column.x;
}

// Draws item pageStart + k over row k, whose button and background are already painted. What it
// draws is also noted in s_RouteDetailsShown.
void DrawRow(int32_t k, int16_t surface) {
    const int32_t i = s_Detail.pageStart + k;
    // Cleared before the lookup, so a row past the end of the route does not keep the text, icon
    // or traffic level of the previous page.
    s_RouteDetailsShown.rowText[k][0] = 0;
    s_RouteDetailsShown.rowIcon[k] = RI_NONE;
    s_RouteDetailsShown.rowTraffic[k] = -1;
    ItineraryRow row{};
    char16_t name[ROUTE_ITEM_NAME_UNITS + 24] = {};
    if (GetRouteItemName(i, name, &row, int32_t(sizeof name / 2)) != 0) return;
    const ControlRecord& button = g_ControlArray[RD_FIRST_ROW_BUTTON + k];
    // The text may run to the button's right edge unless a traffic mark is drawn; then it ends
    // before the mark column.
    int32_t right = button.right;
    const bool point = row.type == 7;
    if (!point) {
        RoadName(i, name, int32_t(sizeof name / 2));
        const int32_t column = DrawTrafficMark(k, i, button, surface);
        if (column >= 0) right = column;
        if (RowKind(row) == uint32_t(kSideRoadForm)) {
            int32_t at = 0;
            while (name[at] != 0)
                ++at;
            RouteDetailsAppend(name, int32_t(sizeof name / 2), &at, u"辅道");
        }
    }
    // Longer than name by 24 units, which leaves space for the distance and unit put in front.
    char16_t text[ROUTE_ITEM_NAME_UNITS + 48];
    // Only the start point, number -1, is written without a distance.
    FormatRouteItemText(row.distance, name, point && row.pointOrKind == -1, text,
                        int32_t(sizeof text / 2));
    RouteDetailsCopy(s_RouteDetailsShown.rowText[k], ROUTE_DETAIL_TEXT_UNITS, text,
                     ROUTE_DETAIL_TEXT_UNITS);
    const SkinPicture margin = RouteDetailsPicture(SKIN_ROUTE_DETAIL_PLACES, RDPL_TEXT_MARGIN);
    DrawTextInBox(kAlignCentreY, button.left + margin.w + kTextGap, button.top, right - kTextGap,
                  button.bottom, text, g_UiColors[UI_COLOR_BOX_TEXT], 0xFFFFFFFFu, 2, surface);
    const int32_t icon = GetRouteItemIcon(row);
    s_RouteDetailsShown.rowIcon[k] = icon;
    if (icon != RI_NONE) {
        const SkinPicture at = RouteDetailsPicture(SKIN_ROUTE_DETAIL, RDP_FIRST_ICON + k);
        const SkinPicture p = RouteDetailsPicture(SKIN_ROUTE_ITEM_ICONS, icon);
        DrawBitmap(at.x, at.y, p.w, p.h, p.picture, 0xFF00FF, surface, 1);
    }
}

// The selected alternative's length and time, else the backup's; none without a route.
void Totals(uint32_t* metres, uint32_t* seconds) {
    *metres = *seconds = 0;
    // Leaves both totals at 0; the one-minute minimum at the end applies only when there is a
    // route.
    if (!RoutePresent()) return;
    const MultiRouteSet* set = g_MultiRouteSet;
    // The set has four slots, 0 to 3, and the selection is checked against them before it indexes
    // the arrays.
    if (set != nullptr && set->count > 0 && set->selected >= 0 && set->selected <= 3) {
        *metres = set->distances[set->selected];
        *seconds = set->times[set->selected];
    } else {
        *metres = g_RouteBackupEntry.distance;
        *seconds = g_RouteBackupEntry.time;
    }
    // A route planned at start-up or resumed has neither: its own length and time.
    if (*metres == 0) {
        int32_t m = 0, t = 0;
        if (GetRouteRemaining(&m, &t) == 0 && m > 0) {
            *metres = uint32_t(m);
            *seconds = uint32_t(t);
        }
    }
    // Times are shown in whole minutes, so anything shorter than a minute is raised to read as 1
    // rather than 0.
    if (*seconds < 60) *seconds = 60;
}

void DrawTotals(int16_t surface) {
    uint32_t metres = 0, seconds = 0;
    Totals(&metres, &seconds);
    char16_t text[48];
    const SkinPicture d = RouteDetailsPicture(SKIN_ROUTE_DETAIL_PLACES, RDPL_DISTANCE);
    FormatRouteTotalDistance(metres, text, 48);
    RouteDetailsCopy(s_RouteDetailsShown.totalDistance, 48, text, 48);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, d.x, d.y, d.x + d.w - 1, d.y + d.h - 1, text,
                  g_UiColors[UI_COLOR_BOX_TEXT], 0xFFFFFFFFu, 2, surface);
    const SkinPicture t = RouteDetailsPicture(SKIN_ROUTE_DETAIL_PLACES, RDPL_TIME);
    FormatRouteTotalTime(seconds, text, 48);
    RouteDetailsCopy(s_RouteDetailsShown.totalTime, 48, text, 48);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, t.x, t.y, t.x + t.w - 1, t.y + t.h - 1, text,
                  g_UiColors[UI_COLOR_BOX_TEXT], 0xFFFFFFFFu, 2, surface);
}

// True when the opener is neither the overview, the main map nor the simulation screen; only then
// do Back and Map request a transition effect.
bool OpensOwnTransition() {
    const int32_t o = s_Detail.opener;
    return o != kOverviewScreen && o != MAIN_MAP_SCREEN && o != ROUTE_SIMULATION_SCREEN_ID;
}

// Adds the selected road to the avoid points and plans the route again, returning the screen to
// show next. Success stores the new route as the only alternative and opens the main map; with
// nothing to avoid, the list simply stays.
int32_t AvoidRoad() {
    const int32_t screen = ROUTE_DETAIL_SCREEN;
    if (AvoidSelectedRouteItem() == 0) return screen;
    if (SimulationViewRuns()) StopSimulationViewForRoute();
    // The backup has to be taken before planning starts, as the failure path below restores the
    // route from it.
    RouteBackupSave();
    VehicleState& car = g_VehicleState;
    // The car's position and heading are held over the planning call and put back whether it
    // succeeds or fails, so the car stays where it was.
    const int32_t x = car.x, y = car.y;
    const int16_t heading = car.heading;
    ClearAlternativeRoutes();
    ShowWaitCursor();
    // With this screen current the request keeps every avoid slot.
    const int32_t rc = PlanRouteFromSettings(screen, 0, 0);
    car.x = x;
    car.y = y;
    car.heading = heading;
    if (rc != 0) {
        // The previous route and its points come back.
        ResetRoutePoints();
        RouteBackupRestore();
        ForgetItinerary();
        HideWaitCursor();
        return GetCurrentScreen();
    }
    if (!RoutePresent()) {
        HideWaitCursor();
        return screen;
    }
    // The alternatives were cleared above, so the new route goes into slot 0. Its length and time
    // are stored first, but the slot is counted and selected only once the route itself has been
    // copied.
    if (MultiRouteSet* set = g_MultiRouteSet) {
        int32_t metres = 0, seconds = 0;
        if (GetRouteRemaining(&metres, &seconds) == 0) {
            set->distances[0] = uint32_t(metres);
            set->times[0] = uint32_t(seconds);
        }
        if (set->buffers[0] != nullptr &&
            RoutePlan_CopyRouteOut(GetNavContext(), &set->headers[0], set->buffers[0],
                                   int32_t(set->bufferSizes[0])) == 0) {
            set->count = 1;
            set->selected = 0;
        }
    }
    SaveParamsLogged(SAVE_ROUTE_AND_CAR);
    RouteDetailsMarkMapRefresh();
    // The iterator was opened on the former route and must not be read after the new plan.
    ForgetItinerary();
    HideWaitCursor();
    KeepStates();
    OpenMainMapScreen(screen, 0);
    return MAIN_MAP_SCREEN;
}

} // namespace

void FormatRouteItemText(uint32_t metres, const char16_t* name, bool nameAlone, char16_t* out,
                         int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    out[0] = 0;
    int32_t at = 0;
    if (!nameAlone) {
        AppendDistance(out, capacity, &at, metres);
        AppendAscii(out, capacity, &at, " ");
    }
    RouteDetailsAppend(out, capacity, &at, name);
}

void FormatRouteTotalDistance(uint32_t metres, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    out[0] = 0;
    int32_t at = 0;
    RouteDetailsAppend(out, capacity, &at, u"总距离:");
    AppendDistance(out, capacity, &at, metres);
}

void FormatRouteTotalTime(uint32_t seconds, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    out[0] = 0;
    int32_t at = 0;
    char digits[16];
    RouteDetailsAppend(out, capacity, &at, u"总时间:");
    // Whole hours, then the minutes left over, with seconds dropped: 3,725 s gives 3725 / 3600 = 1
    // hour and 62 % 60 = 2 minutes.
    std::snprintf(digits, sizeof digits, "%u", unsigned(seconds / 3600));
    AppendAscii(out, capacity, &at, digits);
    RouteDetailsAppend(out, capacity, &at, u"小时");
    std::snprintf(digits, sizeof digits, "%u", unsigned((seconds / 60) % 60));
    AppendAscii(out, capacity, &at, digits);
    RouteDetailsAppend(out, capacity, &at, u"分");
}

// Maps an item to an index in the icon skin, or RI_NONE when it has no icon. Route points are told
// apart by number in the same way as in RoutePointName, so icon and name agree.
int32_t GetRouteItemIcon(const ItineraryRow& row) {
    switch (row.type) {
    case 7:
        if (row.pointOrKind == -1) return RI_START;
        if (row.pointOrKind >= 1 && row.pointOrKind <= kViaNumbers) return RI_VIA;
        return RI_DESTINATION;
    case 0:
    case 3: {
        // The top bit of the sub-type marks a stretch over several lumps.
        const uint32_t sub = RowSubtype(row) & 0x7FFFu;
        // Sub-types 1 to 6 have icons in sequence: 0x8003 is masked to 3 and gives RI_FIRST_ROAD +
        // 2. Others share the default road icon.
        return sub >= 1 && sub <= 6 ? RI_FIRST_ROAD + int32_t(sub) - 1 : RI_DEFAULT_ROAD;
    }
    case 4:
        return RI_KIND4;
    case 5:
        return RI_KIND5;
    case 6:
        return RI_KIND6;
    case 10: {
        // Only the low byte selects the icon: 3, 4 and 5 give the three icons from
        // RI_FIRST_KIND10, and 4 gives the second.
        const int32_t low = row.pointOrKind & 0xFF;
        return low >= 3 && low <= 5 ? RI_FIRST_KIND10 + low - 3 : RI_NONE;
    }
    default:
        return RI_NONE;
    }
}

// Stores the selected item's road as an avoid point. Returns 0 without settings, itinerary,
// selection or a road link, which tells AvoidRoad not to plan; otherwise 1, also when the slots
// are full and nothing is added.
int32_t AvoidSelectedRouteItem() {
    MainSettings* s = RouteDetailsSettings();
    uint32_t cell = 0, link = 0;
    if (s == nullptr || g_RouteItinerary == nullptr || g_RouteDetailRow < 0 ||
        g_RouteDetailRow > INT16_MAX ||
        ItineraryGetItemDetail(g_RouteItinerary, int16_t(g_RouteDetailRow), &cell, &link) != 0)
        return 0;
    int32_t count = s->AvoidPointCount < 0 ? 0 : s->AvoidPointCount;
    if (count < kAvoidSlots) {
        // Slot 0 is left out: the first road goes to slot 1 and the count becomes 2. With ten
        // slots that leaves room for nine roads, in slots 1 to 9.
        if (count == 0) count = 1;
        RoutePoint& p = s->AvoidPoints[count];
        p = RoutePoint{};
        // For an avoided road x and y carry the map cell and link instead of coordinates; the
        // value in valid marks the point as such.
        p.x = int32_t(cell);
        p.y = int32_t(link);
        p.valid = kAvoidedRoad;
        s->AvoidPointCount = int16_t(count + 1);
    }
    return 1;
}

// Opens a fresh iterator over the current route, dropping any earlier one first. It also sets the
// page buttons, so the controls must be laid out before the call or the layout would wipe those
// states.
void OpenRouteItineraryView() {
    ForgetItinerary();
    const MainSettings* s = RouteDetailsSettings();
    MultiRouteSet* set = g_MultiRouteSet;
    NavContext* nav = GetNavContext();
    if (s != nullptr && set != nullptr && (s->RouteOptionA != 0 || s->RouteOptionB != 0) &&
        set->selected >= 0 && set->selected <= 3) {
        const int32_t k = set->selected;
        // A selected alternative without length or time has not been stored yet: the current route
        // is copied into its slot and measured, so that the totals can be shown.
        if (set->distances[k] == 0 || set->times[k] == 0) {
            if (set->buffers[k] != nullptr)
                RoutePlan_CopyRouteOut(nav, &set->headers[k], set->buffers[k],
                                       int32_t(set->bufferSizes[k]));
            int32_t metres = 0, seconds = 0;
            if (GetRouteRemaining(&metres, &seconds) == 0) {
                set->distances[k] = uint32_t(metres);
                set->times[k] = uint32_t(seconds);
            }
            if (set->count < 1) set->count = 1;
        }
    }
    ItineraryIterator* it = nullptr;
    // When opening fails the global stays null, and the list then shows empty rows with its
    // buttons disabled.
    if (nav != nullptr && ItineraryOpen(nav, 1, &it) == 0) g_RouteItinerary = it;
    RouteDetailsEnable(RD_PREVIOUS_PAGE, false);
    RouteDetailsEnable(RD_NEXT_PAGE,
                       g_RouteItinerary != nullptr && ItemAt(ROUTE_DETAIL_ROWS, nullptr));
}

// Starts a new visit with no selection and the first page, in contrast to EnterRouteDetailScreen,
// which keeps the selection.
void CreateRouteDetailScreen() {
    s_Detail.focus = 0;
    RouteDetailsLayOut();
    ResetPopupLayers(ROUTE_DETAIL_SCREEN);
    g_RouteDetailRow = -1;
    s_Detail.pageStart = 0;
    OpenRouteItineraryView();
}

void OpenRouteDetailScreen(int32_t from, int32_t param) {
    s_Detail.opener = from;
    s_Detail.param = param;
    CreateRouteDetailScreen();
}

void EnterRouteDetailScreen(int32_t) {
    RouteDetailsLayOut();
    ResetPopupLayers(ROUTE_DETAIL_SCREEN);
    // A visit without a route (a re-plan that left none) brings the backup back; without a
    // backup of this run the points stay as they are.
    if (!RoutePresent() && g_RouteBackupValid == 1) {
        ResetRoutePoints();
        RouteBackupRestore();
    }
    OpenRouteItineraryView();
    const int32_t row = g_RouteDetailRow;
    // Rounds down to the page that holds the selected item. With pages of five, for example, item
    // 13 gives 13 / 5 * 5 = 10.
    s_Detail.pageStart = row >= 0 ? row / ROUTE_DETAIL_ROWS * ROUTE_DETAIL_ROWS : 0;
}

void DrawRouteDetailScreen() {
    const int16_t surface = GetDisplaySurface();
    SetRedrawMode(1);
    DrawBackground(RouteDetailsPicture(SKIN_SCREEN_BACKGROUND, 0).picture, surface);
    DrawTitleBar(RouteDetailsPicture(SKIN_TITLE_BAR, 0).picture, surface);
    // Has to come before the controls are painted, because it sets the states and row looks they
    // are painted with.
    ApplyControlStates();
    DrawSkinPicture(SKIN_ROUTE_DETAIL, RDP_TITLE, surface);
    const ControlRecord& up = g_ControlArray[RD_PREVIOUS_PAGE];
    const ControlRecord& down = g_ControlArray[RD_NEXT_PAGE];
    // Fills the gap between the two page buttons with a band, 10 pixels in from each side; when
    // the buttons touch there is nothing to fill.
    if (down.top > up.bottom + 1)
        GfxFillRect(up.left + 10, up.bottom + 1, up.right - 10, down.top - 1, 0, kBandColour,
                    kBandColour, surface);
    SetFocusControl(&s_Detail.list, s_Detail.focus == NO_FOCUS ? -1 : s_Detail.focus, surface);
    // A focused row shows its button focused too; each button's state mark goes left of it,
    // over the row's background.
    uint8_t kept[ROUTE_DETAIL_ROWS];
    for (int32_t k = 0; k < ROUTE_DETAIL_ROWS; ++k) {
        ControlRecord& button = g_ControlArray[RD_FIRST_ROW_BUTTON + k];
        // The real state is put aside, since the focused look is needed only for this paint. It is
        // restored after the marks are drawn, so KeepStates and later input see the true one.
        kept[k] = button.state;
        if (g_ControlArray[RD_FIRST_ROW + k].state == 2) button.state = 2;
    }
    PaintControls(&s_Detail.list);
    for (int32_t k = 0; k < ROUTE_DETAIL_ROWS; ++k) {
        ControlRecord& button = g_ControlArray[RD_FIRST_ROW_BUTTON + k];
        const SkinPicture mark = RouteDetailsPicture(
            SKIN_ROUTE_DETAIL, RDP_ROW_STATE_MARKS + (button.state <= 3 ? button.state : 0));
        if (mark.picture != 0)
            DrawBitmap(button.left - mark.w, (button.top + button.bottom + 1) / 2 - mark.h / 2,
                       mark.w, mark.h, mark.picture, 0xFF00FF, surface, 1);
        button.state = kept[k];
    }
    // Texts and icons go on last, as the row and button pictures would otherwise cover them.
    for (int32_t k = 0; k < ROUTE_DETAIL_ROWS; ++k)
        DrawRow(k, surface);
    DrawTotals(surface);
    KeepStates();
}

void PaintRouteDetailScreen() {
    DrawRouteDetailScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Carries out a pressed control and returns the screen to show. Commands that leave drop or keep
// the itinerary as needed and save the states first; the others change the page or selection and
// rely on the next paint.
int32_t RouteDetailCommand(int32_t index) {
    const int32_t screen = ROUTE_DETAIL_SCREEN;
    if (index < 0 || index >= ROUTE_DETAIL_CONTROLS) return screen;
    switch (index) {
    case RD_BACK:
        if (OpensOwnTransition()) RequestScreenTransition(TRANSITION_CUBE);
        ForgetItinerary();
        KeepStates();
        // If the simulation has ended meanwhile, its screen has nothing to return to, so Back
        // leads to the map.
        if (s_Detail.opener == ROUTE_SIMULATION_SCREEN_ID && g_SimulationViewState == 0)
            return ReturnToMap();
        return SwitchScreen(screen, s_Detail.opener);
    case RD_MAP:
        if (OpensOwnTransition()) RequestScreenTransition(TRANSITION_CROSS_FADE);
        ForgetItinerary();
        KeepStates();
        // While the simulation runs, its own screen serves as the map to go back to.
        if (s_Detail.opener == ROUTE_SIMULATION_SCREEN_ID && SimulationViewRuns())
            return SwitchScreen(screen, ROUTE_SIMULATION_SCREEN_ID);
        return ReturnToMap();
    case RD_SHOW:
        if (RouteDetailsDisabled(index)) return screen;
        // The simulated drive is stopped before the point map opens, but the itinerary stays open
        // and the selected row stays set.
        if (SimulationViewRuns()) StopSimulationViewForRoute();
        KeepStates();
        OpenPointMapScreen576(screen, 0);
        return kPointMapScreen;
    case RD_AVOID:
        if (RouteDetailsDisabled(index)) return screen;
        return AvoidRoad();
    case RD_PREVIOUS_PAGE:
        if (g_RouteItinerary != nullptr && s_Detail.pageStart >= ROUTE_DETAIL_ROWS)
            s_Detail.pageStart -= ROUTE_DETAIL_ROWS;
        return screen;
    case RD_NEXT_PAGE:
        // Asks the itinerary itself rather than the button's state, so the page start cannot move
        // past the last item.
        if (g_RouteItinerary != nullptr && ItemAt(s_Detail.pageStart + ROUTE_DETAIL_ROWS, nullptr))
            s_Detail.pageStart += ROUTE_DETAIL_ROWS;
        return screen;
    default:
        break;
    }
    int32_t k = -1;
    if (index >= RD_FIRST_ROW && index < RD_FIRST_ROW + ROUTE_DETAIL_ROWS) k = index - RD_FIRST_ROW;
    if (index >= RD_FIRST_ROW_BUTTON && index < RD_FIRST_ROW_BUTTON + ROUTE_DETAIL_ROWS)
        k = index - RD_FIRST_ROW_BUTTON;
    // A row and the button beside it select the same item. Adding the page start turns the row on
    // the page into an index in the whole route; rows without an item are disabled and select
    // nothing.
    if (k >= 0 && !RouteDetailsDisabled(index)) g_RouteDetailRow = s_Detail.pageStart + k;
    return screen;
}

int32_t OnRouteDetailInput(InputEvent* e, const ScreenRecord*) {
    const int32_t screen = ROUTE_DETAIL_SCREEN;
    if (e == nullptr) return screen;
    // The shared keys stay away from a running route simulation.
    if (e->type == 0 && RouteSimulationRunning() != 0 &&
        (e->key >= 10 || (e->key >= 2 && e->key <= 9 && s_Detail.focus == NO_FOCUS)))
        return screen;
    const ButtonScreen model{
        screen, &s_Detail.focus, &s_Detail.list, RouteDetailCommand, PaintRouteDetailScreen,
        54,     nullptr};
    return ButtonScreenInput(model, e);
}

RouteDetailView GetRouteDetailView() {
    // The states are refreshed only while this screen is current; at other times the control array
    // may hold another screen's controls, and the copy saved on leaving is used.
    if (GetCurrentScreen() == ROUTE_DETAIL_SCREEN) KeepStates();
    RouteDetailView v = s_RouteDetailsShown;
    v.pageStart = s_Detail.pageStart;
    v.focus = s_Detail.focus == NO_FOCUS ? -1 : s_Detail.focus;
    return v;
}
