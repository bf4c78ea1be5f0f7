/*
 * Turns the place at the map centre, a listed place or the car's position into route points, and
 * plans again where a route depends on them. The confirming commands note the calling screen in
 * g_RoutePointCaller, then either act directly or ask in the message box, whose Yes answer reaches
 * ApplyRoutePointChoice and finds the caller there. That function changes the points, checks their
 * distances, plans, and undoes a via or avoid change when this fails. The stage hook draws from
 * the alternative-route set, whose count a new choice zeroes. The backup functions share the
 * single open file in s_Backup, and g_RouteBackupValid ties that file to the points held in
 * memory.
 */
#include "hmi/route_points.h"

#include <cstring>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_player.h"
#include "hmi/input_field.h"
#include "hmi/place_descriptions.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/point_map_items.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screen_manager.h"
#include "locate/engine/matched_track.h"
#include "locate/gps/outage_drive.h"
#include "mapdb/geom_double.h"
#include "params/addrparams.h"
#include "params/blockfiles.h"
#include "params/paramfile.h"
#include "params/userlists.h"
#include "platform/fileio.h"
#include "params/mainsettings.h"
#include "params/saveparams.h"
#include "render/overlay/tmc_traffic.h"
#include "render/view/map_services.h"
#include "render/view/map_view.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"

const char16_t START_QUESTION[] = u"当前存在目的地,您是否要重新计算路径?";
const char16_t VIA_QUESTION[] = u"当前存在经由地,您是否要重新计算路径?";
const char16_t AVOID_QUESTION[] = u"当前存在回避地,您是否要重新计算路径?";

namespace {

// The route colours of the sign panel: six words of the skin's colour set from this word on,
// the night six behind the day six.
constexpr int32_t kRouteColourWord = 64;
constexpr int32_t kRouteColours = 6;
constexpr double kConfiguredStartMetres = 10.0;
constexpr int32_t kTrafficScreen = 570;
constexpr char kRouteBackupFile[] = "RouteBak.pxd";

// The one backup file open: a new copy being written, or the file being read.
struct BackupFile {
    // Null means that nothing is open; RouteBackupClose decides by this field alone.
    Stream* stream;
    bool writing;
    // Filled for a write only. The stream then belongs to it, so a write ends by commit or abort
    // and not by FileClose.
    ParamFileReplace replace;
};
BackupFile s_Backup;

MainSettings* PointSettings() {
    return g_MainSettings;
}

// The context and its route may both be null, and no value of the present word but 1 counts as a
// route.
bool PointsRoutePresent() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present == 1;
}

void RaisePointsRedraw() {
    if (PointSettings() != nullptr) PointSettings()->MapRedrawRequest = 1;
}

bool Empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// The name of the point the calling screen shows.
void ScreenName(char16_t* name20) {
    // Twenty UTF-16 characters are 40 bytes, the amount FillPointMapItem clears; the caller's
    // buffer must hold as many.
    char16_t item[20] = {};
    FillPointMapItem(item);
    std::memcpy(name20, item, sizeof item);
}

void PutCarOnStart() {
    MainSettings* s = PointSettings();
    s->StartPoint.x = g_VehicleState.x;
    s->StartPoint.y = g_VehicleState.y;
    s->StartPoint.valid = 1;
    char16_t name[20] = {};
    DescribePosition(s->StartPoint.x, s->StartPoint.y, name);
    SetRoutePointName(&s->StartPoint, name);
}

// The route is cleared first, so that guidance does not start again on the route being dropped.
void DropRoute() {
    RoutePlan_ClearRoute(GetNavContext());
    ResetVehicleFlags();
    RestartGuidance(GetNavContext());
}

// Asks a question with Yes and No for the owner; the box is opened for `boxFor`.
int32_t Ask(const char16_t* text, int32_t owner, int32_t boxFor, MessageBoxYes yes,
            MessageBoxCallback no) {
    MessageBoxRequest& r = g_MessageBoxRequest;
    // Zeroed whole, so that nothing of a longer earlier text stays behind a shorter question.
    std::memset(r.text, 0, sizeof r.text);
    for (int32_t i = 0; i < MESSAGE_TEXT_LIMIT && text[i] != 0; ++i)
        r.text[i] = text[i];
    r.owner = owner;
    r.argument = 0;
    r.icon = 3;
    r.yes = yes;
    r.no = no;
    r.after = nullptr;
    SetMessageBoxTitle(nullptr);
    ShowMessageBox(boxFor, 0, MB_BUTTONS_YES_NO);
    // The box is opened for `boxFor`, which can differ from the owner: the start question opens
    // for the main map but belongs to screen 578. Setting the owner again after the call makes
    // this value the final one.
    r.owner = owner;
    SetCurrentScreen(MESSAGE_BOX_SCREEN);
    return MESSAGE_BOX_SCREEN;
}

void YesStart(uint16_t) {
    ApplyRoutePointChoice(CHOICE_START);
}
void NoStart() {
    SetStartWithoutReplan();
}
void YesVia(uint16_t) {
    ApplyRoutePointChoice(CHOICE_REPLACE_VIA);
}
void YesAvoid(uint16_t) {
    ApplyRoutePointChoice(CHOICE_REPLACE_AVOID);
}

// The owner of the via and avoid questions: the caller when the single-route setting is on.
int32_t QuestionOwner(int32_t screen) {
    return PointSettings()->RouteOptionA != 0 ? screen : ROUTE_ALTERNATIVES_SCREEN;
}

// The previous route back from the alternative-route set after a failed plan.
void TakePreviousRouteBack() {
    MultiRouteSet* set = g_MultiRouteSet;
    NavContext* nav = GetNavContext();
    bool back = false;
    // With the single-route setting on, or after a re-route, the slots are not used as a copy of
    // the lost route, and the route is cleared instead.
    if (set != nullptr && PointSettings()->RouteOptionA == 0 && g_RouteJustRerouted == 0) {
        // A selection outside 0..3 falls back to slot 0, so that -1 or 4 does not index beyond the
        // four slots.
        const int32_t slot = set->selected >= 0 && set->selected <= 3 ? set->selected : 0;
        back = set->buffers[slot] != nullptr &&
               RoutePlan_CopyRouteIn(nav, &set->headers[slot], set->buffers[slot],
                                     set->bufferSizes[slot]) == 0;
        // ApplyRoutePointChoice zeroed the count before planning; 4 lets DrawRouteOverlays show
        // the alternatives again.
        if (back) set->count = 4;
    }
    // A slot that holds no route leaves no route rather than a half-read one.
    if (!back) RoutePlan_ClearRoute(nav);
    ResetVehicleFlags();
    RestartGuidance(nav);
}

} // namespace

void NameRoutePoint(RoutePoint* point, const char16_t* screenName) {
    if (!Empty(screenName)) {
        SetRoutePointName(point, screenName);
        return;
    }
    // A zero coordinate or an empty name means that no start is configured. The limit itself is
    // excluded: at 9.9 m the point takes the configured name, at exactly 10 m it gets the
    // position's description.
    const NaviConfig& c = g_NaviConfig;
    if (c.StartX != 0 && c.StartY != 0 && !Empty(c.StartName) &&
        PlaneDistanceMetres(point->x, point->y, c.StartX, c.StartY) < kConfiguredStartMetres) {
        SetRoutePointName(point, c.StartName);
        return;
    }
    char16_t name[40] = {};
    DescribePosition(point->x, point->y, name);
    SetRoutePointName(point, name);
}

// The coordinates must be in place before the naming, because NameRoutePoint measures and
// describes the point's own position.
void SetRoutePointAtMapCentre(RoutePoint* point, const char16_t* name) {
    MainSettings* s = PointSettings();
    point->valid = 1;
    point->x = s->MapCentreX;
    point->y = s->MapCentreY;
    NameRoutePoint(point, name);
}

// Only sets the points, with the car's place as start and the map centre as destination; planning
// is left to the caller.
void SetRouteToMapCentre() {
    MainSettings* s = PointSettings();
    if (s == nullptr) return;
    char16_t name[20] = {};
    ScreenName(name);
    ResetRoutePoints();
    // An unchanged start keeps the name it has, which spares a new description; the next step
    // fills the name only if it is empty.
    if (s->StartPoint.x != g_VehicleState.x || s->StartPoint.y != g_VehicleState.y) {
        s->StartPoint.x = g_VehicleState.x;
        s->StartPoint.y = g_VehicleState.y;
        NameRoutePoint(&s->StartPoint, nullptr);
    }
    if (Empty(s->StartPoint.name)) {
        char16_t text[40] = {};
        DescribePosition(s->StartPoint.x, s->StartPoint.y, text);
        SetRoutePointName(&s->StartPoint, text);
    }
    s->StartPoint.valid = 1;
    s->Destination.x = s->MapCentreX;
    s->Destination.y = s->MapCentreY;
    s->Destination.valid = 1;
    if (!Empty(name)) {
        SetRoutePointName(&s->Destination, name);
    } else {
        char16_t text[40] = {};
        DescribePosition(s->Destination.x, s->Destination.y, text);
        SetRoutePointName(&s->Destination, text);
    }
}

// The index is checked before the reset, so an index out of range leaves the present points
// untouched.
void SetDestinationFromList(int32_t index) {
    MainSettings* s = PointSettings();
    if (s == nullptr || index < 0 || index >= FREQUENT_PLACE_COUNT) return;
    ResetRoutePoints();
    PutCarOnStart();
    const FrequentPlace& place = g_FrequentPlaces[index];
    s->Destination.x = place.x;
    s->Destination.y = place.y;
    SetRoutePointName(&s->Destination, place.name);
    s->Destination.valid = 1;
}

void SwapStartAndDestination() {
    MainSettings* s = PointSettings();
    if (s == nullptr) return;
    const RoutePoint start = s->StartPoint;
    s->StartPoint = s->Destination;
    s->Destination = start;
    // Both points count as set after the swap, whatever their flags were before.
    s->StartPoint.valid = 1;
    s->Destination.valid = 1;
    g_SavedStartPoint = s->StartPoint;
    // Counts, entries and avoided links are cleared together, so that no count speaks of an entry
    // that is gone and no link stays avoided for a removed point.
    s->ViaPointCount = 0;
    std::memset(s->ViaPoints, 0, sizeof s->ViaPoints);
    s->AvoidPointCount = 0;
    std::memset(s->AvoidPoints, 0, sizeof s->AvoidPoints);
    ClearAvoidedLinks();
}

// Leaves a start and no destination, so the route is dropped as well. The car is moved to the new
// start, which is why SAVE_VEHICLE goes into the save mask beside the route.
void SetStartAtMapCentre() {
    MainSettings* s = PointSettings();
    if (s == nullptr) return;
    char16_t name[20] = {};
    ScreenName(name);
    DropRoute();
    ResetRoutePoints();
    RaisePointsRedraw();
    SetRoutePointAtMapCentre(&s->StartPoint, name);
    s->Destination.valid = 0;
    g_VehicleState.x = s->StartPoint.x;
    g_VehicleState.y = s->StartPoint.y;
    SaveParamsLogged(SAVE_VEHICLE | SAVE_ROUTE | SAVE_SETTINGS);
}

void PreparePointEntryAtMapCentre() {
    MainSettings* s = PointSettings();
    if (s == nullptr) return;
    AddressBookEntry& e = g_EditedAddressBookEntry;
    // The group stays from the last use: the entries screen that started the search set it.
    const uint16_t group = e.groupId;
    std::memset(&e, 0, sizeof e);
    e.groupId = group;
    e.x = s->MapCentreX;
    e.y = s->MapCentreY;
    char16_t name[40] = {};
    FillPointMapItem(name);
    // The description is tried only when the screen gives no name, and the fixed text only when
    // the description is empty too, so the entry does not stay nameless.
    if (Empty(name)) DescribePosition(e.x, e.y, name);
    if (Empty(name)) {
        static constexpr char16_t kNearby[] = u"...附近";
        // Five characters and the closing zero, 12 bytes in all, so the copied text is terminated.
        std::memcpy(name, kNearby, sizeof kNearby);
    }
    // Characters after the twentieth are dropped; the clearing of the entry above left the places
    // behind a shorter name zero.
    for (int32_t i = 0; i < 20 && name[i] != 0; ++i)
        e.name[i] = name[i];
    RaisePointsRedraw();
}

// Asks only when a destination is set and stateByte is 0. No still sets the start, through
// NoStart, but without planning; Yes plans through CHOICE_START.
int32_t SetStartWithConfirm(int32_t screen, int32_t param) {
    // Noted before the question, because the answer comes later without a screen or param and
    // ApplyRoutePointChoice reads both from here.
    g_RoutePointCaller = {screen, param};
    MainSettings* s = PointSettings();
    if (s->Destination.valid != 0 && g_VehicleState.stateByte == 0)
        return Ask(START_QUESTION, ROUTE_ALTERNATIVES_SCREEN, MAIN_MAP_SCREEN, YesStart, NoStart);
    SetStartAtMapCentre();
    return ReturnToMap();
}

int32_t SetViaPointWithConfirm(int32_t screen, int32_t param) {
    g_RoutePointCaller = {screen, param};
    MainSettings* s = PointSettings();
    // No callback is given for No, so declining leaves the existing via point and route as they
    // are.
    if (s->ViaPoints[0].valid != 0 && g_VehicleState.stateByte == 0)
        return Ask(VIA_QUESTION, QuestionOwner(screen), screen, YesVia, nullptr);
    ApplyRoutePointChoice(CHOICE_NEW_VIA);
    // Planning may have opened another screen, so the current one is answered and not the
    // caller's.
    return GetCurrentScreen();
}

int32_t SetAvoidPointWithConfirm(int32_t screen, int32_t param) {
    g_RoutePointCaller = {screen, param};
    MainSettings* s = PointSettings();
    // The count also serves as the test for the question: it becomes 1 only when the first avoid
    // point's flag is exactly 1 and stateByte is 0.
    s->AvoidPointCount = s->AvoidPoints[0].valid == 1 && g_VehicleState.stateByte == 0 ? 1 : 0;
    if (s->AvoidPointCount == 0) {
        ApplyRoutePointChoice(CHOICE_NEW_AVOID);
        return GetCurrentScreen();
    }
    return Ask(AVOID_QUESTION, QuestionOwner(screen), screen, YesAvoid, nullptr);
}

int32_t SetStartWithoutReplan() {
    SetStartAtMapCentre();
    return ReturnToMap();
}

int32_t GetRoutePointCallerScreen() {
    return g_RoutePointCaller.screen;
}

// Runs in a fixed order: old points copied, new point set at the map centre, distances checked,
// route planned, then the next screen opened or the change undone. For every choice but the start,
// the car's place becomes the start, so the new route begins where the car is. A choice outside
// the enum changes nothing.
void ApplyRoutePointChoice(int32_t choice) {
    MainSettings* s = PointSettings();
    MultiRouteSet* set = g_MultiRouteSet;
    if (s == nullptr || choice < CHOICE_START || choice > CHOICE_NEW_AVOID) return;
    // A reference, not a copy: the -1 for a replaced via point and the 111 for the overview stay
    // in the stored caller after this function ends.
    RouteCommandCaller& caller = g_RoutePointCaller;
    char16_t name[20] = {};
    ScreenName(name);
    // With the count at 0, DrawRouteOverlays shows no alternatives of the earlier plan.
    if (set != nullptr) set->count = 0;
    if (PointsRoutePresent()) g_KeepRoutePoints = 1;

    RoutePoint oldStart{}, oldVia{}, oldAvoid{};
    if (choice != CHOICE_START) {
        // Copied before PutCarOnStart overwrites it. CHOICE_START needs no copy, since neither of
        // its failure paths calls putPointsBack.
        oldStart = s->StartPoint;
        PutCarOnStart();
    }
    if (choice == CHOICE_REPLACE_VIA) {
        oldVia = s->ViaPoints[0];
        caller.param = -1;
    }
    if (choice == CHOICE_REPLACE_AVOID) oldAvoid = s->AvoidPoints[0];

    if (choice == CHOICE_START) {
        // Must be 0 before ResetRoutePoints, which would otherwise keep the via and avoid points;
        // the line for a present route may just have set it to 1.
        g_KeepRoutePoints = 0;
        g_MessageBoxKeepScreen = 1;
        DropRoute();
        ResetRoutePoints();
        SetRoutePointAtMapCentre(&s->StartPoint, name);
        g_VehicleState.x = s->StartPoint.x;
        g_VehicleState.y = s->StartPoint.y;
    } else {
        StopGpsOutageDrive();
        ClearAvoidedLinks();
        g_KeepRoutePoints = 0;
        if (choice == CHOICE_REPLACE_VIA || choice == CHOICE_NEW_VIA) {
            SetRoutePointAtMapCentre(&s->ViaPoints[0], name);
            s->ViaPointCount = 1;
        } else {
            SetRoutePointAtMapCentre(&s->AvoidPoints[0], name);
            s->AvoidPointCount = 1;
            // Has to follow SetRoutePointAtMapCentre, which writes 1 to the same flag.
            s->AvoidPoints[0].valid = 3;
        }
    }

    // Puts the points as they were; true when the screen was switched by the box.
    auto putPointsBack = [&]() {
        s->StartPoint = oldStart;
        if (choice == CHOICE_REPLACE_VIA) {
            s->ViaPoints[0] = oldVia;
            // The engine's request holds coordinates of its own for the first via point, so
            // putting back the settings alone would leave the two different.
            if (g_EngineParams != nullptr && g_EngineParams->routeRequest.points != nullptr)
                g_EngineParams->routeRequest.points[0] = {oldVia.x, oldVia.y};
            g_RouteChoiceSwitchedScreen = 1;
        } else if (choice == CHOICE_NEW_VIA) {
            s->ViaPoints[0].valid = 0;
            s->ViaPointCount = 0;
        } else if (choice == CHOICE_REPLACE_AVOID) {
            s->AvoidPoints[0] = oldAvoid;
            // The avoided links were cleared before the new point was set, so they are built again
            // from the restored one.
            BuildAvoidedLinks(1);
            g_RouteChoiceSwitchedScreen = 1;
        } else if (choice == CHOICE_NEW_AVOID) {
            s->AvoidPointCount = 0;
            s->AvoidPoints[0].valid = 0;
        }
    };

    // A result other than 0 means that the message box is already open, so nothing is planned. A
    // new start is kept and saved all the same; the other choices are undone.
    if (CheckRoutePointDistances(caller.screen, caller.param) != 0) {
        if (choice == CHOICE_START) {
            g_RouteChoiceSwitchedScreen = 1;
            SaveParamsLogged(SAVE_VEHICLE | SAVE_ROUTE | SAVE_SETTINGS);
            s->AvoidPointCount = 0;
            s->AvoidPoints[0].valid = 0;
        } else {
            putPointsBack();
        }
        return;
    }

    if (choice != CHOICE_NEW_VIA && choice != CHOICE_NEW_AVOID) g_MessageBoxKeepScreen = 1;
    int32_t result = PlanRouteAlternatives(caller.screen, caller.param, choice);
    // Four routes (0) and one route by the single-route setting (111) both count as success, but
    // only if the engine really holds a route. A result of 1 counts as a failure.
    const bool planned = PointsRoutePresent() && (result == 0 || result == ROUTE_PLANNED_ONE);
    if (planned) {
        if (choice == CHOICE_START) {
            g_VehicleState.x = s->MapCentreX;
            g_VehicleState.y = s->MapCentreY;
        }
        // RouteOptionA at 0 opens the alternatives and goes on to FinishRoutePlanning. With A set
        // and RouteOptionB at 0 the overview opens with param 111 and the function returns, so
        // FinishRoutePlanning does not run. With both set, no screen is opened at this point.
        if (s->RouteOptionA == 0) {
            FitRouteIntoView();
            OpenRouteAlternativesScreen(caller.screen, caller.param);
        } else if (s->RouteOptionB == 0) {
            FitRouteIntoView();
            caller.param = ROUTE_PLANNED_ONE;
            OpenRouteOverviewScreen(caller.screen, caller.param);
            g_RouteChoiceSwitchedScreen = 1;
            return;
        }
    } else if (choice != CHOICE_START) {
        // The points go back first, so that the guidance restarted by TakePreviousRouteBack finds
        // the points that belong to the old route.
        putPointsBack();
        TakePreviousRouteBack();
    }
    // FinishRoutePlanning may open another screen; comparing the ids shows whether it did, and the
    // flag that keeps the screen is then dropped.
    const int32_t before = GetCurrentScreen();
    FinishRoutePlanning(result);
    if (GetCurrentScreen() != before) g_MessageBoxKeepScreen = 0;
    if (choice == CHOICE_START) {
        g_RouteChoiceSwitchedScreen = 1;
        RedrawScreen();
    } else if (!PointsRoutePresent() || result != 0) {
        g_MessageBoxKeepScreen = 0;
    }
    if (GetCurrentScreen() == MAIN_MAP_SCREEN) SetMessageBoxOwner(MAIN_MAP_SCREEN);
}

void RequestMapRedrawFromGuidance() {
    RaisePointsRedraw();
}

void RequestMapRedrawFromRing() {
    RaisePointsRedraw();
}

// For i = 2 the day colour is word 64 + 0 + 2 = 66 and the night colour word 64 + 6 + 2 = 72. The
// range check keeps the index within words 64 to 75, and without settings the day set is used.
uint32_t GetRouteUiColor(int32_t i) {
    if (i < 0 || i >= kRouteColours) return 0;
    const MainSettings* s = PointSettings();
    const int32_t night = s != nullptr && s->NightBySchedule != 0 ? kRouteColours : 0;
    return g_UiColors[kRouteColourWord + night + i];
}

void DrawRouteOverlays(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2) return;
    const MainSettings* s = PointSettings();
    if (s == nullptr) return;
    // The traffic colours; while they are drawn the wide-line pen leaves their three colours
    // as they are where it blends edges.
    MapDrawContext* map = CurrentMapView();
    if (s->MapViewMode != 2 && IsTrafficDataStale() == 0 && IsTrafficOff() == 0 &&
        GetCurrentScreen() != kTrafficScreen && map != nullptr) {
        MapDrawParams& draw = map->drawParams;
        draw.protectedColours[0] = {248, 40, 16};
        draw.protectedColours[1] = {0, 0, 240};
        draw.protectedColours[2] = {24, 180, 8};
        draw.protectedColourCount = 3;
        // Scale levels outside 1..9 draw no traffic.
        if (s->ScaleLevel >= 1 && s->ScaleLevel <= 9)
            TmcDrawTraffic(GetNavContext(), view, surface);
        // Back to 0 at once, so that the three colours are protected only while the traffic lines
        // are drawn.
        draw.protectedColourCount = 0;
    }
    MultiRouteSet* set = g_MultiRouteSet;
    if (GetCurrentScreen() != ROUTE_ALTERNATIVES_SCREEN || set == nullptr || set->count < 1 ||
        set->count > 4)
        return;
    // Drawn from slot 3 down to slot 0, so that slot 0 ends on top where routes share a road. Each
    // slot has its own style: slot 3 uses 10005, slot 0 uses 10002. The loop visits all four slots
    // whatever the count is, and the test below passes over those without a usable copy.
    for (int32_t i = 3; i >= 0; --i) {
        // A copy is its sections, then its records; a leg's first-record index points among
        // them as in the store.
        const uint32_t legs = set->headers[i].words[0];
        // Each via point adds a leg, so a route has from 1 to VIA_POINT_LIMIT + 1 of them. The
        // check comes before the leg count is used to find the records.
        if (set->buffers[i] == nullptr || legs < 1 || legs > uint32_t(VIA_POINT_LIMIT) + 1)
            continue;
        // Only points into the slot's buffer and owns nothing, so it must not outlive the copy.
        RouteSectionList list{};
        list.count = legs;
        list.criterion = set->headers[i].words[1];
        list.sections = reinterpret_cast<RouteSection*>(set->buffers[i]);
        list.links =
            reinterpret_cast<RouteLinkRecord*>(set->buffers[i] + legs * sizeof(RouteSection));
        DrawRouteWithStyle(&list, view, surface, 10002 + i);
    }
}

void AnnounceCurrentDestination() {
    const MainSettings* s = PointSettings();
    if (s == nullptr) return;
    char16_t text[64] = u"当前目的地为";
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    // The opening words take 6 characters and the name at most 20, so with the closing zero 27 of
    // the 64 places are used at most. Without a name only the opening words are spoken.
    for (int32_t i = 0; i < 20 && s->Destination.name[i] != 0; ++i)
        text[n++] = s->Destination.name[i];
    text[n] = 0;
    SpeakTextWithHostFlag(text);
}

uint8_t g_RouteBackupValid;
RoutePlanEntry g_RouteBackupEntry;

Stream* RouteBackupOpen(NavContext*) {
    // A write still open is put in place by this call, not discarded; a copy that is to be dropped
    // must be aborted first.
    RouteBackupClose();
    // On failure the stream is still null from the close above, so a later RouteBackupClose has
    // nothing to do.
    if (!BeginParamFileReplace(&s_Backup.replace, kRouteBackupFile, 0)) return nullptr;
    s_Backup.stream = s_Backup.replace.stream;
    s_Backup.writing = true;
    return s_Backup.stream;
}

Stream* RouteBackupOpenRead(NavContext*) {
    RouteBackupClose();
    s_Backup.stream = OpenParamFileRead(kRouteBackupFile);
    s_Backup.writing = false;
    return s_Backup.stream;
}

int32_t RouteBackupClose() {
    if (s_Backup.stream == nullptr) return 0;
    int32_t done = 1;
    if (s_Backup.writing)
        done = CommitFileReplace(&s_Backup.replace);
    else
        FileClose(s_Backup.stream);
    // Cleared after a failed commit too, so that the finished stream is not used a second time.
    s_Backup = {};
    return done;
}

int32_t RouteBackupSave() {
    if (!PointsRoutePresent() || PointSettings() == nullptr) return 0;
    g_RouteBackupValid = 0;
    if (RouteBackupOpen(GetNavContext()) == nullptr) {
        ReturnToMap();
        return 0;
    }
    if (RoutePlan_SaveRouteFile(s_Backup.stream) == 0) {
        // Drops the unfinished copy. The state is emptied by hand because RouteBackupClose would
        // commit it.
        AbortFileReplace(&s_Backup.replace);
        s_Backup = {};
        return 0;
    }
    if (RouteBackupClose() == 0) return 0;
    g_RouteBackupValid = 1;
    const MainSettings* s = PointSettings();
    RoutePlanEntry& e = g_RouteBackupEntry;
    e = RoutePlanEntry{};
    e.start = s->StartPoint;
    e.destination = s->Destination;
    // Only the first via and the first avoid point are kept, and RouteBackupRestore puts back just
    // these.
    e.via[0] = s->ViaPoints[0];
    e.avoid[0] = s->AvoidPoints[0];
    e.viaCount = s->ViaPointCount;
    // Holds the number of avoided links, not of avoid points; the restore writes it back to the
    // same request field.
    if (g_EngineParams != nullptr) e.avoidCount = g_EngineParams->routeRequest.avoidedLinkCount;
    const MultiRouteSet* set = g_MultiRouteSet;
    // Without a valid selection the distance and time keep the zeros from the reset of the entry.
    if (set != nullptr && set->selected >= 0 && set->selected <= 3) {
        e.distance = set->distances[set->selected];
        e.time = set->times[set->selected];
    }
    return 1;
}

int32_t RouteBackupRestore() {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || PointSettings() == nullptr) return 0;
    Stream* f = RouteBackupOpenRead(nav);
    if (f == nullptr) return 0;
    RoutePlan_ClearRoute(nav);
    // Stays 0 when there is no backup of this run, so the function answers 0 although the file
    // could be opened.
    uint32_t bytes = 0;
    if (g_RouteBackupValid == 1) {
        bytes = RoutePlan_LoadRouteFile(f);
        // A route read in half is no route.
        if (bytes == 0) RoutePlan_ClearRoute(nav);
        ResetVehicleFlags();
        RestartGuidance(nav);
        LoadMultiRoutes();
        // Set only after a complete load, since PointsRoutePresent and the commands built on it
        // accept no other value than 1.
        if (bytes != 0 && nav->route != nullptr) nav->route->present = 1;
        MainSettings* s = PointSettings();
        const RoutePlanEntry& e = g_RouteBackupEntry;
        // The points return even when the file could not be read, so a new plan can still be made
        // from them.
        s->StartPoint = e.start;
        s->Destination = e.destination;
        s->ViaPoints[0] = e.via[0];
        s->AvoidPoints[0] = e.avoid[0];
        if (g_EngineParams != nullptr)
            g_EngineParams->routeRequest.avoidedLinkCount = uint16_t(e.avoidCount);
        s->ViaPointCount = int16_t(e.viaCount);
    }
    RaisePointsRedraw();
    RouteBackupClose();
    return bytes != 0 ? 1 : 0;
}
