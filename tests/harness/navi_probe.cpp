// The end-to-end tests' probes, exported by the test twin of the library (libnavi_probed.so:
// the shipped library's objects plus this one). The shipped libnavi.so exports ZEB_DLL_MAIN
// alone, so no host can reach these.
#include "tests/harness/navi_probe.h"
#include "tests/harness/probe_reading.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screens/map/map_frame.h"
#include "render/view/view_transform.h"
#include "render3d/model3d_context.h"
#include "render3d/scene/composite.h"
#include "app/service_message.h"
#include "guidance/voice/prompt_admission.h"
#include "locate/gps/demo_drive.h"

#include "guidance/guidance_updates.h"
#include "guidance/itinerary.h"
#include "guidance/route_ring.h"

#include "core/engine_memory.h"
#include "guidance/guidance_context.h"
#include "locate/engine/positioning.h"
#include "search/transit/transit_context.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/message_box.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "render/labels/name_obstacles.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/config.h"
#include "core/vehiclestate.h"
#include "mapdb/geom_int.h"
#include "gfx/gfx_surface.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_choice.h"
#include "locate/gps/clock.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_pool.h"
#include "params/saveparams.h"
#include "search/index/poi_search.h"
#include "search/around_search.h"
#include "hmi/screens/search/around_search_screen.h"
#include "hmi/screens/search/category_browser_screen.h"
#include "hmi/screens/map/point_map_items.h"
#include "search/category_map.h"
#include "search/nearby_search.h"
#include "search/poi_categories.h"
#include "search/keyword_search.h"
#include "search/result_table.h"
#include "search/selected_point.h"
#include "hmi/handwriting_ink.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_field.h"
#include "hmi/stroke_input.h"
#include "hmi/stroke_table.h"
#include "hmi/list_control.h"
#include "hmi/query_history.h"
#include "hmi/input_frame.h"
#include "hmi/keyboards.h"
#include "hmi/screens/search/district_browse_screen.h"
#include "hmi/screens/search/district_name_search_screen.h"
#include "hmi/screens/search/region_poi_search_screen.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_region_screen.h"
#include "hmi/screens/search/crossroad_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/query_history_popup.h"
#include "hmi/junction_pictures.h"
#include "hmi/picture_thread.h"
#include "hmi/screens/map/auto_zoom.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/place_descriptions.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screens/services/traffic_screens.h"
#include "params/updateinfo.h"
#include "services/fm_library.h"
#include "hmi/screens/map/point_route_state.h"
#include "hmi/screens/map/point_map_items.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/input_field.h"
#include "hmi/message_box.h"
#include "params/addrparams.h"
#include "params/plugin_poi_layer.h"
#include "hmi/screens/map/plugin_poi_draw.h"
#include "search/selected_point.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"
#include "hmi/skin_files.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_surface.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_engine.h"
#include "render/labels/label_pass.h"
#include "render/labels/road_names.h"
#include "render/overlay/road_queries.h"
#include "render/view/draw_request.h"
#include "render/view/map_services.h"
#include "render/view/map_view.h"
#include "render/view/render_slots.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_search.h"
#include "mapdb/road_topology.h"
#include "render/overlay/tmc_overlay.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/onekey/vks_service.h"
#include "hmi/screens/services/vks_menu_screens.h"
#include "hmi/screens/services/vks_screens.h"
#include "hmi/map_buttons.h"
#include "routeplan/route_store.h"
#include "tools/matchprobe/match_requests.h"
#include "tools/routekit/level_strategy.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "render3d/render3d_setup.h"
#include "render3d/render3d_slots.h"
#include "render3d/transitions/cube_transition.h"
#include "render3d/transitions/screen_transitions.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "core/config.h"
#include "platform/scratch.h"
#include "hmi/input_field.h"
#include "search/keyword_search.h"
#include "search/result_table.h"
#include "search/search_worker.h"

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Gives the end-to-end tests C-callable entry points into the running program. Some probes copy
// the state of a screen or an engine part into the caller's record; others issue a command, draw
// or time something, and then report what came of it. Probes that hook an observer or a function
// slot collect their figures through file-level variables, because the hooked functions take no
// context argument. Several change settings, options or slots for the length of a call and put
// them back near the end, so an early return added in between would leave the program altered. The
// name-search recorder swaps the screen table, replays typed steps on a timer and guards what its
// readers share with a lock.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeGps(NaviGpsProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    out->gpsFixState = g_MainSettings->GpsFixState;
    out->dateYear = g_MainSettings->CurrentDate.year;
    out->dateMonth = g_MainSettings->CurrentDate.month;
    out->dateDay = g_MainSettings->CurrentDate.day;
    out->clockSynced = g_ClockSynced;
    out->satellites = g_GpsSatellites;
    CurrentDateTime(out->clock, &out->clockFromGps);
    out->nightBySchedule = g_MainSettings->NightBySchedule;
    const MapDrawContext* view = CurrentMapView();
    // -1 stands for no map view, which a scheme numbered 0 could not show.
    out->mapColourScheme = view != nullptr ? view->colourScheme : -1;
    ClockHoursMinutes(&out->mapClockHours, &out->mapClockMinutes);
    out->fixUtc = g_CurrentGpsFix.utcTime;
    return 1;
}

namespace {

// The record that the three observers below fill. It is set just for the length of the MapViewDraw
// call in NaviProbeMapDraw; while it is null they return at once, so a call from any other frame
// records nothing.
NaviMapDrawProbe* s_Names = nullptr;

// Appends one placed name to the caller's array. The count stops at the capacity and later names
// are dropped, so a nameCount equal to nameCapacity may stand for a cut list.
void RecordName(const PlacedName* slot, const int32_t box[4]) {
    NaviMapDrawProbe* p = s_Names;
    if (p == nullptr || p->names == nullptr || p->nameCount >= p->nameCapacity) return;
    auto& out = p->names[p->nameCount++];
    out.kind = slot->kind;
    // The length copied is that of the record's field, not of the string, so the slot's text array
    // has to be at least as long as that field.
    std::memcpy(out.text, slot->text, sizeof out.text);
    std::memcpy(out.box, box, sizeof out.box);
    out.worldX = slot->worldX;
    out.worldY = slot->worldY;
}

// Does for the label engine's output what RecordName does for placed names, with its own array,
// count and capacity.
void RecordLabel(const DrawnLabel* d) {
    NaviMapDrawProbe* p = s_Names;
    if (p == nullptr || p->labels == nullptr || p->labelCount >= p->labelCapacity) return;
    auto& out = p->labels[p->labelCount++];
    out.kind = d->kind;
    out.cell = d->cell;
    out.classId = d->classId;
    std::memset(out.text, 0, sizeof out.text);
    // A null text gives an empty string. The last element is left at the 0 set just before, so a
    // text longer than the array is cut but still ends properly.
    for (size_t i = 0; d->text != nullptr && d->text[i] != 0 && i + 1 < std::size(out.text); ++i)
        out.text[i] = d->text[i];
    out.character = d->character;
    std::memcpy(out.box, d->box, sizeof out.box);
    out.worldX = d->world[0];
    out.worldY = d->world[1];
}

// Notes one cell of the label layout in call order, with the cached mark as the observer receives
// it. Cells past visitCapacity are dropped.
void RecordVisit(uint32_t cell, int32_t cached) {
    NaviMapDrawProbe* p = s_Names;
    if (p == nullptr || p->visits == nullptr || p->visitCount >= p->visitCapacity) return;
    p->visits[p->visitCount++] = {cell, cached};
}

} // namespace

// Draws one view through MapViewDraw with the caller's centre, scale and angle, past the screens
// and the settings, and collects names, labels, visited cells and pixels. The function answers 1
// once a draw was tried; whether the draw itself succeeded is in p->result.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeMapDraw(NaviMapDrawProbe* p) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (p == nullptr || nav == nullptr || ctx == nullptr || ctx->initialised == 0) return 0;
    const int16_t display = ctx->drawParams.displaySurface;
    // The rectangle's edges are inclusive, hence the + 1 in the sizes: 0 to 799 makes 800. The
    // starting values make width and height 0 if the call below writes nothing, as -1 - 0 + 1 is
    // 0.
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, display);
    p->width = r[2] - r[0] + 1;
    p->height = r[3] - r[1] + 1;
    MapViewSetParams(p->birdsEye, p->tilt, p->perspective, 0);
    MapRenderOptions& options = ctx->renderOptions;
    // A copy by value, taken before the first change; options itself refers to the live record, so
    // each assignment to it below acts on the program at once.
    const MapRenderOptions saved = options;
    if (p->poiListMode != 0) options.poiListMode = uint8_t(p->poiListMode);
    const RenderSlots savedSlots = g_RenderSlots;
    if (p->hideNames != 0) {
        // Clears the low byte of the flags and leaves the rest: 0x1234 becomes 0x1200. The
        // restoring after the draw puts back this same byte.
        options.displayFlags &= ~0xFFu;
        options.hideFlags |= 1;
    }
    if (p->labelPass != 0) options.roadNamePass = 1;
    // The whole slot table was copied above, so both entries changed here return to what they were
    // when savedSlots is written back after the draw.
    if (p->hideNames != 0 || p->hideMarkers != 0) {
        // The map screens' markers are no part of the map.
        g_RenderSlots.DrawUserPointsOverlay = g_DefaultRenderSlots.DrawUserPointsOverlay;
        g_RenderSlots.DrawManeuverArrowsOnMap = g_DefaultRenderSlots.DrawManeuverArrowsOnMap;
    }
    // The named views are the map alone: no screen's controls over it.
    SetNameObstacles(nullptr, 0);
    // Set, with the three counts at 0, before the observers are installed, so that the first call
    // already finds a record to write to and an empty list.
    s_Names = p;
    p->nameCount = 0;
    p->labelCount = 0;
    p->visitCount = 0;
    SetPlacedNameObserver(RecordName);
    SetLabelDrawObserver(RecordLabel);
    SetLabelLayoutObserver(RecordVisit);
    p->result = MapViewDraw(p->centreX, p->centreY, r[0], r[1], r[2], r[3], p->width / 2,
                            p->height / 2, p->scale, p->angle, p->force);
    // The observers must go before the function returns: the record belongs to the caller, and a
    // later frame of the program would otherwise write into memory that may be gone.
    SetLabelLayoutObserver(nullptr);
    SetLabelDrawObserver(nullptr);
    SetPlacedNameObserver(nullptr);
    s_Names = nullptr;
    // The fields are put back one by one, not as a whole record, so anything else that the draw
    // itself changed in the options stays.
    options.poiListMode = saved.poiListMode;
    options.roadNamePass = saved.roadNamePass;
    if (p->hideNames != 0) {
        // Joins the upper flag bits as the draw left them with the saved low byte: 0x5600 now and
        // 0x1234 saved give 0x5634.
        options.displayFlags = (options.displayFlags & ~0xFFu) | (saved.displayFlags & 0xFFu);
        options.hideFlags = saved.hideFlags;
    }
    g_RenderSlots = savedSlots;
    p->frameDrawn = ctx->frameDrawn;
    p->unitsPerPixelX = ctx->lastView.unitsPerPixelX;
    p->unitsPerPixelY = ctx->lastView.unitsPerPixelY;
    p->anchorX = p->width / 2; // the request's anchor
    p->anchorY = p->height / 2;
    const uint16_t* bits = GfxSurfaceBits(display);
    // The capacity counts pixels, not bytes, and the product is taken in 64 bits. A frame that
    // does not fit is left out whole, not cut, and the width and height already stored tell the
    // caller how much room it needs.
    const int64_t n = int64_t(p->width) * p->height;
    if (p->pixels != nullptr && bits != nullptr && n <= p->capacity)
        std::memcpy(p->pixels, bits, size_t(n) * sizeof(uint16_t));
    // Counts the engine's blocks that are still in use once the draw is over, so blocks that a
    // frame keeps show up as a rising number over repeated calls.
    p->engineBlocks = 0;
    if (nav->mapInstance != nullptr && nav->mapInstance->pool != nullptr) {
        const MemPool* pool = nav->mapInstance->pool;
        // pool->blocks is a byte offset from the start of the pool, not a pointer, hence the
        // arithmetic on bytes before the cast to the block table.
        const auto* blocks = reinterpret_cast<const PoolBlock*>(
            reinterpret_cast<const uint8_t*>(pool) + pool->blocks);
        for (uint32_t i = 0; i < pool->blockCount; ++i)
            if (blocks[i].state == PTR_USED && blocks[i].funcId == FUNC_ENGINE) ++p->engineBlocks;
    }
    return 1;
}

// Makes the caller's route the program's current one and hands back the twelve road service
// entries.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeRoute(NaviRouteProbe* p) {
    NavContext* nav = GetNavContext();
    if (p == nullptr || nav == nullptr) return 0;
    // The pointer itself is stored, so the route has to outlive its use by the program. The former
    // pointer is not kept here; a caller that needs it must have it already. A null route is taken
    // as it is.
    nav->route = p->route;
    for (int32_t i = 0; i < 12; ++i)
        p->services[i] = nav->roadServices.slots[i];
    return 1;
}

// Draws one outlined polyline on the display surface over whatever lies there, then copies the
// surface. Nothing is cleared or redrawn first, so the pixels show the line on top of the last
// frame.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeOverlayPolyline(NaviOverlayProbe* p) {
    MapDrawContext* ctx = CurrentMapView();
    if (p == nullptr || ctx == nullptr || ctx->initialised == 0) return 0;
    const int16_t display = ctx->drawParams.displaySurface;
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, display);
    p->width = r[2] - r[0] + 1;
    p->height = r[3] - r[1] + 1;
    p->result = DrawOverlayPolyline(p->colour, p->outlineColour, p->lineWidth, p->outlineWidth,
                                    p->points, p->count, display);
    const uint16_t* bits = GfxSurfaceBits(display);
    const int64_t n = int64_t(p->width) * p->height;
    if (p->pixels != nullptr && bits != nullptr && n <= p->capacity)
        std::memcpy(p->pixels, bits, size_t(n) * sizeof(uint16_t));
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeParams(NaviParamsProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // The record's two byte arrays mirror the program's own layouts. These checks stop the build
    // when one side changes size, before a copy could run past the end or drop fields.
    static_assert(sizeof out->vehicle == sizeof g_VehicleState);
    static_assert(sizeof out->settings == MAIN_SETTINGS_SAVED);
    std::memcpy(out->vehicle, &g_VehicleState, sizeof out->vehicle);
    // Just the leading MAIN_SETTINGS_SAVED bytes are copied; what the settings record holds beyond
    // them does not reach the test.
    std::memcpy(out->settings, g_MainSettings, sizeof out->settings);
    return 1;
}

// Drives the demo by hand in place of its own messages: code 0 starts a run, any other code
// advances it by one message and one round of the guidance voice. Both answer with the demo
// point's end mark, so a caller can step until it changes.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeDemoDrive(int32_t code) {
    if (code == 0) {
        // The field is a plain int8_t; atomic_ref makes this one store atomic, so a thread that
        // reads it atomically sees the whole value without the field changing its type.
        std::atomic_ref<int8_t>(g_VehicleState.stateByte).store(2);
        // Position and heading are kept before the message is sent, so they describe the car as it
        // was before the start message is handled.
        g_SimulationSavedX = g_VehicleState.x;
        g_SimulationSavedY = g_VehicleState.y;
        g_SimulationSavedHeading = g_VehicleState.heading;
        OnServiceMessage(0, reinterpret_cast<win::LPARAM>(&g_DemoPoint));
        return g_DemoPoint.end;
    }
    OnServiceMessage(1, reinterpret_cast<win::LPARAM>(&g_DemoPoint));
    RunGuidanceVoice();
    return g_DemoPoint.end;
}

// Answers with SaveParams' own result, so a 0 here does not have the meaning of a refused call
// that it has in the probes that fill a record.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeSaveParams(uint32_t mask) {
    return SaveParams(mask);
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbePlanner(NaviPlannerProbe* out) {
    NavContext* nav = GetNavContext();
    const RoutePlanContext* plan = nav != nullptr ? nav->routePlan : nullptr;
    // A plan that is not null proves that nav is not null either, since plan was taken through it.
    // That is why the last test can read nav->route without a check of its own.
    if (out == nullptr || plan == nullptr || nav->route == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    out->plannerBytes = int32_t(RoutePlanContextSize());
    // True when the planner works on the very same route and link table as the program's store,
    // compared by address and not by contents, and has its waypoints.
    out->boundToStore =
        plan->route == nav->route && plan->links == nav->route->links && plan->waypoints != nullptr;
    out->mode = plan->mode;
    out->endpointLimit = plan->endpointLimit;
    out->arenaHeld = plan->arena != nullptr;
    out->mapBytes = nav->mapInstanceSize;
    const PlannedRoute* route = nav->route;
    out->present = route->present;
    out->sections = int32_t(route->list->count);
    out->criterion = route->list->criterion;
    if (plan->waypoints != nullptr) {
        out->startX = plan->waypoints->startX;
        out->startY = plan->waypoints->startY;
        out->waypointCriterion = plan->waypoints->criterion;
        // Limited to 11 points. They lie in pairs in the array, so point 2 has its x at index 4
        // and its y at index 5.
        out->pointCount = std::min<int32_t>(plan->waypoints->pointCount, 11);
        for (int32_t i = 0; i < out->pointCount; ++i) {
            out->pointXY[2 * i] = plan->waypoints->points[i].x;
            out->pointXY[2 * i + 1] = plan->waypoints->points[i].y;
        }
    }
    // Lays the links of successive sections one after another in driving order. The inner test
    // stops the copy at 4096 records; the outer loop still runs on but adds nothing more.
    for (uint32_t s = 0; s < route->list->count; ++s) {
        const RouteSection& section = route->list->sections[s];
        for (uint32_t k = 0; k < RouteSectionLinkCount(section) && out->recordCount < 4096; ++k) {
            const RouteLinkRecord& r = *RouteSectionLink(*route->list, section, k);
            // The braces fill the fields by position: cell, link, direction, level, x, y. A change
            // in the order of NaviPlannerRecord's fields has to be followed here.
            out->records[out->recordCount++] = NaviPlannerRecord{
                r.cell, r.link, uint8_t(RouteLinkDirection(r)), uint8_t(RouteLinkLevel(r)),
                r.x,    r.y};
        }
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeGuidance(NaviGuidanceProbe* out) {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (out == nullptr || g == nullptr) return 0;
    // Zero is what stays where an optional part is missing: an empty ring, no progress table or no
    // route. A reader cannot tell such a 0 from a true 0 except through ringCount and listed.
    std::memset(out, 0, sizeof *out);
    out->ringCount = g->ring.count;
    if (const RouteLinkEntry* f = RingFirstChecked(g)) {
        out->firstCell = f->cellId;
        out->firstLink = EntryLink(*f);
        out->firstSection = uint16_t(EntrySection(*f));
        out->firstLength = EntryLength(*f);
    }
    if (g->ring.progress != nullptr) {
        out->sectionStartX = g->ring.progress[0].startX;
        out->sectionStartY = g->ring.progress[0].startY;
    }
    // The start as the stored route gives it, next to the start that the ring's progress table
    // gives above, so that the two can be compared.
    if (nav->route != nullptr && nav->route->list != nullptr && nav->route->list->count > 0) {
        const RouteSection& s = nav->route->list->sections[0];
        out->routeStartX = s.firstPointX;
        out->routeStartY = s.firstPointY;
        out->routeFirstMetres = s.firstMetres;
    }
    out->listed = GetUpcomingManeuverCount(nav);
    // At most three manoeuvres are read; listed still gives the full number, so it may be larger
    // than the entries filled.
    for (int16_t i = 0; i < 3 && i < out->listed; ++i) {
        ManeuverInfo m;
        out->answered[i] = GetUpcomingManeuver(nav, i, &m);
        out->type[i] = m.type;
        out->subtype[i] = m.subtypeWord & MANEUVER_SUBTYPE_MASK;
        out->distance[i] = m.distance;
        out->x[i] = m.x;
        out->y[i] = m.y;
        const UpcomingManeuver& full = g->slots[i];
        // Pictures are asked for just with type 8 and subtype 1; for other manoeuvres the picture
        // fields keep their 0. The subtype is compared after masking, because subtypeWord carries
        // other bits too.
        if (m.type == 8 && (m.subtypeWord & MANEUVER_SUBTYPE_MASK) == 1) {
            GetManeuverPictureIds(&full, &out->picture[i][0], &out->picture[i][1],
                                  &out->picture[i][2]);
            out->pictureSteps[i] = full.stepCount;
            out->pictureIds[i] = full.exitCount;
        }
    }
    out->remainingDistance = g->remainingDistance;
    int32_t seconds = 0;
    // Set after the clearing, so that a call which writes no distance leaves -1 and not a
    // believable 0. The seconds are required by the call but not reported.
    out->toDestination = -1;
    GetRemainingToDestination(&out->toDestination, &seconds);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeSpeechVoice(int32_t on) {
    if (g_MainSettings == nullptr) return 0;
    // Any value but 0 counts as on and is stored as 1.
    g_MainSettings->TtsVoiceOn = uint16_t(on != 0 ? 1 : 0);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRouteDetail(NaviRouteDetailProbe* p) {
    // The record's arrays are copied whole below, so their sizes must match the screen's. The
    // second check divides bytes by 2 because the text is in 16-bit units.
    static_assert(sizeof p->state == ROUTE_DETAIL_CONTROLS);
    static_assert(sizeof p->rowText[0] / 2 == ROUTE_DETAIL_TEXT_UNITS);
    const RouteDetailView v = GetRouteDetailView();
    p->currentScreen = GetCurrentScreen();
    p->pageStart = v.pageStart;
    p->focus = v.focus;
    std::memcpy(p->state, v.state, sizeof p->state);
    std::memcpy(p->rowText, v.rowText, sizeof p->rowText);
    std::memcpy(p->rowIcon, v.rowIcon, sizeof p->rowIcon);
    std::memcpy(p->rowTraffic, v.rowTraffic, sizeof p->rowTraffic);
    std::memcpy(p->totalDistance, v.totalDistance, sizeof p->totalDistance);
    std::memcpy(p->totalTime, v.totalTime, sizeof p->totalTime);
    p->selectedRow = g_RouteDetailRow;
    p->selectedKind = GetSelectedRouteItemKind();
    p->itineraryOpen = g_RouteItinerary != nullptr ? 1 : 0;
    // The highest value marks that no link is known, since 0 could be a real cell or link number.
    // It stays when no itinerary is open, when no row is chosen, or when the detail call answers
    // other than 0.
    p->selectedCell = p->selectedLink = 0xFFFFFFFFu;
    if (g_RouteItinerary != nullptr && g_RouteDetailRow >= 0) {
        uint32_t cell = 0, link = 0;
        if (ItineraryGetItemDetail(g_RouteItinerary, int16_t(g_RouteDetailRow), &cell, &link) ==
            0) {
            p->selectedCell = cell;
            p->selectedLink = link;
        }
    }
    // The backup entry's fields are copied whether or not a backup is held, so they mean something
    // just when backupValid says so.
    p->backupValid = g_RouteBackupValid;
    const RoutePlanEntry& e = g_RouteBackupEntry;
    p->backupStartX = e.start.x;
    p->backupDestinationX = e.destination.x;
    p->backupViaCount = e.viaCount;
    p->backupAvoidCount = e.avoidCount;
    p->backupMetres = e.distance;
    p->backupSeconds = e.time;
    const MainSettings* s = g_MainSettings;
    p->avoidCount = s->AvoidPointCount;
    // The three slots are read whatever avoidCount says; the valid field of each tells whether it
    // holds a point.
    for (int32_t i = 0; i < 3; ++i) {
        p->avoidValid[i] = int32_t(s->AvoidPoints[i].valid);
        p->avoidX[i] = s->AvoidPoints[i].x;
        p->avoidY[i] = s->AvoidPoints[i].y;
    }
    return 1;
}

// Redraws count times and gives the total in microseconds, the paging commands included. The
// steady clock is used because it does not jump when the system time is set.
extern "C" __attribute__((visibility("default"))) int64_t NaviProbeTimedRedraws(int32_t count,
                                                                                int32_t pageStep) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i) {
        // With pageStep set, each round turns a page first, so that different rows are drawn. On
        // any other screen the step is skipped and the same screen is redrawn.
        if (pageStep != 0 && GetCurrentScreen() == ROUTE_DETAIL_SCREEN) {
            const int32_t page = GetRouteDetailView().pageStart;
            RouteDetailCommand(RD_NEXT_PAGE);
            // A page start that did not move means that the last page was reached, so the list is
            // paged back to the top. With starts 0, 6 and 12, three presses give 6, 12 and again
            // 12, and then the loop returns to 0.
            if (GetRouteDetailView().pageStart == page)
                while (GetRouteDetailView().pageStart > 0)
                    RouteDetailCommand(RD_PREVIOUS_PAGE);
        }
        RedrawScreen();
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Times one place lookup per point: what equal to 0 takes the described position, any other value
// the district path. The points come as x, y pairs, so xy holds 2 * n values and nanos needs n.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeTimedPlaceTexts(int32_t what, const int32_t* xy, int32_t n, int64_t* nanos) {
    if (xy == nullptr || nanos == nullptr || n < 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
        // The buffers are cleared before the clock starts, so the time covers just the lookup. In
        // the second branch text serves as the buffer for the third name.
        char16_t text[DISTRICT_PATH_NAME_CHARS] = {};
        char16_t province[DISTRICT_PATH_NAME_CHARS] = {}, city[DISTRICT_PATH_NAME_CHARS] = {};
        int32_t levels = 0;
        const auto start = std::chrono::steady_clock::now();
        if (what == 0)
            DescribePosition(xy[2 * i], xy[2 * i + 1], text);
        else
            DistrictPathAtPoint(xy[2 * i], xy[2 * i + 1], province, city, text, &levels);
        nanos[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    }
    return 1;
}

// Draws the flat map at one scale level, then reads the description and the district path of each
// point against that frame. Level and view mode are put back at the end. upp must have room for
// three values: the units per pixel across and down, and the mode drawn.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePlaceTexts(int32_t scaleLevel, const int32_t* xy, int32_t n, NaviPlaceText* out,
                    int32_t* upp) {
    MapDrawContext* view = CurrentMapView();
    if (xy == nullptr || out == nullptr || upp == nullptr || n < 0 || g_MainSettings == nullptr ||
        view == nullptr)
        return 0;
    const int32_t savedLevel = GetScaleLevel();
    const auto savedMode = g_MainSettings->MapViewMode;
    // A refused level returns here, before the view mode or a redraw request was touched, so there
    // is nothing to undo.
    if (SetScaleLevel(uint32_t(scaleLevel)) != 0) return 0;
    // The flat north-up map of the point screens (a bird's-eye frame lists only its own cells).
    g_MainSettings->MapViewMode = 0;
    // Request and redraw mode together ask for a new map frame; the scale figures and the lookups
    // below depend on the frame that RedrawScreen has just made.
    g_MainSettings->MapRedrawRequest = 1;
    SetRedrawMode(1);
    RedrawScreen();
    upp[0] = view->lastView.unitsPerPixelX;
    upp[1] = view->lastView.unitsPerPixelY;
    upp[2] = view->lastView.mode;
    char16_t names[3][DISTRICT_PATH_NAME_CHARS] = {};
    int32_t levels = 0;
    // A point in no district leaves no usable cache entry.
    DistrictPathAtPoint(0, 0, names[0], names[1], names[2], &levels);
    for (int32_t i = 0; i < n; ++i) {
        NaviPlaceText& t = out[i];
        std::memset(&t, 0, sizeof t);
        const int32_t x = xy[2 * i], y = xy[2 * i + 1];
        // Just DescribePosition lies between the two clock readings. The district lookup follows
        // outside them and does not add to describeMicros.
        const auto start = std::chrono::steady_clock::now();
        t.described = DescribePosition(x, y, t.text);
        t.describeMicros = int32_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
        t.district = DistrictPathAtPoint(x, y, t.names[0], t.names[1], t.names[2], &t.levels);
        double mx = 0, my = 0;
        MetresPerUnit(x, y, &mx, &my);
        // Turns metres per unit into units per 1024 metres: at 0.5 metres per unit this is 2048. A
        // size of 0 gives 0 instead of a division by zero.
        t.unitsPer1024mX = mx > 0 ? int32_t(1024 / mx) : 0;
        t.unitsPer1024mY = my > 0 ? int32_t(1024 / my) : 0;
    }
    // The earlier view is set and a redraw requested, but nothing is drawn here: the flat frame
    // stays on the display until the program's next redraw.
    SetScaleLevel(uint32_t(savedLevel));
    g_MainSettings->MapViewMode = savedMode;
    g_MainSettings->MapRedrawRequest = 1;
    return 1;
}

// Centres the map at a point, draws one frame and then times count draws of the plug-in points
// alone over that frame. The answer is the wall time in microseconds, or -1 when the view, the
// settings or the level are not to be had.
extern "C" __attribute__((visibility("default"))) int64_t
NaviProbeTimedPluginDraws(int32_t scaleLevel, int32_t x, int32_t y, int32_t count, int32_t out[3]) {
    MapDrawContext* view = CurrentMapView();
    MainSettings* s = g_MainSettings;
    if (view == nullptr || s == nullptr || out == nullptr ||
        SetScaleLevel(uint32_t(scaleLevel)) != 0)
        return -1;
    // The map moved off the car, as a drag leaves it.
    const int32_t follows = g_MapFollowsVehicle;
    // Cleared before the centre is set, so that the redraw uses the point given here. The flag is
    // put back at the end, while the scale level and the centre stay as set.
    g_MapFollowsVehicle = 0;
    s->MapCentreX = x;
    s->MapCentreY = y;
    s->MapRedrawRequest = 1;
    SetRedrawMode(1);
    RedrawScreen();
    // A copy, so each timed draw gets the same frame even if the program's last view should change
    // in between.
    const ViewTransform frame = view->lastView;
    const int16_t surface = GetDisplaySurface();
    timespec cpu0{}, cpu1{};
    // Processor time of this thread is taken beside the wall time; a wide gap between the two
    // means that the thread was waiting and not drawing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i)
        PluginPoiDraw(&frame, frame.worldRect, frame.screenRect, 0, 0, surface);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    g_MapFollowsVehicle = follows;
    out[0] = g_PluginPoiLayer.loadedCount;
    out[1] = frame.centreX;
    out[2] = frame.centreY;
    out[3] = int32_t((int64_t(cpu1.tv_sec) - cpu0.tv_sec) * 1000000 +
                     (int64_t(cpu1.tv_nsec) - cpu0.tv_nsec) / 1000);
    return micros;
}

// Asks for a new map frame before each round, where NaviProbeTimedRedraws leaves it to what the
// program has pending. The difference between the two shows what the map itself costs.
extern "C" __attribute__((visibility("default"))) int64_t NaviProbeTimedFullRedraws(int32_t count) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i) {
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
        SetRedrawMode(1);
        RedrawScreen();
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeScreen() {
    return GetCurrentScreen();
}

namespace {

// The FNV-1a step over n bytes: exclusive-or with the byte, then multiply by the 32-bit prime,
// with the overflow wrapping as unsigned arithmetic does. Handing in an earlier result as h
// continues it, so two calls give the digest of both blocks laid end to end.
uint32_t Digest(uint32_t h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

// The stored route as a copy lays it out: the sections, then the records.
uint32_t StoreDigest(const PlannedRoute* route) {
    // 0 doubles as the mark for no route. CompareSlots therefore asks for a slot digest other than
    // 0 before it counts two equal digests as a match.
    if (route == nullptr || route->present == 0 || route->list->count == 0) return 0;
    uint32_t h =
        Digest(2166136261u, route->list->sections, route->list->count * sizeof(RouteSection));
    // A negative link count is raised to 0 first; converted to size_t as it stands, it would
    // become a huge length.
    return Digest(h, route->links,
                  size_t(std::max<int16_t>(route->linkCount, 0)) * sizeof(RouteLinkRecord));
}

// Digests one alternative's buffer in the order StoreDigest uses, sections and then records, so
// that the same route gives the same number from either place.
uint32_t SlotDigest(const MultiRouteSet* set, int32_t i) {
    // words[0] holds the number of sections. A count outside 1 to 11, or a missing buffer, gives
    // the same 0 as an empty store.
    const uint32_t n = set->headers[i].words[0];
    if (set->buffers[i] == nullptr || n < 1 || n > 11) return 0;
    const auto* sections = reinterpret_cast<const RouteSection*>(set->buffers[i]);
    // The buffer does not state its number of records, so it is summed from the sections. Two
    // sections with 30 and 12 links mean 42 records, starting right after the second section.
    uint32_t records = 0;
    for (uint32_t s = 0; s < n; ++s)
        records += RouteSectionLinkCount(sections[s]);
    uint32_t h = Digest(2166136261u, sections, n * sizeof(RouteSection));
    return Digest(h, set->buffers[i] + n * sizeof(RouteSection), records * sizeof(RouteLinkRecord));
}

// Copies the route, the alternatives, the message box and the route points into the record. It
// reads the context, the settings and the engine parameters without tests of its own;
// NaviProbeRouteCommand has checked them before calling.
void ReadRouteState(NaviRouteCommandProbe* p) {
    NavContext* nav = GetNavContext();
    const PlannedRoute* route = nav->route;
    p->currentScreen = GetCurrentScreen();
    p->singleRoute = g_MainSettings->RouteOptionA;
    p->skipOverview = g_MainSettings->RouteOptionB;
    p->requestCriterion = g_EngineParams->routeRequest.criterion;
    p->present = route != nullptr ? route->present : 0;
    p->criterion = route != nullptr ? route->list->criterion : 0;
    p->recordCount = route != nullptr ? route->linkCount : 0;
    p->routeDigest = StoreDigest(route);
    // Without a set of alternatives these fields are not written and keep what the caller had in
    // them.
    if (const MultiRouteSet* set = g_MultiRouteSet) {
        p->routes = set->count;
        p->selected = set->selected;
        for (int32_t i = 0; i < 4; ++i) {
            p->slotCriterion[i] = set->headers[i].words[1];
            p->slotDigest[i] = SlotDigest(set, i);
            p->slotDistance[i] = set->distances[i];
        }
    }
    std::memcpy(p->message, g_MessageBoxRequest.text, sizeof p->message);
    p->messageOwner = g_MessageBoxRequest.owner;
    // The control array belongs to the screen being shown, so controls 1 and 2 are the box's two
    // buttons just while the box is up. On other screens the four positions are left alone.
    if (p->currentScreen == MESSAGE_BOX_SCREEN) {
        const ControlRecord& yes = g_ControlArray[1];
        const ControlRecord& no = g_ControlArray[2];
        p->yesX = (yes.left + yes.right) / 2;
        p->yesY = (yes.top + yes.bottom) / 2;
        p->noX = (no.left + no.right) / 2;
        p->noY = (no.top + no.bottom) / 2;
    }
    const MainSettings* s = g_MainSettings;
    p->startX = s->StartPoint.x;
    p->startY = s->StartPoint.y;
    p->viaValid = int32_t(s->ViaPoints[0].valid);
    p->viaX = s->ViaPoints[0].x;
    p->viaY = s->ViaPoints[0].y;
    p->destinationX = s->Destination.x;
    p->destinationY = s->Destination.y;
    p->avoidCount = s->AvoidPointCount;
    p->avoidKind = int32_t(s->AvoidPoints[0].valid);
    p->avoidedLinks = g_EngineParams->routeRequest.avoidedLinkCount;
    p->oldDestinations = s->OldDestinationCount;
    p->droppedChunks = NmeaDroppedChunks();
    // The old destinations are packed bytes: two bytes of header, then records of fixed length. In
    // the first record the kind lies at byte 2, x at 6 and y at 10. Those places are not aligned
    // for 32-bit reads, hence memcpy.
    for (int32_t i = 0; i < 3; ++i) {
        const uint8_t* r = s->OldDestinationArea + 2 + i * OLD_DESTINATION_BYTES;
        std::memcpy(&p->oldDestinationKind[i], r, 4);
        std::memcpy(&p->oldDestinationX[i], r + 4, 4);
    }
}

// The stored route's records expanded to base links, in driving order.
std::vector<RouteLinkRecord> BaseRecords(const PlannedRoute* route) {
    std::vector<RouteLinkRecord> out;
    if (route == nullptr || route->present == 0) return out;
    // One working buffer and one output buffer serve the whole loop, so they are allocated once. A
    // single route record can give 1024 base links at most.
    std::vector<LinkListEntry> work(EXPANSION_WORK_LINKS);
    std::vector<RouteLinkRecord> part(1024);
    for (int32_t i = 0; i < route->linkCount; ++i) {
        const RouteLinkRecord& r = route->links[i];
        int32_t n = 0;
        // A record whose expansion fails is passed over, so the list may then be shorter than the
        // drive. The order of the remaining links is unchanged.
        if (RoutePlan_ExpandToRecords(r.cell, int16_t(r.link), int32_t(RouteLinkDirection(r)),
                                      work.data(), EXPANSION_WORK_LINKS, part.data(), 1024,
                                      &n) == 0)
            out.insert(out.end(), part.begin(), part.begin() + n);
    }
    return out;
}

// Answers two questions about the link that the caller names, then picks a link near the middle of
// the route, whose place a test can use for its next command.
void ReadMiddleLink(NaviRouteCommandProbe* p) {
    const std::vector<RouteLinkRecord> bases = BaseRecords(GetNavContext()->route);
    // routeUsesLink looks among the expanded base links, routeHasRecord further down among the
    // records as stored. One stored record may stand for several base links, so the first can be 1
    // while the second is 0.
    p->routeUsesLink = 0;
    for (const RouteLinkRecord& r : bases)
        if (r.cell == p->lookCell && r.link == p->lookLink) p->routeUsesLink = 1;
    p->routeHasRecord = 0;
    const PlannedRoute* route = GetNavContext()->route;
    for (int32_t i = 0; route != nullptr && route->present != 0 && i < route->linkCount; ++i)
        if (route->links[i].cell == p->lookCell && route->links[i].link == p->lookLink)
            p->routeHasRecord = 1;
    // From the middle on, the first base link with a shape of three points or more.
    for (size_t i = bases.size() / 2; i < bases.size(); ++i) {
        GeoPoint shape[256];
        // The count goes in as the room in shape and comes back as the number of points.
        int32_t n = 256;
        if (GetLinkShapePoints(int32_t(bases[i].cell), bases[i].link, &n, shape) <= 0 || n < 3)
            continue;
        p->middleCell = bases[i].cell;
        p->middleLink = bases[i].link;
        // The middle point is never an end of the link: with 3 points it is index 1, with 4 it is
        // index 2. If no link from the middle on qualifies, the four fields keep their former
        // values.
        p->middleX = shape[n / 2].x;
        p->middleY = shape[n / 2].y;
        return;
    }
}

// Plans the route afresh for each of the four criteria and compares the result with the
// alternative in the matching slot. The entries read 1 for equal, 0 for different or an empty
// slot, and -1 when planning failed. The store is left with whatever the last plan put there.
void CompareSlots(NaviRouteCommandProbe* p) {
    RouteRequest& r = g_EngineParams->routeRequest;
    const uint32_t criterion = r.criterion, toll = r.tollFlag;
    // The position in this list is the slot number: criterion 16 belongs to slot 2. It is also the
    // one that is planned with the toll flag set.
    static constexpr uint32_t kCriteria[4] = {1, 8, 16, 2};
    for (int32_t i = 0; i < 4; ++i) {
        r.criterion = kCriteria[i];
        r.tollFlag = kCriteria[i] == 16 ? 1 : 0;
        // Taken before the plan starts, so that planning could not change the slot between its
        // digest and the comparison.
        const uint32_t slot = g_MultiRouteSet != nullptr ? SlotDigest(g_MultiRouteSet, i) : 0;
        p->slotEqualsPlan[i] = StartRoutePlan(&r) != 0
                                   ? -1
                                   : (slot != 0 && StoreDigest(GetNavContext()->route) == slot);
    }
    // Criterion and toll flag belong to the live route request, so they go back to what the
    // program had once the four plans are done.
    r.criterion = criterion;
    r.tollFlag = toll;
}

} // namespace

// Runs one route command as a screen would, follows it to the screen it answers with, and then
// reads the state back. The answer 1 says that the command was accepted for trying; its own result
// is in p->result.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRouteCommand(NaviRouteCommandProbe* p) {
    NavContext* nav = GetNavContext();
    if (p == nullptr || nav == nullptr || nav->route == nullptr || g_MainSettings == nullptr ||
        g_EngineParams == nullptr)
        return 0;
    // These commands take their point from the map centre. The test relies on the enumerators from
    // NAVI_ROUTE_VIA to NAVI_ROUTE_FROM_SCREEN lying next to each other; one inserted between them
    // would also move the map.
    if (p->command >= NAVI_ROUTE_VIA && p->command <= NAVI_ROUTE_FROM_SCREEN) {
        g_MainSettings->MapCentreX = p->x;
        g_MainSettings->MapCentreY = p->y;
    }
    // Just commands that answer with a screen number write next. The starting value, like any
    // answer of 0 or less, keeps the current screen.
    int32_t next = -2;
    switch (p->command) {
    case NAVI_ROUTE_ALTERNATIVES:
        // The result is recorded but not taken as a screen to go to, unlike the results of the
        // commands that also set next.
        p->result = PlanRouteAlternatives(p->screen, p->param, 0);
        break;
    case NAVI_ROUTE_SELECT:
        next = p->result = SelectAlternativeRoute(p->screen);
        break;
    case NAVI_ROUTE_VIA:
        next = p->result = SetViaPointWithConfirm(p->screen, p->param);
        break;
    case NAVI_ROUTE_AVOID:
        next = p->result = SetAvoidPointWithConfirm(p->screen, p->param);
        break;
    case NAVI_ROUTE_START:
        next = p->result = SetStartWithConfirm(p->screen, p->param);
        break;
    case NAVI_ROUTE_FROM_SCREEN:
        next = p->result = PlanRouteFromScreen(p->screen, p->param);
        break;
    case NAVI_ROUTE_COMPARE_SLOTS:
        CompareSlots(p);
        break;
    case NAVI_ROUTE_BACKUP_SAVE:
        p->result = RouteBackupSave();
        break;
    case NAVI_ROUTE_BACKUP_RESTORE:
        p->result = RouteBackupRestore();
        break;
    case NAVI_ROUTE_CLEAR:
        p->result = RoutePlan_ClearRoute(nav);
        break;
    case NAVI_ROUTE_SWITCH:
        next = p->result = SwitchScreen(GetCurrentScreen(), p->screen);
        break;
    default:
        break;
    }
    // As the screen manager takes an input handler's answer.
    if (next > 0 && next != GetCurrentScreen()) SetCurrentScreen(next);
    // Reading and comparing do not redraw, so they leave the shown picture alone.
    if (p->command != NAVI_ROUTE_READ && p->command != NAVI_ROUTE_COMPARE_SLOTS) RedrawScreen();
    // Read after the screen change and the redraw, so the record describes the screen that the
    // command led to, including its message box buttons.
    ReadRouteState(p);
    ReadMiddleLink(p);
    return 1;
}

// Reports what the road name bar caches and asks the lookups again at the cached point, so a test
// can hold the shown name against its sources. The answer is the cache's valid mark, so 0 may also
// mean an invalid cache with the record filled.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRoadNameBar(NaviRoadNameBarProbe* out) {
    if (out == nullptr) return 0;
    *out = NaviRoadNameBarProbe{};
    std::memcpy(out->name, g_RoadNameBarCache.name, sizeof out->name);
    out->queryX = g_RoadNameBarCache.x;
    out->queryY = g_RoadNameBarCache.y;
    out->rect[0] = g_RoadNameBarRect.x;
    out->rect[1] = g_RoadNameBarRect.y;
    out->rect[2] = g_RoadNameBarRect.w;
    out->rect[3] = g_RoadNameBarRect.h;
    RoadHit hits[8];
    out->nearCount = FindRoadsNearPoint(out->queryX, out->queryY, 200, hits, 8);
    // A negative answer is an error code, not a count, and is reported as no roads.
    if (out->nearCount < 0) out->nearCount = 0;
    for (int32_t i = 0; i < out->nearCount && i < 8; ++i)
        std::memcpy(out->nearNames[i], hits[i].name, sizeof hits[i].name);
    const char16_t* notice = DistrictNoticeText();
    // The record was cleared above, so stopping one short of the array leaves the closing 0 in
    // place. A null notice copies nothing.
    for (size_t i = 0; notice != nullptr && notice[i] != 0 && i + 1 < std::size(out->notice); ++i)
        out->notice[i] = notice[i];
    out->placeResult = DescribePosition(out->queryX, out->queryY, out->place);
    return g_RoadNameBarCache.valid;
}

// Looks up the nearest road line for each point in one call. The answer 1 covers the whole array;
// whether a road was found for a point is in that point's own result.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRoadAt(NaviRoadAtProbe* points, int32_t count, int32_t tolerancePixels) {
    MapDrawContext* ctx = CurrentMapView();
    if (points == nullptr || ctx == nullptr || ctx->initialised == 0) return 0;
    for (int32_t i = 0; i < count; ++i) {
        NaviRoadAtProbe& p = points[i];
        p.result = FindNearestRoadLine(p.x, p.y, tolerancePixels, &p.cell, &p.line, &p.distance);
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeLabelEngine(NaviLabelEngineProbe* p) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    LabelEngine* engine = nav != nullptr ? GetLabelEngine(nav) : nullptr;
    if (p == nullptr || ctx == nullptr || ctx->initialised == 0 || engine == nullptr) return 0;
    p->ready = engine->ready;
    // The callback table starts at option 101, so an option number is turned into an index by
    // taking 101 off.
    const LabelCallback measure = engine->callbacks[LABEL_OPTION_MEASURE_BOX - 101];
    const LabelCallback draw = engine->callbacks[LABEL_OPTION_DRAW_BOX - 101];
    // Compares addresses: 1 means that the engine holds the program's own two shield functions,
    // and not some other pair.
    p->shieldPainter = measure == reinterpret_cast<LabelCallback>(&MeasureShieldLabel) &&
                       draw == reinterpret_cast<LabelCallback>(&DrawShieldLabel);
    const int16_t display = ctx->drawParams.displaySurface;
    const char16_t* numbers[2] = {u"G015", u"S228"};
    for (int32_t i = 0; i < 2; ++i) {
        // -1 stays when the engine lacks one of the two callbacks, so it reads as not called.
        p->measured[i] = p->drawn[i] = -1;
        if (measure == nullptr || draw == nullptr) continue;
        // The table keeps callbacks under one general type. The pointer must be cast back to the
        // function's true signature before the call, as calling through another type is undefined.
        // The second test number is drawn 400 pixels to the right of the first, at x 600 against
        // 200.
        p->measured[i] = reinterpret_cast<decltype(&MeasureShieldLabel)>(measure)(
            5000, 58, numbers[i], 4, &p->width[i], &p->height[i]);
        p->drawn[i] = reinterpret_cast<decltype(&DrawShieldLabel)>(draw)(
            5000, 58, numbers[i], 4, 200 + 400 * i, 100, display);
    }
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, display);
    const int64_t n = int64_t(r[2] - r[0] + 1) * (r[3] - r[1] + 1);
    const uint16_t* bits = GfxSurfaceBits(display);
    if (p->pixels != nullptr && bits != nullptr && n <= p->capacity)
        std::memcpy(p->pixels, bits, size_t(n) * sizeof(uint16_t));
    return 1;
}

// Reports whether the picture thread and its two events exist. It does not wait on them or signal
// them, so it can be asked at any moment without disturbing a decode.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePictureThread(NaviPictureThreadProbe* out) {
    if (out == nullptr) return 0;
    out->thread = g_PictureThread != nullptr ? 1 : 0;
    out->requestEvent = g_PictureRequestEvent != nullptr ? 1 : 0;
    out->doneEvent = g_PictureDoneEvent != nullptr ? 1 : 0;
    out->stopWord = g_PictureThreadStop.load();
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeJunctionPanel(NaviJunctionPanelProbe* out) {
    NavContext* nav = GetNavContext();
    if (out == nullptr || nav == nullptr || nav->guidance == nullptr) return 0;
    // The car's fields and those of the next manoeuvre are written under conditions below; without
    // a vehicle or a coming manoeuvre they read 0.
    std::memset(out, 0, sizeof *out);
    out->panelMode = g_JunctionPanelMode;
    out->viewMode = GetJunctionViewMode(nav);
    out->pictureState = GetJunctionPictureState();
    const DecodedPicture d = GetDecodedPicture();
    out->decodedWidth = int32_t(d.width);
    out->decodedHeight = int32_t(d.height);
    // Takes bits 25 and 26 of the flags as a number from 0 to 3: with just bit 26 set, the shift
    // gives 2.
    out->routeState = nav->vehicle != nullptr ? (nav->vehicle->flags >> 25) & 3u : 0;
    if (nav->vehicle != nullptr) {
        out->carX = nav->vehicle->x;
        out->carY = nav->vehicle->y;
        out->carCell = nav->vehicle->cell;
        out->carLink = nav->vehicle->link;
    }
    out->sidePanelWidth = g_SidePanelWidth;
    out->panelDrawn = g_JunctionPanelDrawn;
    UpcomingManeuver* m = nullptr;
    // Both tests are needed before the record is read: the call has to report success and must
    // have set the pointer.
    if (GetNextManeuverRecord(nav, &m) == 0 && m != nullptr) {
        out->nextType = m->info.type;
        out->nextSubtype = m->info.subtypeWord & MANEUVER_SUBTYPE_MASK;
        out->nextDistance = m->info.distance;
        out->nextX = m->info.x;
        out->nextY = m->info.y;
    }
    return 1;
}

// Runs one map-matching request given as text and writes the answer as text.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeMatch(const char* request, char* answer, int32_t capacity) {
    NavContext* nav = g_NavContext;
    if (request == nullptr || answer == nullptr || capacity <= 0 || nav == nullptr ||
        nav->positioning == nullptr)
        return 0;
    // The probe's rounds start from a context of their own: the car's stays as it is. It goes
    // with the library when the program ends.
    static const std::unique_ptr<PositioningContext> scratch =
        std::make_unique<PositioningContext>();
    PositioningContext* car = nav->positioning;
    // The scratch context is static, so what one request leaves in it is there for the next. The
    // car's context must be back before the call ends, or the program would go on matching in the
    // scratch one.
    nav->positioning = scratch.get();
    const std::string text = matchkit::AnswerMatchRequest(nav, request);
    nav->positioning = car;
    // One byte is kept for the closing 0: a capacity of 10 takes 9 characters, a capacity of 1
    // gives an empty string. A longer answer is cut without notice.
    const size_t n = std::min(text.size(), size_t(capacity - 1));
    std::memcpy(answer, text.data(), n);
    answer[n] = 0;
    return 1;
}

namespace {

// Running figures since the watch was last switched on: how often the display was looked at during
// a replan, how often the notice was found, and the highest white and dark pixel counts of any
// single look.
struct ReplanWatchState {
    int32_t looked, notice, whitest, darkest;
};
ReplanWatchState s_ReplanWatch{};

// The busy notice's box in the frame presented last: white, dark text, nothing coloured, and
// exactly the notice's text: the box is drawn again from the text in UTF-16 on the surface the
// notice is drawn on (put back afterwards) and compared with the frame.
bool BusyNoticeShown(int32_t* white, int32_t* dark) {
    constexpr int kLeft = 200, kTop = 250, kRight = 600, kBottom = 290;
    std::vector<uint16_t> pixels;
    int width = 0, height = 0;
    port::DisplayGetFrame(&pixels, &width, &height);
    int32_t coloured = 0;
    *white = *dark = 0;
    // A frame too small to hold the box cannot show it. Both counts are already 0 at this point.
    if (width < kRight || height < kBottom) return false;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x) {
            const uint16_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Splits a 5-6-5 pixel and shifts the parts to a common scale, so they reach 248, 252
            // and 248. Pure red, 0xF800, gives 248, 0, 0: a spread of 248, far above the limit of
            // 24, so it counts as coloured.
            const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
            // Full white is taken first by its exact value. Grey pixels that are neither white nor
            // dark, such as the soft edges of letters, fall in no count.
            if (p == 0xFFFF)
                ++*white;
            else if (std::max({r, g, b}) - std::min({r, g, b}) > 24)
                ++coloured;
            else if (r + g + b < 3 * 96)
                ++*dark;
        }
    // The notice is drawn on the engine's drawing surface when there is one; the display surface
    // serves otherwise.
    int16_t surface = GetDisplaySurface();
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr)
        surface = g_EngineParams->drawParams->displaySurface;
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, surface);
    uint16_t* bits = GfxSurfaceBits(surface);
    const int stride = r[2] - r[0] + 1;
    // The same index is used for the frame and for the surface below, which works just when both
    // have the same width and height.
    if (bits == nullptr || stride != width || r[3] - r[1] + 1 != height) return false;
    // The whole surface is kept, not just the box, so that the trial drawing leaves no trace. From
    // here to the copy back there must be no return.
    std::vector<uint16_t> kept(bits, bits + size_t(width) * size_t(height));
    GfxFillRect(kLeft, kTop, kRight, kBottom, 0, 0xFFFFFFu, 0xFFFFFFu, surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, kLeft, kTop, kRight, kBottom,
                  u"路径重新计算中,请稍候...", 0x000000u, 0xFFFFFFFFu, 2, surface);
    // Compares row by row: 400 pixels of two bytes, so 800 bytes a row, and stops at the first row
    // that differs.
    bool same = true;
    for (int y = kTop; y < kBottom && same; ++y)
        same = std::memcmp(&bits[size_t(y) * size_t(width) + kLeft],
                           &pixels[size_t(y) * size_t(width) + kLeft],
                           size_t(kRight - kLeft) * sizeof(uint16_t)) == 0;
    std::memcpy(bits, kept.data(), kept.size() * sizeof(uint16_t));
    // The box covers 400 by 40, that is 16000 pixels, so more than 8000 have to be pure white and
    // more than 20 dark. Together with the exact comparison this keeps a blank box from passing as
    // the notice.
    return same && coloured == 0 && *white > (kRight - kLeft) * (kBottom - kTop) / 2 && *dark > 20;
}

// The planner's callback while the watch is on. It acts on code 3 alone, and just while the
// planner marks its work as a replan, so a first plan is not counted.
void LookForBusyNotice(int32_t code) {
    const NavContext* nav = GetNavContext();
    if (code != 3 || nav == nullptr || nav->routePlan == nullptr || !nav->routePlan->replanning)
        return;
    ReplanWatchState& w = s_ReplanWatch;
    int32_t white = 0, dark = 0;
    ++w.looked;
    if (BusyNoticeShown(&white, &dark)) ++w.notice;
    // The maxima are kept even for looks that did not find the notice, which shows a failing test
    // how near the picture came.
    w.whitest = std::max(w.whitest, white);
    w.darkest = std::max(w.darkest, dark);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeWatchReplans(NaviReplanWatch* watch) {
    const NavContext* nav = GetNavContext();
    if (watch == nullptr || nav == nullptr || nav->routePlan == nullptr) return 0;
    // Switching on starts the figures at 0. Switching off just takes the callback away, so the
    // figures of the last watch can still be read afterwards.
    if (watch->on) {
        s_ReplanWatch = ReplanWatchState{};
        RoutePlan_SetCallbacks(nullptr, nullptr, LookForBusyNotice);
    } else {
        RoutePlan_SetCallbacks(nullptr, nullptr, nullptr);
    }
    // The display is also checked once at the moment of the call, on or off. This look is reported
    // in shownNow and does not enter the running figures.
    int32_t white = 0, dark = 0;
    watch->shownNow = BusyNoticeShown(&white, &dark) ? 1 : 0;
    watch->looked = s_ReplanWatch.looked;
    watch->notice = s_ReplanWatch.notice;
    watch->whitest = s_ReplanWatch.whitest;
    watch->darkest = s_ReplanWatch.darkest;
    return 1;
}

// Collects the roads that the car might be on, or chooses one of them; any other command just
// reads the state.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRoadChoice(NaviRoadChoiceProbe* probe) {
    NavContext* nav = g_NavContext;
    if (probe == nullptr || nav == nullptr || nav->positioning == nullptr) return 0;
    // Kept between calls, because collecting and choosing are two separate calls: the index given
    // to NAVI_CHOICE_CHOOSE refers to the list of the last collect. Before any collect the list is
    // empty.
    static CandidateList offered{};
    if (probe->command == NAVI_CHOICE_COLLECT) {
        offered = CandidateList{};
        probe->result = CollectMatchCandidates(nav, &offered);
    } else if (probe->command == NAVI_CHOICE_CHOOSE) {
        // An index outside the list is passed on as no candidate: with three entries, 0 to 2 name
        // a road and 3 or -1 give null.
        const bool listed = probe->choose >= 0 && probe->choose < offered.count;
        probe->result =
            ChooseMatchCandidate(nav, 1, listed ? &offered.entries[probe->choose] : nullptr);
    }
    probe->count = offered.count;
    // At most five entries are copied, while count still gives the length of the list.
    for (int32_t i = 0; i < offered.count && i < 5; ++i) {
        probe->cell[i] = offered.entries[i].cell;
        probe->link[i] = offered.entries[i].link;
        std::memcpy(probe->name[i], offered.entries[i].name, sizeof probe->name[i]);
    }
    const PositioningContext* ctx = nav->positioning;
    probe->matchState = ctx->matchState;
    probe->currentCell = ctx->currentLink.cell;
    probe->currentLink = ctx->currentLink.link;
    // The context's vehicle is preferred; the global state is read when the context has none.
    const VehicleState* car = nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
    probe->carCell = car->cell;
    probe->carLink = car->link;
    probe->carX = car->x;
    probe->carY = car->y;
    probe->searchRadius = ctx->searchRadius;
    probe->maxMatchDistance = ctx->maxMatchDistance;
    probe->candidateChosen = ctx->candidateChosen;
    return 1;
}

// Puts a point screen over a chosen point for a moment and reports what it finds there: the state
// of the point against the route, the link under it and the size of the highlight. With pick equal
// to 1 the point is taken from a record of the route, otherwise p->x and p->y are used as given.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePointRoute(NaviPointRouteProbe* p) {
    NavContext* nav = GetNavContext();
    MainSettings* s = g_MainSettings;
    if (p == nullptr || nav == nullptr || s == nullptr) return 0;
    p->records = 0;
    const bool route = nav->route != nullptr && nav->route->present == 1;
    if (route) {
        const RouteSectionList& list = nav->route->sectionList;
        for (uint32_t i = 0; i < list.count; ++i)
            p->records += int32_t(RouteSectionLinkCount(list.sections[i]));
    }
    if (p->pick == 1) {
        if (!route) return 0;
        const RouteSectionList& list = nav->route->sectionList;
        // The record number runs over the whole route and is brought down section by section. With
        // sections of 10 and 5 links, record 12 becomes 2 in the second section. A number past the
        // end leaves r null and the probe answers 0.
        int32_t k = p->record;
        const RouteLinkRecord* r = nullptr;
        for (uint32_t i = 0; i < list.count && r == nullptr; ++i) {
            const int32_t n = int32_t(RouteSectionLinkCount(list.sections[i]));
            if (k < n) r = RouteSectionLink(list, list.sections[i], uint32_t(k));
            k -= n;
        }
        if (r == nullptr) return 0;
        p->level = int32_t(RouteLinkLevel(*r));
        // The map at scale levels 1 and 2 shows the level-1 roads: an upper road's first child.
        int32_t cell = int32_t(r->cell), link = r->link;
        if (p->level == 2) {
            LinkRef children[32];
            int32_t n = 0;
            // If the road has no children or the call fails, cell and link stay those of the upper
            // road.
            if (GetLinkChildren(cell, link, children, 32, &n) == 0 && n > 0) {
                cell = int32_t(children[0].cell);
                link = children[0].link;
            }
        }
        GeoPoint shape[200];
        int32_t count = 200;
        // Two points are the least that make a segment. The middle segment of 5 points runs from
        // index 2 to 3, that of 2 points from 0 to 1.
        if (GetLinkShapePoints(cell, link, &count, shape) < 0 || count < 2) return 0;
        // Halfway along the middle segment: no junction there.
        const GeoPoint a = shape[(count - 1) / 2], b = shape[(count - 1) / 2 + 1];
        // Added in 64 bits, as two large map coordinates could overflow 32 bits before the
        // halving.
        p->x = int32_t((int64_t(a.x) + b.x) / 2);
        p->y = int32_t((int64_t(a.y) + b.y) / 2);
    }
    // Screen, scale level and centre are borrowed until the end. The early returns lie above this
    // point, so none of them leaves the program on the probe's screen.
    const int32_t savedScreen = GetCurrentScreen();
    const uint16_t savedLevel = s->ScaleLevel;
    const int32_t savedX = s->MapCentreX, savedY = s->MapCentreY;
    SetCurrentScreen(p->screen);
    s->ScaleLevel = uint16_t(p->scaleLevel);
    s->MapCentreX = p->x;
    s->MapCentreY = p->y;
    p->state = ComputePointRouteState();
    AvoidedLinkEntry e{};
    p->described = DescribeLinkAtPoint(p->x, p->y, &e);
    std::memcpy(p->cells, e.cells, sizeof p->cells);
    std::memcpy(p->links, e.links, sizeof p->links);
    // The highlight over a plain frame of the point screen.
    const int16_t display = GetDisplaySurface();
    // The surface is filled with one plain colour first, so that the pixels counted below come
    // from the overlay and not from the map that was there.
    GfxFillSurface(0, 0, 0, display);
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    DrawAreaOverlay(p->x, p->y, 0, 0);
    const uint16_t* bits = GfxSurfaceBits(display);
    // Converted to the surface's own 16-bit form, so that pixels can be compared exactly. Blended
    // edge pixels do not match and are not counted.
    const uint16_t ink = ColorToRgb565(HIGHLIGHT_COLOUR);
    // The count starts at 0 and stays there when the surface gives no pixels, so 0 can mean either
    // no highlight or nothing to read.
    p->highlighted = 0;
    for (int32_t i = 0; bits != nullptr && i < g_ScreenWidth * g_ScreenHeight; ++i)
        p->highlighted += bits[i] == ink ? 1 : 0;
    s->ScaleLevel = savedLevel;
    s->MapCentreX = savedX;
    s->MapCentreY = savedY;
    SetCurrentScreen(savedScreen);
    return 1;
}

// Walks the itinerary from its first row and copies up to 64 rows. The walk ends at a negative
// answer, which adds no row, or after the destination, which is still copied as the last one.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeItinerary(NaviItineraryProbe* out) {
    NavContext* nav = GetNavContext();
    if (out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    ItineraryIterator* it = nullptr;
    if (nav == nullptr || ItineraryOpen(nav, 1, &it) != 0 || it == nullptr) return 0;
    for (int16_t i = 0; i < 64; ++i) {
        ItineraryRow row;
        const int32_t r = ItineraryGetItem(it, i, &row);
        if (r < 0) break;
        auto& o = out->rows[out->count++];
        o.type = row.type;
        // Just the low 16 bits are the subtype here: a value of 0x00030002 gives 2.
        o.subtype = uint32_t(row.pointOrKind) & 0xFFFFu;
        o.x = row.x, o.y = row.y;
        o.distance = row.distance;
        if (r == ITINERARY_DESTINATION) break;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeDriveView(NaviDriveViewProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    *out = NaviDriveViewProbe{};
    out->screen = GetCurrentScreen();
    if (const MapDrawContext* view = CurrentMapView(); view != nullptr) {
        out->centreX = view->lastView.centreX;
        out->centreY = view->lastView.centreY;
    }
    out->scaleLevel = g_MainSettings->ScaleLevel;
    out->followsCar = g_MapFollowsVehicle;
    out->autoZoomFlags = g_AutoZoom.flags;
    out->routeCameraStart = g_RouteCameraStartDistance;
    out->userCameraStart = g_UserCameraDistance;
    out->scaleOffset = GetScaleOffset();
    // A negative link class is reported as -1; otherwise the low four bits are given, so 0x25
    // reads as 5.
    out->trackFlag = g_VehicleState.linkClass < 0 ? -1 : g_VehicleState.linkClass & 0xF;
    return 1;
}

// Gathers the cell cache's counters, the planner's held cells and the use of the memory pool, so a
// test can follow memory over a long run.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeMapPool(NaviMapPoolProbe* p) {
    MapInstance* m = GetMapInstance();
    if (p == nullptr || m == nullptr) return 0;
    *p = NaviMapPoolProbe{};
    CellCacheFigures f{};
    GetCellCacheFigures(&f);
    p->loaded = f.loaded;
    p->reloaded = f.reloaded;
    p->found = f.found;
    p->evicted = f.evicted;
    p->peakUnits = f.peakUnits;
    p->peakBytes = f.peakBytes;
    p->refusedUnits = f.refusedUnits;
    p->refusedBlocks = f.refusedBlocks;
    HeldCellFigures held{};
    RoutePlan_GetHeldCellFigures(&held);
    p->routeHeldPeak = held.peakBytes;
    p->routeGivenBack = held.givenBack;
    p->routeOpenedAgain = held.openedAgain;
    p->references = CountUnitReferences(m);
    // Without a pool the cache figures gathered so far are still an answer, so the result is 1 and
    // the pool fields stay 0.
    if (m->pool == nullptr) return 1;
    const MemPool* pool = m->pool;
    const PoolBlock* blocks = PoolBlocks(pool);
    for (uint32_t i = 0; i < pool->blockCount; ++i) {
        // Blocks not in use are skipped; those in use are sorted by the id of their owner. Blocks
        // of other owners enter neither sum, so the two together need not make up the pool's size.
        if (blocks[i].state != PTR_USED) continue;
        if (blocks[i].funcId == FUNC_ENGINE) ++p->engineBlocks, p->engineBytes += blocks[i].size;
        if (blocks[i].funcId == FUNC_CELL_UNIT) ++p->unitBlocks, p->unitBytes += blocks[i].size;
    }
    p->gapBytes = PoolGapSize(pool);
    p->poolBytes = pool->size;
    return 1;
}

// Lists the large memory blocks with name, address and size, so a test can compare them with a
// plan or look for overlaps.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeMemoryPlan(NaviMemoryPlanProbe* p) {
    NavContext* nav = GetNavContext();
    if (p == nullptr || nav == nullptr || g_EngineParams == nullptr) return 0;
    *p = NaviMemoryPlanProbe{};
    // A block that does not exist adds no row, so the rows present depend on what the program has
    // set up. After 32 rows further blocks are dropped.
    auto add = [p](const char* name, const void* block, uint32_t size) {
        if (block == nullptr || p->count >= 32) return;
        NaviMemoryBlock& b = p->blocks[p->count++];
        std::snprintf(b.name, sizeof b.name, "%s", name);
        b.address = uint64_t(uintptr_t(block));
        b.size = size;
    };
    add("route-planning record", g_RoutePlanRecord, ROUTE_PLAN_RECORD_SIZE);
    add("picture data", g_PictureJpegData, PICTURE_JPEG_DATA_SIZE);
    add("map view", nav->mapDraw, MapViewMemorySize());
    add("route planner", nav->routePlan, RoutePlanContextSize());
    add("positioning", nav->positioning, PositioningContextSize());
    add("settings", nav->settings, SettingsRecordSize());
    add("guidance", nav->guidance, GuidanceContextSize());
    add("transit search", nav->transitSearch, TransitContextSize());
    add("traffic state", g_TrafficSettings, TRAFFIC_SETTINGS_SIZE);
    add("one-key service state", g_VksSettings, VKS_SETTINGS_SIZE);
    add("alternative-route set", g_MultiRouteSet, sizeof(MultiRouteSet));
    // The four buffers share one name and are told apart by order alone; a missing one shortens
    // the list, so the position does not give the slot.
    for (int32_t i = 0; g_MultiRouteSet != nullptr && i < 4; ++i)
        add("alternative route buffer", g_MultiRouteSet->buffers[i],
            g_MultiRouteSet->bufferSizes[i]);
    add("engine parameters", g_EngineParams, sizeof(EngineParams));
    add("POI priority list", g_EngineParams->drawParams->poiPriorityList, POI_PRIORITY_LIST_SIZE);
    add("route request points", g_EngineParams->routeRequest.points,
        VIA_POINT_LIMIT * sizeof(RoutePointXY));
    add("map instance memory", nav->mapInstance, nav->mapInstanceSize);
    return 1;
}

// Plans between two points with a given top level and passes on the answer of
// KitPlanLevelStrategy; -1 means that there is no planner.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePlanLevels(int32_t topLevel, int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->routePlan == nullptr) return -1;
    // The request holds a pointer to this local point, which is enough because the request is used
    // just within this call.
    RoutePointXY end{endX, endY};
    RouteRequest r{};
    r.startX = startX;
    r.startY = startY;
    r.criterion = 1;
    r.pointCount = 1;
    r.points = &end;
    return KitPlanLevelStrategy(nav, r, topLevel);
}

// Lists the controls that the current screen really shows, with their rectangles.
// NaviProbeNamesShown uses it too, to set the names against the controls.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeControls(NaviControlsProbe* out) {
    if (out == nullptr) return 0;
    out->screen = GetCurrentScreen();
    out->count = 0;
    for (int32_t i = 0; i < CONTROL_ARRAY_SIZE && out->count < 100; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        // A control without a picture, or one that is off, takes no row. The rows therefore do not
        // match the control numbers; index holds the number for each.
        if (c.enabled == 0 || c.bitmap[0] == 0) continue;
        out->index[out->count] = i;
        out->rect[out->count][0] = c.left;
        out->rect[out->count][1] = c.top;
        out->rect[out->count][2] = c.right;
        out->rect[out->count][3] = c.bottom;
        ++out->count;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeInputFrame(NaviInputFrameProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->host = GetInputFrameHost();
    out->state = GetInputFrameState();
    out->method = GetInputMethod();
    // Shared by the frame's own keys and the list's controls below, so that both are reported in
    // the same form.
    auto copy = [](const ControlRecord& c, int32_t r[4], uint8_t* enabled, uint8_t* state) {
        r[0] = c.left;
        r[1] = c.top;
        r[2] = c.right;
        r[3] = c.bottom;
        *enabled = c.enabled;
        *state = c.state;
    };
    // Bounded by both the program's number of controls and the record's 13 places, so a frame that
    // grows cannot overrun the record. The list below does the same with 20.
    for (int32_t i = 0; i < INPUT_FRAME_CONTROLS && i < 13; ++i)
        copy(g_InputFrame.controls[i], out->control[i], &out->enabled[i], &out->controlState[i]);
    out->letters = IsLetterKeyboardShown();
    out->symbols = IsSymbolKeyboardShown();
    out->handwriting = IsHandwritingPanelShown();
    out->strokes = IsStrokePanelShown();
    for (int32_t i = 0; i < LIST_CONTROLS && i < 20; ++i)
        copy(g_ListControl.controls[i], out->list[i], &out->listEnabled[i], &out->listState[i]);
    out->listActive = int32_t(ListIsActive());
    out->listRowsPerPage = ListRowsPerPage();
    return 1;
}

// Finds a skin element by name and gives the place and size of one of its pictures. A null or
// unknown name, or a missing picture, answers 0 and leaves out untouched.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeSkinPicture(const char* element, int32_t index, int32_t out[4]) {
    SkinPicture p{};
    const int32_t id = element != nullptr ? FindSkinElement(element) : -1;
    if (id < 0 || out == nullptr || GetSkinPicture(id, index, &p) == 0) return 0;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.w;
    out[3] = p.h;
    return 1;
}

namespace {

// One name box together with the view's draw count at the time it was drawn. The count is what
// tells the names of the current frame from those of an older one.
struct WatchedName {
    int32_t box[4];
    int32_t kind;
    uint32_t drawCount;
};
std::vector<WatchedName> s_WatchedPlaced, s_WatchedLabels;

// 0 without a map view, so that names and queries made without a view agree with each other.
uint32_t DrawCountNow() {
    const MapDrawContext* ctx = CurrentMapView();
    return ctx != nullptr ? ctx->drawCount : 0;
}

// Collects the placed names of one draw. The entries of a list share one draw count, so looking at
// the last is enough; a new count empties the list before the first name of the new frame goes in.
void WatchPlaced(const PlacedName* slot, const int32_t box[4]) {
    const uint32_t now = DrawCountNow();
    if (!s_WatchedPlaced.empty() && s_WatchedPlaced.back().drawCount != now)
        s_WatchedPlaced.clear();
    s_WatchedPlaced.push_back({{box[0], box[1], box[2], box[3]}, slot->kind, now});
}

// The label engine's boxes come on the display as the frame lay on it when drawn: kept in the
// frame's pixels.
void WatchLabel(const DrawnLabel* label) {
    const uint32_t now = DrawCountNow();
    if (!s_WatchedLabels.empty() && s_WatchedLabels.back().drawCount != now)
        s_WatchedLabels.clear();
    int32_t dx = 0, dy = 0;
    // The offset is taken off the four edges below: a box starting at 130 on the display with dx
    // 30 is kept as 100. NaviProbeNamesShown adds the offset that applies at the time of the
    // question.
    NameObstacleOffset(&dx, &dy);
    // Tested after the list was renewed above, so a frame whose first label is a symbol still
    // clears out the old names.
    if (label->kind == 8) return; // a point symbol, no name
    // Label kinds are reported with 10 added: a label of kind 3 appears as 13, which marks the
    // list it came from.
    s_WatchedLabels.push_back(
        {{label->box[0] - dx, label->box[1] - dy, label->box[2] - dx, label->box[3] - dy},
         10 + label->kind,
         now});
}

} // namespace

// Switches the two watching observers on or off and empties both lists either way.
// NaviProbeMapDraw uses the same observer places and leaves them empty, so the watch has to be
// switched on again after it.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeWatchNames(int32_t on) {
    s_WatchedPlaced.clear();
    s_WatchedLabels.clear();
    SetPlacedNameObserver(on != 0 ? WatchPlaced : nullptr);
    SetLabelDrawObserver(on != 0 ? WatchLabel : nullptr);
    return 1;
}

// Gives the boxes of the names now on the display, along with the controls, the position mark and
// the clock, so a test can look for overlaps. It reports names just from draws made while
// NaviProbeWatchNames was on.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeNamesShown(NaviNamesShown* out) {
    if (out == nullptr) return 0;
    const uint32_t now = DrawCountNow();
    out->drawCount = now;
    out->nameCount = 0;
    auto add = [&](const int32_t box[4], int32_t kind, int32_t dx, int32_t dy) {
        // Past 600 names the rest are dropped, as the record has no more room.
        if (out->nameCount >= 600) return;
        int32_t* b = out->name[out->nameCount];
        b[0] = box[0] + dx;
        b[1] = box[1] + dy;
        b[2] = box[2] + dx;
        b[3] = box[3] + dy;
        out->nameKind[out->nameCount++] = kind;
    };
    // Names from an older draw stay in the list until a new name arrives, so the draw count is
    // compared again here. A new frame without any placed name thus reports none.
    for (const WatchedName& w : s_WatchedPlaced)
        if (w.drawCount == now) add(w.box, w.kind, 0, 0);
    const MapDrawContext* ctx = CurrentMapView();
    // Labels count just while the road name pass is on and the view is not in mode 2.
    if (ctx != nullptr && ctx->renderOptions.roadNamePass != 0 && ctx->lastView.mode != 2) {
        int32_t dx = 0, dy = 0;
        RequestOffset(&dx, &dy);
        // No draw count is compared here: the labels last collected are shifted to where the frame
        // lies now, by the offset asked for just above.
        for (const WatchedName& w : s_WatchedLabels)
            add(w.box, w.kind, dx, dy);
    }
    NaviControlsProbe controls{};
    NaviProbeControls(&controls);
    out->controlCount = controls.count;
    std::memcpy(out->control, controls.rect, sizeof out->control);
    // 0 from the call means that the mark has a box. For the clock below any other answer clears
    // the box, so an empty rectangle stands for no clock.
    out->markShown = PositionMarkBox(out->mark) == 0 ? 1 : 0;
    if (ClockBox(out->clock) != 0) std::memset(out->clock, 0, sizeof out->clock);
    out->viewMode = ctx != nullptr ? ctx->lastView.mode : 0;
    return 1;
}

// Opens the POI index for the search district, runs one keyword search and copies the first eight
// names. The index is closed again before the return.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePoiSearch(NaviPoiSearchProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // A copy, so that naming the district in it does not alter the request kept in the settings.
    SearchRequest request = g_MainSettings->SearchRequest;
    request.regionDistrict = g_MainSettings->SearchDistrict;
    out->region = request.regionDistrict;
    out->open = OpenPoiIndex(&request);
    // -9 says that no search was run. If the index does not open, the probe still answers 1, and
    // the reason is in out->open.
    out->count = -9;
    if (out->open != 0) return 1;
    // Keeps the low byte of each character, which is right for plain ASCII keywords. At most 31
    // are taken, so the closing 0 stays.
    char narrow[32] = {};
    for (int32_t i = 0; i < 31 && out->keyword[i] != 0; ++i)
        narrow[i] = char(out->keyword[i]);
    out->count = out->narrow != 0 ? PoiKeywordSearch(narrow, 1, 0, nullptr, 0, nullptr)
                                  : PoiKeywordSearch(out->keyword, 0, 0, nullptr, 0, nullptr);
    for (int32_t i = 0; i < out->count && i < 8; ++i) {
        SearchResultRecord r{};
        if (GetPoiResult(i, &r) == 0) std::memcpy(out->names[i], r.name, sizeof out->names[i]);
    }
    ClosePoiSearch();
    return 1;
}

// Searches around the program's present search origin and leaves the results in the program's own
// result table, as the search screen would find them. A search made before is overwritten.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeAroundSearch(NaviAroundSearchProbe* probe) {
    if (probe == nullptr || g_MainSettings == nullptr) return 0;
    probe->origin = GetSearchOrigin(&probe->originX, &probe->originY);
    // Held between 1 and 16: 0 becomes 1 and 40 becomes 16. The search gets n as the room and
    // gives it back as the number found.
    int32_t n = std::min<int32_t>(std::max<int32_t>(probe->capacity, 1), 16);
    const uint32_t kind = probe->kind;
    probe->result = NearbyPoiSearch(probe->originX, probe->originY, GetAroundSearchRadius(), 1,
                                    &kind, nullptr, 0, 1, &n, g_SearchResults);
    // The count must be stored before the directions are worked out, as that call gets no count of
    // its own. The directions then lie in an array parallel to the results.
    g_SearchResultCount = n;
    ComputeResultDirections(probe->originX, probe->originY, 1);
    probe->count = n;
    for (int32_t i = 0; i < n; ++i) {
        const PoiResultFields f = ReadResultFields(g_SearchResults[i]);
        NaviAroundSearchRow& row = probe->rows[i];
        std::memcpy(row.name, g_SearchResults[i].name, sizeof row.name);
        row.x = f.x;
        row.y = f.y;
        row.distance = f.distance;
        row.sector = g_AroundResultDirections[i];
    }
    // The four categories used most are turned into kind codes, in the order in which the call
    // gives them.
    int32_t top[4];
    GetTopUsedCategories(top);
    for (int32_t i = 0; i < 4; ++i)
        probe->shortcuts[i] = GetCategoryKindCode(top[i]);
    probe->categoryMapCount = g_CategoryMapCount;
    return 1;
}

namespace {

// The door's open indexes closed without asking the worker to cancel: no search is queued here,
// and a cancel's timed wait would stand while the harness's clock waits for this call.
void CloseIndexesIdle() {
    // The mark is dropped together with the index. Left standing, it would make the next search
    // believe that the index is still open.
    if (g_PoiIndexOpen != 0) {
        g_PoiIndexOpen = 0;
        ClosePoiSearch();
    }
    CloseSearchSources(SOURCE_CROSSING_INDEX);
}

} // namespace

// Walks the two steps of a crossing search: the first road by name within a county, then the roads
// that cross it. The crossing index is opened for this call and closed at its end.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeCrossroad(NaviCrossroadProbe* probe) {
    if (probe == nullptr || g_MainSettings == nullptr) return 0;
    // One index at a time: the name search's goes first. The county names its province's file.
    CloseIndexesIdle();
    const uint32_t county = probe->county;
    if (OpenSearchSources(SOURCE_CROSSING_INDEX, int32_t(county)) != 1) return 0;
    // The county limits the search, yet the rows can still hold other roads with a similar name.
    // The loop below therefore looks for the exact name in the same district.
    probe->firstRoads = SearchFirstRoad(probe->firstRoad, KEYWORD_MODE_DETECT, 1, &county);
    // -1 means that no row matched. The loop ends at the first match because its condition asks
    // for a row below 0.
    probe->row = -1;
    for (int32_t i = 0; i < probe->firstRoads && probe->row < 0; ++i) {
        const SearchResultRecord* r = GetFirstRoadResult(i);
        if (std::u16string(r->name) == probe->firstRoad && ReadResultFields(*r).district == county)
            probe->row = i;
    }
    // Without a matching first road the second search is not run and the count is 0, so the copy
    // loop does nothing.
    probe->crossings = probe->row >= 0 ? SearchSecondRoad(probe->row, u"", KEYWORD_MODE_DETECT) : 0;
    for (int32_t i = 0; i < probe->crossings; ++i) {
        const SearchResultRecord* r = GetSecondRoadResult(i);
        std::memcpy(probe->names[i], r->name, sizeof probe->names[i]);
        probe->x[i] = ReadResultFields(*r).x;
        probe->y[i] = ReadResultFields(*r).y;
    }
    CloseSearchSources(SOURCE_CROSSING_INDEX);
    return 1;
}

// Searches with the pair index switched on and reports the key mask that the search leaves behind.
// The search's own result is not used.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeInitials(NaviInitialsProbe* probe) {
    if (probe == nullptr || g_MainSettings == nullptr) return 0;
    // A reference into the live settings, so the assignment below switches the option for the
    // program itself until the old value is written back.
    uint8_t& flag = g_MainSettings->SearchRequest.options[REQUEST_USE_PAIR_INDEX];
    const uint8_t kept = flag;
    flag = 1;
    CloseIndexesIdle(); // the index opens again, with the pair index
    const uint32_t county = probe->county;
    KeywordSearchEx(probe->typed, 1, &county, 0, nullptr, 0);
    const uint8_t* mask = GetInitialKeyMask();
    probe->masked = mask != nullptr ? 1 : 0;
    if (mask != nullptr) std::memcpy(probe->mask, mask, sizeof probe->mask);
    // Closed before the option goes back, so that an index opened under the probe's setting is not
    // used by the program's next search.
    CloseIndexesIdle();
    flag = kept;
    return 1;
}

namespace {

// The record that CountingPresent adds to, set just around the one PresentFrame call of
// PlayProbeTransition.
NaviTransitionProbe* g_TransitionProbe = nullptr;
// The present function found in the slot before the hook went in. CountingPresent passes each call
// on to it, so the picture still reaches the display.
void (*g_RealPresent)(int16_t, int32_t) = nullptr;

// The effect's presents, counted with the panel's visibility at each.
void CountingPresent(int16_t surface, int32_t flag) {
    if (g_TransitionProbe != nullptr) {
        ++g_TransitionProbe->stepPresents;
        if (g_InputPanelWnd != nullptr && win::IsWindowVisible(g_InputPanelWnd) != 0)
            ++g_TransitionProbe->panelShownAtStep;
    }
    g_RealPresent(surface, flag);
}

// Leaves all messages to the system's default handling; a window class needs a procedure, and the
// panel has nothing to do of its own.
win::LRESULT PanelProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// One name for registering, creating and removing the class; the three have to agree.
constexpr char16_t kPanelClass[] = u"NaviProbePanel";

// Nothing in the system opens the text-input panel yet: a plain window stands for it. Its class
// goes with it: a class kept past the library's unloading would call a procedure gone with it.
win::HWND OpenPanelStandIn() {
    const char16_t* kClass = kPanelClass;
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kClass;
    win::RegisterClassW(&wc);
    // Visible from the start, over the strip 800 wide and 100 high that begins at y 380, so that a
    // transition has something to hide and show again.
    return win::CreateWindowExW(0, kClass, kClass, win::WS_VISIBLE, 0, 380, 800, 100, nullptr,
                                nullptr, nullptr, nullptr);
}

// Plays one screen transition from a given old picture to a given new one, and measures its time,
// its presents and the panel's visibility on the way.
void PlayProbeTransition(NaviTransitionProbe* p) {
    const int16_t surface = GetDisplaySurface();
    uint16_t* bits = GfxSurfaceBits(surface);
    // The frames are taken as 800 by 480 pixels of two bytes; both pictures of the caller have to
    // be of that size, and so has the surface.
    const size_t pixels = 800 * 480;
    win::HWND panel = nullptr;
    // A window is opened just when asked for and when the program has no panel. The local variable
    // then stays set, which tells the end of the function that the window is its own to remove.
    if (p->panel != 0 && g_InputPanelWnd == nullptr) {
        panel = OpenPanelStandIn();
        g_InputPanelWnd = panel;
    }
    // The order matters: the old picture lies on the surface when the transition is requested, the
    // new one when it is presented. Swapped, the effect would run between the wrong pictures.
    if (p->oldFrame != nullptr) std::memcpy(bits, p->oldFrame, pixels * 2);
    RequestScreenTransition(p->kind);
    p->armed = g_PendingTransition;
    if (p->newFrame != nullptr) std::memcpy(bits, p->newFrame, pixels * 2);
    p->stepPresents = p->panelShownAtStep = 0;
    g_TransitionProbe = p;
    // The real function has to be kept before the slot is overwritten. The slot is put back right
    // after the present, so that later frames are not counted.
    g_RealPresent = g_Render3DSlots.PresentFrame;
    g_Render3DSlots.PresentFrame = CountingPresent;
    // Tick and present count are read as the last thing before the present and the first after it,
    // so the differences cover the effect and not the setup.
    p->tickBefore = win::GetTickCount();
    p->presentsBefore = port::DisplayPresentCount();
    PresentFrame(surface, 0);
    p->presentsAfter = port::DisplayPresentCount();
    p->tickAfter = win::GetTickCount();
    g_Render3DSlots.PresentFrame = g_RealPresent;
    g_TransitionProbe = nullptr;
    p->panelShownAfter =
        g_InputPanelWnd != nullptr && win::IsWindowVisible(g_InputPanelWnd) != 0 ? 1 : 0;
    p->cubeSetup = LastCubeSetup();
    if (panel != nullptr) {
        // The global is cleared before the window goes, so that nothing called during the
        // destruction finds the handle of a window that is being removed.
        g_InputPanelWnd = nullptr;
        win::DestroyWindow(panel);
        win::UnregisterClassW(kPanelClass, nullptr);
    }
    // Written last and with release order: another thread that reads 1 here with acquire order
    // also sees the fields written before it.
    __atomic_store_n(&p->done, 1, __ATOMIC_RELEASE);
}

// The record waiting for the timer. There is room for one; a second request before the timer fires
// replaces the first.
NaviTransitionProbe* g_LaterTransition = nullptr;

// The program's message loop takes only its window's messages: the timer is the window's, on an
// id none of the program's timers has.
constexpr win::UINT_PTR kLaterTransitionTimer = 0x7E57;

void PlayLaterTransition(win::HWND hwnd, win::UINT, win::UINT_PTR id, win::DWORD) {
    // A window timer keeps firing until it is killed, so this is what makes the transition play
    // once. The waiting record is cleared before the play for the same reason.
    win::KillTimer(hwnd, id);
    NaviTransitionProbe* p = g_LaterTransition;
    g_LaterTransition = nullptr;
    if (p != nullptr) PlayProbeTransition(p);
}

} // namespace

// Plays the transition at once or, with later set, from the main window's message loop. In the
// second case the call returns before the play, so the record must stay in place until done reads
// 1.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeTransition(NaviTransitionProbe* p) {
    if (p == nullptr || GfxSurfaceBits(GetDisplaySurface()) == nullptr) return 0;
    // Reset before anything is started, so that a 1 left from an earlier play cannot be taken for
    // this one.
    __atomic_store_n(&p->done, 0, __ATOMIC_RELEASE);
    if (p->later == 0) {
        PlayProbeTransition(p);
        return 1;
    }
    g_LaterTransition = p;
    return win::SetTimer(g_MainWindow, kLaterTransitionTimer, 0, PlayLaterTransition) != 0 ? 1 : 0;
}

// The name screen's stand-in.
namespace {

// The numbers of the replaced name screen and of the two timers: one for the typing delay, one for
// the steps of the script. They are separate because a script step restarts the first while the
// second keeps running.
constexpr int32_t kNameScreen = 615, kTypingTimer = 1287, kScriptTimer = 6150;
// The screens whose table rows are swapped for the recording one, so that events sent to any of
// them are noted and not handled.
const int32_t kRecordingScreens[] = {615, 664, 629, 630, 614};

// What the table held when one search ended, with the text last queued. Each finished search adds
// one, and the test reads them by number.
struct NameSearchSnapshot {
    std::u16string keyword;
    std::vector<NaviNameSearchRow> rows;
};

// The main thread writes it; a read may come from the test's thread while the main thread
// waits on the clock (a cancel in a typing step), so what the reads see is kept under the lock.
struct NameSearchState {
    // The table that UseScreenTable points the program at. The program holds the address of its
    // data, so the vector must not grow or be refilled while it is in use.
    std::vector<ScreenRecord> rows;
    std::vector<std::u16string> steps;
    std::u16string queued;
    // Rows brought in by the last fetch. Like the steps and the queued text it lies outside the
    // lock's part, as the timer and event functions use it.
    int32_t fetched = 0;
    std::mutex lock;
    // Under the lock.
    size_t next = 0;
    std::vector<NaviNameSearchProbe::Event> events;
    std::vector<NaviNameSearchRow> current; // the table's rows of the last fetch
    std::vector<NameSearchSnapshot> snapshots;
};
NameSearchState s_Name;

// Reads one row of the program's result table into the probe's form. A row that does not exist
// comes back with zeros.
NaviNameSearchRow TableRow(int32_t i) {
    NaviNameSearchRow row{};
    const SearchResultRecord* r = GetSearchResult(i);
    if (r == nullptr) return row;
    const PoiResultFields f = ReadResultFields(*r);
    row.kind = f.kind;
    row.x = f.x;
    row.y = f.y;
    row.district = f.district;
    row.page = f.sourceId;
    // The low four bits of the source position are dropped: 0x53 gives the index 5.
    row.index = f.sourcePos >> 4;
    std::memcpy(row.name, r->name, sizeof row.name);
    if (const char16_t* t = GetSearchResultText(i)) std::memcpy(row.text, t, sizeof row.text);
    return row;
}

// Copies the rows fetched so far, 200 at most, which is also the limit that ReadRecords keeps.
std::vector<NaviNameSearchRow> TableRows() {
    std::vector<NaviNameSearchRow> rows;
    for (int32_t i = 0; i < s_Name.fetched && i < 200; ++i)
        rows.push_back(TableRow(i));
    return rows;
}

// The input handler of the replaced screens. It notes each search event, fetches the rows as the
// name screen does, and answers with its own screen number so that the program stays where it is.
int32_t RecordSearchEvent(InputEvent* e, const ScreenRecord* record) {
    const int32_t screen = int32_t(record->id);
    // Just events of type 7 are search events; others are dropped without a record.
    if (e->type != 7) return screen;
    // -2 as the fetch result says that this event did not ask for a fetch, which tells it from the
    // negative answers of the fetch itself.
    NaviNameSearchProbe::Event ev{GetCurrentScreen(), e->key, e->value, -2};
    bool ended = false;
    if (screen == kNameScreen && e->key == 0) {
        // With key 0 the value is the new number of rows. A refused fetch leaves the old rows
        // standing, unless the value was -1, which empties the list.
        ev.fetched = FetchSearchResults(e->value);
        if (ev.fetched >= 0)
            s_Name.fetched = ev.fetched;
        else if (e->value == -1)
            s_Name.fetched = 0;
    } else if (screen == kNameScreen) {
        // The search finished: the rows' district texts, as the name screen fills them.
        for (int32_t i = 0; i < s_Name.fetched; ++i)
            GetResultDistrictName(GetSearchResult(i), GetSearchResultText(i));
        ended = true;
    }
    // The rows are built before the lock is taken, so that a reading thread waits just for the
    // short copy.
    std::vector<NaviNameSearchRow> rows = TableRows();
    std::lock_guard<std::mutex> hold(s_Name.lock);
    // This copy has to come before the snapshot: the next line moves the rows away and leaves the
    // vector without them.
    if (screen == kNameScreen) s_Name.current = rows;
    if (ended) s_Name.snapshots.push_back({s_Name.queued, std::move(rows)});
    s_Name.events.push_back(ev);
    return screen;
}

// The replaced table rows need functions to call for drawing, creating, opening and entering;
// these do nothing.
void NothingToDraw() {}
void NothingToCreate() {}
void NothingToOpen(int32_t, int32_t) {}
void NothingToEnter(int32_t) {}

// Stops its timer first, as it would otherwise fire again and wake the worker for the same text.
void WakeAfterTyping(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    StopScreenTimer(kTypingTimer);
    WakeSearchWorker();
}

// Hands one text to the search, limited to the district in the settings. The text is also
// remembered here, so that the snapshot of the finished search can be labelled with it.
void Queue(const std::u16string& text) {
    const uint32_t region = g_MainSettings->SearchDistrict;
    s_Name.queued = text;
    QueueSearch(text.c_str(), 1, &region, 0, nullptr);
}

// The field's change callback, as the name screen starts its search: below two characters the
// search is cancelled; else queued and woken after the typing delay, which each key restarts.
void OnNameFieldChanged() {
    const std::u16string text(InputFieldText());
    // The mask belongs to the previous text, so it goes at each change, even when no new search
    // follows.
    ClearInitialKeyMask();
    StopScreenTimer(kTypingTimer);
    if (text.size() < 2) {
        CancelSearch();
        return;
    }
    Queue(text);
    // A delay below 1 means no timer at all: the worker is woken at once.
    if (g_NaviConfig.SearchDelayMs < 1)
        WakeSearchWorker();
    else
        StartScreenTimer(kTypingTimer, uint32_t(g_NaviConfig.SearchDelayMs), WakeAfterTyping);
}

// Plays one step of the script at each tick. A step is a pause, a run of texts queued together, or
// a change of the field, which then goes through OnNameFieldChanged like real typing.
void TypeNextStep(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    size_t at = 0;
    {
        std::lock_guard<std::mutex> hold(s_Name.lock);
        // The position is taken and advanced in one hold of the lock, because ReadRecords works
        // out from it how many steps are left.
        at = s_Name.next;
        if (at < s_Name.steps.size()) ++s_Name.next;
    }
    // The tick after the last step ends the script by stopping its timer.
    if (at >= s_Name.steps.size()) {
        StopScreenTimer(kScriptTimer);
        return;
    }
    const std::u16string step = s_Name.steps[at];
    if (step == u".") return; // a pause
    if (step.find(u'\t') != std::u16string::npos) {
        // Texts queued one right after another, the worker woken after the last: a worker on
        // another core could otherwise finish the first before the second is queued.
        size_t from = 0;
        // Splits at the tabs: a step of ab, a tab and abc queues ab and then abc. When no tab is
        // left the end is the size of the step, so from becomes size + 1 and the loop ends.
        while (from <= step.size()) {
            const size_t end = std::min(step.find(u'\t', from), step.size());
            Queue(step.substr(from, end - from));
            from = end + 1;
        }
        WakeSearchWorker();
        return;
    }
    // Through the field as the keyboards type: one key appended, the field cleared, or (a step
    // that is neither) the text set.
    const std::u16string now(InputFieldText());
    // The action is packed in the upper 16 bits and the character in the lower. With ab in the
    // field, the step abc becomes the single key c, while the step xy replaces the whole text.
    if (step.empty())
        InputFieldApplyKey(uint32_t(FIELD_CLEAR) << 16);
    else if (step.size() == now.size() + 1 && step.compare(0, now.size(), now) == 0)
        InputFieldApplyKey(uint32_t(FIELD_APPEND) << 16 | step.back());
    else
        InputFieldSetTextNotify(step.c_str());
}

// What READ and SNAPSHOT give, on any thread.
void ReadRecords(NaviNameSearchProbe* p) {
    // Held for the whole copy, so that rows, events and counts belong to the same moment.
    std::lock_guard<std::mutex> hold(s_Name.lock);
    const std::vector<NaviNameSearchRow>* rows = &s_Name.current;
    if (p->command == NAVI_NAME_SNAPSHOT) {
        // With no such snapshot the pointer stays null, which gives zero rows and an empty
        // keyword.
        rows = nullptr;
        std::memset(p->keyword, 0, sizeof p->keyword);
        if (p->value >= 0 && p->value < int32_t(s_Name.snapshots.size())) {
            const NameSearchSnapshot& shot = s_Name.snapshots[size_t(p->value)];
            // Copies up to 31 characters into the cleared field. u16string::copy adds no closing
            // 0, so the clearing above is what ends the text.
            shot.keyword.copy(p->keyword, 31);
            rows = &shot.rows;
        }
    }
    p->rowCount = rows != nullptr ? int32_t(std::min<size_t>(rows->size(), 200)) : 0;
    if (rows != nullptr) std::copy(rows->begin(), rows->begin() + p->rowCount, p->rows);
    p->eventCount = int32_t(std::min<size_t>(s_Name.events.size(), 512));
    std::copy(s_Name.events.begin(), s_Name.events.begin() + p->eventCount, p->events);
    p->snapshotCount = int32_t(s_Name.snapshots.size());
    p->scriptLeft = int32_t(s_Name.steps.size() - s_Name.next);
}

} // namespace

// The door to the recorder. NAVI_NAME_INSTALL has to come first, then scripts, reads and snapshots
// in any number, and NAVI_NAME_REMOVE at the end. Each command, known or not, finishes by filling
// the record with what has been recorded.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeNameSearch(NaviNameSearchProbe* p) {
    if (p == nullptr || g_MainSettings == nullptr) return 0;
    switch (p->command) {
    case NAVI_NAME_INSTALL: {
        {
            // Just what the readers share is cleared under the lock; the rest follows outside it.
            std::lock_guard<std::mutex> hold(s_Name.lock);
            s_Name.next = 0;
            s_Name.events.clear();
            s_Name.current.clear();
            s_Name.snapshots.clear();
        }
        s_Name.steps.clear();
        s_Name.queued.clear();
        s_Name.fetched = 0;
        // Starts from a copy of the program's own table, so screens that are not replaced keep
        // working as before.
        s_Name.rows.assign(ScreenTable, ScreenTable + ScreenTableRows);
        for (const int32_t id : kRecordingScreens) {
            const ScreenRecord test{
                uint32_t(id),  NothingToDraw,  NothingToDraw, RecordSearchEvent, NothingToCreate,
                NothingToOpen, NothingToEnter, nullptr,       nullptr,           nullptr};
            bool replaced = false;
            for (ScreenRecord& r : s_Name.rows)
                if (int32_t(r.id) == id) r = test, replaced = true;
            // A number that the table does not have is added at the end, so each of the recording
            // screens can be entered.
            if (!replaced) s_Name.rows.push_back(test);
        }
        // Called after the last change to the vector: adding a row could move its memory and leave
        // the program with an old address.
        UseScreenTable(s_Name.rows.data(), int32_t(s_Name.rows.size()));
        SetCurrentScreen(kNameScreen);
        // From here each change of the input field runs the search logic above. Removing the
        // recorder passes a null callback to undo this.
        InputFieldInit(INPUT_FIELD_LIMIT, OnNameFieldChanged);
        break;
    }
    case NAVI_NAME_TYPE: {
        std::vector<std::u16string> steps;
        std::u16string script(p->script);
        size_t at = 0;
        // Cuts the script at line ends. An empty line becomes an empty step, which clears the
        // field; a line end at the very end adds no further step.
        while (at < script.size()) {
            const size_t end = std::min(script.find(u'\n', at), script.size());
            steps.push_back(script.substr(at, end - at));
            at = end + 1;
        }
        {
            // The new steps and the reset position change together, so a reader does not work out
            // the steps left from a mix of two scripts.
            std::lock_guard<std::mutex> hold(s_Name.lock);
            s_Name.steps = std::move(steps);
            s_Name.next = 0;
        }
        // The interval is at least 1 millisecond, also when the caller gives 0 or less.
        StartScreenTimer(kScriptTimer, uint32_t(std::max(p->intervalMs, 1)), TypeNextStep);
        break;
    }
    case NAVI_NAME_READ:
    case NAVI_NAME_SNAPSHOT:
        break;
    case NAVI_NAME_SCREEN:
        SetCurrentScreen(p->screen);
        break;
    case NAVI_NAME_POST:
        PostSearchResultCount(p->value);
        break;
    case NAVI_NAME_REMOVE:
        // Both timers are stopped before the callback and the table go, so that no late tick types
        // into a field or wakes a search of the program's own.
        StopScreenTimer(kScriptTimer);
        StopScreenTimer(kTypingTimer);
        InputFieldInit(INPUT_FIELD_LIMIT, nullptr);
        // The program's table is back before the screen is changed, so the main map is entered
        // through its own record.
        UseScreenTable(nullptr, 0);
        SetCurrentScreen(MAIN_MAP_SCREEN);
        break;
    default:
        break;
    }
    ReadRecords(p);
    p->workerRuns = g_SearchWorker != nullptr ? 1 : 0;
    p->workerState = -9;
    if (g_SearchWorker != nullptr) {
        // The state is read under the worker's lock, since its thread may change it at any time.
        // -9 stays when there is no worker.
        LockSearchWorker();
        p->workerState = g_SearchWorker->state;
        UnlockSearchWorker();
    }
    p->searchOptions = uint32_t(g_NaviConfig.SearchOptions);
    return 1;
}

// Reports the traffic service as the program sees it and counts the traffic entries in the avoid
// table, with how many of them the current route still drives through.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeTraffic(NaviTrafficProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    *out = NaviTrafficProbe{};
    out->state = GetTrafficState();
    out->dataValid = IsTrafficDataValid();
    out->failures = TrafficFailureCount();
    out->age = TrafficDataAge();
    out->stale = IsTrafficDataStale();
    out->off = IsTrafficOff();
    const TrafficSettings* s = CurrentTrafficSettings();
    out->currentZone = s != nullptr ? s->currentZone : -1;
    out->currentEntry = TrafficCurrentEntryIndex();
    out->entryZone = TrafficEntryZoneId();
    const uint8_t* records = nullptr;
    int32_t count = -1;
    // The count is used just when the call answers 0; -1 tells missing data from a snapshot
    // without records.
    out->records = GetTrafficSnapshotData(&records, &count) == 0 ? count : -1;
    const TmcOverlay* overlay = TmcOverlayOf(GetNavContext());
    out->overlayRecords = overlay != nullptr ? overlay->linkRecordCount : -1;
    out->screen = GetCurrentScreen();
    std::memcpy(out->messageText, g_MessageBoxRequest.text, sizeof out->messageText);
    std::memcpy(out->timeText, TrafficSnapshotTimeText(), sizeof out->timeText);
    out->avoidedLinks =
        g_EngineParams != nullptr ? g_EngineParams->routeRequest.avoidedLinkCount : -1;
    out->savedCostCount = TrafficSavedCostCount();
    out->contextAlive = g_TrafficContext != nullptr ? 1 : 0;
    out->scaleLevel = g_MainSettings->ScaleLevel;
    // -1 stays when no traffic entry gives a shape point, as a distance of 0 could be real.
    out->trafficEntriesFarthest = -1;
    const auto* table =
        g_EngineParams != nullptr
            ? static_cast<const AvoidedLinkEntry*>(g_EngineParams->routeRequest.avoidedLinks)
            : nullptr;
    // The number of table entries to look through depends on the configuration: 564 with the
    // traffic service, 64 without.
    const int32_t room = g_NaviConfig.TrafficServiceEnabled != 0 ? 564 : 64;
    const std::vector<RouteLinkRecord> driven = BaseRecords(GetNavContext()->route);
    for (int32_t i = 0; table != nullptr && i < room; ++i) {
        const AvoidedLinkEntry& e = table[i];
        // Traffic entries are recognised by avoid level 7 together with direction 2; the others in
        // the table are passed over.
        if (e.avoidLevel != 7 || e.direction != 2) continue;
        ++out->trafficEntries;
        // Looks for the entry's first link on the route. The break counts an entry once, even if
        // the route uses that link more than once.
        for (const RouteLinkRecord& r : driven)
            if (r.cell == e.cells[0] && r.link == e.links[0]) {
                ++out->trafficEntriesDriven;
                break;
            }
        GeoPoint first[2];
        // Room for two points is enough, as just the first is used to measure how far the entry
        // lies from the car.
        int32_t n = 2;
        GetLinkShapePoints(int32_t(e.cells[0]), e.links[0], &n, first);
        if (n > 0)
            out->trafficEntriesFarthest =
                std::max(out->trafficEntriesFarthest,
                         int32_t(DistanceMetres(first[0].x, first[0].y, g_VehicleState.x,
                                                g_VehicleState.y)));
    }
    return 1;
}

// Calls the poll timer's handler directly, so a test need not wait for the timer. Without a
// traffic context it answers 0 and does nothing.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeTrafficPoll() {
    if (g_TrafficContext == nullptr) return 0;
    TrafficOnPollTimer(GetMainWindow(), 0, TRAFFIC_POLL_TIMER, 0);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeVks(NaviVksProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    out->registered = VksIsRegistered();
    out->lastPhoneState = VksGetPhoneState();
    out->callPlaced = VksIsCallPlaced();
    out->callScreenState = VksCallScreenState();
    out->contextAlive = g_VksContext != nullptr;
    if (g_VksContext != nullptr) out->status = g_VksContext->status;
    // The numbers come back as untyped pointers. Number 2 is read as narrow text and number 0
    // below as 16-bit text, so the casts have to follow the argument.
    if (const auto* user = static_cast<const char*>(VksGetNumber(2)))
        std::snprintf(out->userNumber, sizeof out->userNumber, "%s", user);
    if (const auto* number = static_cast<const char16_t*>(VksGetNumber(0)))
        std::memcpy(out->serviceNumber, number, 21 * sizeof(char16_t));
    if (out->screen == MAIN_MAP_SCREEN) {
        // The shared map buttons follow the main map's own controls in the array, hence the added
        // start index. Other screens use the same array differently, so this is read on the main
        // map alone.
        const ControlRecord& key = g_ControlArray[MAIN_MAP_FIRST_SHARED + MAP_BUTTON_ONE_KEY];
        out->keyX = (key.left + key.right) / 2;
        out->keyY = (key.top + key.bottom) / 2;
        // An enabled button without any width does not count, as there would be nothing to press.
        out->keyEnabled = key.enabled != 0 && key.right > key.left;
    }
    std::memcpy(out->message, g_MessageBoxRequest.text, sizeof out->message);
    if (out->screen == MESSAGE_BOX_SCREEN) {
        const ControlRecord& yes = g_ControlArray[1];
        const ControlRecord& no = g_ControlArray[2];
        out->yesX = (yes.left + yes.right) / 2;
        out->yesY = (yes.top + yes.bottom) / 2;
        out->noX = (no.left + no.right) / 2;
        out->noY = (no.top + no.bottom) / 2;
    }
    out->startX = s->StartPoint.x;
    out->startY = s->StartPoint.y;
    out->destinationValid = int32_t(s->Destination.valid);
    out->destinationX = s->Destination.x;
    out->destinationY = s->Destination.y;
    std::memcpy(out->destinationName, s->Destination.name, sizeof out->destinationName);
    out->viaCount = s->ViaPointCount;
    out->viaX = s->ViaPoints[0].x;
    out->viaY = s->ViaPoints[0].y;
    out->avoidCount = s->AvoidPointCount;
    out->avoidX = s->AvoidPoints[0].x;
    out->avoidY = s->AvoidPoints[0].y;
    const PlannedRoute* route = GetNavContext()->route;
    out->routePresent = route != nullptr ? route->present : 0;
    if (g_EngineParams != nullptr) out->criterion = g_EngineParams->routeRequest.criterion;
    // Gives the route as the start points of its base links, in pairs of x and y, and stops after
    // 4000.
    for (const RouteLinkRecord& r : BaseRecords(route)) {
        if (out->routePoints >= 4000) break;
        out->routeXY[2 * out->routePoints] = r.x;
        out->routeXY[2 * out->routePoints + 1] = r.y;
        ++out->routePoints;
    }
    const VksScreensView screens = GetVksScreensView();
    std::memcpy(out->typed, screens.typed, sizeof out->typed);
    out->okEnabled = screens.okEnabled;
    out->restoreEnabled = screens.restoreEnabled;
    out->logoutBackground = screens.logoutBackground;
    out->from666 = screens.from666;
    out->from667 = screens.from667;
    out->from668 = screens.from668;
    out->messageOwner = g_MessageBoxRequest.owner;
    return 1;
}

// Opens the service's main screen as if it had been entered from the current one. The opening
// function gets that screen number, so it is read before the screen is changed.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeOpenVksMain() {
    if (g_MainSettings == nullptr) return 0;
    const int32_t from = GetCurrentScreen();
    OpenVksMainScreen(from, 0);
    SetCurrentScreen(VKS_MAIN_SCREEN);
    SetRedrawMode(1);
    RedrawScreen();
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeServiceScreens(NaviServiceScreensProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    *out = NaviServiceScreensProbe{};
    out->screen = GetCurrentScreen();
    const FmPanelView fm = GetFmPanelView();
    out->fmShown = fm.shown;
    out->fmActive = fm.active;
    out->fmSelected = fm.selected;
    out->fmFocus = fm.focus;
    out->fmSecondEnabled = fm.secondEnabled;
    out->fmKey = fm.key;
    out->fmLibrary = GetFmLibrary() != nullptr ? 1 : 0;
    out->currentCity = g_CurrentCity;
    out->panelCity = g_FmPanelCity;
    out->autoTune = g_MainSettings->FmAutoTune;
    out->panelOff = g_MainSettings->FmPanelOff;
    // The stored selection is looked for before it is read, and the city is tested before its
    // conversion to unsigned. -1 means that no city is known or nothing is stored for it.
    out->remembered = g_CurrentCity >= 0 && FindFmSelection(uint32_t(g_CurrentCity)) != nullptr
                          ? int32_t(GetFmSelection(uint32_t(g_CurrentCity)))
                          : -1;
    out->fmIconState = g_FmIconState;
    out->barRect[0] = g_RoadNameBarRect.x;
    out->barRect[1] = g_RoadNameBarRect.y;
    out->barRect[2] = g_RoadNameBarRect.w;
    out->barRect[3] = g_RoadNameBarRect.h;
    const TrafficScreensView t = GetTrafficScreensView();
    // The states of the two traffic screens are copied whatever screen is showing, so they may be
    // left over from the last time one was open.
    std::memcpy(out->state660, t.state660, sizeof out->state660);
    std::memcpy(out->state661, t.state661, sizeof out->state661);
    out->onSelected = t.onSelected;
    out->chosenInterval = t.interval;
    out->routingChecked = t.routingChecked;
    out->focus660 = t.focus660;
    out->focus661 = t.focus661;
    out->interval = GetTrafficInterval();
    out->forRouting = GetTrafficForRouting();
    out->entryCount = TrafficEntryCount();
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeFmSwitches(int32_t autoTune,
                                                                              int32_t panelOff) {
    if (g_MainSettings == nullptr) return 0;
    // Each value is cut to its low byte: 256 would be stored as 0.
    g_MainSettings->FmAutoTune = uint8_t(autoTune);
    g_MainSettings->FmPanelOff = uint8_t(panelOff);
    return 1;
}

namespace {
// Number of texture uploads since NaviProbeMap3D last set it to 0; CountingTexImage2D adds to it.
int32_t g_probeTextureUploads = 0;
void (*g_probeTexImage2D)(Model3DContext*, GlEnum, GlInt, GlInt, GlSizei, GlSizei, GlInt, GlEnum,
                          GlEnum, const void*) = nullptr;
// Takes the place of the context's texture upload for one frame, counts the call and passes on its
// arguments unchanged.
void CountingTexImage2D(Model3DContext* c, GlEnum target, GlInt level, GlInt internal, GlSizei w,
                        GlSizei h, GlInt border, GlEnum format, GlEnum type, const void* pixels) {
    ++g_probeTextureUploads;
    g_probeTexImage2D(c, target, level, internal, w, h, border, format, type, pixels);
}
// Milliseconds spent in the map's overlay during one frame, summed over its calls because a draw
// may run it more than once.
double g_probeOverlayMs = 0;
PostDrawOverlayFn g_probeOverlay = nullptr;
double ProbeNowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Wraps the overlay function found in the view and adds its running time. The overlay's answer
// goes back unchanged, so the draw acts on it as before.
int32_t TimedOverlay(NavContext* nav, MapOverlayView* view) {
    const double t0 = ProbeNowMs();
    const int32_t rc = g_probeOverlay(nav, view);
    g_probeOverlayMs += ProbeNowMs() - t0;
    return rc;
}
} // namespace

// Draws a bird's-eye frame in its two stages, the map and then the 3D models over it. It keeps the
// picture after each, and measures uploads, times and the cells still held. View mode and scale
// level in the settings stay as set here.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeMap3D(NaviMap3DProbe* p) {
    MapDrawContext* ctx = CurrentMapView();
    if (p == nullptr || ctx == nullptr || ctx->initialised == 0 || g_MainSettings == nullptr)
        return 0;
    const int16_t display = ctx->drawParams.displaySurface;
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, display);
    p->width = r[2] - r[0] + 1;
    p->height = r[3] - r[1] + 1;
    g_MainSettings->MapViewMode = 2;
    g_MainSettings->ScaleLevel = int16_t(p->scaleLevel);
    SetViewParameters(2);
    // Emptied first, so that the frame worked out on the next line does not depend on what the
    // last screen left in it.
    g_MapViewport = MapViewport{};
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    const MapViewport& v = g_MapViewport;
    SetNameObstacles(nullptr, 0);
    Model3DContext* model = GetNavContext() != nullptr ? GetNavContext()->model3d : nullptr;
    Scene3DState* scene = SceneOf(model);
    // Kept for the end: the mode given by the caller applies to this one frame.
    const uint8_t keptMode = scene != nullptr ? scene->dirtyRectMode : 0;
    if (scene != nullptr) scene->dirtyRectMode = uint8_t(p->dirtyRectMode);
    g_probeTextureUploads = 0;
    // -1 when there is no scene. Compared with the count after the frame, it shows whether the
    // frame added textures to the cache.
    p->cachedTexturesBefore = scene != nullptr ? scene->textureCount : -1;
    // The hook goes in just when a function is there to pass the calls on to.
    if (model != nullptr && model->gl.TexImage2D != nullptr) {
        g_probeTexImage2D = model->gl.TexImage2D;
        model->gl.TexImage2D = CountingTexImage2D;
    }
    g_probeOverlayMs = 0;
    // Remembered even when null, as the later comparison with TimedOverlay then finds nothing to
    // undo.
    g_probeOverlay = ctx->postDrawOverlay;
    if (g_probeOverlay != nullptr) ctx->postDrawOverlay = TimedOverlay;
    p->scale = ScaleOfLevel(p->scaleLevel, 1);
    p->drawResult = MapViewDraw(p->centreX, p->centreY, v.left, v.top, v.right, v.bottom, v.anchorX,
                                v.anchorY, p->scale, p->angle, 1);
    Draw3DViewBackground(0);
    const uint16_t* bits = GfxSurfaceBits(display);
    // The same pixel count serves both pictures. Each is copied just when it fits the capacity,
    // which counts pixels.
    const size_t n = size_t(p->width) * size_t(p->height);
    if (p->before != nullptr && bits != nullptr && int64_t(n) <= p->capacity)
        std::memcpy(p->before, bits, n * 2);
    const Map3DFrameArea area{v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY};
    // Put back just if the hook is still in place, so that a function installed during the draw is
    // not thrown away. The texture hook is handled in the same way.
    if (ctx->postDrawOverlay == TimedOverlay) ctx->postDrawOverlay = g_probeOverlay;
    p->overlayMs = g_probeOverlayMs;
    const double composite0 = ProbeNowMs();
    p->compositeResult = Draw3DMapFrame(&area);
    p->compositeMs = ProbeNowMs() - composite0;
    // Adds up the references still held on whole units of cell types 25 to 27 after the frame;
    // fragments are left out. A sum that grows from frame to frame means that units are not given
    // back.
    p->modelUnitReferences = 0;
    if (const MapInstance* m = GetMapInstance(); m != nullptr && m->unitTable != nullptr)
        for (uint32_t i = 0; i < m->unitCount; ++i) {
            const CellUnitEntry& e = m->unitTable[i];
            if (e.IsFragment == 0 && e.CellType >= 25 && e.CellType <= 27)
                p->modelUnitReferences += e.RefCount;
        }
    // -1 means not counted. The count is made just for a full frame, with dirty rectangles off,
    // that succeeded and drew at least one model.
    p->blackReadBack = -1;
    if (scene != nullptr && p->dirtyRectMode == 0 && p->compositeResult == 0 &&
        scene->drawnModelCount > 0 && g_3DReadBackBuffer != nullptr) {
        const int64_t pixels = int64_t(v.right - v.left + 1) * (v.bottom - v.top + 1);
        const uint8_t* b = g_3DReadBackBuffer;
        p->blackReadBack = 0;
        for (int64_t i = 0; i < pixels; ++i) {
            // Format 2 has two bytes for a pixel, any other is read as four. Of the four just the
            // first three must be 0, so the last byte does not decide.
            const bool black = scene->readBackFormat == 2
                                   ? b[2 * i] == 0 && b[2 * i + 1] == 0
                                   : b[4 * i] == 0 && b[4 * i + 1] == 0 && b[4 * i + 2] == 0;
            p->blackReadBack += black ? 1 : 0;
        }
    }
    if (model != nullptr && model->gl.TexImage2D == CountingTexImage2D)
        model->gl.TexImage2D = g_probeTexImage2D;
    p->textureUploads = g_probeTextureUploads;
    if (scene != nullptr) {
        // The mode goes back before the texture count is read; the count is that of the finished
        // frame.
        scene->dirtyRectMode = keptMode;
        p->cachedTexturesAfter = scene->textureCount;
    }
    if (p->after != nullptr && bits != nullptr && int64_t(n) <= p->capacity)
        std::memcpy(p->after, bits, n * 2);
    const ViewTransform& t = ctx->lastView;
    p->anchorX = t.anchorX;
    p->anchorY = t.anchorY;
    p->perspectiveCentreY = t.perspectiveCentreY;
    p->tilt = t.tilt;
    p->perspective = t.perspective;
    p->angleDrawn = t.angle;
    p->eyeDistance = t.eyeDistance;
    p->focal = t.focal;
    p->groundOriginY = t.groundOriginY;
    p->metresPerPixelX = t.metresPerPixelX;
    p->metresPerPixelY = t.metresPerPixelY;
    p->unitsPerPixelX = t.unitsPerPixelXf;
    p->unitsPerPixelY = t.unitsPerPixelYf;
    p->wholeUnitsPerPixelX = t.unitsPerPixelX;
    p->wholeUnitsPerPixelY = t.unitsPerPixelY;
    p->viewport[0] = v.left;
    p->viewport[1] = v.top;
    p->viewport[2] = v.right;
    p->viewport[3] = v.bottom;
    p->drawnModels = model != nullptr ? model->scene.drawnModelCount : -1;
    // Turns up to 64 map points into display points with the transform of the frame just drawn, so
    // a test can find them in the copied pictures.
    for (int32_t i = 0; i < p->pointCount && i < 64; ++i)
        MapWorldToScreenPrecise(&t, p->points[i][0], p->points[i][1], &p->screenPoints[i][0],
                                &p->screenPoints[i][1]);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeSearchScreens(NaviSearchScreensProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->screen = GetCurrentScreen();
    probe_reading::FieldText(out->text, 24);
    probe_reading::List(&out->listCount, &out->listFirst, &out->listSelected, &out->listRowsPerPage,
                        4, out->listRow);
    out->selectedX = g_SelectedPoint.x;
    out->selectedY = g_SelectedPoint.y;
    std::memcpy(out->selectedName, g_SelectedPoint.name, sizeof out->selectedName);
    if (g_MainSettings != nullptr) {
        out->centreX = g_MainSettings->MapCentreX;
        out->centreY = g_MainSettings->MapCentreY;
        out->inputMethod = g_MainSettings->InputMethod;
    }
    // Copies the texts of the first five entries for each of the two kinds of history, from the
    // first list alone.
    for (int32_t kind = 0; kind < 2; ++kind)
        for (int32_t e = 0; e < 5; ++e)
            std::memcpy(out->history[kind][e], QueryHistory()->lists[0][kind][e].text,
                        sizeof out->history[kind][e]);
    out->poiIndexOpen = g_PoiIndexOpen;
    const NameSearchView v = GetNameSearchView();
    out->caller = v.caller;
    out->resultStatus = v.resultStatus;
    out->indicatorRunning = v.indicatorRunning;
    out->wakes = v.wakes;
    out->draws = v.draws;
    out->noResultBoxes = v.noResultBoxes;
    out->engineeringRequest = GetEngineeringMenuRequest();
    out->mapInfoRequest = GetMapInfoRequestA();
    out->versionRequest = GetMapInfoRequestB();
    const QueryHistoryPopupView p = GetQueryHistoryPopupView();
    out->popupRows = p.rows;
    out->popupGreyed = p.greyed;
    out->popupStored = p.stored;
    out->popupFocus = p.focus;
    for (int32_t i = 0; i < 5; ++i) {
        out->popupRow[i][0] = p.rowLeft[i];
        out->popupRow[i][1] = p.rowTop[i];
        out->popupRow[i][2] = p.rowRight[i];
        out->popupRow[i][3] = p.rowBottom[i];
    }
    // The control array has this meaning just on screens 615 and 614; on others the fields stay 0.
    if (out->screen == 615 || out->screen == 614)
        probe_reading::Controls(12, out->control, out->controlState, out->controlEnabled);
    // Both tests are needed: the list can have rows while the result table has none, as lists are
    // also used for other things.
    if (ListCount() > 0 && GetSearchResult(0) != nullptr)
        std::memcpy(out->firstResult, GetSearchResult(0)->name, sizeof out->firstResult);
    for (int32_t k = 0; k < 2; ++k) {
        // The two page buttons are handled by one loop, the first round filling the fields for up
        // and the second those for down.
        const ControlRecord& b = g_ListControl.controls[k == 0 ? LIST_PAGE_UP : LIST_PAGE_DOWN];
        int32_t* r = k == 0 ? out->pageUp : out->pageDown;
        r[0] = b.left;
        r[1] = b.top;
        r[2] = b.right;
        r[3] = b.bottom;
        (k == 0 ? out->pageUpState : out->pageDownState) = b.state;
    }
    return 1;
}

// Small changes for the search tests: 0 posts a result count, 1 opens the name search for a
// caller, 2 clears the field, 3 sets the district. An unknown action answers 0, and so does 3
// without settings.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeSearchAction(int32_t action,
                                                                                int32_t value) {
    if (action == 0) {
        PostSearchResultCount(value);
        return 1;
    }
    if (action == 1) {
        // The search is prepared with its caller before the screen becomes current and is drawn,
        // so the first drawing already has the caller's state.
        GoToNameSearch(value, 0);
        SetCurrentScreen(615);
        RedrawScreen();
        return 1;
    }
    if (action == 2) {
        InputFieldApplyKey(FIELD_CLEAR << 16);
        RedrawScreen();
        return 1;
    }
    if (action == 3 && g_MainSettings != nullptr) {
        g_MainSettings->SearchDistrict = uint32_t(value);
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeStrokePanel(char16_t ch, NaviStrokeProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    std::snprintf(out->strokes, sizeof out->strokes, "%s",
                  reinterpret_cast<const char*>(g_StrokeKeys));
    out->count = g_StrokeCandidateCount;
    out->page = g_StrokePanelPage;
    out->shown = IsStrokePanelShown();
    // Stops at 60 candidates, the room in the record; count still gives the full number.
    for (int32_t i = 0; i < 60 && i < g_StrokeCandidateCount && g_StrokeCandidates != nullptr; ++i)
        out->candidates[i] = g_StrokeCandidates[i];
    // Looks for the character through the whole table, where each record names a run of characters
    // by first index and count. If it stands under several codes, the last one found is reported.
    // The format takes six characters at most, so the code needs no closing 0.
    for (uint32_t r = 0; r < StrokeTable.recordCount; ++r) {
        const StrokeRecord& rec = StrokeTable.records[r];
        for (uint32_t k = 0; k < rec.count; ++k)
            if (StrokeTable.chars[rec.first + k] == ch)
                std::snprintf(out->code, sizeof out->code, "%.6s", rec.code);
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeHandwriting(NaviHandwritingProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    const HandwritingPanel& p = g_HandwritingPanel;
    out->shown = IsHandwritingPanelShown();
    out->inkState = int32_t(p.inkState);
    out->inkCount = g_Ink.count;
    out->candidateCount = p.candidateCount;
    // Limited by the number of buttons as well as by the candidates, since just that many can be
    // shown.
    for (int32_t i = 0; i < p.candidateCount && i < HANDWRITING_BUTTONS; ++i)
        out->candidates[i] = p.candidates[i];
    out->associationCount = p.associationCount;
    const win::HWND w = GetInputPanelWindow();
    out->window = w != nullptr ? 1 : 0;
    if (w != nullptr) {
        out->windowVisible = win::IsWindowVisible(w) != 0 ? 1 : 0;
        win::RECT r{};
        win::GetWindowRect(w, &r);
        // The window's rectangle comes in display coordinates. It is turned into those of the main
        // window, which the controls use; without a main window the display coordinates are
        // reported.
        win::POINT tl{r.left, r.top}, br{r.right, r.bottom};
        if (g_MainWindow != nullptr) {
            win::ScreenToClient(g_MainWindow, &tl);
            win::ScreenToClient(g_MainWindow, &br);
        }
        out->windowRect[0] = tl.x;
        out->windowRect[1] = tl.y;
        out->windowRect[2] = br.x;
        out->windowRect[3] = br.y;
    }
    for (int32_t i = 0; i < HANDWRITING_SHOWN; ++i) {
        out->button[i][0] = p.buttons[i].left;
        out->button[i][1] = p.buttons[i].top;
        out->button[i][2] = p.buttons[i].right;
        out->button[i][3] = p.buttons[i].bottom;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeAroundScreens(NaviAroundScreensProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->screen = GetCurrentScreen();
    probe_reading::Controls(13, out->control, out->controlState, out->controlEnabled);
    probe_reading::List(&out->listCount, &out->listFirst, &out->listSelected, &out->listRowsPerPage,
                        2, out->listRow);
    const AroundSearchView v = GetAroundSearchView();
    out->caller = v.caller;
    out->callerKind = GetAroundSearchCallerKind();
    std::memcpy(out->shortcuts, v.shortcuts, sizeof out->shortcuts);
    out->kind = v.kind;
    out->groupMode = v.groupMode;
    out->resultCaller = v.resultCaller;
    out->originSeen = v.originSeen;
    out->resultStatus = v.resultStatus;
    out->searches = v.searches;
    out->noResultBoxes = v.noResultBoxes;
    out->timerRunning = v.timerRunning;
    out->focus = v.focus;
    out->resultCount = g_SearchResultCount;
    // The first 16 results are copied with the distance both as a number and in the form that the
    // screen shows.
    for (int32_t i = 0; i < 16 && i < g_SearchResultCount; ++i) {
        const PoiResultFields f = ReadResultFields(g_SearchResults[i]);
        std::memcpy(out->rows[i].name, g_SearchResults[i].name, sizeof out->rows[i].name);
        out->rows[i].kind = f.kind;
        out->rows[i].x = f.x;
        out->rows[i].y = f.y;
        out->rows[i].distance = f.distance;
        FormatAroundDistance(f.distance, out->rows[i].distanceText, 16);
    }
    // Two screens share the category browser's code but keep separate states. Any screen other
    // than the category search is answered with the state of the sub-category screen.
    const int32_t browser =
        out->screen == CATEGORY_SEARCH_SCREEN ? CATEGORY_SEARCH_SCREEN : POI_SUB_CATEGORY_SCREEN;
    const CategoryBrowserView b = GetCategoryBrowserView(browser);
    out->browserPage = b.page;
    out->browserGroupCount = b.groupCount;
    out->browserGroup = b.group;
    out->browserCount = b.count;
    out->browserChosenRow = b.chosenRow;
    out->browserFocus = b.focus;
    std::memcpy(out->browserCodes, b.codes, sizeof out->browserCodes);
    // -1 until screen 574 is known to have been opened from somewhere; an opener of 0 counts as
    // not opened.
    out->pointFrom = out->pointParam = -1;
    // Where 574 was opened from is its own state.
    if (const PointMapScreenState* st = PointMapScreen(574); st != nullptr && st->opener != 0) {
        out->pointFrom = int32_t(st->opener);
        out->pointParam = int32_t(st->openerParam);
    }
    // The link is a function pointer that need not be set, so it is tested first. The name is
    // taken just because the call wants a buffer for it.
    if (g_PointMapLinks.GetAroundSearchResult != nullptr) {
        char16_t name[20] = {};
        g_PointMapLinks.GetAroundSearchResult(out->pointParam, &out->pointX, &out->pointY, name);
    }
    if (g_MainSettings != nullptr) {
        out->centreX = g_MainSettings->MapCentreX;
        out->centreY = g_MainSettings->MapCentreY;
    }
    out->originKind = GetSearchOrigin(&out->originX, &out->originY);
    const ControlRecord& down = g_ListControl.controls[LIST_PAGE_DOWN];
    out->pageDown[0] = down.left;
    out->pageDown[1] = down.top;
    out->pageDown[2] = down.right;
    out->pageDown[3] = down.bottom;
    return 1;
}

// Sets up cases for the around-search tests. Action 0 opens the screen and needs no settings;
// those from 1 to 5 are reached just when the settings exist.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeAroundAction(int32_t action,
                                                                                int32_t value) {
    if (action == 0) {
        OpenAroundSearchScreen(value, 0);
        SetCurrentScreen(AROUND_SEARCH_SCREEN);
        RedrawScreen();
        return 1;
    }
    if (g_MainSettings == nullptr) return 0;
    if (action == 1) {
        g_MainSettings->GpsFixState = uint16_t(value);
        return 1;
    }
    if (action == 2) {
        g_MainSettings->NearbySearchOrigin = uint8_t(value);
        return 1;
    }
    if (action == 3) {
        // Types one character as a key would: the append action in the upper half, the character
        // in the lower 16 bits of the key.
        InputFieldApplyKey(uint32_t(FIELD_APPEND) << 16 | uint32_t(value & 0xFFFF));
        RedrawScreen();
        return 1;
    }
    if (action == 5) {
        g_MainSettings->DisplayOption = uint8_t(value);
        return 1;
    }
    if (action == 4) {
        // SwitchScreen answers with the screen to go to, which may differ from the one asked for;
        // it is that answer which becomes current.
        SetCurrentScreen(SwitchScreen(GetCurrentScreen(), value));
        RedrawScreen();
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeListScreen(NaviListScreenProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->screen = GetCurrentScreen();
    probe_reading::FieldText(out->text, 24);
    probe_reading::List(&out->listCount, &out->listFirst, &out->listSelected, &out->listRowsPerPage,
                        8, out->listRow);
    // The states of the eight rows are read whatever the length of the list, so rows past its end
    // show what their controls last held.
    for (int32_t i = 0; i < 8; ++i)
        out->listRowState[i] = g_ListControl.controls[LIST_FIRST_ROW_CONTROL + i].state;
    probe_reading::Rect(g_ListControl.controls[LIST_PAGE_UP], out->pageUp);
    probe_reading::Rect(g_ListControl.controls[LIST_PAGE_DOWN], out->pageDown);
    out->pageUpState = g_ListControl.controls[LIST_PAGE_UP].state;
    out->pageDownState = g_ListControl.controls[LIST_PAGE_DOWN].state;
    probe_reading::Controls(24, out->control, out->controlState, out->controlEnabled);
    out->selectedX = g_SelectedPoint.x;
    out->selectedY = g_SelectedPoint.y;
    out->selectedKind = uint32_t(g_SelectedPoint.kind);
    std::memcpy(out->selectedName, g_SelectedPoint.name, sizeof out->selectedName);
    std::memcpy(out->messageText, g_MessageBoxRequest.text, sizeof out->messageText);
    // -1 means that the current screen has no opener to report. The region screen gives its caller
    // and a point screen its stored opener and parameter.
    out->openedFrom = out->openedParam = -1;
    if (out->screen == 616) out->openedFrom = GetSearchRegionView().caller;
    // A point screen: where it was opened from is its own state.
    if (const PointMapScreenState* st = PointMapScreen(out->screen); st != nullptr) {
        out->openedFrom = int32_t(st->opener);
        out->openedParam = int32_t(st->openerParam);
    }
    out->caller = GetNameSearchCaller();
    if (g_MainSettings != nullptr) {
        out->centreX = g_MainSettings->MapCentreX;
        out->centreY = g_MainSettings->MapCentreY;
        out->searchDistrict = g_MainSettings->SearchDistrict;
        out->inputMethod = g_MainSettings->InputMethod;
    }
    out->poiIndexOpen = g_PoiIndexOpen;
    out->crossingIndexOpen = g_CrossingIndexOpen;
    out->focus = probe_reading::ScreenFocus();
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeListAction(int32_t action,
                                                                              int32_t value) {
    if (action == 0) {
        SetAddressGroupFilter(value);
        return 1;
    }
    if (action == 1) {
        SetCurrentScreen(SwitchScreen(GetCurrentScreen(), value));
        RedrawScreen();
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeCrossroadScreen(NaviCrossroadScreenProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    const CrossroadView v = GetCrossroadView();
    out->stage = v.stage;
    out->rows = v.rows;
    out->noResultFlag = v.noResultFlag;
    out->noResultBoxes = v.noResultBoxes;
    out->firstRoad = v.firstRoad;
    out->owner = v.owner;
    for (int32_t i = 0; i < 8 && ListFirstRow() + i < ListCount(); ++i)
        FormatCrossroadRow(v.stage, ListFirstRow() + i, out->rowText[i], 96);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRegionScreens(NaviRegionScreensProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->screen = GetCurrentScreen();
    probe_reading::FieldText(out->text, 24);
    probe_reading::List(&out->listCount, &out->listFirst, &out->listSelected, &out->listRowsPerPage,
                        16, out->listRow);
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t row = out->listFirst * std::max(g_ListControl.columns, 1) + i;
        char16_t t[32] = {};
        if (row >= out->listCount) continue;
        if (out->screen == SEARCH_REGION_SCREEN) SearchRegionRowText(row, t);
        if (out->screen == DISTRICT_BROWSE_SCREEN) DistrictBrowseRowText(row, t);
        if (out->screen == DISTRICT_NAME_SEARCH_SCREEN) {
            // This list shows categories first and search results after them. With 3 category
            // rows, row 2 is a category and row 5 is result 2.
            const int32_t k = GetDistrictSearchCategoryRows();
            if (row < k && SearchItemAt(row) != nullptr)
                std::memcpy(t, SearchItemAt(row)->name, sizeof t);
            else if (row >= k && GetSearchResult(row - k) != nullptr)
                std::memcpy(t, GetSearchResult(row - k)->name, sizeof t);
        }
        // Here the list rows are the results themselves, so no offset is taken off.
        if (out->screen == REGION_POI_SEARCH_SCREEN && GetSearchResult(row) != nullptr)
            std::memcpy(t, GetSearchResult(row)->name, sizeof t);
        std::memcpy(out->rowText[i], t, sizeof t);
    }
    if (g_MainSettings != nullptr) {
        out->searchDistrict = int32_t(g_MainSettings->SearchDistrict);
        out->requestRegion = int32_t(g_MainSettings->SearchRequest.regionDistrict);
    }
    probe_reading::Controls(9, out->control, out->controlState, out->controlEnabled);
    const SearchRegionView r = GetSearchRegionView();
    out->regionCaller = r.caller;
    out->regionParent = r.parent;
    out->regionDepth = r.depth;
    out->regionAllRow = r.allRow;
    out->regionItems = r.itemCount;
    out->regionStatus = r.resultStatus;
    for (int32_t i = 0; i < 3; ++i)
        out->regionStack[i] = r.stackDistrict[i];
    out->regionBoxes = r.noResultBoxes;
    const DistrictBrowseView b = GetDistrictBrowseView();
    out->browseLevel = b.level;
    out->browseTextMode = b.textMode;
    out->browseSelfRow = b.selfRow;
    out->browseRows = b.rows;
    out->browsePointCount = b.pointCount;
    out->browseChosen = b.chosenPoint;
    out->browseBoxes = b.noResultBoxes;
    for (int32_t i = 0; i < 8; ++i)
        out->browsePath[i] = b.path[i];
    const DistrictNameSearchView d = GetDistrictNameSearchView();
    out->nameOwner = d.owner;
    out->nameLevel = d.level;
    out->nameParent = d.parent;
    out->nameSkipped = d.skipped;
    out->nameCategoryRows = d.categoryRows;
    out->nameResultRows = d.resultRows;
    out->nameBoxes = d.noResultBoxes;
    const RegionPoiSearchView p = GetRegionPoiSearchView();
    out->poiRows = p.rows;
    out->poiOpens = p.indexOpens;
    out->poiSearches = p.searches;
    out->poiBoxes = p.noResultBoxes;
    out->poiIndexOpen = g_PoiIndexOpen;
    out->selectedX = g_SelectedPoint.x;
    out->selectedY = g_SelectedPoint.y;
    std::memcpy(out->selectedName, g_SelectedPoint.name, sizeof out->selectedName);
    // The sum of the four screens' own counters, so a test can see with one figure whether any of
    // them reported an empty result.
    out->messageBoxes = r.noResultBoxes + b.noResultBoxes + d.noResultBoxes + p.noResultBoxes;
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeRegionAction(int32_t action,
                                                                                int32_t value) {
    if (action == 0) {
        OpenDistrictNameSearchScreen(CATEGORY_SEARCH_SCREEN, value);
        SetCurrentScreen(DISTRICT_NAME_SEARCH_SCREEN);
        RedrawScreen();
        return 1;
    }
    if (action == 1) {
        // The value packs two screen numbers, the one left and the one wanted, in three decimal
        // digits each: 616615 means from 616 to 615.
        SetCurrentScreen(SwitchScreen(value / 1000, value % 1000));
        RedrawScreen();
        return 1;
    }
    if (action == 2 && g_MainSettings != nullptr) {
        g_MainSettings->SearchDistrict = uint32_t(value);
        return 1;
    }
    return 0;
}

namespace {

// Copies a route point into the record's form. The name's length is that of the record's field.
void CopyPoint(NaviPointMapProbe::Point* out, const RoutePoint& p) {
    out->x = p.x;
    out->y = p.y;
    out->valid = p.valid;
    std::memcpy(out->name, p.name, sizeof out->name);
}

} // namespace

// Reports the open point screen, if one is, together with the things such a screen can change:
// route points, places, address book entry and user camera. The screen fields stay 0 on any other
// screen.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePointMap(NaviPointMapProbe* out) {
    if (out == nullptr) return 0;
    *out = {};
    out->screen = GetCurrentScreen();
    if (const PointMapScreenState* st = PointMapScreen(out->screen)) {
        out->opener = st->opener;
        out->openerParam = st->openerParam;
        out->listPos = st->listPos;
        out->moved = st->moved;
        out->panelHidden = st->panelHidden;
        out->panning = st->panning;
        out->focus = st->focus;
        out->savedScaleLevel = st->savedScaleLevel;
        out->ownCount = PointMapOwnCount(out->screen);
        // The record has room for 15 controls; ownCount keeps the true number.
        const int32_t own = std::min(out->ownCount, 15);
        probe_reading::Controls(own, out->control, out->controlState, out->controlEnabled);
        for (int32_t i = 0; i < own; ++i)
            out->controlPicture[i] = uint32_t(g_ControlArray[i].bitmap[0]);
        // As the route commands ask it: with this screen as the route point's caller.
        const RouteCommandCaller kept = g_RoutePointCaller;
        // The global caller is borrowed for one call, as FillPointMapItem takes no screen
        // argument. It is put back straight after, so a route command in progress keeps its own
        // caller.
        g_RoutePointCaller.screen = out->screen;
        char16_t item[20] = {};
        FillPointMapItem(item);
        g_RoutePointCaller = kept;
        std::memcpy(out->item, item, sizeof out->item);
    }
    if (const MainSettings* s = g_MainSettings) {
        out->centreX = s->MapCentreX;
        out->centreY = s->MapCentreY;
        out->scaleLevel = s->ScaleLevel;
        CopyPoint(&out->start, s->StartPoint);
        CopyPoint(&out->destination, s->Destination);
        CopyPoint(&out->via, s->ViaPoints[0]);
        CopyPoint(&out->avoid, s->AvoidPoints[0]);
        out->viaCount = s->ViaPointCount;
        out->avoidCount = s->AvoidPointCount;
    }
    out->routePresent = g_NavContext != nullptr && g_NavContext->route != nullptr &&
                                g_NavContext->route->present == 1
                            ? 1
                            : 0;
    out->pointRouteState = g_PointRouteState;
    // The points being edited are reported apart from the stored ones above, so a test can see a
    // change before it is taken over.
    CopyPoint(&out->editStart, g_RoutePointEdit.start);
    CopyPoint(&out->editVia, g_RoutePointEdit.via1);
    CopyPoint(&out->editAvoid, g_RoutePointEdit.avoid);
    CopyPoint(&out->editDestination, g_RoutePointEdit.destination);
    out->editViaCount = g_EditViaPointCount;
    out->editAvoidCount = g_EditAvoidPointCount;
    for (int32_t i = 0; i < 8; ++i) {
        out->place[i].x = g_CommonPlacesEdit[i].x;
        out->place[i].y = g_CommonPlacesEdit[i].y;
        std::memcpy(out->place[i].name, g_CommonPlacesEdit[i].name, sizeof out->place[i].name);
    }
    std::memcpy(out->selectedName, g_SelectedPoint.name, sizeof out->selectedName);
    out->entryX = g_EditedAddressBookEntry.x;
    out->entryY = g_EditedAddressBookEntry.y;
    out->entryKind = g_EditedAddressBookEntry.kind;
    out->entryAlert = g_EditedAddressBookEntry.alertChoice;
    std::memcpy(out->entryName, g_EditedAddressBookEntry.name, sizeof out->entryName);
    out->cameraKind = g_EditedUserCamera.kind;
    out->cameraX = g_EditedUserCamera.x;
    out->cameraY = g_EditedUserCamera.y;
    out->cameraAlert = g_EditedUserCamera.alertDistance;
    std::memcpy(out->cameraPlace, g_EditedUserCamera.place, sizeof out->cameraPlace);
    // The box's text is copied just while screen 613 is current, up to its end or 63 characters;
    // the cleared record supplies the closing 0.
    if (out->screen == 613)
        for (int32_t i = 0; i < 63 && g_MessageBoxRequest.text[i] != 0; ++i)
            out->messageText[i] = g_MessageBoxRequest.text[i];
    out->routeDetailRow = g_RouteDetailRow;
    out->pluginLoaded = g_PluginPoiLayer.loadedCount;
    out->pluginIndex = g_PluginPoiLayer.loadedIndex;
    return 1;
}

// Puts the program into the states that the point screen tests start from. Action 0 opens a
// screen, 1 sets where the name search returns to, 2 picks a route row and 3 makes a selected
// point. An unknown action answers 0.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbePointMapAction(int32_t action, int32_t a, int32_t b, int32_t c) {
    switch (action) {
    case 0: {
        const ScreenRecord* r = FindScreenRecord(a);
        if (r == nullptr || r->Open == nullptr) return 0;
        // Open runs before the screen becomes current, so the new screen finds its opener and
        // parameter at the first drawing. A screen without an Open function is refused before
        // anything changes.
        r->Open(b, c);
        SetCurrentScreen(a);
        RedrawScreen();
        return 1;
    }
    case 1: {
        const NameSearchReturn back{a, b};
        SetNameSearchReturn(&back);
        return 1;
    }
    case 2:
        g_RouteDetailRow = a;
        return 1;
    case 3: {
        if (g_MainSettings == nullptr) return 0;
        // Clearing the whole point first also clears the rest of the name, so a short name written
        // after a longer one ends where it should.
        std::memset(&g_SelectedPoint, 0, sizeof g_SelectedPoint);
        g_SelectedPoint.x = a;
        g_SelectedPoint.y = b;
        const char16_t probe[] = u"PROBE";
        int32_t n = 0;
        for (; probe[n] != 0; ++n)
            g_SelectedPoint.name[n] = probe[n];
        // Lengthens the name by c letters: 3 gives PROBEabc, and after z it starts again with a.
        // The test on n stops it at the end of the name field.
        for (int32_t i = 0; i < c && n < SELECTED_POINT_NAME_CHARS; ++i)
            g_SelectedPoint.name[n++] = char16_t(u'a' + i % 26);
        g_MainSettings->MapCentreX = a;
        g_MainSettings->MapCentreY = b;
        return 1;
    }
    default:
        return 0;
    }
}
