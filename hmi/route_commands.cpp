/*
 * Turns the start, via, destination and avoid points held in the settings into a route and picks
 * the screen that follows. PlanRouteFromScreen sets the destination where the screen calls for it,
 * PlanRouteAlternatives runs one or four passes of PlanRouteFromSettings, and a pass checks the
 * points, fills the shared RouteRequest and starts the planner. Finished routes are copied into
 * the slots of g_MultiRouteSet, which the screens for choosing a route rely on. Within a pass the
 * request's points must be written before the avoided links and the region mode, since both are
 * worked out from them. RerouteFromCurrentPosition is a separate way in that replans from the
 * vehicle's position and refills slot 0.
 */
#include "hmi/route_commands.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/point_route_state.h"
#include "hmi/screens/map/user_cameras.h"

#include <cstring>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/itinerary.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/controls.h"
#include "hmi/place_descriptions.h"
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/route_points.h"
#include "hmi/screens/map/point_map_items.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screen_manager.h"
#include "locate/engine/matched_track.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "mapdb/geom_double.h"
#include "params/saveparams.h"
#include "platform/debuglog.h"
#include "platform/textenc.h"
#include "render/overlay/road_queries.h"
#include "render/view/draw_request.h"
#include "render/view/map_view.h"
#include "routeplan/route_result.h"
#include "mapdb/map_instance.h"
#include "hmi/map_geometry.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "core/config.h"
#include "params/mainsettings.h"
#include "routeplan/replan.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"
#include "search/district_directory.h"
#include "services/traffic_routing.h"

// GBK, as the notice converts it: 路径重新计算中,请稍候...
const char ROUTE_BUSY_TEXT[] =
    "\xC2\xB7\xBE\xB6\xD6\xD8\xD0\xC2\xBC\xC6\xCB\xE3\xD6\xD0,\xC7\xEB\xC9\xD4\xBA\xF2...";

// FinishRoutePlanning falls back on this screen when the current one is the message box, which
// cannot serve as the screen to return to.
RouteCommandCaller g_RoutePointCaller = {MAIN_MAP_SCREEN, 0};
// Set to 1 by a successful reroute and put back to 0 as soon as PlanRouteAlternatives starts.
int32_t g_RouteJustRerouted;
// One-shot: a nonzero value makes the next ResetRoutePoints spare the via and avoid points, and
// that call sets it back to 0.
int32_t g_KeepRoutePoints;

namespace {

// Counts reroute attempts, successful or not, since the last full replan or ResetRerouteTries.
int16_t s_RerouteTries;

// The three border roads are avoided unless a route point lies in the region behind them.
constexpr int32_t kBorderPoints[3][2] = {
    {409117285, 80202835}, {409134949, 80201361}, {409139119, 79929566}};
// Search radius around each border point. With at most kBorderRoadsPerPoint hits for each of the
// three points, the border can take up to 3 x 20 = 60 entries of the avoided-link table.
constexpr int32_t kBorderRadiusMetres = 60;
constexpr int32_t kBorderRoadsPerPoint = 20;
// District codes. InRegion matches them against a point's own district and against that district's
// parent.
constexpr uint32_t kRegionA = 852000;
constexpr uint32_t kRegionB = 853000;
constexpr uint16_t kAvoidBlocked = 7;
constexpr uint16_t kAvoidBothWays = 2;
constexpr int32_t kAvoidPointScale = 2500;
// The one screen on which BuildAvoidedLinks leaves more than one avoid point in place.
constexpr int32_t kOnlyAvoidScreen = 636;
constexpr int32_t kPointWords = 4;
// Indexed by PointWord, so the words and the enumerators must stay in the same order.
const char16_t* const kPointWord[kPointWords] = {u"出发地", u"目的地", u"经由地", u"回避地"};
enum PointWord { kStartWord, kDestinationWord, kViaWord, kAvoidWord };

MainSettings* RouteCommandsSettings() {
    return g_MainSettings;
}

// Null until the engine parameters exist, so callers test the result before using it.
RouteRequest* Request() {
    return g_EngineParams != nullptr ? &g_EngineParams->routeRequest : nullptr;
}

void RaiseRedraw() {
    if (RouteCommandsSettings() != nullptr) RouteCommandsSettings()->MapRedrawRequest = 1;
}

// The route goes first, so that guidance restarts without it.
void DropRouteAndRestart() {
    RoutePlan_ClearRoute(GetNavContext());
    ResetVehicleFlags();
    RestartGuidance(GetNavContext());
}

// The capacity of the request's avoided-link table, as start-up allocated it.
int32_t AvoidedLinkCapacity() {
    // AppendAvoided uses this as its only bound, so a change to the size of the allocation has to
    // be repeated here. The division drops a partial entry at the end.
    return int32_t((g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_BYTES_TRAFFIC
                                                            : AVOIDED_LINKS_BYTES) /
                   sizeof(AvoidedLinkEntry));
}

// Appends at *at and moves it on. Text that does not fit is cut at capacity - 1 units, which keeps
// room for the terminator written after the loop.
void AppendText(char16_t* out, int32_t capacity, int32_t* at, const char16_t* text) {
    for (int32_t i = 0; text[i] != 0 && *at < capacity - 1; ++i)
        out[(*at)++] = text[i];
    out[*at] = 0;
}

// "%s与%s太近!" with the two point words.
int32_t TooClose(int32_t screen, int32_t first, int32_t second) {
    char16_t text[MESSAGE_TEXT_LIMIT + 1] = {};
    int32_t n = 0;
    AppendText(text, MESSAGE_TEXT_LIMIT, &n, kPointWord[first]);
    AppendText(text, MESSAGE_TEXT_LIMIT, &n, u"与");
    AppendText(text, MESSAGE_TEXT_LIMIT, &n, kPointWord[second]);
    AppendText(text, MESSAGE_TEXT_LIMIT, &n, u"太近!");
    ShowRouteMessage(screen, text);
    return 1;
}

const char16_t* PlanFailureText(int32_t result) {
    switch (result) {
    case ROUTE_NO_MEMORY:
        return u"内存不足!";
    case ROUTE_NO_END_ROAD:
        return u"目的地离道路太远!";
    case ROUTE_NO_START_ROAD:
        return u"出发地离道路太远!";
    default:
        return u"计算路径失败!";
    }
}

// The district of a point and its parent (0 when its record was not found).
void DistrictsAt(int32_t x, int32_t y, int32_t* code, uint32_t* parent) {
    *code = -1;
    *parent = 0;
    // *code keeps its -1 when the search sets no district, and callers read a negative code as "no
    // district".
    FindDistrictAtPoint(x, y, code);
    if (*code < 0) return;
    SearchListItem record{};
    if (GetDistrictRecord(*code, &record) == 0) *parent = record.parentCode;
}

// True when the point's district or its parent is a or b. A point without a district counts as
// outside, and a parent of 0 means the record was not found, so it is not compared. To test a
// single region, pass it twice.
bool InRegion(int32_t x, int32_t y, uint32_t a, uint32_t b) {
    int32_t code = -1;
    uint32_t parent = 0;
    DistrictsAt(x, y, &code, &parent);
    if (code < 0) return false;
    return uint32_t(code) == a || uint32_t(code) == b ||
           (parent != 0 && (parent == a || parent == b));
}

// Appends one blocked road to the request's table; false when the table is full.
bool AppendAvoided(AvoidedLinkEntry* table, int32_t* count, const AvoidedLinkEntry& entry) {
    // A full table refuses the entry and leaves the count alone; BuildAvoidedLinks counts the
    // refusals for its log line.
    if (*count >= AvoidedLinkCapacity()) return false;
    table[*count] = entry;
    // Level and direction are overwritten whatever the link's description held, so a road in this
    // table is blocked both ways.
    table[*count].avoidLevel = kAvoidBlocked;
    table[*count].direction = kAvoidBothWays;
    ++*count;
    return true;
}

// Lays out a record byte by byte, low byte first: kind at 0, x at 4, y at 8 and 20 name units from
// 12 to 51. Kind 3, for example, is stored as 03 00 00 00. Clearing the record first matters
// because SamePlace compares raw bytes.
void FillPreviousRecord(uint8_t* at, uint32_t kind, const RoutePoint& p) {
    std::memset(at, 0, OLD_DESTINATION_BYTES);
    for (int32_t i = 0; i < 4; ++i) {
        at[i] = uint8_t(kind >> (8 * i));
        at[4 + i] = uint8_t(uint32_t(p.x) >> (8 * i));
        at[8 + i] = uint8_t(uint32_t(p.y) >> (8 * i));
    }
    for (int32_t i = 0; i < 20; ++i) {
        at[12 + 2 * i] = uint8_t(p.name[i]);
        at[13 + 2 * i] = uint8_t(p.name[i] >> 8);
    }
}

// The records begin two bytes into the area.
uint8_t* PreviousDestinations() {
    return RouteCommandsSettings()->OldDestinationArea + 2;
}

// Opens a gap at index `at` and writes the new record there. In a full list the last record falls
// off: kept is then the limit minus 1, and the new count is the limit again. With count 1 and at 1
// nothing moves and the count becomes 2.
void InsertPrevious(int32_t at, uint32_t kind, const RoutePoint& p) {
    MainSettings* s = RouteCommandsSettings();
    uint8_t* records = PreviousDestinations();
    int32_t count = s->OldDestinationCount;
    if (count > OLD_DESTINATION_LIMIT) count = OLD_DESTINATION_LIMIT;
    const int32_t kept = count < OLD_DESTINATION_LIMIT ? count : OLD_DESTINATION_LIMIT - 1;
    if (kept > at)
        std::memmove(records + (at + 1) * OLD_DESTINATION_BYTES,
                     records + at * OLD_DESTINATION_BYTES,
                     size_t(kept - at) * OLD_DESTINATION_BYTES);
    FillPreviousRecord(records + at * OLD_DESTINATION_BYTES, kind, p);
    s->OldDestinationCount = int16_t((kept > at ? kept : at) + 1);
}

// A record's position and name against a new one's (the kind does not count).
bool SamePlace(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a + 4, b + 4, OLD_DESTINATION_BYTES - 4) == 0;
}

// Removes the first record from index `fresh` onward that has the same place as record `index`.
// Starting at `fresh` keeps the records just inserted from being matched with themselves or each
// other.
void RemoveOlderTwin(int32_t index, int32_t fresh) {
    MainSettings* s = RouteCommandsSettings();
    uint8_t* records = PreviousDestinations();
    const uint8_t* record = records + index * OLD_DESTINATION_BYTES;
    for (int32_t i = fresh; i < s->OldDestinationCount; ++i) {
        uint8_t* older = records + i * OLD_DESTINATION_BYTES;
        if (!SamePlace(older, record)) continue;
        std::memmove(older, older + OLD_DESTINATION_BYTES,
                     size_t(s->OldDestinationCount - i - 1) * OLD_DESTINATION_BYTES);
        --s->OldDestinationCount;
        // The move leaves a second copy of the last record behind the shortened list, and this
        // clears it.
        std::memset(records + s->OldDestinationCount * OLD_DESTINATION_BYTES, 0,
                    OLD_DESTINATION_BYTES);
        return;
    }
}

// Negative remainders become 0, as they would turn into huge values in the unsigned slots.
void RouteTotals(uint32_t* metres, uint32_t* seconds) {
    int32_t m = 0, t = 0;
    GetRouteRemaining(&m, &t);
    *metres = uint32_t(m < 0 ? 0 : m);
    *seconds = uint32_t(t < 0 ? 0 : t);
}

} // namespace

bool RoutePresent() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present == 1;
}

int32_t RerouteTryCount() {
    return s_RerouteTries;
}
void ResetRerouteTries() {
    s_RerouteTries = 0;
}

// A failed save is only logged; callers carry on as if it had succeeded.
void SaveParamsLogged(uint32_t mask) {
    const int32_t rc = SaveParams(mask);
    if (rc != 0) RunLog("route commands: saving parameters (mask %u) failed: %d", mask, int(rc));
}

// Copies at most 20 units, so a longer name is cut there. A null name leaves the field empty.
void SetRoutePointName(RoutePoint* point, const char16_t* name) {
    std::memset(point->name, 0, sizeof point->name);
    for (int32_t i = 0; name != nullptr && i < 20 && name[i] != 0; ++i)
        point->name[i] = name[i];
}

// Makes the message box the current screen as well, so code that asks for the current screen
// afterwards sees the box and not `owner`.
int32_t ShowRouteMessage(int32_t owner, const char16_t* text) {
    ShowMessageBoxEx(0, MB_BUTTONS_OK, nullptr, 0, text, owner);
    SetCurrentScreen(MESSAGE_BOX_SCREEN);
    return MESSAGE_BOX_SCREEN;
}

void FitRouteIntoView() {
    MainSettings* s = RouteCommandsSettings();
    if (s == nullptr) return;
    const uint16_t mode = s->MapViewMode;
    // The view mode is 0 only while the fit is computed and is put back below in either case. When
    // ComputeFitView returns 0, centre and scale stay as they were.
    s->MapViewMode = 0;
    int32_t x = 0, y = 0;
    int16_t level = 0;
    if (ComputeFitView(&x, &y, &level) != 0) {
        s->MapCentreX = x;
        s->MapCentreY = y;
        s->ScaleLevel = level;
    }
    s->MapViewMode = mode;
}

// Returns 1 only when the route was copied into the slot. A slot outside 0 to 3, no route, no
// buffer or a failed copy gives 0.
int32_t KeepRouteInSlot(int32_t slot) {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr || slot < 0 || slot > 3) return 0;
    // The totals are stored before the route is checked, so they change even when the copy is then
    // refused.
    RouteTotals(&set->distances[slot], &set->times[slot]);
    if (!RoutePresent() || set->buffers[slot] == nullptr) return 0;
    return RoutePlan_CopyRouteOut(GetNavContext(), &set->headers[slot], set->buffers[slot],
                                  int32_t(set->bufferSizes[slot])) == 0
               ? 1
               : 0;
}

// Compares neighbours along the route, start to via to destination, or start to destination when
// there is no via point; the avoid point is then compared with each of them. A distance equal to
// ROUTE_POINT_MIN_METRES already counts as too close. The first pair that fails raises the message
// and ends the check with 1.
int32_t CheckRoutePointDistances(int32_t screen, int32_t) {
    MainSettings* s = RouteCommandsSettings();
    if (s == nullptr || g_VehicleState.stateByte == 1) return 0;
    const RoutePoint* points[3];
    int32_t words[3];
    int32_t n = 0;
    points[n] = &s->StartPoint;
    words[n++] = kStartWord;
    if (s->ViaPoints[0].valid != 0) {
        points[n] = &s->ViaPoints[0];
        words[n++] = kViaWord;
    }
    points[n] = &s->Destination;
    words[n++] = kDestinationWord;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (PlaneDistanceMetres(points[i]->x, points[i]->y, points[i + 1]->x, points[i + 1]->y) <=
            ROUTE_POINT_MIN_METRES)
            return TooClose(screen, words[i], words[i + 1]);
    }
    const RoutePoint& avoid = s->AvoidPoints[0];
    // Only states 1 and 3 have this bit and hold a position. In state 2, x and y carry a cell and
    // line number, so a distance would mean nothing.
    if ((avoid.valid & 1u) == 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
        if (PlaneDistanceMetres(avoid.x, avoid.y, points[i]->x, points[i]->y) <=
            ROUTE_POINT_MIN_METRES)
            return TooClose(screen, kAvoidWord, words[i]);
    }
    return 0;
}

// Empties the table by its count alone; the old entries stay in memory behind it.
void ClearAvoidedLinks() {
    ClearTrafficCostTable();
    if (RouteRequest* r = Request()) r->avoidedLinkCount = 0;
}

// Reads the request and not the settings, so it answers for the points last written there.
int32_t AnyRoutePointInDistrict853000() {
    const RouteRequest* r = Request();
    if (r == nullptr) return 0;
    if (InRegion(r->startX, r->startY, kRegionB, kRegionB)) return 1;
    for (int32_t i = 0; r->points != nullptr && i < r->pointCount; ++i)
        if (InRegion(r->points[i].x, r->points[i].y, kRegionB, kRegionB)) return 1;
    return 0;
}

int32_t SetRoutePlanRegionMode() {
    const RouteRequest* r = Request();
    int32_t inside = 0, total = 0;
    if (r != nullptr) {
        total = 1 + (r->points != nullptr ? r->pointCount : 0);
        inside += InRegion(r->startX, r->startY, kRegionA, kRegionB) ? 1 : 0;
        for (int32_t i = 0; r->points != nullptr && i < r->pointCount; ++i)
            inside += InRegion(r->points[i].x, r->points[i].y, kRegionA, kRegionB) ? 1 : 0;
    }
    // 0 when no point lies in either region, 1 when all do, 3 when the route mixes both. A start
    // outside with a destination inside gives inside 1 of total 2, hence 3.
    const int32_t mode = inside == 0 ? 0 : inside == total ? 1 : 3;
    return RoutePlan_SetRegionMode(mode);
}

// Fills the request's table with the border roads and then the roads at the first n avoid points.
// Returns -1 when the settings, the table or working memory is missing, otherwise 0, even if some
// roads found no room. The request's points must already be current, as they decide whether the
// border roads go in.
int32_t BuildAvoidedLinks(int32_t n) {
    MainSettings* s = RouteCommandsSettings();
    RouteRequest* r = Request();
    if (s == nullptr || r == nullptr || r->avoidedLinks == nullptr) return -1;
    if (n < 1) {
        ClearAvoidedLinks();
        return 0;
    }
    // Away from that screen the surplus points are erased from the settings too, not just ignored
    // for this plan.
    if (GetCurrentScreen() != kOnlyAvoidScreen && n >= 2) {
        s->AvoidPointCount = 1;
        std::memset(&s->AvoidPoints[1], 0, sizeof(RoutePoint) * 9);
        n = 1;
    }
    if (n > 10) n = 10;
    NavContext* nav = GetNavContext();
    auto* table = static_cast<AvoidedLinkEntry*>(r->avoidedLinks);
    int32_t count = 0, dropped = 0;
    if (AnyRoutePointInDistrict853000() == 0) {
        auto* hits = static_cast<RoadHit*>(MapAlloc(sizeof(RoadHit) * kBorderRoadsPerPoint));
        // Leaves before the request's count is written, so the previous count stays in force.
        if (hits == nullptr) return -1;
        for (const auto& p : kBorderPoints) {
            const int32_t found =
                FindRoadsNearPoint(p[0], p[1], kBorderRadiusMetres, hits, kBorderRoadsPerPoint);
            for (int32_t i = 0; i < found; ++i) {
                AvoidedLinkEntry e{};
                if (RoutePlan_DescribeLink(nav, hits[i].cellId, int16_t(hits[i].lineId), &e) != 0)
                    continue;
                if (!AppendAvoided(table, &count, e)) ++dropped;
            }
        }
        MapFree(hits);
    }
    // The viewport passed here supplies the edges and anchor for the draw in the loop below.
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        RoutePoint& p = s->AvoidPoints[i];
        if (p.valid == 0) continue;
        if (count < AvoidedLinkCapacity() && table[count].avoidLevel == kAvoidBlocked &&
            table[count].direction == kAvoidBothWays) {
            ++count;
            continue;
        }
        AvoidedLinkEntry e{};
        bool found = false;
        // In state 1 the map is drawn around the point before its road is looked up. That draw is
        // not the user's view, so a redraw is requested afterwards.
        if (p.valid == 1) {
            const MapViewport& v = g_MapViewport;
            MapViewDraw(p.x, p.y, v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY,
                        kAvoidPointScale, 0, 1);
            found = DescribeLinkAtPoint(p.x, p.y, &e) == 1;
            SetRedrawMode(1);
            RaiseRedraw();
        } else if (p.valid == 2) {
            // In state 2 the road is already known: x holds its cell id and y its line id.
            found = RoutePlan_DescribeLink(nav, uint32_t(p.x), int16_t(p.y), &e) == 0;
        } else if (p.valid == 3) {
            found = DescribeLinkAtPoint(p.x, p.y, &e) == 1;
            // State 3 skips the draw once; as state 1, the point goes through it at the next
            // build.
            p.valid = 1;
        }
        if (found && !AppendAvoided(table, &count, e)) ++dropped;
    }
    if (dropped > 0)
        RunLog("route commands: the avoided-link table is full (%d entries), %d roads dropped",
               int(AvoidedLinkCapacity()), int(dropped));
    // The count is published only when the table is complete.
    r->avoidedLinkCount = uint16_t(count);
    return 0;
}

// Zeroes the slot buffers but keeps them allocated, and sets each cursor back to the start of its
// buffer. A selection of -1 stands for no chosen route.
void ClearAlternativeRoutes() {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr) return;
    set->count = 0;
    set->selected = -1;
    for (int32_t i = 0; i < 4; ++i) {
        if (set->buffers[i] != nullptr) std::memset(set->buffers[i], 0, set->bufferSizes[i]);
        set->headers[i] = RouteCopyHeader{};
        set->cursors[i] = set->buffers[i];
        set->distances[i] = 0;
        set->times[i] = 0;
    }
}

// The keep flag protects only the via and avoid points; stored alternatives, the outage drive and
// the avoided links are cleared either way.
void ResetRoutePoints() {
    MainSettings* s = RouteCommandsSettings();
    if (s != nullptr && g_KeepRoutePoints == 0) {
        s->ViaPointCount = 0;
        std::memset(s->ViaPoints, 0, sizeof s->ViaPoints);
        s->AvoidPointCount = 0;
        std::memset(s->AvoidPoints, 0, sizeof s->AvoidPoints);
    }
    g_KeepRoutePoints = 0;
    ClearAlternativeRoutes();
    StopGpsOutageDrive();
    ClearAvoidedLinks();
}

// Record 0 is always the latest start; new places go in at index 1. With the list start, A, B and
// a new destination B, the insert gives start, B, A, B, and the twin search from index 2 then
// removes the last B, leaving start, B, A.
void RecordPreviousDestinations() {
    MainSettings* s = RouteCommandsSettings();
    if (s == nullptr) return;
    uint8_t* records = PreviousDestinations();
    // A count outside the valid range is taken as an empty list, since it is used below to compute
    // addresses.
    if (s->OldDestinationCount < 0 || s->OldDestinationCount > OLD_DESTINATION_LIMIT)
        s->OldDestinationCount = 0;
    FillPreviousRecord(records, 0, s->StartPoint);
    if (s->OldDestinationCount < 1) s->OldDestinationCount = 1;
    int32_t fresh = 1;
    InsertPrevious(1, 3, s->Destination);
    ++fresh;
    if (s->ViaPoints[0].valid != 0) {
        // Also goes in at index 1, which pushes the destination to 2, so the via point stands
        // before it.
        InsertPrevious(1, 1, s->ViaPoints[0]);
        ++fresh;
    }
    for (int32_t i = 1; i < fresh; ++i)
        RemoveOlderTwin(i, fresh);
    SaveParamsLogged(SAVE_OLD_DEST);
}

// Plans one route from the settings; returns 0 on success and 1 on failure, with a message shown
// if a point is missing, points are too close or the planner fails. A negative param keeps the
// avoided links of the previous pass. The low 16 bits of flags decide whether a planner failure
// also resets the route points.
int32_t PlanRouteFromSettings(int32_t screen, int32_t param, int32_t flags) {
    MainSettings* s = RouteCommandsSettings();
    RouteRequest* r = Request();
    NavContext* nav = GetNavContext();
    if (s == nullptr || r == nullptr) return 1;
    // Must be read before the next line removes the sign: -1 means keep, and goes on as 1.
    const bool keepAvoided = param < 0;
    if (param < 0) param = -param;
    StopGpsOutageDrive();
    if (g_MessageBoxKeepScreen != 2) ShowWaitCursor();
    ResetUserPointAlerts();
    // This failure leaves an existing route in place, whereas points too close together drop it.
    if (s->StartPoint.valid == 0 || s->Destination.valid == 0) {
        HideWaitCursor();
        ShowRouteMessage(screen, u"请先设置出发地和目的地!");
        return 1;
    }
    if (CheckRoutePointDistances(screen, param) != 0) {
        HideWaitCursor();
        RoutePlan_ClearRoute(nav);
        RaiseRedraw();
        ResetVehicleFlags();
        RestartGuidance(nav);
        return 1;
    }
    r->startX = s->StartPoint.x;
    r->startY = s->StartPoint.y;
    // The list is rebuilt in driving order, via point first and destination last; the start has
    // its own fields.
    r->pointCount = 0;
    if (r->points != nullptr) {
        if (s->ViaPoints[0].valid != 0)
            r->points[r->pointCount++] = {s->ViaPoints[0].x, s->ViaPoints[0].y};
        r->points[r->pointCount++] = {s->Destination.x, s->Destination.y};
    }
    // Comes after the points are written, because BuildAvoidedLinks reads them through
    // AnyRoutePointInDistrict853000.
    if (!keepAvoided) {
        BuildAvoidedLinks(s->AvoidPointCount);
        ApplyTrafficToRouting();
    }
    SetRoutePlanRegionMode();
    const int32_t result = StartRoutePlan(r);
    RaiseRedraw();
    HideWaitCursor();
    if (result != 0) {
        RoutePlan_ClearRoute(nav);
        // Only the low half counts, so flags of 0x10000 still reset the points.
        if ((flags & 0xFFFF) == 0) ResetRoutePoints();
        ResetVehicleFlags();
        RestartGuidance(nav);
        ShowRouteMessage(screen, PlanFailureText(result));
        return 1;
    }
    g_RestartGuidanceOnFix = 1;
    g_NewRouteFlag = 1;
    RecordPreviousDestinations();
    if (RoutePresent()) {
        s->TrackPointCount = 0;
        // The track takes the destination's name, or a description of its position when it has
        // none. The 20 units are the 40 bytes copied below.
        char16_t name[20] = {};
        if (s->Destination.name[0] != 0)
            std::memcpy(name, s->Destination.name, sizeof name);
        else
            DescribePosition(s->Destination.x, s->Destination.y, name);
        std::memset(s->CurrentTrackRest, 0, 40);
        std::memcpy(s->CurrentTrackRest, name, 40);
    }
    g_RouteStartPromptPending = 1;
    // Puts the vehicle at the start point before guidance restarts.
    g_VehicleState.x = s->StartPoint.x;
    g_VehicleState.y = s->StartPoint.y;
    g_SavedStartPoint = s->StartPoint;
    if (RoutePresent()) {
        ResetVehicleFlags();
        RestartGuidance(nav);
    }
    return 0;
}

// Plans with the request's own criterion and keeps the result in slot 0. A criterion other than 1,
// 2, 8 or 16 becomes 1, and the toll flag is set for 16 alone.
int32_t PlanSingleRoute(int32_t screen, int32_t param, int32_t flags) {
    RouteRequest* r = Request();
    MultiRouteSet* set = g_MultiRouteSet;
    if (r == nullptr) return 1;
    if ((flags & 0xFFFF) == 0) ClearAlternativeRoutes();
    if (r->criterion != 1 && r->criterion != 2 && r->criterion != 8 && r->criterion != 16)
        r->criterion = 1;
    r->tollFlag = r->criterion == 16 ? 1 : 0;
    if (set != nullptr) set->count = 1;
    const int32_t result = PlanRouteFromSettings(screen, param, flags);
    if (set != nullptr) {
        set->selected = 0;
        KeepRouteInSlot(0);
    }
    return result;
}

// Either plans once, when RouteOptionA is set and the caller did not ask for alternatives, or
// plans four times with different criteria. A single success returns ROUTE_PLANNED_ONE and a full
// set returns 0, which is how PlanRouteFromScreen tells them apart.
int32_t PlanRouteAlternatives(int32_t screen, int32_t param, int32_t flags) {
    g_RouteJustRerouted = 0;
    MainSettings* s = RouteCommandsSettings();
    RouteRequest* r = Request();
    MultiRouteSet* set = g_MultiRouteSet;
    if (s == nullptr || r == nullptr) return 1;
    if (s->RouteOptionA != 0 && param != ROUTE_PARAM_ALTERNATIVES) {
        const int32_t result = PlanSingleRoute(screen, param, flags);
        return result != 0 ? result : ROUTE_PLANNED_ONE;
    }
    // The passes overwrite both fields, so the user's choice is saved here and restored after the
    // loop, also when a pass fails.
    const uint32_t criterion = r->criterion, toll = r->tollFlag;
    if ((flags & 0xFFFF) == 0) ClearAlternativeRoutes();
    ShowWaitCursor();
    static constexpr uint32_t kCriteria[4] = {1, 8, 16, 2};
    static constexpr uint32_t kToll[4] = {0, 0, 1, 0};
    int32_t result = 0;
    for (int32_t i = 0; i < 4; ++i) {
        r->criterion = kCriteria[i];
        r->tollFlag = kToll[i];
        // The points are the same in every pass, so passes 1 to 3 send -1 and reuse the avoided
        // links that pass 0 built.
        int32_t passParam = i == 0 ? param : -1;
        // A negative param keeps pass 0's avoided links: pass 0 itself must build them.
        if (i == 0 && passParam < 0) passParam = 0;
        result = PlanRouteFromSettings(screen, passParam, flags);
        // The first failure ends the loop; later criteria are not tried.
        if (result != 0) break;
        if (RoutePresent() && set != nullptr && KeepRouteInSlot(i) == 1 && set->count < 4)
            ++set->count;
    }
    r->criterion = criterion;
    r->tollFlag = toll;
    HideWaitCursor();
    return result;
}

// Decides what follows when the alternatives screen is not opened. One planned route leads to the
// map if RouteOptionB is set, otherwise to the overview; any other result saves the settings and
// stays on the current screen, which may by now be the message box.
int32_t FinishRoutePlanning(int32_t result) {
    MainSettings* s = RouteCommandsSettings();
    if (result == ROUTE_PLANNED_ONE && RoutePresent()) {
        if (MultiRouteSet* set = g_MultiRouteSet) set->selected = 0;
        KeepRouteInSlot(0);
        if (s != nullptr && s->RouteOptionB != 0) {
            SaveParamsLogged(SAVE_VEHICLE | SAVE_ROUTE);
            OpenMainMapScreen(GetCurrentScreen(), 0);
            SetCurrentScreen(MAIN_MAP_SCREEN);
            return MAIN_MAP_SCREEN;
        }
        FitRouteIntoView();
        RaiseRedraw();
        const int32_t from = GetCurrentScreen() == MESSAGE_BOX_SCREEN ? g_RoutePointCaller.screen
                                                                      : GetCurrentScreen();
        return OpenRouteOverviewScreen(from, ROUTE_PLANNED_ONE);
    }
    SaveParamsLogged(SAVE_VEHICLE | SAVE_ROUTE | SAVE_SETTINGS);
    return GetCurrentScreen();
}

// Takes the destination from the calling screen first: the point map, the map centre or list row 0
// to 7. Other screens plan with the points already in the settings.
int32_t PlanRouteFromScreen(int32_t screen, int32_t param) {
    switch (screen) {
    case 574:
        StorePointMap574Destination();
        break;
    case 571:
    case 573:
    case 575:
        SetRouteToMapCentre();
        break;
    case 603:
        if (param >= 0 && param <= 7) SetDestinationFromList(param);
        break;
    default:
        break;
    }
    const int32_t result = PlanRouteAlternatives(screen, param, 0);
    if (RoutePresent() && result == 0) {
        FitRouteIntoView();
        return OpenRouteAlternativesScreen(screen, 0);
    }
    return FinishRoutePlanning(result);
}

// Reopens the alternatives if all four are stored and the vehicle still stands exactly at their
// start point. Otherwise it plans them again from the vehicle's position. Returns 0 when there is
// no route to choose from.
int32_t SelectAlternativeRoute(int32_t screen) {
    MultiRouteSet* set = g_MultiRouteSet;
    MainSettings* s = RouteCommandsSettings();
    if (screen == 0) screen = GetCurrentScreen();
    if (set == nullptr || s == nullptr || !RoutePresent()) return 0;
    // Read before replanning, which resets the selection to -1; it is written back after the
    // passes.
    const int16_t selected = set->count == 4 ? set->selected : int16_t(-1);
    if (set->count == 4 && selected >= 0 && selected <= 3 && s->StartPoint.x == g_VehicleState.x &&
        s->StartPoint.y == g_VehicleState.y) {
        FitRouteIntoView();
        return OpenRouteAlternativesScreen(screen, ROUTE_PARAM_ALTERNATIVES);
    }
    ClearAvoidedLinks();
    DropRouteAndRestart();
    s->StartPoint.x = g_VehicleState.x;
    s->StartPoint.y = g_VehicleState.y;
    s->StartPoint.valid = 1;
    char16_t name[20] = {};
    DescribePosition(s->StartPoint.x, s->StartPoint.y, name);
    SetRoutePointName(&s->StartPoint, name);
    const int32_t result = PlanRouteAlternatives(screen, ROUTE_PARAM_ALTERNATIVES, 0);
    set->selected = selected;
    if (RoutePresent() && result == 0) {
        FitRouteIntoView();
        return OpenRouteAlternativesScreen(screen, ROUTE_PARAM_ALTERNATIVES);
    }
    return GetCurrentScreen();
}

// Acts only on three screens and with at least three satellites showing signal. The first three
// attempts rejoin the old route; the fourth plans in full and restarts the count.
void RerouteFromCurrentPosition() {
    NoopRouteHook();
    const int32_t screen = GetCurrentScreen();
    if (screen != 568 && screen != 569 && screen != 581) return;
    if (CountSatellitesWithSignal() < 3) return;
    MainSettings* s = RouteCommandsSettings();
    NavContext* nav = GetNavContext();
    if (s == nullptr || nav == nullptr) return;
    ClearAlternativeRoutes();
    ShowRouteBusyMessage(ROUTE_BUSY_TEXT);
    // Presented now so the notice is visible while the planner runs.
    PresentFrame(GetDisplaySurface(), 0);
    PlayReroutePrompt();
    ++s_RerouteTries;
    ShowWaitCursor();
    int32_t result;
    if (s_RerouteTries >= 4) {
        result = RoutePlan_ReplanFull();
        // The log line below reads this zero as "whole leg"; a rejoin leaves the counter at 1 to
        // 3.
        s_RerouteTries = 0;
    } else {
        result = RoutePlan_ReplanJoin();
    }
    HideWaitCursor();
    RunLog("route: re-planned from the car at %d %d (%s): %d", int(g_VehicleState.x),
           int(g_VehicleState.y), s_RerouteTries == 0 ? "whole leg" : "rejoin", int(result));
    // On failure the start point and saved parameters stay unchanged, but the stored alternatives
    // are already gone and the attempt has been counted.
    if (result != 0) return;
    g_RouteJustRerouted = 1;
    s->StartPoint.x = g_VehicleState.x;
    s->StartPoint.y = g_VehicleState.y;
    s->StartPoint.valid = 1;
    char16_t name[20] = {};
    DescribePosition(s->StartPoint.x, s->StartPoint.y, name);
    SetRoutePointName(&s->StartPoint, name);
    RestartGuidance(nav);
    ResetVehicleFlags();
    RaiseRedraw();
    if (RoutePresent()) {
        if (MultiRouteSet* set = g_MultiRouteSet) {
            set->count = 1;
            set->selected = 0;
        }
        KeepRouteInSlot(0);
    }
    ResetCameraAlerts();
    SaveParamsLogged(SAVE_ROUTE | SAVE_CUR_POS);
}

// Centres the picture and presents it at once; without a skin picture nothing is drawn. A picture
// 300 wide on an 800 wide screen starts at x 250.
void DrawRouteBusyPicture() {
    SkinPicture p{};
    if (GetSkinPicture(SKIN_ROUTE_BUSY, 0, &p) == 0 || p.picture == 0) return;
    const int16_t surface = GetDisplaySurface();
    DrawBitmap((g_ScreenWidth - p.w) / 2, (g_ScreenHeight - p.h) / 2, p.w, p.h, p.picture, 0xFF00FF,
               surface, 1);
    PresentFrame(surface, 0);
}

// Draws the notice in a fixed box but does not present it, so the caller must, as
// RerouteFromCurrentPosition does. A null text gives an empty box.
void ShowRouteBusyMessage(const char* gbkText) {
    char16_t wide[MESSAGE_TEXT_LIMIT + 1] = {};
    char narrow[2 * MESSAGE_TEXT_LIMIT + 1] = {};
    if (gbkText != nullptr) std::strncpy(narrow, gbkText, sizeof narrow - 1);
    GbkToUnicode(narrow, wide);
    int16_t surface = GetDisplaySurface();
    // The draw parameters' surface takes precedence when they exist.
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr)
        surface = g_EngineParams->drawParams->displaySurface;
    GfxFillRect(200, 250, 600, 290, 0, 0xFFFFFFu, 0xFFFFFFu, surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, 200, 250, 600, 290, wide, 0x000000u, 0xFFFFFFFFu,
                  2, surface);
}
