/*
 * Brings the program up in one fixed sequence, SystemInit, which ends with the first screen drawn
 * and the heartbeat timer started, or returns early with a code for the step that failed. The
 * helpers before it each handle one stage and work on the same shared blocks: the navigation
 * context, the engine parameters and the main settings. Order carries much of the meaning: memory
 * is planned before those blocks are touched, buffers exist before the parameter files are loaded,
 * and forced defaults follow the load. InstallLayerSlots comes first and hands the lower layers
 * the functions they call in the screens and other upper layers.
 */
#include "app/system_init.h"
#include "hmi/screens/services/vks_screens.h"
#include "hmi/picture_thread.h"
#include "hmi/query_history.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/main_map_screen.h"
#include "render/view/map_services.h"
#include "guidance/voice/voice_links.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/prompt_player.h"
#include "services/fm_library.h"
#include "services/net_library.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_snapshot.h"

#include "app/config.h"
#include "app/tracks.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/position_queue.h"
#include "locate/gps/locate_slots.h"
#include "params/params_slots.h"
#include "params/updateinfo.h"
#include "platform/card_notice.h"
#include "platform/platform_slots.h"
#include "app/frame_links.h"
#include "guidance/voice_output.h"
#include "hmi/handwriting_ink.h"
#include "hmi/screens/menus/help/map_info.h"
#include "hmi/screens/menus/tools/engineering_screen.h"
#include "hmi/screens/map/main_map_screen.h"

#include "core/config.h"
#include "guidance/layer_profile.h"
#include "platform/cusdll.h"
#include "app/cuslib.h"
#include "app/engine_memory.h"
#include "guidance/guidance_context.h"
#include "guidance/route_ring.h"
#include "search/assoc_table.h"
#include "search/poi_categories.h"
#include "hmi/screens/menus/settings/nearby_menus.h"
#include "hmi/screens/menus/tracks/track_list_screen.h"
#include "hmi/hmi_slots.h"
#include "render3d/render3d_setup.h"
#include "render3d/render3d_slots.h"
#include "hmi/input_panel_visibility.h"
#include "search/search_slots.h"
#include "search/search_worker.h"
#include "render/overlay/road_queries.h"
#include "hmi/list_control.h"
#include "services/services_slots.h"
#include "render/view/map_view.h"
#include "render/view/render_slots.h"
#include "app/entry.h"
#include "app/messages.h"
#include "core/navcontext.h"
#include "params/blockfiles.h"
#include "core/mainsettings.h"
#include "params/routetemp.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "platform/fileio.h"
#include "platform/osadapt.h"
#include "app/startup_checks.h"
#include "search/category_map.h"
#include "hmi/skin_constants.h"
#include "app/startup_progress.h"
#include "gfx/gfx_surface.h"
#include "hmi/resource_file.h"
#include "hmi/position_queue.h"
#include "hmi/button_cache.h"
#include "hmi/gesture.h"
#include "hmi/picture_symbols.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"
#include "mapdb/map_instance.h"
#include "mapdb/picture_store.h"
#include "hmi/controls.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning.h"
#include "guidance/guidance_slots.h"
#include "guidance/guidance_updates.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_debug.h"
#include "port/win_time.h"
#include "hmi/map_view_control.h"
#include "hmi/map_symbol_icons.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/screens/map/gps_status_screen.h"
#include "hmi/screens/map/road_choice_prompt.h"
#include "hmi/screens/map/startup_notice.h"
#include "hmi/screens/search/around_search_screen.h"

#include <cstdio>
#include <cstring>

// Period of the heartbeat timer. SystemInit sets it to 1000 or 3000 before the timer starts, and
// TickSeconds reports it as 1 or 3.
uint32_t g_TickIntervalMs = 3000;
// Told the name of a step just before the step runs, so the last name received points at the step
// that stopped a start-up. May be null.
StartupStepObserver g_StartupStepObserver;

namespace {

// The guidance voice step's announcement: the due items after those already in the list.
int32_t ComposeAfterItems(NavContext* nav, int32_t repeat, PromptItem* items, int32_t count,
                          int32_t maxItems, int32_t* slot) {
    // Stays -1 unless the composer sets it, and the caller then gets slot 0. With 3 items already
    // in a list of 10, the composer gets 7 places from items[3] on; if it adds 2, the result is 5.
    // A full list skips the composer altogether.
    int16_t spoken = -1;
    const int32_t n = count < maxItems ? ComposeGuidanceSentence(nav, repeat, maxItems - count,
                                                                 items + count, &spoken)
                                       : 0;
    if (slot != nullptr) *slot = spoken < 0 ? 0 : spoken;
    // A negative answer counts as nothing added, so the items already in the list are kept.
    return count + (n > 0 ? n : 0);
}

// Lent to the map view by pointer in SystemInit, so it has to be static.
uint8_t s_LabelWorkBuffer[64];

void Step(const char* name) {
    if (g_StartupStepObserver != nullptr) g_StartupStepObserver(name);
}

void Progress(int32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "Progress %d", int(n));
    Step(name);
    StartupProgress(n);
}

// The drawing parameters the map view starts with, and which surface is which.
void SetUpDrawing(NavContext* nav, EngineParams* params) {
    MapDrawParams* draw = params->drawParams;
    MapRenderOptions* options = params->renderOptions;
    draw->resourceSymbolPainter = DrawResourceSymbol;
    nav->vehicle->heading = 0;
    // Bits 4 and 5 take the value 2; the other layer flags are kept.
    options->layerFlags = (options->layerFlags & ~0x30u) | (2u << 4);
    draw->dpiY = MAP_SCREEN_DPI;
    draw->dpiX = MAP_SCREEN_DPI;
    // With the extra surface on, map, display and anchor share surface 2. Otherwise they are
    // apart, and the anchor surface 3 holds the clean splash from which the progress bar rebuilds
    // the display.
    if (IsExtraSurfaceOn()) {
        draw->mapSurface = draw->displaySurface = 2;
        draw->anchorSurface = 2;
    } else {
        draw->mapSurface = 1;
        draw->displaySurface = 2;
        draw->anchorSurface = 3;
    }
}

// Needs mapSurface, so it runs after SetUpDrawing. The rectangles hold inclusive corners, hence
// the + 1: 0 to 799 is a width of 800. The starting -1 corners give a size of 0 if a query leaves
// the rectangle alone.
void SetDrawExtents(MapDrawParams* draw) {
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, 0);
    draw->screenWidth = uint16_t(rect[2] - rect[0] + 1);
    draw->screenHeight = uint16_t(rect[3] - rect[1] + 1);
    int16_t map[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(map, draw->mapSurface);
    draw->mapSurfaceWidth = uint16_t(map[2] - map[0] + 1);
    draw->mapSurfaceHeight = uint16_t(map[3] - map[1] + 1);
}

// The configuration takes the map view's scale values; 15 levels are used.
void CopyScaleTables(const MapDrawParams* draw) {
    int32_t count = draw->scaleBandCount2d;
    // A band count outside the configuration's tables is replaced by 16, which keeps the loop from
    // running on a nonsensical value. A null band table fills its levels with 0.
    if (count > CONFIG_SCALE_LEVELS || count < 0) count = 16;
    for (int32_t i = 0; i < count; ++i) {
        g_NaviConfig.ScaleLevelTable[i] =
            draw->scaleBands2d != nullptr ? uint32_t(draw->scaleBands2d[i]) : 0;
        g_NaviConfig.ScaleLevelTable3D[i] =
            draw->scaleBands3d != nullptr ? uint32_t(draw->scaleBands3d[i]) : 0;
    }
    g_ScaleLevelCount = 15;
    // With 15 levels the last index is 14, so that level takes the value of entry 15 and the one
    // copied into 14 is dropped.
    g_NaviConfig.ScaleLevelTable[14] = g_NaviConfig.ScaleLevelTable[15];
    g_NaviConfig.ScaleLevelTable3D[14] = g_NaviConfig.ScaleLevelTable3D[15];
}

// Label mode, render switches, direction marks and the guidance callbacks of the map.
void InstallDrawingHooks(NavContext* nav, MapRenderOptions* options) {
    SetLabelLayerMode();
    // The label engine's pass names 2D maps when the configuration asks for it, and always on a
    // map with display files: their roads and places place no names of their own.
    options->roadNamePass =
        g_NaviConfig.LabelEngineNames != 0 || HasOptionalLayerFiles() != 0 ? 1 : 0;
    // Bits 16 to 23 become 0x11, the value 1 in each of the two 4-bit halves.
    options->displayFlags = (options->displayFlags & ~0x00FF0000u) | 0x00110000u;
    // Both direction-mark spacings are 50 (200 under the mask 0x1FFFC is 50 from bit 2 on).
    options->detailFlags = (options->detailFlags & ~0x1FFFCu) | (50u << 2);
    // The mask keeps bits 0 to 16, and with them the spacing just written; the second spacing
    // fills bits 17 to 31.
    options->detailFlags = (options->detailFlags & 0x1FFFFu) | (50u << 17);
    SetDirectionMarkPainterA(nav, DrawDirectionArrow);
    SetDirectionMarkPainterB(nav, DrawDirectionArrow);
    SetMapSymbolPainter(nav, DrawMapSymbolHook);
    // Passing a function selects the overload that takes a callback; the answers are not looked
    // at, so a refused setting does not stop the start-up.
    SetGuidanceSetting(nav, 301, CameraAlert);
    SetGuidanceSetting(nav, 302, FormatRoadLabelText);
}

// A zeroed block into an empty slot; 0 when it cannot be had.
int32_t AllocZeroed(void** slot, uint32_t bytes) {
    // A slot already filled is left as it is, neither cleared nor resized, so a second call
    // allocates nothing.
    if (*slot == nullptr) *slot = g_EngineAllocZeroed(bytes);
    return *slot != nullptr ? 1 : 0;
}

// Address-book entries and the track buffer: the screens and the parameter files write into
// them without asking, so a start-up without them runs out of memory.
int32_t AllocateUserDataBuffers(MainSettings* settings) {
    g_AddrEntryCapacity = g_NaviConfig.AddressBookCapacity;
    Step("AddressBook");
    // A capacity of 0 or less skips the address book without failing; it also keeps a negative
    // number out of the unsigned size.
    if (g_AddrEntryCapacity > 0 &&
        !AllocZeroed(&settings->AddrEntries, uint32_t(g_AddrEntryCapacity) * ADDRESS_ENTRY_BYTES))
        return 0;
    Step("TrackBuffer");
    return AllocZeroed(&settings->Tracks, TRACK_BUFFER_BYTES);
}

// Positioning starts from where the car was left (or from the route's start).
void ResumeLastPosition(NavContext* nav, EngineParams* params, MainSettings* settings) {
    // Runs after LoadParams and before SetEngineDefaults, which copies the start point chosen here
    // back to the vehicle. A valid saved start point replaces x and y, while heading and link
    // still come from the car.
    VehicleState* car = nav->vehicle;
    params->start.heading = car->heading;
    params->start.x = car->x;
    params->start.y = car->y;
    if (settings->StartPoint.valid != 0) {
        params->start.x = settings->StartPoint.x;
        params->start.y = settings->StartPoint.y;
    }
    params->start.link = car->link;
    params->gpsFix.gyroSum = 0;
    params->gpsFix.odometerPulses = 0;
    // Tests the low five bits but replaces the whole word: 0x20 has them all clear and becomes 1,
    // losing its higher bit.
    if ((params->routeRequest.criterion & 0x1F) == 0) params->routeRequest.criterion = 1;
    // The route store may be missing: its allocation failing does not stop the start-up.
    if (nav->route != nullptr && *reinterpret_cast<const int16_t*>(nav->route) == 1) {
        // Guidance is restarted first, then the planner's waypoint table is filled from the saved
        // settings. Both happen when the route store's first 16-bit word is 1.
        RestartGuidance(nav);
        PrepareRestoredRouteRequest();
    }
}

// What the engines start with whatever the parameter files said.
void SetEngineDefaults(NavContext* nav, EngineParams* params) {
    // Each assignment to the flag words clears its own field and keeps the rest. Bits 16 to 19
    // become 1, the top byte 1, and bits 2 and 3 the value 2.
    MapRenderOptions* options = params->renderOptions;
    options->layerFlags = (options->layerFlags & ~0x000F0000u) | 0x00010000u;
    options->layerFlags = (options->layerFlags & 0x00FFFFFFu) | 0x01000000u; // byte 7
    options->layerFlags = (options->layerFlags & ~0x0Cu) | (2u << 2);
    options->textShrinkBand1 = 4;
    options->textShrinkBand0 = 4;
    nav->vehicle->stateByte = 0;
    // Relies on ResumeLastPosition having settled params->start; called earlier, it would put the
    // car at the default position.
    nav->vehicle->x = params->start.x;
    nav->vehicle->y = params->start.y;
    GuidanceSettings* guidance = params->guidanceSettings;
    // The low seven bits become 25 and bit 11 is set, so a word of 0 ends as 0x819.
    guidance->flags = (guidance->flags & ~0x7Fu) | 0x800u | 25u;
    params->gpsFix.satellites = 0;
    params->drawParams->defaultScale = 4000;
}

void DetectServicePack() {
    // Stays 0 without patches. Otherwise the number is what GetPatchName returns for patch 0; the
    // name it writes is not used further.
    g_ServicePackNumber = 0;
    if (GetPatchCount() <= 0) return;
    char name[16] = {};
    g_ServicePackNumber = GetPatchName(0, name);
}

// What the search engine asks of the map view and the screens.
int32_t NearestRoadName(int32_t x, int32_t y, char16_t* name, int32_t chars) {
    int32_t cell = 0, line = 0, distance = 0;
    // Within 50 pixels of the point on the map as last drawn.
    if (FindNearestRoadLine(x, y, 50, &cell, &line, &distance) != 0) return 0;
    // Reached when the search above answered 0, its sign of a hit; on a miss the function returns
    // 0 and leaves the name alone.
    return RoadLineNameById(cell, line, name, chars);
}

// Sector 0 gives 270 / 2 = index 135, sector 1 gives 315 / 2 = 157 rounded down, and sector 2
// wraps from 360 to index 0, east. A sector outside 0 to 7 gives 0, no bitmap.
uint32_t DirectionArrow(int32_t sector) {
    // The skin's arrows turn in 2-degree steps counter-clockwise from east; sector 0 is south.
    return sector >= 0 && sector < 8 ? g_DirectionArrowBitmaps[(270 + 45 * sector) % 360 / 2] : 0;
}

// The car's link in guidance's route-link ring: its leg and its index in the leg.
int32_t CarRouteLink(int32_t* section, int32_t* index) {
    // Returns 0 and leaves both outputs untouched if there is no vehicle, no guidance context or
    // no ring entry for the car's cell and link. On success the leg is the low five bits of w2 and
    // the index the top fifteen of w1: a w1 of 0x60000 means index 3.
    NavContext* nav = GetNavContext();
    GuidanceContext* g = nullptr;
    if (nav == nullptr || nav->vehicle == nullptr || GetGuidanceContext(nav, &g) != 0) return 0;
    const int16_t at = RingFindChecked(g, 0, nav->vehicle->cell, nav->vehicle->link, -1);
    const RouteLinkEntry* e = at >= 0 ? RingAtChecked(g, at) : nullptr;
    if (e == nullptr) return 0;
    *section = int32_t(e->w2 & 31u);
    *index = int32_t(e->w1 >> 17);
    return 1;
}

// What the traffic service asks of the screens.
void RedrawWholeAtInit() {
    SetRedrawMode(1);
    RedrawScreen();
}

// The box is created first, and the screen number it returns is made current before the redraw
// that shows it.
void ShowNotice(const char16_t* text) {
    SetCurrentScreen(ShowOkBox(text));
    RedrawScreen();
}

int32_t TickSeconds() {
    return int32_t(g_TickIntervalMs / 1000);
}

const char* SchemeText() {
    return g_SchemeTextNarrow;
}

int32_t MapFollowsVehicle() {
    return g_MapFollowsVehicle;
}

} // namespace

// Rebuilds the planner's request from the saved start, via point and destination, so that a route
// in progress can be planned again. Does nothing while there is no waypoint table, main settings
// or engine parameters.
void PrepareRestoredRouteRequest() {
    RouteRequest* table = nullptr;
    RoutePlan_GetWaypointTable(&table);
    if (table == nullptr || g_MainSettings == nullptr || g_EngineParams == nullptr) return;
    const MainSettings* settings = g_MainSettings;
    RouteRequest& request = g_EngineParams->routeRequest;
    table->startX = settings->StartPoint.x;
    table->startY = settings->StartPoint.y;
    table->criterion = settings->SavedRouteCriterion;
    // Criterion 16 switches the toll flag on, in the planner's table and in the engines' request
    // alike, so the two agree.
    uint32_t leastToll = table->criterion == 16 ? 1 : 0;
    table->tollFlag = leastToll;
    request.tollFlag = leastToll;
    table->avoidOptions = 0;
    table->optionWord3 = 0;
    table->pointCount = 0;
    // The via point goes before the destination because points are visited in table order. An
    // invalid one takes no place: with a destination alone, it sits at index 0 and pointCount is
    // 1.
    if (table->points != nullptr) {
        if (settings->ViaPoints[0].valid != 0)
            table->points[table->pointCount++] = {settings->ViaPoints[0].x,
                                                  settings->ViaPoints[0].y};
        if (settings->Destination.valid != 0)
            table->points[table->pointCount++] = {settings->Destination.x, settings->Destination.y};
    }
    // The table shares the request's block of avoided links instead of copying it, so that block
    // must stay allocated while the table is in use.
    table->avoidedLinkCount = request.avoidedLinkCount;
    table->avoidedLinks = request.avoidedLinks;
}

// Stores function pointers and calls nothing but InstallVksSlots, so it can run before memory is
// planned. A layer may call through its slots from then on, which is why this has to precede the
// other start-up steps.
void InstallLayerSlots() {
    g_PlatformSlots.ShowStatusLine = DrawStatusLineBox;
    g_GuidanceSlots.EstimatedSpeed = GetEstimatedSpeed;
    g_LocateSlots.RedrawScreen = RedrawScreen;
    g_LocateSlots.QueueOrReplayPositions = QueueOrReplayPositions;
    g_LocateSlots.RecordTrackPoint = RecordTrackPoint;
    g_LocateSlots.BrowsedTrackPoints = BrowsedTrackPoints;
    // SetUpdateInfoDate is overloaded; the cast picks the version that takes a packed date.
    g_LocateSlots.SetUpdateInfoDate = static_cast<void (*)(const PackedDate*)>(SetUpdateInfoDate);
    g_LocateSlots.RerouteFromCurrentPosition = RerouteFromCurrentPosition;
    g_LocateSlots.ResetCameraAlerts = ResetCameraAlerts;
    g_LocateSlots.CheckRoadChoice = CheckRoadChoice;
    g_LocateSlots.FormatSatelliteCount = FormatSatelliteCount;
    g_RenderSlots.SkipRoadPointHook = SkipRoadPointHook;
    g_RenderSlots.DrawShieldSymbol = DrawShieldSymbol;
    g_RenderSlots.DrawSignSymbol = DrawSignSymbol;
    g_RenderSlots.DrawOverlayLayers = DrawOverlayLayers;
    g_RenderSlots.DrawManeuverArrowsOnMap = DrawManeuverArrowsOnMap;
    g_RenderSlots.DrawUserPointsOverlay = DrawUserPointsOverlay;
    g_RenderSlots.SkipOverlayHookA = SkipOverlayHookA;
    g_RenderSlots.SkipOverlayHookB = SkipOverlayHookB;
    g_RenderSlots.DrawRouteArrowHook = DrawRouteArrowHook;
    g_RenderSlots.DrawInsetSymbol = DrawInsetSymbol;
    g_RenderSlots.DeclineSymbolDraw = DeclineSymbolDraw;
    g_ServicesSlots.SaveParams = SaveParams;
    g_ServicesSlots.RedrawWhole = RedrawWholeAtInit;
    g_ServicesSlots.IsMapFamilyScreen = IsMapFamilyScreen;
    g_ServicesSlots.ShowNotice = ShowNotice;
    // The slot holds a function, not a number, so a caller gets the interval in force at that
    // moment although SystemInit sets it later.
    g_ServicesSlots.TickSeconds = TickSeconds;
    InstallVksSlots();
    g_Render3DSlots.PresentFrame = PresentFrame;
    g_Render3DSlots.HideInputPanel = HideInputPanelForTransition;
    g_Render3DSlots.ShowInputPanel = ShowInputPanelAfterTransition;
    g_SearchSlots.NearestRoadName = NearestRoadName;
    g_SearchSlots.SaveParams = SaveParams;
    g_SearchSlots.ListRowsPerPage = ListRowsPerPage;
    g_SearchSlots.ListCount = ListCount;
    g_SearchSlots.DirectionArrow = DirectionArrow;
    g_SearchSlots.CarRouteLink = CarRouteLink;
    g_SearchSlots.AroundSearchCallerKind = GetAroundSearchCallerKind;
    g_SearchSlots.IsNearbyMenuFromMap = IsNearbyMenuFromMap;
    g_HmiSlots.StoreTrackInHistory = StoreTrackInHistory;
    g_HmiSlots.IsCurrentTrackSaved = IsCurrentTrackSaved;
    g_HmiSlots.ApplyGestureTuning = ApplyGestureTuning;
    g_ServicesSlots.SchemeText = SchemeText;
    g_ServicesSlots.MapFollowsVehicle = MapFollowsVehicle;
    g_ParamsSlots.MapFollowsVehicle = MapFollowsVehicle;
    g_GfxAssoc = {AssocOpen, AssocClose};
}

// Must run once per start, on the thread that owns the window. An early return leaves the earlier
// steps' memory and libraries in place; nothing is rolled back here.
int32_t SystemInit(win::HWND window) {
    InstallLayerSlots();
    StartHandwritingEngine();
    GetProgramFolderNarrow(g_DataRootPath);
    InitSkinConstants();
    Step("PlanEngineMemory");
    if (PlanEngineMemory() == 0) return STARTUP_NO_MEMORY;
    // Read after PlanEngineMemory has succeeded, since the steps below use all three pointers
    // without a null test.
    NavContext* nav = GetNavContext();
    EngineParams* params = g_EngineParams;
    MainSettings* settings = g_MainSettings;

    InitCategoryNames();
    Step("InitMessageTexts");
    if (InitMessageTexts() == 0) return STARTUP_NO_MEMORY;
    InitInstallPaths();
    CreateGestureRecogniser(window);
    // The customer library's block carries the program folder and SUPCFG.TXT is read from it,
    // so the folder is known before the library starts (the module's folder, as at step 18).
    std::snprintf(nav->programFolder, sizeof nav->programFolder, "%s", GetProgramDir());
    // No screen until the first is chosen below: the customer library's GPS port starts now,
    // and a fix that arrives in one of the start-up's pauses would paint the main map before it
    // is laid out and put its start-up question up only for the first screen to drop it.
    SetCurrentScreen(-1);
    Step("InitCustomerLibrary");
    InitCustomerLibrary();
    g_TickIntervalMs = g_NaviConfig.FastTick == 1 ? 1000 : 3000;

    // Surface numbers first, extents second, splash third: the extents measure the map surface
    // just chosen.
    SetUpDrawing(nav, params);
    SetDrawExtents(params->drawParams);
    Step("ShowStartupSplash");
    ShowStartupSplash();
    // Saves the clean splash from the display to the anchor surface. StartupProgress adds its
    // blocks there and copies the result back, so this must happen before Progress(1).
    if (g_NaviConfig.ShowStartupProgress == 1) {
        int16_t rect[4] = {0, 0, -1, -1};
        GfxGetSurfaceRect(rect, 0);
        GfxBlit(params->drawParams->displaySurface, 0, 0, rect[2] - rect[0] + 1,
                rect[3] - rect[1] + 1, 0, 0, int16_t(params->drawParams->anchorSurface));
    }
    Progress(1);

    Step("CheckStorageWritable");
    ResetCardNotice(); // a new session: its first failed save tells the user again
    // The answer is ignored: on a card that cannot be written the user sees the message and the
    // start-up goes on.
    CheckStorageWritable();
    nav->route = nullptr;
    nav->routeHeaderSize = 0;
    // These defaults hold until ResumeLastPosition replaces them after the parameter files are
    // loaded.
    params->start.x = DEFAULT_LAST_X;
    params->start.y = DEFAULT_LAST_Y;
    nav->vehicle->startupMark = 7;
    settings->GuidancePicturesOn = 1;
    Step("CheckRequiredFiles");
    // Stops before the map memory is allocated or the map database opened.
    if (CheckRequiredFiles() == 0) return STARTUP_NO_DATA;

    LoadFmLibrary();
    Step("LoadResourceFiles");
    LoadResourceFiles();
    settings->Volume = GetVolume();
    ResetCameraAlerts();
    Progress(2);

    Step("MapInstance");
    // A negative size counts as 0, and a size of 0 ends the start-up just as a failed allocation
    // does.
    uint32_t mapBytes = uint32_t(g_NaviConfig.MapMemorySize > 0 ? g_NaviConfig.MapMemorySize : 0);
    void* mapMemory = mapBytes != 0 ? MemAllocZeroed(mapBytes) : nullptr;
    if (mapMemory == nullptr) return STARTUP_NO_MEMORY;
    nav->mapInstance = static_cast<MapInstance*>(mapMemory);
    nav->mapInstanceSize = mapBytes;
    InitMapDatabase(nav);
    // The planner's set-up runs only if the allocation answered 0; a non-zero answer from either
    // ends the start-up.
    if (AllocPlannedRoute(nav) != 0 || InitRoutePlan(nav) != 0) return STARTUP_NO_MEMORY;
    // The parameter files re-plan a restored navigation with the route commands' avoided links
    // and region mode.
    g_RoutePlannerLink.buildAvoidedLinks = [](int32_t count) { BuildAvoidedLinks(count); };
    // Both links must be set before LoadParams, which may re-plan a route through them.
    g_RoutePlannerLink.setRegionMode = [] { SetRoutePlanRegionMode(); };
    Progress(3);
    MapViewInit(nav);
    Progress(5);
    if (InitGuidanceContext(nav) != 0) return STARTUP_NO_MEMORY;
    SetRoutePlanMode(0);
    Progress(7);

    // Follows MapViewInit because the scale bands are the map view's.
    CopyScaleTables(params->drawParams);
    params->drawParams->labelWorkBuffer = s_LabelWorkBuffer;
    OpenPictureSymbolFile(nav->programFolder);
    Step("Init3DMode");
    // -1 alone is fatal; with another answer the program carries on, with or without the 3D view.
    if (Init3DMode() == -1) return STARTUP_NO_MEMORY;
    SetMapDatabaseOptions(1, 1, 1);
    LoadCategoryMapFile();
    InstallDrawingHooks(nav, params->renderOptions);
    SetSymbolFilterCallback(nav, IsPluginSymbolKind);

    Step("GetMapDataInfo");
    // Starts null, so a call that leaves it unset is treated as no map data.
    const char* mapInfo = nullptr;
    GetMapDataInfo(&mapInfo);
    if (mapInfo == nullptr) {
        char text[] = "No Map Data!";
        OsDebugPopup(text);
        // Keeps the message up for two seconds before the start-up gives up.
        g_StartupSleep(2000);
        return STARTUP_NO_DATA;
    }
    LoadMapInfoFile();
    Step("InitMultiRouteSet");
    if (InitMultiRouteSet() == 0) return STARTUP_NO_MEMORY;
    Progress(10);

    // Has to come before LoadParams, which writes into these buffers.
    if (AllocateUserDataBuffers(settings) == 0) return STARTUP_NO_MEMORY;
    // Store 801 is tried when opening 800 answers non-zero; the second answer is not checked.
    if (OpenPictureStore(800, 480) != 0) OpenPictureStore(801, 480);
    // The customer library may lack this function; the stored volume then keeps its earlier value.
    if (g_CusDll.CusDLL_GetVolume != nullptr) g_SystemVolumeAtStart = g_CusDll.CusDLL_GetVolume(0);
    CreatePictureEvents();
    StartPictureThread();
    Progress(11);

    RouteRequest& route = params->routeRequest;
    Step("AvoidedLinks");
    // The traffic service needs its own block size, so the configuration must be known by now. The
    // block also has to exist before a restored route passes it on to the planner.
    if (!AllocZeroed(&route.avoidedLinks, g_NaviConfig.TrafficServiceEnabled != 0
                                              ? AVOIDED_LINKS_BYTES_TRAFFIC
                                              : AVOIDED_LINKS_BYTES))
        return STARTUP_NO_MEMORY;
    route.avoidedLinkCount = 0;
    Step("InitPositioning");
    InitPositioning(nav);
    params->renderOptions->poiListMode = 3;
    params->drawParams->poiDisplayList = g_NaviConfig.PoiDisplayList;

    Step("LoadParams");
    LoadParams(nav->programFolder);
    ResumeLastPosition(nav, params, settings);
    SetEngineDefaults(nav, params);
    SetMapViewVariant(nav, g_NaviConfig.MapViewVariantOff == 0 ? 1 : 0);
    // Set after LoadParams on purpose: these values replace whatever the parameter files held, so
    // moving them up would let old values return.
    settings->TextScriptOption = 1;
    settings->DemoSpeed = 4;
    settings->GpsFixState = 1;
    settings->TtsVoiceOn = 1;
    g_GpsInputMode = 5;
    DetectServicePack();
    ResetSearchRequest(&settings->SearchRequest);
    // Takes the point chosen by ResumeLastPosition, so it must stay after that call.
    SetStartPosition(nav, &params->start);
    // The engineer's positioning log, where the unit asks for it.
    if (port::DebugSwitchOn("locate-log")) OpenPositioningLogs(nav);
    Progress(14);
    ApplyMapViewOption();
    ResetPositionQueue();
    Progress(17);

    g_RouteStartPromptPending = 1;
    LoadPromptTable(GetProgramDir(), 1);
    Progress(21);
    // The links are filled before voice output restarts, so that its first announcement finds them
    // set.
    g_VoiceLinks.SaveParams = SaveParams;
    g_VoiceLinks.AnnounceUserCamera = AnnounceUserCamera;
    g_VoiceLinks.DistanceToRoute = DistanceToRoute;
    g_VoiceLinks.GetUpcomingManeuver = GetUpcomingManeuver;
    g_VoiceLinks.ComposeGuidanceSentence = ComposeAfterItems;
    RestartVoiceOutput();
    SetPromptBuffers(g_PromptBufferA, g_PromptBufferB);
    OpenVoicePackage();
    // Without either service the network library is not even loaded.
    if ((g_VksSettings != nullptr || g_TrafficSettings != nullptr) &&
        LoadNetLibrary(g_NetLibraryPath) > 0) {
        // Both set-ups run once the library is up, even if just one of the two services has
        // settings.
        Step("ServicesInit");
        TrafficInit();
        VksInit();
    }
    SetCameraPointCallback(nav, DrawCameraPointHook);
    nav->coordConverter = g_HostCoordConverter;
    Progress(26);
    Step("AttachGpsFix");
    // Passes addresses rather than copies, so both blocks must outlive the receiver's use of them.
    AttachGpsFix(&params->gpsFix, &settings->GpsFixState);
    Progress(31);

    LoadCurPos();
    ApplyMapLayerProfile(int(settings->LayerProfileMode));
    InitButtonBackgroundCache();
    InitEngineeringOptions();
    // The configuration can switch the notice on but not off; with another value the loaded
    // setting decides.
    if (g_NaviConfig.StartupNoticeOption == 1) settings->StartupNoticeOn = 1;
    Step("FirstScreen");
    // Ends the period without a screen begun by SetCurrentScreen(-1). The screen is created before
    // it becomes current, so a position fix arriving now finds it laid out.
    if (settings->StartupNoticeOn != 0) {
        CreateStartupNoticeScreen();
        SetCurrentScreen(STARTUP_NOTICE_SCREEN);
    } else {
        InitMainMapScreen();
        SetCurrentScreen(MAIN_MAP_SCREEN);
    }
    Step("SaveParams");
    SaveParams(SAVE_VEHICLE);
    TrafficServiceRequest(1);
    Step("StartHeartbeat");
    // Started after the first screen is current, so no heartbeat arrives while the screen number
    // is still -1.
    StartScreenTimer(HEARTBEAT_TIMER, g_TickIntervalMs, nullptr);
    Step("RedrawScreen");
    RedrawScreen();
    Step("AfterSysInit");
    // The customer library hears of the finished start-up after the first screen has been drawn.
    NotifyAfterSysInit();
    Step("StartSearchWorker");
    StartSearchWorker();
    LoadQueryHistoryAtStart();
    NoopStartupHook();
    return STARTUP_OK;
}
