/*
 * Runs the main map: it lays out the buttons, paints the map with its panels and prompts, and
 * turns touches and keys into commands whose result is the next screen's number. Create and Enter
 * share one set-up that restores a saved scale, builds the control list and starts the fold timer.
 * A paint first settles how many junction pictures there are and whether their panel is open, then
 * draws the map, panels and controls in that order, because later steps lie over earlier ones.
 * Input goes through a press that takes the focus and a release that runs the focused control's
 * command. The control array, the focus and the state in g_MainMapState are shared by layout,
 * paint and input, so the layout must have run before the others use control rectangles.
 */
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/settings/around_poi.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/map_popups.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screens/map/route_simulation_screen.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/gesture.h"
#include "hmi/junction_pictures.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/place_descriptions.h"
#include "hmi/map_view_control.h"
#include "hmi/marquee.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/map/blend_blits.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/maneuver_box.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/volume_bar.h"
#include "hmi/zoom_panel.h"
#include "locate/gps/fix_handler.h"
#include "locate/engine/matched_track.h"
#include "hmi/screens/map/gesture_screen.h"
#include "locate/gps/outage_drive.h"
#include "params/dates.h"
#include "params/routetemp.h"
#include "platform/osadapt.h"
#include "gfx/gfx_surface.h"
#include "params/saveparams.h"
#include "params/updateinfo.h"
#include "platform/strutil.h"
#include "port/win_time.h"
#include "render/view/map_view.h"
#include "render3d/render3d_setup.h"
#include "render3d/transitions/screen_transitions.h"
#include "routeplan/route_store.h"
#include "routeplan/replan.h"
#include "hmi/route_commands.h"
#include "routeplan/saved_route.h"

#include <cmath>
#include <cstdio>
#include <cstring>

MainMapScreenState g_MainMapState = {0, 0, 0, 1, 0, 0, 0, -1, -1, 0, 0, 0, 0};
// Flipped between 0 and 1 each time the route details command opens its screen, and set back to 0
// by OpenMainMapScreen.
uint16_t g_RouteDetailToggle;
int32_t g_MapFollowsVehicle;

namespace {

// LayoutMainMapScreen replaces this starting count with the number of controls it has really laid
// out.
ControlList s_MainMapList = {int16_t(MAIN_MAP_FIRST_SHARED + MAP_BUTTON_COUNT), g_ControlArray};
// Index into s_MainMapList of the focused or pressed control, or NO_FOCUS. Its address is handed
// to RegisterControlGroup, so it has to stay one lasting variable.
uint16_t s_MainMapFocus = NO_FOCUS;
int16_t s_KeptPictureCount = -1;  // the count of the last paint, -1 at start
int32_t s_AroundSymbolsDrawn = 0; // the around places' symbols lie on the map drawn last
// What the last paint showed of the panels that float over the map: when one goes away the
// map under it must be drawn again.
int16_t s_BarShown, s_ZoomPanelShown;
// Where the last paint put the volume knob: the track is see-through, so a knob that moved is
// erased by painting the bar's panel again under all its buttons.
int16_t s_KnobTop = -1;

// Two minutes between searches and seven seconds for each entry on the status line.
constexpr uint32_t kAroundSearchMs = 120000, kAroundStepMs = 7000;
// Distance in map coordinate units that the car must exceed before a new search; the time limit
// above has to be passed as well.
constexpr int32_t kAroundMoveUnits = 300;
// The route details screen opens only above this: 20 metres left keeps the map, 21 opens the
// details.
constexpr int32_t kDetailsMinMetres = 20;
constexpr int32_t kAroundCategories = 3;

MainMapScreenState& St() {
    return g_MainMapState;
}

ControlRecord& MainMapControlAt(int32_t i) {
    return g_ControlArray[i];
}

// Laid-out slot j of the main map's buttons: the place and the picture of state k.
SkinPicture ButtonPicture(int32_t slot, int32_t state) {
    // The run holds four pictures per slot, one for each button state, so slot 2 in state 1 is
    // picture 9.
    SkinPicture p{};
    GetSkinPicture(SKIN_MAIN_MAP_BUTTONS, slot * 4 + state, &p);
    return p;
}

// Here first is already a picture index, not a slot, so the state is added without multiplying.
SkinPicture AltPicture(int32_t first, int32_t state) {
    SkinPicture p{};
    GetSkinPicture(SKIN_MAIN_MAP_ALT_BUTTONS, first + state, &p);
    return p;
}

// Turns a control number into its slot in the picture run; -1 means the control has no place of
// its own there, and callers test for it.
int32_t MainMapSlotOf(int32_t control) {
    for (int32_t j = 0; j < MAIN_MAP_LAID_OUT_COUNT; ++j)
        if (kMainMapLaidOut[j] == control) return j;
    return -1;
}

// Control edges are inclusive, hence the -1: x 10 with width 50 gives right 59. MainMapInside
// compares with <= to match.
void MainMapPlaceControl(ControlRecord& c, const SkinPicture& at) {
    c.left = at.x;
    c.top = at.y;
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
}

// The control's own place and pictures (states), from the laid-out run.
void MainMapUseOwnPictures(int32_t control, int32_t states) {
    const int32_t j = MainMapSlotOf(control);
    if (j < 0) return;
    ControlRecord& c = MainMapControlAt(control);
    MainMapPlaceControl(c, ButtonPicture(j, 0));
    // States past the given number are set to picture 0, so nothing remains from an earlier set of
    // pictures.
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = k < states ? ButtonPicture(j, k).picture : 0;
}

// With place false only the pictures change and the control keeps its rectangle; otherwise the
// rectangle comes from the set's first picture.
void UseAltPictures(int32_t control, int32_t first, int32_t states, bool place) {
    ControlRecord& c = MainMapControlAt(control);
    if (place) MainMapPlaceControl(c, AltPicture(first, 0));
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = k < states ? AltPicture(first, k).picture : 0;
}

void MainMapSetEnabled(std::initializer_list<int32_t> controls, uint8_t enabled) {
    for (int32_t i : controls)
        MainMapControlAt(i).enabled = enabled;
}

void MainMapSetState(int32_t control, uint8_t state) {
    MainMapControlAt(control).state = state;
}

// A greyed control becomes normal; any other state stays.
void MainMapUngrey(int32_t control) {
    if (MainMapControlAt(control).state == 3) MainMapSetState(control, 0);
}

// A normal control becomes greyed; a pressed or focused one stays.
void MainMapGrey(int32_t control) {
    if (MainMapControlAt(control).state == 0) MainMapSetState(control, 3);
}

// Tests the rectangle only; whether the control is enabled is left to the caller.
bool MainMapInside(const ControlRecord& c, int32_t x, int32_t y) {
    return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}

void MainMapOnFoldTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    // Stopping the timer first makes the fold happen once per start instead of repeating.
    StopScreenTimer(MAIN_MAP_FOLD_TIMER);
    // The timer can fire after another screen has become current; folding then would change
    // controls in the shared array that belong to that screen.
    if (GetCurrentScreen() != MAIN_MAP_SCREEN) return;
    CollapseMainMapPanel();
    RedrawScreen();
}

void MainMapRestartFoldTimer() {
    StartScreenTimer(MAIN_MAP_FOLD_TIMER, MAIN_MAP_FOLD_MS, MainMapOnFoldTimer);
}

// Current screen 568 keeps the fold timer running, any other stops it.
int32_t MainMapLeave(int32_t next) {
    // The argument is handed back unchanged, so input handlers can wrap their return value and
    // keep the timer in step with the screen they return.
    if (next == MAIN_MAP_SCREEN)
        MainMapRestartFoldTimer();
    else
        StopScreenTimer(MAIN_MAP_FOLD_TIMER);
    return next;
}

void MainMapCarPosition(int32_t* x, int32_t* y) {
    *x = g_VehicleState.x;
    *y = g_VehicleState.y;
    // A zero in either coordinate counts as no position yet, and the start position from the
    // engine parameters is used when those exist.
    if ((*x == 0 || *y == 0) && g_EngineParams != nullptr) {
        *x = g_EngineParams->start.x;
        *y = g_EngineParams->start.y;
    }
}

// Clears the planned route, then restarts guidance so that it no longer follows the old one, and
// marks both end points invalid. Used when the user declines to resume and when the service pack
// number has changed.
void DropStoredRoute() {
    RoutePlan_ClearRoute(g_NavContext);
    ResetVehicleFlags();
    RestartGuidance(g_NavContext);
    MainSettings* s = g_MainSettings;
    s->MapRedrawRequest = 1;
    ResetRoutePoints();
    s->StartPoint.valid = 0;
    s->Destination.valid = 0;
}

void FillStartFromCar() {
    MainSettings* s = g_MainSettings;
    s->StartPoint.x = g_VehicleState.x;
    s->StartPoint.y = g_VehicleState.y;
    s->StartPoint.valid = 1;
    // The whole name is zeroed and at most 19 characters are copied, so a shorter description
    // leaves no tail of the previous name behind.
    std::memset(s->StartPoint.name, 0, sizeof s->StartPoint.name);
    char16_t text[32] = {};
    DescribePosition(s->StartPoint.x, s->StartPoint.y, text);
    for (int32_t i = 0; i < 19 && text[i] != 0; ++i)
        s->StartPoint.name[i] = text[i];
}

// Command 8: re-plan around the road ahead when the fix and the route allow it.
void AvoidRoadAhead() {
    // Needs a fix with a source flag, at least three satellites and a GpsFixState of 0. The start
    // point and guidance change only when the re-plan returns 0; the redraw is requested in either
    // case.
    const bool fix = (g_CurrentGpsFix.flags & GPS_FLAGS_SOURCE) != 0 &&
                     g_CurrentGpsFix.satellites >= 3 && g_MainSettings->GpsFixState == 0;
    if (fix && RoutePresent() && RoutePlan_ReplanAvoidingAhead() == 0) {
        FillStartFromCar();
        ResetVehicleFlags();
        RestartGuidance(g_NavContext);
    }
    g_MainSettings->MapRedrawRequest = 1;
}

const AroundPoiSettings& MainMapAround() {
    return g_MainSettings->AroundPoiSettings;
}

uint32_t AroundCount(int32_t category) {
    // Counts above 30 are read as 30, so an index checked against this function stays within 0 to
    // 29.
    const uint32_t n = MainMapAround().resultCount[category];
    return n > 30 ? 30 : n;
}

// The name, place and distance of a search result row (field by field: the bytes are the
// record as the search stores it).
struct AroundEntry {
    char16_t name[32];
    int32_t x, y, distance;
};
// Puts the fields together from little-endian bytes at fixed offsets: coordinates at 4 and 8, the
// name from 16, the distance at 80. The name field is 32 units of two bytes, 16 + 64 = 80, so
// moving a field in the stored record means changing these offsets too.
AroundEntry ReadAroundEntry(int32_t category, int32_t index) {
    AroundEntry e{};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&MainMapAround().results[category][index]);
    auto i32 = [b](int32_t at) {
        return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                       uint32_t(b[at + 3]) << 24);
    };
    e.x = i32(4);
    e.y = i32(8);
    // At most 31 characters are read into the zeroed entry, which keeps the name terminated even
    // when the stored one fills its field.
    for (int32_t i = 0; i < 31; ++i) {
        e.name[i] = char16_t(b[16 + 2 * i] | b[17 + 2 * i] << 8);
        if (e.name[i] == 0) break;
    }
    e.distance = i32(80);
    return e;
}

// Command 12: a route from the car to the shown around-POI entry.
int32_t RouteToAroundEntry() {
    MainSettings* s = g_MainSettings;
    const int32_t category = St().aroundCategory, index = St().aroundIndex;
    // The cursor may point at nothing, for example after a search with fewer results, so it is
    // checked before the row is read; a bad cursor leaves the map as it is.
    if (category < 0 || category >= kAroundCategories || index < 0 ||
        uint32_t(index) >= AroundCount(category))
        return MAIN_MAP_SCREEN;
    const AroundEntry e = ReadAroundEntry(category, index);
    // The route points are reset before either end is filled in; resetting later would throw away
    // the new start and destination.
    ResetRoutePoints();
    s->StartPoint.name[0] = 0;
    s->Destination.name[0] = 0;
    FillStartFromCar();
    s->Destination.x = e.x;
    s->Destination.y = e.y;
    std::memset(s->Destination.name, 0, sizeof s->Destination.name);
    for (int32_t i = 0; i < 20 && e.name[i] != 0; ++i)
        s->Destination.name[i] = e.name[i];
    s->Destination.valid = 1;
    ClearAlternativeRoutes();
    ShowWaitCursor();
    // A non-zero result means planning did not simply finish here, so the current screen is
    // returned, which may no longer be the map. The wait cursor is hidden on this path as well as
    // at the end.
    if (PlanRouteFromSettings(MAIN_MAP_SCREEN, 0, 0) != 0) {
        HideWaitCursor();
        return GetCurrentScreen();
    }
    if (RoutePresent()) {
        s_MainMapFocus = NO_FOCUS;
        s->AroundPoiSettings.showOnMap = 0;
        ResetVehicleFlags();
        RestartGuidance(g_NavContext);
        // The new route becomes the sole entry of the alternatives: slot 0 takes its length, time
        // and data, and count 1 with selected 0 hides older entries. Negative remaining values are
        // stored as 0 because the fields are unsigned.
        if (MultiRouteSet* set = g_MultiRouteSet; set != nullptr) {
            int32_t metres = 0, seconds = 0;
            g_GuidanceFeed.GetRouteRemaining(&metres, &seconds);
            set->distances[0] = uint32_t(metres < 0 ? 0 : metres);
            set->times[0] = uint32_t(seconds < 0 ? 0 : seconds);
            if (set->buffers[0] != nullptr)
                RoutePlan_CopyRouteOut(g_NavContext, &set->headers[0], set->buffers[0],
                                       int32_t(set->bufferSizes[0]));
            set->selected = 0;
            set->count = 1;
        }
        SaveParams(517);
        s->MapRedrawRequest = 1;
    }
    HideWaitCursor();
    return MAIN_MAP_SCREEN;
}

// Finds the end of out by its zero and writes from there. The caller must pass terminated text and
// a buffer with enough room, since the length is not checked here.
void MainMapAppend(char16_t* out, const char16_t* text) {
    int32_t n = 0;
    while (out[n] != 0)
        ++n;
    for (int32_t i = 0; text[i] != 0; ++i)
        out[n++] = text[i];
    out[n] = 0;
}

void AppendChar(char16_t* out, char16_t c) {
    const char16_t t[2] = {c, 0};
    MainMapAppend(out, t);
}

constexpr char16_t kDigitWords[10] = {u'零', u'一', u'二', u'三', u'四',
                                      u'五', u'六', u'七', u'八', u'九'};

// Hundreds, tens and units in words (without a unit), as a number below 1,000 is read.
void AppendBelowThousand(char16_t* out, int32_t n) {
    const int32_t h = n / 100, t = n % 100 / 10, u = n % 10;
    if (h == 0) {
        if (t == 1) AppendChar(out, u'十');
        if (t > 1) {
            AppendChar(out, kDigitWords[t]);
            AppendChar(out, u'十');
        }
    } else {
        AppendChar(out, kDigitWords[h]);
        AppendChar(out, u'百');
        if (t != 0 || u != 0) {
            if (t != 0) {
                AppendChar(out, kDigitWords[t]);
                AppendChar(out, u'十');
            } else {
                // An empty tens place between hundreds and units is spoken as 零; round hundreds do
                // not get here.
                AppendChar(out, u'零');
            }
        }
    }
    if (u != 0) AppendChar(out, kDigitWords[u]);
}

// Speaks an around-POI entry: its name and ",约" and the distance in words.
void SpeakAroundEntry(const AroundEntry& e) {
    char16_t text[96] = {};
    MainMapAppend(text, e.name);
    MainMapAppend(text, u",约");
    // The longest result, 九千九百九十九点九公里, takes 11 characters and the closing zero, so 24 leaves
    // room.
    char16_t words[24] = {};
    FormatDistanceWords(words, e.distance);
    MainMapAppend(text, words);
    const char16_t* texts[1] = {text};
    PlayStatusPrompt(1, texts);
}

bool AnyAroundSwitchOn() {
    const AroundPoiSettings& a = MainMapAround();
    return a.enabled[0] == 1 || a.enabled[1] == 1 || a.enabled[2] == 1;
}

// Shared part of Create and Enter.
void SetUpScreen(bool create) {
    MainSettings* s = g_MainSettings;
    // A saved level of -1, read as 65535 in 16 bits, means there is nothing to restore. The value
    // is set back to -1 once used, so a later entry does not undo the user's zoom.
    if (uint16_t(g_SavedScaleLevel) != 65535) {
        s->ScaleLevel = g_SavedScaleLevel;
        g_SavedScaleLevel = int16_t(-1);
        // Creating restores the centre before saving and entering restores it afterwards; in both
        // cases the scale level is already in the settings when they are saved.
        if (create) {
            RestoreMapCenter();
            SaveParams(0x2000);
        } else {
            SaveParams(0x2000);
            RestoreMapCenter();
        }
    }
    const uint16_t keptFocus = s_MainMapFocus;
    LayoutMainMapScreen();
    DisableZoomButtonsAtLimits(MM_ZOOM_OUT, MM_ZOOM_IN);
    ExpandMainMapPanel();
    MainMapRestartFoldTimer();
    St().collapsed = 0;
    g_MapFollowsVehicle = 1;
    // A fresh screen starts without focus, and its nearby button is greyed unless one of the three
    // around switches is on. Coming back keeps the focus the user had.
    if (create) {
        s_MainMapFocus = NO_FOCUS;
        MainMapSetState(MM_NEARBY, AnyAroundSwitchOn() ? 0 : 3);
    } else {
        s_MainMapFocus = keptFocus;
    }
    ResetPopupLayers(MAIN_MAP_SCREEN);
    RegisterControlGroup(&s_MainMapFocus, FOCUS_SCREEN, &s_MainMapList);
    OpenFmPanel(MAIN_MAP_SCREEN);
    SetFmPanelShown(0);
    ForgetLastMapRefresh();
}

// The start-up questions, at most one per paint: true when the paint ends here.
bool RunStartupQuestions() {
    MainSettings* s = g_MainSettings;
    if (g_StartupPromptStage == 0) {
        g_StartupPromptStage = 1;
        if (RoutePresent()) {
            ShowTimedConfirm(MakeTimedConfirmRequest(10, MAIN_MAP_SCREEN, u"您是否要继续上次导航?",
                                                     KeepResumedRoute, DiscardResumedRoute,
                                                     nullptr));
            return true;
        }
    }
    if (g_StartupPromptStage == 1) {
        g_StartupPromptStage = 2;
        // A notice year of 0xFFFF skips this reminder, and a current year below 2002 is taken as a
        // clock that cannot be compared with.
        if (s->TipNoticeDate.year != 0xFFFF && s->CurrentDate.year >= 2002) {
            uint8_t record[292] = {};
            if (ReadBackupTip(record) != 0) {
                auto dateAt = [&record](int32_t at) {
                    return int32_t(uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 |
                                   uint32_t(record[at + 2]) << 16 | uint32_t(record[at + 3]) << 24);
                };
                // The smaller of the record's two dates plus one month is the candidate: if it
                // stands for 10 March, the candidate is 10 April.
                const int32_t a = dateAt(156), b = dateAt(160);
                PackedDate tip{};
                ConvertDecimalDate(&tip, a < b ? a : b);
                AddMonthsToPackedDate(&tip, 1);
                const bool storedSet = s->TipNoticeDate.year >= 2002;
                // The candidate replaces the stored date when that one is unset (year below 2002)
                // or earlier. The stored date therefore only moves forward, and one already later
                // is kept.
                if (!(storedSet && ConvertPackedDateToSeconds(PackedDateWord(&s->TipNoticeDate)) >=
                                       ConvertPackedDateToSeconds(PackedDateWord(&tip))))
                    s->TipNoticeDate = tip;
            }
            // Due when the notice date is the current date or before it. The year is tested again
            // because the block above may have left the date unset.
            if (s->TipNoticeDate.year >= 2002 && s->TipNoticeDate.year != 0xFFFF &&
                ConvertPackedDateToSeconds(PackedDateWord(&s->TipNoticeDate)) <=
                    ConvertPackedDateToSeconds(PackedDateWord(&s->CurrentDate))) {
                OpenDateReminder(MAIN_MAP_SCREEN, 0);
                SetCurrentScreen(583);
                return true;
            }
        }
    }
    if (g_StartupPromptStage == 2) {
        g_StartupPromptStage = 3;
        // The same due test for the update notice, but the current year must be at least 2003.
        if (s->UpdateNoticeDate.year >= 2002 && s->UpdateNoticeDate.year != 0xFFFF &&
            s->CurrentDate.year >= 2003 &&
            ConvertPackedDateToSeconds(PackedDateWord(&s->UpdateNoticeDate)) <=
                ConvertPackedDateToSeconds(PackedDateWord(&s->CurrentDate))) {
            OpenDateReminder(MAIN_MAP_SCREEN, 1);
            SetCurrentScreen(583);
            return true;
        }
    }
    return false;
}

// While the car is driven across a GPS outage: the mark, its words, and the whole frame darker.
void DrawDeadReckoningMark(int32_t shownCount) {
    if (g_GpsOutageDriveActive == 0 || g_GpsOutageDriveStopped != 0) return;
    SkinPicture mark{};
    // The picture panel changes where the mark goes: picture 0 without the panel, picture 1 beside
    // it.
    GetSkinPicture(SKIN_DEAD_RECKONING_MARK, shownCount == 0 ? 0 : 1, &mark);
    const int16_t surface = GetDisplaySurface();
    int32_t x = mark.x, y = mark.y;
    // With the buttons folded away, the mark moves by an offset taken from the skin.
    if (St().collapsed != 0) {
        int16_t dx = 0, dy = 0;
        GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_FOLDED_MARK_OFFSET, &dx, &dy);
        x += dx;
        y += dy;
    }
    if (mark.picture != 0) DrawBitmap(x, y, mark.w, mark.h, mark.picture, 0xFF00FF, surface, 1);
    // Taking 6 from the bottom edge lifts the centred words a little within the mark's picture.
    DrawTextInBox(kAlignCentreX | kAlignCentreY, x, y, x + mark.w - 1, y + mark.h - 1 - 6,
                  u"惯性导航中", g_UiColors[UI_COLOR_MAP_NOTICE], 0xFFFFFFFFu, 2, surface);
    // Blended after the mark and its words are drawn, so they are darkened together with the map.
    BlendRect565(0, 100, GfxSurfaceBits(surface), g_ScreenWidth, g_ScreenHeight);
}

} // namespace

// Below 1,000 the distance is read in metres, otherwise in kilometres with one decimal that is
// cut, not rounded. 350 gives 三百五十米, 12500 gives 十二点五公里, 1999 gives 一点九公里 and 1050000 gives
// 一千零五十公里. A negative distance gives empty text.
void FormatDistanceWords(char16_t* out, int32_t d) {
    out[0] = 0;
    if (d < 0) return;
    // The cap keeps the thousands of kilometres to a single digit, 9999999 / 1000 = 9999, so th
    // stays a valid index into kDigitWords.
    if (d > 9999999) d = 9999999;
    if (d < 1000) {
        AppendBelowThousand(out, d);
        AppendChar(out, u'米');
        return;
    }
    const int32_t k = d / 1000;
    const int32_t th = k / 1000, rest = k % 1000;
    const int32_t h = rest / 100, t = rest % 100 / 10, u = rest % 10;
    if (th == 0) {
        AppendBelowThousand(out, rest);
    } else {
        AppendChar(out, kDigitWords[th]);
        AppendChar(out, u'千');
        if (h != 0 || t != 0 || u != 0) {
            // Only units after the thousands: 1005 km is 一千零五. The general branch below would
            // write 零 twice, for the hundreds and for the tens.
            if (h == 0 && t == 0) {
                AppendChar(out, u'零');
                AppendChar(out, kDigitWords[u]);
            } else if (h != 0 && t == 0 && u == 0) {
                AppendChar(out, kDigitWords[h]);
                AppendChar(out, u'百');
            } else {
                if (h != 0) {
                    AppendChar(out, kDigitWords[h]);
                    AppendChar(out, u'百');
                } else {
                    AppendChar(out, u'零');
                }
                if (t != 0) {
                    AppendChar(out, kDigitWords[t]);
                    AppendChar(out, u'十');
                } else {
                    AppendChar(out, u'零');
                }
                if (u != 0) AppendChar(out, kDigitWords[u]);
            }
        }
    }
    // The first decimal is left out when it is 0, so 2050 metres is read as 二公里.
    const int32_t f = d % 1000 / 100;
    if (f != 0) {
        AppendChar(out, u'点');
        AppendChar(out, kDigitWords[f]);
    }
    MainMapAppend(out, u"公里");
}

// Rebuilds the control array from nothing, so enabled flags, states and pictures set earlier are
// lost. Callers must apply folding, greying and similar changes afterwards.
void LayoutMainMapScreen() {
    ClearControlArray();
    for (int32_t j = 0; j < MAIN_MAP_LAID_OUT_COUNT; ++j) {
        const int32_t c = kMainMapLaidOut[j];
        // The picture panel's button has three pictures; its greyed state, number 3, gets none.
        MainMapUseOwnPictures(c, c == MM_PICTURE_PANEL ? 3 : 4);
        MainMapControlAt(c).enabled = 1;
    }
    s_MainMapList.count = MAIN_MAP_OWN_CONTROLS;
    // The shared map buttons follow the screen's own controls, and the returned total becomes the
    // length of the list that hit tests, focus and painting work on.
    s_MainMapList.count = int16_t(MapScreenLayout(MAIN_MAP_SCREEN, MAIN_MAP_FIRST_SHARED));
    RegisterControlGroup(&s_MainMapFocus, FOCUS_SCREEN, &s_MainMapList);
}

void ExpandMainMapPanel() {
    St().collapsed = 0;
    MainMapSetEnabled({MM_TOOLS, MM_NAME_SEARCH, MM_ROUTE_MENU, MM_AVOID_AHEAD, MM_NEARBY}, 1);
    // Folding gave the button other pictures, and in most layouts another place, so both are put
    // back.
    MainMapUseOwnPictures(MM_FOLD, 4);
    SetRedrawMode(1);
}

// The five buttons are disabled rather than removed, while the fold button stays live as the way
// to open them again. RelayoutMainMapByPictures reads the collapsed flag to keep them disabled on
// later paints.
void CollapseMainMapPanel() {
    St().collapsed = 1;
    MainMapSetEnabled({MM_TOOLS, MM_NAME_SEARCH, MM_ROUTE_MENU, MM_AVOID_AHEAD, MM_NEARBY}, 0);
    // The second layout folds in place.
    UseAltPictures(MM_FOLD, ALT_FOLDED_TOGGLE, 4, g_NaviConfig.LayoutVariant != 1);
    SetRedrawMode(1);
}

// Brings buttons in line with the route, the highway flag and the picture panel on each full
// paint. It takes the real picture count, not the shown one, because the toggle must stay usable
// while the panel is closed.
void RelayoutMainMapByPictures(int32_t count, int32_t highway) {
    MainMapScreenState& st = St();
    const bool route = RoutePresent();
    if (highway != 0)
        UseAltPictures(MM_ALTERNATIVES, ALT_HIGHWAY_ROUTES, 4, true);
    else
        MainMapUseOwnPictures(MM_ALTERNATIVES, 4);
    MainMapControlAt(MM_ALTERNATIVES).enabled = 1;
    if (!route)
        MainMapGrey(MM_REPEAT_PROMPT);
    else
        MainMapUngrey(MM_REPEAT_PROMPT);
    if (st.picturePanelShown != 0) {
        MainMapUseOwnPictures(MM_PICTURE_PANEL, 3);
        PlaceJunctionPanelButton(MM_PICTURE_PANEL);
    } else {
        UseAltPictures(MM_PICTURE_PANEL, ALT_SHOW_PANEL, 3, true);
    }
    MainMapControlAt(MM_PICTURE_PANEL).enabled = count != 0 ? 1 : 0;
    // Once there are no pictures the panel counts as open again, so the next junction shows its
    // picture even if the user closed the last one.
    if (count == 0) st.picturePanelShown = 1;
    // While the panel is really drawn, the row from MM_TOOLS to MM_NEARBY and the route details go
    // dead, since they could otherwise be pressed through it. The return keeps the enabling
    // further down from undoing this.
    if (st.picturePanelShown != 0 && count != 0 && g_JunctionPanelDrawn != 0) {
        for (int32_t i = MM_TOOLS; i <= MM_NEARBY; ++i)
            MainMapControlAt(i).enabled = 0;
        MainMapControlAt(MM_ROUTE_DETAILS).enabled = 0;
        // A panel of at most half the screen leaves the zoom buttons usable: on a width of 800,
        // 400 keeps them. From 401 on, the around line is disabled and the button bar laid out
        // anew.
        if (g_SidePanelWidth <= g_ScreenWidth / 2) {
            MainMapSetEnabled({MM_ZOOM_OUT, MM_ZOOM_IN}, 1);
        } else {
            MainMapControlAt(MM_AROUND_LINE).enabled = 0;
            LayoutMapButtonBar(MAIN_MAP_FIRST_SHARED, 0);
        }
        return;
    }
    // Only controls with a slot of their own are enabled; others in the range keep their flag.
    for (int32_t i = MM_TOOLS; i <= MM_NEARBY; ++i)
        if (MainMapSlotOf(i) >= 0) MainMapControlAt(i).enabled = 1;
    MainMapControlAt(MM_ROUTE_DETAILS).enabled = route && highway == 0 ? 1 : 0;
    MainMapControlAt(MM_ALTERNATIVES).enabled = route ? 1 : 0;
    // The loop above has just enabled the folded buttons too, so folding has to be applied after
    // it.
    if (st.collapsed != 0)
        MainMapSetEnabled({MM_TOOLS, MM_NAME_SEARCH, MM_ROUTE_MENU, MM_AVOID_AHEAD, MM_NEARBY}, 0);
}

// The junction panel is drawn before the controls on each paint, so while it is up its toggle must
// be painted every time and not only on a change.
void MarkPictureToggleRepaint(int32_t shownCount) {
    MainMapControlAt(MM_PICTURE_PANEL).alwaysPaint =
        shownCount != 0 && g_JunctionPanelDrawn != 0 ? 1 : 0;
}

void ResetAroundPoiCursor() {
    MainMapScreenState& st = St();
    st.aroundIndex = 0;
    // With the first switch off the category stays where it was; DrawAroundPoiStatusLine steps on
    // if that one has no entry.
    if (MainMapAround().enabled[0] == 1) st.aroundCategory = 0;
    // The value -1 matches no entry, so the next one shown is spoken even if it is the same as
    // before.
    st.lastSpokenCategory = -1;
    st.lastSpokenIndex = -1;
}

// Goes through the categories first and then to the next index, skipping pairs without an entry.
// With 2, 0 and 1 results the order is category 0 entry 0, category 2 entry 0, category 0 entry 1,
// and then the cursor is reset.
void StepAroundPoiCursor() {
    MainMapScreenState& st = St();
    uint32_t largest = 0;
    for (int32_t c = 0; c < kAroundCategories; ++c)
        if (AroundCount(c) > largest) largest = AroundCount(c);
    int32_t category = st.aroundCategory, index = st.aroundIndex;
    // At most one pass over every (index, category) pair.
    for (uint32_t tries = 0; tries <= largest * kAroundCategories; ++tries) {
        if (++category >= kAroundCategories) {
            category = 0;
            ++index;
        }
        if (index < 0 || uint32_t(index) >= largest) {
            ResetAroundPoiCursor();
            return;
        }
        if (uint32_t(index) < AroundCount(category)) {
            st.aroundCategory = int16_t(category);
            st.aroundIndex = index;
            return;
        }
    }
    ResetAroundPoiCursor();
}

void DrawAroundPoiStatusLine() {
    MainSettings* s = g_MainSettings;
    MainMapScreenState& st = St();
    if (s->AroundPoiSettings.showOnMap != 1) return;
    if (AroundCount(0) == 0 && AroundCount(1) == 0 && AroundCount(2) == 0) return;
    const uint32_t now = win::GetTickCount();
    const double moved = std::hypot(double(g_VehicleState.x) - st.aroundOriginX,
                                    double(g_VehicleState.y) - st.aroundOriginY);
    // Both limits must be passed. A car 180 by 240 units away has moved exactly 300 and does not
    // search yet. The unsigned tick difference stays right when the tick count wraps round.
    if (now - st.aroundSearchTick > kAroundSearchMs && moved > kAroundMoveUnits) {
        st.aroundSearchTick = now;
        st.aroundOriginX = g_VehicleState.x;
        st.aroundOriginY = g_VehicleState.y;
        // The old cursor belongs to the old results, so it is reset before the lists are filled
        // again.
        ResetAroundPoiCursor();
        SearchAroundPoiCategories(g_VehicleState.x, g_VehicleState.y);
        if (AroundCount(0) == 0 && AroundCount(1) == 0 && AroundCount(2) == 0) return;
    }
    if (now - st.aroundStepTick > kAroundStepMs) {
        st.aroundStepTick = now;
        StepAroundPoiCursor();
    }
    // The cursor may lie outside the current lists, so one step looks for a valid entry. The cast
    // also turns a negative index into a huge one that fails the test.
    if (st.aroundCategory < 0 || st.aroundCategory >= kAroundCategories ||
        uint32_t(st.aroundIndex) >= AroundCount(st.aroundCategory))
        StepAroundPoiCursor();
    // The step can end in a reset whose category has no entries, so the result is checked again
    // before the row is read.
    if (st.aroundCategory < 0 || st.aroundCategory >= kAroundCategories ||
        uint32_t(st.aroundIndex) >= AroundCount(st.aroundCategory))
        return;
    const AroundEntry e = ReadAroundEntry(st.aroundCategory, st.aroundIndex);
    char narrow[64];
    const int32_t d = e.distance < 0 ? 0 : e.distance;
    // Kilometres are cut to one decimal: 1250 shows as 1.2km. Exactly 1000 has its own form
    // without a decimal, and shorter distances show in metres.
    if (d >= 1001)
        std::snprintf(narrow, sizeof narrow, " %d/%u (约%d.%dkm)", int(st.aroundIndex + 1),
                      unsigned(AroundCount(st.aroundCategory)), int(d / 1000), int(d % 1000 / 100));
    else if (d == 1000)
        std::snprintf(narrow, sizeof narrow, " %d/%u (约1km)", int(st.aroundIndex + 1),
                      unsigned(AroundCount(st.aroundCategory)));
    else
        std::snprintf(narrow, sizeof narrow, " %d/%u (约%dm)", int(st.aroundIndex + 1),
                      unsigned(AroundCount(st.aroundCategory)), int(d));
    char16_t text[128] = {};
    MainMapAppend(text, e.name);
    char16_t tail[64] = {};
    OsUtf8ToWide(narrow, 64, tail);
    MainMapAppend(text, tail);
    const ControlRecord& c = MainMapControlAt(MM_AROUND_LINE);
    DrawMarqueeText(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text, nullptr,
                    g_UiColors[UI_COLOR_MAP_NOTICE], 0xFFFFFFFFu, 0, 2, GetDisplaySurface());
    // This runs on each paint, so the entry last spoken is remembered and the voice speaks only
    // when the cursor has moved.
    if (st.aroundCategory != st.lastSpokenCategory || st.aroundIndex != st.lastSpokenIndex) {
        st.lastSpokenCategory = st.aroundCategory;
        st.lastSpokenIndex = st.aroundIndex;
        SpeakAroundEntry(e);
    }
}

// The around places' symbols over the map for their first seconds; once they end the map is
// drawn afresh, so none stays on the picture kept between full redraws.
void DrawAroundPoiSymbols(int32_t centreX, int32_t centreY) {
    MainSettings* s = g_MainSettings;
    const int32_t drawn = DrawAroundPoiResults(centreX, centreY, &s->AroundPoiSettings);
    if (s_AroundSymbolsDrawn != 0 && drawn == 0) s->MapRedrawRequest = 1;
    s_AroundSymbolsDrawn = drawn;
}

// Nothing to do: asking the question leaves the stored route and its guidance in place.
void KeepResumedRoute() {}

// The settings are saved after the drop, so they are written with the route points already
// invalid.
void DiscardResumedRoute() {
    DropStoredRoute();
    SaveParams(516);
}

void DrawMainMapScreen() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    MainMapScreenState& st = St();
    int32_t carX = 0, carY = 0;
    MainMapCarPosition(&carX, &carY);
    int32_t noticeFlag = 0;
    const char16_t* notice = UpdateDistrictFmText(carX, carY, 1, &noticeFlag);
    // With painting suspended nothing is drawn, but the voice step still runs so that prompts go
    // on.
    if (g_PaintSuspended != 0) {
        MapScreenVoiceStep();
        return;
    }
    // A route planned under another service pack is dropped before anything is drawn from it. The
    // new number is stored further down, where the user is also told.
    if (s->LastServicePack != uint32_t(g_ServicePackNumber)) DropStoredRoute();
    if (g_NaviConfig.CameraAlertMode == 1) {
        if (MapRenderOptions* o =
                g_EngineParams != nullptr ? g_EngineParams->renderOptions : nullptr)
            o->displayFlags = (o->displayFlags & ~0x0F000000u) | 0x01000000u;
        s->MapRedrawRequest = 1;
    }
    uint8_t highwayFlag = 0;
    const int32_t count = DrawGuidancePictures(&highwayFlag);
    st.pictureCount = uint16_t(count);
    // A different number of pictures changes what covers the map, so everything is repainted. The
    // starting value -1 makes the first paint do this too.
    if (s_KeptPictureCount != count) {
        SetRedrawMode(1);
        s_KeptPictureCount = int16_t(count);
    }
    if (count == 0) {
        st.picturePanelShown = 1;
        MainMapControlAt(MM_PICTURE_PANEL).enabled = 0;
    } else {
        MainMapControlAt(MM_PICTURE_PANEL).enabled = 1;
    }
    int32_t shownCount = count;
    // A closed panel takes no width, and the drawing steps see no pictures. The real count is kept
    // for the toggle.
    if (st.picturePanelShown == 0) {
        g_SidePanelWidth = 0;
        shownCount = 0;
    }
    UpdateZoomButtons(MM_ZOOM_OUT, MM_ZOOM_IN);
    const int16_t bar = IsVolumeBarShown(), panel = int16_t(IsZoomPanelShown());
    // Compared with the previous paint before the kept values are overwritten: a bar or zoom panel
    // that has gone leaves its picture on the map until a full repaint.
    if ((s_BarShown != 0 && bar == 0) || (s_ZoomPanelShown != 0 && panel == 0)) SetRedrawMode(1);
    const bool barAppeared = bar != 0 && s_BarShown == 0;
    s_BarShown = bar;
    s_ZoomPanelShown = panel;
    // A side panel as wide as the screen covers the map completely, so drawing the map and its
    // symbols is skipped.
    if (g_SidePanelWidth != g_ScreenWidth) {
        MapScreenRefresh(carX, carY, shownCount, highwayFlag);
        DrawAroundPoiSymbols(carX, carY);
    }
    DrawJunctionPanel(carX, carY, shownCount, highwayFlag);
    const int16_t surface = GetDisplaySurface();
    SetFocusControl(&s_MainMapList, s_MainMapFocus == NO_FOCUS ? -1 : s_MainMapFocus, surface);
    MapScreenDraw(MAIN_MAP_FIRST_SHARED, shownCount);
    const int16_t knobTop = MainMapControlAt(MAIN_MAP_FIRST_SHARED + MAP_BUTTON_VOLUME_KNOB).top;
    // The knob moved while the bar was already up. This has to be found before the bar's panel and
    // the controls are painted, since both depend on the redraw mode; a bar that has just appeared
    // gets its panel anyway.
    if (bar != 0 && !barAppeared && knobTop != s_KnobTop) SetRedrawMode(1);
    s_KnobTop = bar != 0 ? knobTop : -1;
    RelayoutMainMapByPictures(count, highwayFlag);
    // The next manoeuvre box gives way to the junction panel whenever that is actually drawn.
    if (shownCount == 0 || g_JunctionPanelDrawn == 0)
        DrawNextManeuverBox(int8_t(shownCount), int8_t(highwayFlag));
    MarkPictureToggleRepaint(shownCount);
    if (g_GpsOutageDriveActive == 0)
        DrawMapInfoPanel(carX, carY, int16_t(st.collapsed), int16_t(shownCount), surface);
    // Avoiding the road ahead needs a route and a GpsFixState of 0, as AvoidRoadAhead tests again.
    // Only normal and greyed states are swapped, so a button being pressed keeps its look.
    if (!RoutePresent() || s->GpsFixState != 0)
        MainMapGrey(MM_AVOID_AHEAD);
    else
        MainMapUngrey(MM_AVOID_AHEAD);
    // The bar's panel goes under its buttons only when they are all painted again: drawn on
    // every paint it would hide the mute and profile buttons, which repaint only on a change.
    if (bar != 0 && (barAppeared || GetRedrawMode() == 1))
        DrawSkinPicture(SKIN_VOLUME_PANEL, 0, surface);
    if (panel != 0) SetRedrawMode(1); // the panel part lies under its three buttons
    PaintControls(&s_MainMapList);
    DrawGuidancePanel(1, int8_t(shownCount != 0 && g_JunctionPanelDrawn != 0 ? 1 : 0),
                      int8_t(highwayFlag));
    DrawAroundPoiStatusLine();
    if (st.opener == uint32_t(GESTURE_SCREEN)) RunPendingGestureRoute();
    if (s->LastServicePack != uint32_t(g_ServicePackNumber)) {
        // Stored before the message opens, so the message comes once per change. A number of 0 or
        // below is recorded without a message.
        s->LastServicePack = uint32_t(g_ServicePackNumber);
        if (g_ServicePackNumber > 0) {
            SetCurrentScreen(ShowOkBox(u"数据更新包加载成功."));
            RedrawScreen();
            SaveParams(0x201);
            return;
        }
    }
    // Questions, simulation and voice come after the drawing, so a message or question opens over
    // a finished map. A step that switches the screen ends the paint before the voice and the
    // outage mark.
    if (g_StartupPromptStage < 3 && RunStartupQuestions()) return;
    if (OpenSimulationOnHostRequest()) return;
    RunGuidanceVoice();
    PlayNoticeDeferred(noticeFlag, 1, &notice);
    DrawDeadReckoningMark(shownCount);
}

void PaintMainMapScreen() {
    // While a stroke is being followed the paint is left out, so the map does not cover what the
    // drag shows.
    if (g_MapDragging == 1) return;
    DrawMainMapScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t HandleMainMapCommand(int32_t index) {
    // The shared map buttons get the first chance, and only an index they do not know reaches the
    // switch. The returned number is the next screen; MAIN_MAP_SCREEN means stay.
    const int32_t shared = MapScreenCommand(int16_t(index), MAIN_MAP_FIRST_SHARED, MAIN_MAP_SCREEN);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    MainSettings* s = g_MainSettings;
    switch (index) {
    case MM_TOOLS:
        RequestScreenTransition(1);
        OpenToolsMenuScreen(MAIN_MAP_SCREEN, 0);
        return 584;
    case MM_NAME_SEARCH:
        RequestScreenTransition(1);
        GoToNameSearch(MAIN_MAP_SCREEN, 0);
        return 615;
    case MM_ROUTE_MENU:
        RequestScreenTransition(1);
        OpenRouteMenuScreen(MAIN_MAP_SCREEN, 0);
        return 633;
    case MM_REPEAT_PROMPT:
        RepeatGuidancePrompt();
        return MAIN_MAP_SCREEN;
    case MM_FOLD:
        if (St().collapsed != 0)
            ExpandMainMapPanel();
        else
            CollapseMainMapPanel();
        return MAIN_MAP_SCREEN;
    case MM_FREQUENT_PLACES:
        OpenFrequentPlacesScreen(MAIN_MAP_SCREEN, 0);
        return 603;
    case MM_ZOOM_OUT:
        // A step that returns 0 could not be taken, so its button is greyed. After a successful
        // step the opposite button is made normal, because there is room that way again.
        if (ZoomStep(0) == 0)
            MainMapSetState(MM_ZOOM_OUT, 3);
        else
            MainMapSetState(MM_ZOOM_IN, 0);
        return MAIN_MAP_SCREEN;
    case MM_ZOOM_IN:
        if (ZoomStep(ZOOM_IN) == 0)
            MainMapSetState(MM_ZOOM_IN, 3);
        else
            MainMapSetState(MM_ZOOM_OUT, 0);
        return MAIN_MAP_SCREEN;
    case MM_AVOID_AHEAD:
        AvoidRoadAhead();
        return MAIN_MAP_SCREEN;
    case MM_ALTERNATIVES:
        return SelectAlternativeRoute(MAIN_MAP_SCREEN);
    case MM_NEARBY:
        RequestScreenTransition(1);
        if (s->DisplayOption == 0) {
            OpenAroundSearchScreen(MAIN_MAP_SCREEN, 0);
            return 624;
        }
        OpenNearbyMenuScreen(MAIN_MAP_SCREEN, 0);
        return 585;
    case MM_PICTURE_PANEL: {
        MainMapScreenState& st = St();
        const uint16_t was = st.picturePanelShown;
        st.picturePanelShown = was != 0 ? 0 : 1;
        // Closing the panel drops its width at once, so the map drawn next can use the whole
        // screen.
        if (was == 1) g_SidePanelWidth = 0;
        SetRedrawMode(1);
        s->MapRedrawRequest = 1;
        return MAIN_MAP_SCREEN;
    }
    case MM_AROUND_LINE:
        return RouteToAroundEntry();
    case MM_ROADS_LIST:
        // The focus is dropped so that returning here does not leave a button of the around line
        // focused.
        s_MainMapFocus = NO_FOCUS;
        OpenAroundPoiListScreen(MAIN_MAP_SCREEN, St().aroundCategory);
        return 592;
    case MM_LEAVE_AROUND:
        s_MainMapFocus = NO_FOCUS;
        s->AroundPoiSettings.showOnMap = 0;
        return MAIN_MAP_SCREEN;
    case MM_ROUTE_DETAILS: {
        if (!RoutePresent()) return MAIN_MAP_SCREEN;
        int32_t metres = 0, seconds = 0;
        // The details open only with a route and more than kDetailsMinMetres left; otherwise the
        // command does nothing.
        g_GuidanceFeed.GetRemainingToWaypoint(-1, &metres, &seconds);
        if (metres <= kDetailsMinMetres) return MAIN_MAP_SCREEN;
        g_RouteDetailToggle = g_RouteDetailToggle != 0 ? 0 : 1;
        OpenRouteDetailScreen(MAIN_MAP_SCREEN, 0);
        return 636;
    }
    // Any index without a case opens the point map, including the -1 sent by a direction key when
    // nothing is focused.
    default:
        OpenPointMapScreen571(MAIN_MAP_SCREEN, 0);
        return 571;
    }
}

// Key 0 confirms: without a focus it only focuses the first control, and a second press runs it.
// Key 1 drops the focus, and keys 2 to 9 move it.
int32_t HandleMainMapKey(InputEvent* e) {
    const int32_t index = e->key;
    if (index == 0) {
        if (s_MainMapFocus == NO_FOCUS) {
            s_MainMapFocus = 0;
            return MAIN_MAP_SCREEN;
        }
        return HandleMainMapCommand(s_MainMapFocus);
    }
    if (index == 1) {
        s_MainMapFocus = NO_FOCUS;
        return MAIN_MAP_SCREEN;
    }
    if (index >= 2 && index <= 9) {
        if (s_MainMapFocus == NO_FOCUS) return HandleMainMapCommand(-1);
        const int32_t next =
            MoveFocus(0, s_MainMapFocus, KeyToDirection(index), &g_FocusGroupTable);
        // A result of -1 means there is no control in that direction, and the focus stays.
        if (next != -1) s_MainMapFocus = uint16_t(next);
        return MAIN_MAP_SCREEN;
    }
    if (index == 10 || index == 11 || index == 12 || index == 16 || index == 17 ||
        (index >= 54 && index <= 60))
        return RunKeyBinding(MAIN_MAP_SCREEN, 0, index, PaintMainMapScreen);
    return MAIN_MAP_SCREEN;
}

int32_t OnMainMapInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr || g_MainSettings == nullptr) return MAIN_MAP_SCREEN;
    // During a drive across a GPS outage input is ignored, and the timers and focus stay
    // untouched.
    if (g_GpsOutageDriveActive != 0) return GetCurrentScreen();
    MainMapScreenState& st = St();
    // Input restarts both around intervals, so the shown entry does not step on or get replaced by
    // a search while the user is reaching for it.
    st.aroundSearchTick = st.aroundStepTick = win::GetTickCount();
    const int32_t x = e->x, y = e->y;
    if (e->type == 1 || e->type == 2) {
        const ControlRecord &a = MainMapControlAt(MM_AROUND_LINE),
                            &b = MainMapControlAt(MM_ROADS_LIST),
                            &c = MainMapControlAt(MM_LEAVE_AROUND);
        // One rectangle spans the line and its two buttons, from the left of the line to the right
        // of the list button and down to the bottom of the leave button. Touching elsewhere ends
        // the around display, except on the nearby button.
        const bool inLine = x >= a.left && x <= b.right && y >= a.top && y <= c.bottom;
        if (!inLine && !MainMapInside(MainMapControlAt(MM_NEARBY), x, y))
            g_MainSettings->AroundPoiSettings.showOnMap = 0;
    }
    const ControlRecord& fold = MainMapControlAt(MM_FOLD);
    // A touch on the live fold button must not open the panel by itself: its command would then
    // find the panel open and fold it straight away again.
    const bool outsideToggle = !MainMapInside(fold, x, y) || fold.enabled == 0;
    if (e->type == 0) return MainMapLeave(HandleMainMapKey(e));
    if (e->type == 1) {
        // The road name bar is tested before the controls, so a press there opens the FM panel
        // whatever lies beneath.
        if (IsInRoadNameBar(x, y) == 1) {
            ShowFmPanel();
            return MainMapLeave(MAIN_MAP_SCREEN);
        }
        const int32_t hit = ControlHitTest(&s_MainMapList, e);
        // A press only focuses the control and shows it pressed; the command waits for the
        // release.
        if (hit >= 0) {
            s_MainMapFocus = uint16_t(hit);
            PressControl(int16_t(hit), &s_MainMapList);
            return MainMapLeave(MAIN_MAP_SCREEN);
        }
        // Negative results other than -1 still count as handled, so just -1 goes on to the map
        // itself.
        if (hit != -1) return MainMapLeave(MAIN_MAP_SCREEN);
        if (outsideToggle && st.collapsed != 0) ExpandMainMapPanel();
        // Gestures start only when there are no junction pictures. The old stroke is wiped and the
        // press becomes its first point before CaptureGesture takes over, which may change the
        // current screen; a held tap then opens the point map.
        if (g_NaviConfig.GestureEnabled == 1 && st.pictureCount == 0) {
            g_MapDragging = 1;
            std::memset(g_GestureStrokePoints, 0, sizeof g_GestureStrokePoints);
            g_GestureStartTick = win::GetTickCount();
            g_GestureStrokePoints[0] = {x, y};
            g_GestureStrokeCount = 1;
            CaptureGesture();
            if (GetCurrentScreen() == GESTURE_HELD_TAP_SCREEN)
                OpenPointMapScreen571(MAIN_MAP_SCREEN, 0);
            return MainMapLeave(GetCurrentScreen());
        }
        // Without gestures, the press is watched for up to 200 ms, and a result other than this
        // screen opens the point map.
        if (IsOnMapArea(int16_t(x), int16_t(y)) == 1 &&
            PollInputWithin200ms(MAIN_MAP_SCREEN, GESTURE_HELD_TAP_SCREEN) != MAIN_MAP_SCREEN) {
            OpenPointMapScreen571(MAIN_MAP_SCREEN, 0);
            return MainMapLeave(GESTURE_HELD_TAP_SCREEN);
        }
        return MainMapLeave(MAIN_MAP_SCREEN);
    }
    if (e->type == 2) {
        const int32_t hit = ControlHitTest(&s_MainMapList, e);
        if (outsideToggle && st.collapsed != 0) ExpandMainMapPanel();
        if (s_MainMapFocus != NO_FOCUS) {
            const int32_t focus = s_MainMapFocus;
            // The command runs only when the release is on the control that was pressed, so
            // sliding off cancels it. The control is released only if this screen stays, because a
            // command that opened another screen may have refilled the shared control array.
            if (hit == focus) {
                const int32_t next = HandleMainMapCommand(focus);
                if (next == MAIN_MAP_SCREEN) ReleaseControl(focus, &s_MainMapList);
                return MainMapLeave(next);
            }
            ReleaseControl(focus, &s_MainMapList);
        }
        return MainMapLeave(MAIN_MAP_SCREEN);
    }
    return MainMapLeave(GetCurrentScreen());
}

void InitMainMapScreen() {
    if (g_MainSettings == nullptr) return;
    NoopRouteHook();
    SetUpScreen(true);
}

// Return from another screen: unlike the create path it keeps the focus and leaves the nearby
// button's state alone.
void EnterMainMapScreen(int32_t) {
    if (g_MainSettings == nullptr) return;
    SetUpScreen(false);
}

void OpenMainMapScreen(int32_t from, int32_t param) {
    MainMapScreenState& st = St();
    // Kept because the paint runs the pending gesture route only when the gesture screen was the
    // opener.
    st.opener = uint32_t(from);
    st.openerParam = uint32_t(param);
    g_RouteDetailToggle = 0;
    InitMainMapScreen();
    // If the around display is still on, its search starts afresh from the car's present place.
    // The origin and both ticks are set here so that the limits in DrawAroundPoiStatusLine count
    // from this moment.
    if (g_MainSettings != nullptr && g_MainSettings->AroundPoiSettings.showOnMap == 1) {
        st.aroundOriginX = g_VehicleState.x;
        st.aroundOriginY = g_VehicleState.y;
        ResetAroundPoiCursor();
        SearchAroundPoiCategories(g_VehicleState.x, g_VehicleState.y);
        st.aroundSearchTick = st.aroundStepTick = win::GetTickCount();
    }
}
