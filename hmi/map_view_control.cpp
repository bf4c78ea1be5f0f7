/*
 * Holds the map's scale level and turns zoom presses, route fits and the simulated drive into
 * changes of the shared settings and vehicle state. ZoomStep moves the level one step, saves it
 * and tracks the limit state, while the button helpers read the same level to grey their controls.
 * A route fit gets centre and scale from a linked function and maps the scale back to a level. The
 * simulation view must be started before it is stopped, because the stop puts back the pose that
 * the start saved.
 */
#include "hmi/map_view_control.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screens/map/user_cameras.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/map_overlays.h"
#include "locate/gps/demo_drive.h"

#include <atomic>

#include "core/config.h"
#include "platform/cusdll.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/routetemp.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "platform/osadapt.h"
#include "platform/strutil.h"
#include "hmi/controls.h"
#include "render3d/scene/composite.h"
#include "hmi/screens/map/auto_zoom.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/engine/positioning.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "port/win_window.h"
#include "routeplan/route_store.h"

#include <cstring>

int32_t g_ScaleOffset;
int32_t g_ZoomLimitState;
int32_t g_UserZoomSet;
int16_t g_UserZoomLevel;
int32_t g_MapPanning;
int32_t g_SimulationViewState;

const MapControlLinks g_DefaultMapControlLinks = {PlayFeedbackTone, SaveParams, FitRouteInView,
                                                  IsAutoZoomActive};
MapControlLinks g_MapControlLinks = g_DefaultMapControlLinks;

namespace {

// An empty scale table gives 0, so callers get a usable index instead of -1.
int32_t WidestLevel() {
    return g_ScaleLevelCount > 0 ? g_ScaleLevelCount - 1 : 0;
}

// The vehicle runs on the route: the word after its link is 0 and the match state is 1.
bool OnRouteForUserZoom() {
    return g_VehicleState.reserved78 == 0 && ((g_VehicleState.flags >> 25) & 3) == 1;
}

// One zoom button: greyed at its limit; with `restore`, a greyed one whose limit is no longer
// reached comes back.
void GreyAtLimit(int16_t control, bool atLimit, bool restore) {
    if (control < 0 || control >= CONTROL_ARRAY_SIZE) return;
    uint8_t& state = g_ControlArray[control].state;
    if (atLimit)
        state = 3;
    else if (restore && state == 3)
        state = 0;
}

} // namespace

void StartScreenTimer(uint32_t id, uint32_t ms, win::TIMERPROC callback) {
    win::SetTimer(g_MainWindow, id, ms, callback);
}

void StopScreenTimer(uint32_t id) {
    win::KillTimer(g_MainWindow, id);
}

void SetMapPanning(int32_t panning) {
    g_MapPanning = panning;
}

int32_t IsMapPanning() {
    return g_MapPanning;
}

int32_t ScaleOfLevel(int32_t level, int32_t is3D) {
    if (level < 0) level = 0;
    if (level >= CONFIG_SCALE_LEVELS) level = CONFIG_SCALE_LEVELS - 1;
    if (is3D == 0) return int32_t(g_NaviConfig.ScaleLevelTable[level]) + g_ScaleOffset;
    // A 3D lookup is more than a read: it also hands the level to Set3DScaleLevel, and a search
    // over levels repeats that for the levels it tries.
    Set3DScaleLevel(level);
    return int32_t(g_NaviConfig.ScaleLevelTable3D[level]) + g_ScaleOffset;
}

int32_t SetScaleLevel(uint32_t level) {
    if (g_MainSettings == nullptr || level > SCALE_LEVEL_LIMIT) return -1;
    g_MainSettings->ScaleLevel = int16_t(level);
    return 0;
}

int32_t GetScaleLevel() {
    // Without settings the result is -1, which the zoom buttons read as neither limit reached and
    // FitView replaces by 0.
    return g_MainSettings != nullptr ? g_MainSettings->ScaleLevel : -1;
}

int32_t GetScaleOffset() {
    return g_ScaleOffset;
}

void SetScaleOffset(int32_t offset) {
    g_ScaleOffset = offset;
}

int32_t ZoomStep(uint32_t flags) {
    if (g_MainSettings == nullptr || g_MapControlLinks.IsAutoZoomActive() != 0) return 0;
    if (NoopZoomQueryHook() != 0 && g_DemoDrivePaused.load() != 1) return 0;
    int32_t level = g_MainSettings->ScaleLevel;
    bool in = (flags & ZOOM_IN) != 0;
    int32_t limit = in ? 0 : WidestLevel();
    if (level == limit) return 0;
    level += in ? -1 : 1;
    // A level beyond the table (a damaged settings file) is brought back to its limit.
    if (level < 0) level = 0;
    // With 14 levels and a stored level of 20, zooming in gives 19, which becomes 13; zooming out
    // gives 21, which also becomes 13 and counts as reaching the limit.
    if (level > WidestLevel()) level = WidestLevel();
    g_MainSettings->ScaleLevel = int16_t(level);
    // The user's own level is noted only while the vehicle is on the route; off it, the earlier
    // note stays.
    if (OnRouteForUserZoom()) {
        g_UserZoomSet = 1;
        g_UserZoomLevel = int16_t(level);
    }
    g_MapControlLinks.SaveParams(SAVE_MASK_SETTINGS);
    // The last step onto a limit changes and saves the level yet returns 0: from level 1, zooming
    // in stores 0, sounds the tone once and reports the limit.
    if (level == limit) {
        int32_t reached = in ? ZOOM_LIMIT_DETAILED : ZOOM_LIMIT_WIDEST;
        // The state can already match when SetScaleLevel moved the level off the limit, as that
        // does not reset it; the tone is then left out.
        if (g_ZoomLimitState == reached) return 0;
        if ((flags & ZOOM_SILENT) == 0) g_MapControlLinks.PlayFeedbackTone();
        g_ZoomLimitState = reached;
        return 0;
    }
    g_ZoomLimitState = ZOOM_LIMIT_NONE;
    return 1;
}

void DisableZoomButtonsAtLimits(int16_t zoomOut, int16_t zoomIn) {
    int32_t level = GetScaleLevel();
    GreyAtLimit(zoomOut, level >= WidestLevel(), false);
    GreyAtLimit(zoomIn, level == 0, false);
}

void UpdateZoomButtons(int16_t zoomOut, int16_t zoomIn) {
    int32_t level = GetScaleLevel();
    GreyAtLimit(zoomOut, level >= WidestLevel(), true);
    GreyAtLimit(zoomIn, level == 0, true);
}

// Expects scales that grow with the level. With 100, 200 and 500, a scale of 200 gives level 1,
// 300 gives level 2, 50 gives 0 and 900 gives 2; rounding to the wider level keeps the wanted area
// in view.
int16_t LevelForScale(int32_t scale, int32_t is3D) {
    int32_t widest = WidestLevel();
    if (scale < ScaleOfLevel(0, is3D)) return 0;
    if (scale > ScaleOfLevel(widest, is3D)) return int16_t(widest);
    for (int32_t i = 0; i <= widest; ++i) {
        if (scale == ScaleOfLevel(i, is3D)) return int16_t(i);
        if (i < widest && scale > ScaleOfLevel(i, is3D) && scale < ScaleOfLevel(i + 1, is3D))
            return int16_t(i + 1);
    }
    return int16_t(widest);
}

namespace {

int32_t FitView(int32_t variant, int32_t* x, int32_t* y, int16_t* level) {
    *x = g_MainSettings != nullptr ? g_MainSettings->MapCentreX : 0;
    *y = g_MainSettings != nullptr ? g_MainSettings->MapCentreY : 0;
    *level = int16_t(GetScaleLevel() < 0 ? 0 : GetScaleLevel());
    // Locals take the link's results, so a refused fit leaves the current view already written to
    // the outputs.
    int32_t cx = 0, cy = 0, scale = 0;
    if (g_MapControlLinks.FitRouteInView(&cx, &cy, &scale, variant) == 0) return 0;
    int32_t is3D = g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2 ? 1 : 0;
    *x = cx;
    *y = cy;
    *level = LevelForScale(scale, is3D);
    return 1;
}

} // namespace

int32_t ComputeFitView(int32_t* x, int32_t* y, int16_t* level) {
    // The view to come back to is stored before the fit is tried, so it is overwritten even when
    // there is no route.
    SaveMapCenter();
    g_SavedScaleLevel = int16_t(GetScaleLevel());
    return FitView(1, x, y, level);
}

// Leaves the stored centre and level alone, so a repeated fit does not replace the view to return
// to with the fitted one.
int32_t ComputeFitViewKeep(int32_t* x, int32_t* y, int16_t* level) {
    return FitView(2, x, y, level);
}

void StartSimulationView() {
    NoopMapModeEnterHook();
    g_SimulationViewState = 2;
    // The demo thread of an earlier run may still write it until it ends.
    std::atomic_ref<int8_t>(g_VehicleState.stateByte).store(2);
    // The real pose is copied before x and y are moved to the start point of the settings;
    // afterwards it could not be recovered.
    g_SimulationSavedHeading = g_VehicleState.heading;
    g_SimulationSavedX = g_VehicleState.x;
    g_SimulationSavedY = g_VehicleState.y;
    if (g_MainSettings != nullptr) {
        g_MainSettings->DemoHeading = g_VehicleState.heading;
        g_MainSettings->DemoParams[0] = g_VehicleState.x;
        g_MainSettings->DemoParams[1] = g_VehicleState.y;
        g_VehicleState.x = g_MainSettings->StartPoint.x;
        g_VehicleState.y = g_MainSettings->StartPoint.y;
    }
    StopGpsOutageDrive();
    CloseGpsPort();
    // The thread finds the fix block and the status word through the engine parameters.
    StartDemoDriveThread(1, 0, 0);
}

void StopSimulationView() {
    NoopMapModeLeaveHook();
    g_SimulationViewState = 0;
    // A pause left at 1 would carry into the next run and let ZoomStep past its demo check.
    g_DemoDrivePaused = 0;
    StopDemoDriveThread(1);
    // The stopped thread is not waited for here and may still write it on its way out.
    std::atomic_ref<int8_t>(g_VehicleState.stateByte).store(0);
    // The pose comes back from the settings words the start wrote (they are saved with the
    // settings); the module's copy stands in only without settings.
    StartPosition start{};
    start.x = g_SimulationSavedX;
    start.y = g_SimulationSavedY;
    start.heading = g_SimulationSavedHeading;
    if (g_MainSettings != nullptr) {
        start.x = g_MainSettings->DemoParams[0];
        start.y = g_MainSettings->DemoParams[1];
        start.heading = int16_t(g_MainSettings->DemoHeading);
    }
    // The pose goes into the engine's start block, and the whole block is read back so that its
    // other fields also reach SetStartPosition.
    if (g_EngineParams != nullptr) {
        g_EngineParams->start.x = start.x;
        g_EngineParams->start.y = start.y;
        g_EngineParams->start.heading = start.heading;
        start = g_EngineParams->start;
    }
    g_VehicleState.x = start.x;
    g_VehicleState.y = start.y;
    g_VehicleState.heading = start.heading;
    ClearRouteMarks();
    InitPositioning(g_NavContext);
    SetStartPosition(g_NavContext, &start);
    if (g_EngineParams != nullptr && g_MainSettings != nullptr)
        AttachGpsFix(&g_EngineParams->gpsFix, &g_MainSettings->GpsFixState);
    DrawUserCameraWarning(-1);
}

double ScaleDistanceForUnit(int16_t kind, double metres) {
    return kind == 1 ? metres * 0.001 : metres;
}

void GetDistanceUnitText(int16_t kind, char16_t* out) {
    CopyWide(out, kind == 1 ? u"km" : u"m");
}

void GetHourUnitText(int16_t kind, char16_t* out) {
    CopyWide(out, kind == 1 ? u"小时" : u"分");
}

// The output needs five bytes: two GBK characters of two bytes each and the terminator.
void GetDistanceUnitTextGbk(int16_t kind, char* out) {
    // GBK of 公里 and 米.
    static const char kKm[] = "\xB9\xAB\xC0\xEF";
    static const char kM[] = "\xC3\xD7";
    std::strcpy(out, kind == 1 ? kKm : kM);
}

int32_t FormatDistanceUnit(int32_t, int16_t, char16_t*) {
    // Only metric units exist; the feet and yard modes write nothing.
    return 0;
}

// The result is one static buffer that the next call overwrites. It keeps up to 63 characters,
// raises a to z alone, and is empty for a null keyword.
const char16_t* SetUpperKeyword(const char16_t* keyword) {
    static char16_t s_Keyword[64];
    int32_t i = 0;
    for (; keyword != nullptr && keyword[i] != 0 && i < 63; ++i) {
        char16_t c = keyword[i];
        s_Keyword[i] = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    s_Keyword[i] = 0;
    return s_Keyword;
}

void FormatGpsClockText(char16_t* out) {
    if (g_MainSettings == nullptr || g_MainSettings->GpsFixState != 0 ||
        g_EngineParams == nullptr) {
        CopyWide(out, u"--:--");
        return;
    }
    uint32_t t = g_EngineParams->gpsFix.utcTime;
    // The time is packed as hhmmss in UTC and shown eight hours ahead: 173045 gives 17 + 8 = 25,
    // wrapped to 1, and minute 30, so the text is 01:30.
    uint32_t hour = (t / 10000 + 8) % 24, minute = t / 100 % 100;
    out[0] = char16_t(u'0' + hour / 10);
    out[1] = char16_t(u'0' + hour % 10);
    out[2] = u':';
    out[3] = char16_t(u'0' + minute / 10);
    out[4] = char16_t(u'0' + minute % 10);
    out[5] = 0;
}

int32_t FirstFlaggedManeuver() {
    // The count is cut to the array's limit, so a larger value does not lead the loop past its
    // end.
    int32_t count = g_ManeuverSnapshotCount;
    if (count > MANEUVER_SNAPSHOT_LIMIT) count = MANEUVER_SNAPSHOT_LIMIT;
    for (int32_t i = 0; i < count; ++i)
        if (g_ManeuverSnapshot[i].shown != 0) return i;
    return -1;
}

namespace {
void SkinButtonRect(int32_t element, int16_t rect[4]) {
    SkinPicture p;
    GetSkinPicture(element, 0, &p);
    rect[0] = p.x;
    rect[1] = p.y;
    rect[2] = p.w;
    rect[3] = p.h;
}
} // namespace

void GetButtonRectA(int16_t rect[4]) {
    SkinButtonRect(SKIN_MAP_VOLUME_SETS, rect);
}

void GetButtonRectB(int16_t rect[4]) {
    SkinButtonRect(SKIN_MAP_VIEW_MODE, rect);
}

int32_t IsPortraitLayout() {
    return g_ScreenWidth <= g_ScreenHeight ? 1 : 0;
}
