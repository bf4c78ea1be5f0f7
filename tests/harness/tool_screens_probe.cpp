// The tools screens' probe of the test twin (navi_probe.h).
#include "tests/harness/navi_probe.h"
#include "tests/harness/probe_reading.h"

#include <algorithm>
#include <cstring>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_color.h"
#include "hmi/controls.h"
#include "hmi/list_control.h"
#include "hmi/map_geometry.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/menus/settings/around_poi.h"
#include "hmi/screens/menus/settings/around_poi_display_screen.h"
#include "hmi/screens/menus/settings/nearby_menus.h"
#include "hmi/screens/menus/tools/debug_aids.h"
#include "hmi/screens/menus/tools/engineering_screen.h"
#include "hmi/screens/menus/tools/tools_menu_screen.h"
#include "hmi/screens/menus/tracks/track_list_screen.h"
#include "hmi/screens/menus/tracks/track_recording_switch.h"
#include "params/userlists.h"
#include "platform/cusdll.h"
#include "search/result_table.h"

// Lets a test see and steer what the tools, track, nearby search and engineering screens work on.
// The snapshot gathers controls, message box, list, tracks, search results, configuration and
// counters into one struct, and projects map points to screen positions relative to the vehicle.
// The numbered actions write the same globals the snapshot reads, so a test can set up a state
// with an action and confirm it with the next snapshot. Both calls return 0 until the main
// settings exist.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeToolScreens(NaviToolScreensProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // Fields behind a condition below rely on this zero, and so do the ends of the copied texts.
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    out->focus = probe_reading::ScreenFocus();
    // The centre is a point a test can tap: edges 100 and 181 give 140, as the division drops the
    // half.
    for (int32_t i = 0; i < 20; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        out->state[i] = c.state;
        out->enabled[i] = c.enabled;
        out->centreX[i] = (c.left + c.right) / 2;
        out->centreY[i] = (c.top + c.bottom) / 2;
    }
    std::memcpy(out->message, g_MessageBoxRequest.text, sizeof g_MessageBoxRequest.text);
    out->messageOwner = g_MessageBoxRequest.owner;
    std::memcpy(out->messageTitle, g_MessageBoxRequest.title, sizeof out->messageTitle);
    // Leaves at least the last two bytes of the field zero, which end the 16-bit text even when
    // the source is longer: a field of 64 bytes would take 62 at most.
    std::memcpy(out->servicePhoneLine, g_MsgServicePhone,
                std::min(sizeof out->servicePhoneLine - 2, sizeof g_MsgServicePhone));
    // Controls 1 and 2 are read as yes and no on screen 613 alone; on other screens the four
    // fields stay 0.
    if (out->screen == 613) {
        out->yesX = (g_ControlArray[1].left + g_ControlArray[1].right) / 2;
        out->yesY = (g_ControlArray[1].top + g_ControlArray[1].bottom) / 2;
        out->noX = (g_ControlArray[2].left + g_ControlArray[2].right) / 2;
        out->noY = (g_ControlArray[2].top + g_ControlArray[2].bottom) / 2;
    }
    out->listCount = ListCount();
    out->listFirstRow = ListFirstRow();
    out->listSelected = ListSelected();
    out->listRowsPerPage = ListRowsPerPage();
    // Row i is the control i places after LIST_FIRST_ROW_CONTROL; its edges are stored as left,
    // top, right, bottom.
    for (int32_t i = 0; i < 6; ++i) {
        const ControlRecord& r = g_ListControl.controls[LIST_FIRST_ROW_CONTROL + i];
        out->listRow[i][0] = r.left;
        out->listRow[i][1] = r.top;
        out->listRow[i][2] = r.right;
        out->listRow[i][3] = r.bottom;
    }
    out->trackCount = s->TrackCount;
    out->trackSelection = g_TrackListSelection;
    out->shownTrackIndex = g_ShownTrackIndex;
    out->shownFlag = g_ShownTrack.recording;
    out->shownPoints = g_ShownTrack.pointCount;
    out->trackRecording = s->TrackRecording;
    out->trackPointCount = s->TrackPointCount;
    out->recordingSwitch = GetTrackRecordingSwitch();
    // Every slot is copied, not just the first TrackCount, so a test also sees names in slots past
    // the count. Without a track store the names stay empty.
    if (const auto* tracks = static_cast<const HistoryTrack*>(s->Tracks)) {
        for (int32_t i = 0; i < HISTORY_TRACK_CAPACITY; ++i) {
            std::memcpy(out->trackNames[i], tracks[i].name, sizeof tracks[i].name);
            out->trackNames[i][20] = 0;
        }
    }
    const AroundPoiSettings& a = s->AroundPoiSettings;
    out->aroundRadius = a.radius;
    for (int32_t i = 0; i < 3; ++i) {
        out->aroundCategory[i] = a.category[i];
        out->aroundCount[i] = a.resultCount[i];
        out->aroundEnabled[i] = a.enabled[i];
        out->editCategory[i] = g_AroundPoiDisplayEdit.category[i];
        out->editEnabled[i] = g_AroundPoiDisplayEdit.enabled[i];
        // Only results the category really has are read; the entries after them keep 0, so read
        // them together with aroundCount.
        for (int32_t r = 0; r < AroundPoiCount(a, i); ++r) {
            out->aroundX[i][r] = ResultX(AroundPoiResult(a, i, r));
            out->aroundY[i][r] = ResultY(AroundPoiResult(a, i, r));
            int16_t sx = -1, sy = -1;
            // A result other than 0 means the point has no screen position. Both coordinates are
            // then put back to -1, whatever the call left in them.
            if (MapPointToScreenAt(g_VehicleState.x, g_VehicleState.y, out->aroundX[i][r],
                                   out->aroundY[i][r], &sx, &sy) != 0)
                sx = sy = -1;
            out->aroundScreenX[i][r] = sx;
            out->aroundScreenY[i][r] = sy;
        }
    }
    out->aroundShown = a.showOnMap;
    out->editRadiusIndex = g_AroundPoiDisplayEdit.radiusIndex;
    out->categoryLevel = AroundPoiCategoryLevel();
    out->nearbyOrigin = s->NearbySearchOrigin;
    out->showNearbyMenu = s->DisplayOption;
    out->nearbyFromMap = IsNearbyMenuFromMap();
    for (int32_t g = 0; g < 7; ++g)
        out->engineeringSelection[g] = EngineeringSelection(g);
    out->gpsLogMode = g_NaviConfig.GpsLogMode;
    out->receptionMode = g_NaviConfig.GpsReceptionMode;
    out->volumeMode = g_NaviConfig.VolumeMode;
    out->gpsPortOption = g_NaviConfig.GpsPortOption;
    out->gestureTuning = g_NaviConfig.GestureTuning;
    out->screenshotSwitch = g_ScreenshotSwitch;
    out->touchCounting = int32_t(g_TouchCountingOn);
    out->touchUp = int32_t(g_TouchUpCount);
    out->touchDown = int32_t(g_TouchDownCount);
    out->screenshotCounter = int32_t(g_ScreenshotCounter);
    const NavContext* nav = GetNavContext();
    out->routePresent = nav != nullptr && nav->route != nullptr ? nav->route->present : 0;
    out->destinationValid = s->Destination.valid;
    out->destinationX = s->Destination.x;
    out->destinationY = s->Destination.y;
    out->startX = s->StartPoint.x;
    out->startY = s->StartPoint.y;
    out->carX = g_VehicleState.x;
    out->carY = g_VehicleState.y;
    out->servicesOffered = ToolsMenuOffersServices();
    // 0 is a possible screen coordinate, so "not shown" needs -1 instead of the zero from the
    // memset.
    out->carScreenX = out->carScreenY = out->shownEndScreenX = out->shownEndScreenY = -1;
    out->targetLine565 = ColorToRgb565(g_UiColors[UI_COLOR_TARGET_LINE]);
    const int32_t n = g_ShownTrack.pointCount;
    int16_t sx = 0, sy = 0;
    // The count is checked at both ends because n - 1 indexes the points: n = 1 reads points[0],
    // while n = 0 would read before the array. The car's position is also reported only under this
    // condition.
    if (g_ShownTrack.recording == 1 && n > 0 && n <= HISTORY_TRACK_POINTS) {
        // The car is both the reference and the point projected, so this gives the place where the
        // map puts the vehicle itself.
        if (MapPointToScreenAt(out->carX, out->carY, out->carX, out->carY, &sx, &sy) == 0) {
            out->carScreenX = sx;
            out->carScreenY = sy;
        }
        const TrackPoint& end = g_ShownTrack.points[n - 1];
        if (MapPointToScreenAt(out->carX, out->carY, end.x, end.y, &sx, &sy) == 0) {
            out->shownEndScreenX = sx;
            out->shownEndScreenY = sy;
        }
    }
    return 1;
}

// Performs one numbered action; what a, b and c mean depends on it. Returns 1 when it was carried
// out, 0 for an unknown number or a track slot that can't be written.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeToolAction(int32_t action, int32_t a, int32_t b, int32_t c) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    switch (action) {
    case 0:
        // The low three bits of `a` switch the categories: 5 turns on 0 and 2 and turns off 1. The
        // flags are set before the search around the vehicle starts.
        for (int32_t i = 0; i < 3; ++i)
            s->AroundPoiSettings.enabled[i] = uint8_t((a >> i) & 1);
        SearchAroundPoiCategories(g_VehicleState.x, g_VehicleState.y);
        return 1;
    case 1:
        // The snapshot reports this value back as showNearbyMenu.
        s->DisplayOption = uint8_t(a);
        return 1;
    case 2: {
        // Builds a made-up track in slot `a`, replacing what was there.
        auto* tracks = static_cast<HistoryTrack*>(s->Tracks);
        if (tracks == nullptr || a < 0 || a >= HISTORY_TRACK_CAPACITY) return 0;
        HistoryTrack& t = tracks[a];
        std::memset(&t, 0, sizeof t);
        t.pointCount = int16_t(b);
        // The points lie on a line from the vehicle, c apart in x with y unchanged: with c = 10,
        // point 3 is 30 further on.
        for (int32_t i = 0; i < b && i < HISTORY_TRACK_POINTS; ++i)
            t.points[i] = {g_VehicleState.x + i * c, g_VehicleState.y};
        const char16_t name[] = u"未命名";
        // Six bytes are the three characters without their terminator. Two digits of the slot
        // number follow, and the cleared record ends the string: slot 7 becomes 未命名07.
        std::memcpy(t.name, name, 6);
        t.name[3] = char16_t(u'0' + a / 10);
        t.name[4] = char16_t(u'0' + a % 10);
        // The count only grows. Writing slot 4 when it is 2 makes it 5, and slots 2 and 3 keep
        // what they held; rewriting a lower slot leaves it alone.
        if (s->TrackCount < a + 1) s->TrackCount = int16_t(a + 1);
        return 1;
    }
    case 3:
        // Clears one entry of the library's function table, as if the library didn't provide it.
        // No action here puts it back, and any other `a` changes nothing yet still returns 1.
        if (a == 0) g_CusDll.CusDLL_IfNeedExitInterfaceInMMode = nullptr;
        if (a == 1) g_CusDll.CusDLL_HMIReserve1 = nullptr;
        if (a == 2) g_CusDll.CusDLL_GetDLLVersion = nullptr;
        return 1;
    case 4:
        // The redraw request goes with the flag so that the map is drawn again with the new
        // setting.
        s->AroundPoiSettings.showOnMap = uint8_t(a);
        s->MapRedrawRequest = 1;
        return 1;
    default:
        return 0;
    }
}
