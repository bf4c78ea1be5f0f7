/*
 * Lays out, draws and runs the buttons that map screens share, which sit in consecutive
 * g_ControlArray slots from an index the screen picks. MapScreenLayout comes first and sets
 * rectangles and starting pictures. MapScreenDraw then runs before the controls are painted and
 * brings pictures, states and enabled flags into line with the settings, the GPS and traffic state
 * and the open panels. MapScreenCommand takes the index of a released control, changes settings or
 * opens something, and returns the next screen id. It leaves the controls alone: the next draw
 * reads the changed settings and shows them.
 */
#include "hmi/map_buttons.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/screens/menus/locationcode/location_code_screens.h"
#include "hmi/screens/map/gps_status_screen.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screens/services/traffic_screens.h"
#include "locate/gps/demo_drive.h"
#include "locate/gps/fix_handler.h"
#include "platform/osadapt.h"
#include "services/fm_library.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_snapshot.h"

#include "core/config.h"
#include "guidance/layer_profile.h"
#include "platform/cusdll.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/controls.h"
#include "render3d/scene/composite.h"
#include "hmi/input_dispatch.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/volume_bar.h"
#include "hmi/zoom_panel.h"
#include "locate/gps/outage_drive.h"
#include "port/win_window.h"

const MapButtonLinks g_DefaultMapButtonLinks = {GetTrafficState, Is3DPointViewOn};
// The live links start as a copy of the const defaults, so a replaced link can be put back from
// them.
MapButtonLinks g_MapButtonLinks = g_DefaultMapButtonLinks;

namespace {

int32_t s_TrafficStep; // the set the next draw of a cycling traffic state shows

// Turns a button number into its control, or null when first + k falls outside the array. The
// helpers below rely on that null to skip a button instead of writing past the array.
ControlRecord* Control(int16_t first, int32_t k) {
    int32_t i = first + k;
    return i >= 0 && i < CONTROL_ARRAY_SIZE ? &g_ControlArray[i] : nullptr;
}

void SetRect(ControlRecord* c, const SkinPicture& p) {
    c->left = p.x;
    c->top = p.y;
    // Right and bottom are inclusive: a picture at x 100 with width 40 covers 100 to 139.
    c->right = int16_t(p.x + p.w - 1);
    c->bottom = int16_t(p.y + p.h - 1);
}

// Four pictures of a skin run from `index` (normal, pressed, focused, disabled).
void SetPictures(ControlRecord* c, int32_t element, int32_t index) {
    for (int32_t s = 0; s < 4; ++s) {
        SkinPicture p;
        GetSkinPicture(element, index + s, &p);
        c->bitmap[s] = p.picture;
    }
}

// Rectangle and pictures of a control from a skin run.
void Place(int16_t first, int32_t k, int32_t element, int32_t index) {
    ControlRecord* c = Control(first, k);
    if (c == nullptr) return;
    SkinPicture p;
    GetSkinPicture(element, index, &p);
    SetRect(c, p);
    SetPictures(c, element, index);
}

// Changes the rectangle only and keeps the pictures, for buttons whose pictures come from
// elsewhere or that move between two places. When the skin lookup fails, the old rectangle stays.
void MapButtonsMoveTo(int16_t first, int32_t k, int32_t element, int32_t index) {
    ControlRecord* c = Control(first, k);
    SkinPicture p;
    if (c != nullptr && GetSkinPicture(element, index, &p)) SetRect(c, p);
}

void Enable(int16_t first, int32_t k, bool on) {
    if (ControlRecord* c = Control(first, k)) c->enabled = on ? 1 : 0;
}

void SetState(int16_t first, int32_t k, uint8_t state) {
    if (ControlRecord* c = Control(first, k)) c->state = state;
}

bool TrafficConfigured() {
    return g_TrafficSettings != nullptr;
}
bool OneKeyConfigured() {
    return g_VksSettings != nullptr;
}

// Layer profiles 1 to 3 become 0 to 2. Any other mode, or missing settings, gives 3, which matches
// none of the three profile buttons but still selects a volume picture set.
int32_t ProfileIndex() {
    uint32_t mode = g_MainSettings != nullptr ? g_MainSettings->LayerProfileMode : 0;
    return mode >= 1 && mode <= 3 ? int32_t(mode) - 1 : 3;
}

// The volume button's set: two families, four profiles, unmuted and muted.
int32_t VolumeSetIndex(bool muted) {
    int32_t family = TrafficConfigured() || g_NaviConfig.LayoutVariant == 1 ? 0 : 1;
    // Each set has four pictures, the muted set follows the unmuted one, and a family holds four
    // such pairs. Family 1, profile index 2, muted: ((4 + 2) * 2 + 1) * 4 = 52, so pictures 52 to
    // 55. The highest start is 60.
    return ((family * 4 + ProfileIndex()) * 2 + (muted ? 1 : 0)) * 4;
}

void SetScalePictures(ControlRecord* c) {
    int32_t level = GetScaleLevel();
    // A level the table has no pictures for shows none.
    bool known = level >= 0 && level < SCALE_PICTURE_SETS;
    // The bitmap table keeps the focused picture in column 1 and the pressed one in column 2, the
    // reverse of the control's order, hence the swapped indices. The heading table below is read
    // the same way.
    c->bitmap[0] = known ? g_ScaleButtonBitmaps[level][0] : 0;
    c->bitmap[1] = known ? g_ScaleButtonBitmaps[level][2] : 0;
    c->bitmap[2] = known ? g_ScaleButtonBitmaps[level][1] : 0;
    c->bitmap[3] = c->bitmap[0];
}

void SetViewModePictures(ControlRecord* c) {
    uint16_t mode = g_MainSettings != nullptr ? g_MainSettings->MapViewMode : 0;
    if (mode == 1) {
        // The remainder of a negative heading is negative in C++, so a full turn is added before
        // the second remainder: -30 becomes 330.
        int32_t heading = ((g_VehicleState.heading % 360) + 360) % 360;
        // One set per 10 degrees, with set 0 starting at heading 90. Heading 0 gives 270 / 10 = 27
        // and heading 330 gives 240 / 10 = 24. The result stays within 0 to 35, the range of the
        // table's 36 sets.
        int32_t set = ((heading + 270) % 360) / 10;
        c->bitmap[0] = g_HeadingButtonBitmaps[set][0];
        c->bitmap[1] = g_HeadingButtonBitmaps[set][2];
        c->bitmap[2] = g_HeadingButtonBitmaps[set][1];
        c->bitmap[3] = c->bitmap[0];
        return;
    }
    SetPictures(c, SKIN_MAP_VIEW_MODE, mode == 2 ? 4 : 0);
}

// Decides whether both camera buttons go away. Some screens hide them outright, some only when
// reached from a certain origin, and 570 only while its drive is not paused and a simulation view
// is set. On the remaining screens a camera warning, a GPS outage drive or the 3D point view hides
// them.
bool CameraButtonsHidden(int32_t screen) {
    if (screen == 572 || screen == 577 || screen == 578 || screen == 579 || screen == 569)
        return true;
    if (screen == 575 && GetPointMap575Origin() == 595) return true;
    if (screen == 571 && GetPointMap571Origin() == 596) return true;
    if (screen == 570 && g_DemoDrivePaused == 0 && g_SimulationViewState != 0) return true;
    return g_CameraWarningShown != 0 || g_GpsOutageDriveActive != 0 ||
           g_MapButtonLinks.Is3DPointViewOn() != 0;
}

} // namespace

// Places the controls, then sets enabled flags and states, and returns the index after the last
// shared button, which the main map uses as its control count. The quick-zoom panel, its three
// level buttons and the camera part are not enabled here; MapScreenDraw decides on them later.
int32_t MapScreenLayout(int32_t, int16_t first) {
    const bool muted = IsVoiceMuted();
    Place(first, MAP_BUTTON_VOLUME, SKIN_MAP_VOLUME_SETS, VolumeSetIndex(muted));
    Place(first, MAP_BUTTON_VOLUME_TRACK, SKIN_VOLUME_SLIDER, 0);
    if (ControlRecord* track = Control(first, MAP_BUTTON_VOLUME_TRACK)) {
        SkinPicture p;
        GetSkinPicture(SKIN_VOLUME_SLIDER, 0, &p);
        // Overrides the run of four that Place has just loaded: the track has a single picture,
        // shown as normal and disabled, and none for pressed or focused.
        track->bitmap[0] = track->bitmap[3] = p.picture;
        track->bitmap[1] = track->bitmap[2] = 0;
    }
    if (ControlRecord* knob = Control(first, MAP_BUTTON_VOLUME_KNOB)) {
        SkinPicture p;
        GetSkinPicture(SKIN_VOLUME_KNOB, 0, &p);
        SetRect(knob, p);
        knob->bitmap[0] = p.picture;
    }
    Place(first, MAP_BUTTON_MUTE, SKIN_MAP_MUTE_BUTTON, muted ? 4 : 0);
    for (int32_t n = 0; n < 3; ++n)
        Place(first, MAP_BUTTON_PROFILE_1 + n, SKIN_MAP_PROFILE_BUTTONS, n * 8);
    Place(first, MAP_BUTTON_VIEW_MODE, SKIN_MAP_VIEW_MODE, 0);
    Place(first, MAP_BUTTON_GPS, SKIN_MAP_GPS_BUTTON, 0);
    Place(first, MAP_BUTTON_ZOOM_PANEL, SKIN_MAP_ZOOM_PANEL, 0);
    // Only the rectangle comes from the skin here. The pictures depend on the scale level and are
    // taken from the bitmap table on the next line.
    MapButtonsMoveTo(first, MAP_BUTTON_SCALE, SKIN_SCALE_BUTTONS, 0);
    if (ControlRecord* scale = Control(first, MAP_BUTTON_SCALE)) SetScalePictures(scale);
    for (int32_t n = 0; n < 3; ++n)
        Place(first, MAP_BUTTON_ZOOM_7 + n, SKIN_MAP_ZOOM_PANEL, 4 + n * 4);
    Place(first, MAP_BUTTON_CAMERA_PART, SKIN_MAP_CAMERA_BUTTON, 0);
    Place(first, MAP_BUTTON_ADD_CAMERA, SKIN_MAP_CAMERA_BUTTON, 4);
    Place(first, MAP_BUTTON_MINIMISE, SKIN_MAP_MINIMISE, 0);
    Place(first, MAP_BUTTON_SHAPED, SKIN_SHAPED_BUTTON, 0);
    Place(first, MAP_BUTTON_LOCATION_CODE, SKIN_MAP_LOCATION_CODE, 0);
    Place(first, MAP_BUTTON_TRAFFIC, SKIN_MAP_TRAFFIC, 0);
    Place(first, MAP_BUTTON_ONE_KEY, SKIN_MAP_ONE_KEY, 0);
    for (int32_t k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 16, 17, 18})
        Enable(first, k, true);
    Enable(first, MAP_BUTTON_TRAFFIC, TrafficConfigured());
    Enable(first, MAP_BUTTON_ONE_KEY, OneKeyConfigured());
    SetState(first, MAP_BUTTON_VOLUME_TRACK, 3);
    // These are the volume track, the volume knob, the GPS button and the shaped button.
    for (int32_t k : {1, 2, 8, 17})
        if (ControlRecord* c = Control(first, k)) c->alwaysPaint = 1;
    SetState(first, MAP_BUTTON_MINIMISE, g_NaviConfig.MapLayoutFlag != 0 ? 0 : 3);
    // This is an index into g_ControlArray, not a button number, so it is right only for the
    // screen laid out last.
    g_ShapedButtonControl = first + MAP_BUTTON_SHAPED;
    return first + MAP_BUTTON_COUNT;
}

// Sets all the flags alike first and then corrects the exceptions, so the order matters. The scale
// and location code buttons are switched on again at the end even when enabled is 0, unless the
// side panel fills the screen.
void LayoutMapButtonBar(int16_t first, uint8_t enabled) {
    for (int32_t k = 0; k < MAP_BUTTON_COUNT; ++k)
        Enable(first, k, enabled != 0);
    // Buttons of services that are not set up never react.
    if (!TrafficConfigured()) Enable(first, MAP_BUTTON_TRAFFIC, false);
    if (!OneKeyConfigured()) Enable(first, MAP_BUTTON_ONE_KEY, false);
    const bool pointView3D = g_MapButtonLinks.Is3DPointViewOn() != 0;
    Enable(first, MAP_BUTTON_SHAPED, pointView3D);
    // With a side panel as wide as the screen the buttons keep the places they had.
    if (g_SidePanelWidth == g_ScreenWidth) return;
    // The 3D point view has its own places for three buttons. The other branch puts the scale and
    // location code buttons back; the shaped button needs no way back because it is disabled
    // outside the point view.
    if (pointView3D) {
        MapButtonsMoveTo(first, MAP_BUTTON_SCALE, SKIN_MAP_3D_PLACES, 0);
        MapButtonsMoveTo(first, MAP_BUTTON_SHAPED, SKIN_MAP_3D_PLACES, 1);
        MapButtonsMoveTo(first, MAP_BUTTON_LOCATION_CODE, SKIN_MAP_3D_PLACES, 2);
        Enable(first, MAP_BUTTON_SHAPED, true);
        Enable(first, MAP_BUTTON_SCALE, true);
    } else {
        MapButtonsMoveTo(first, MAP_BUTTON_SCALE, SKIN_SCALE_BUTTONS, 0);
        MapButtonsMoveTo(first, MAP_BUTTON_LOCATION_CODE, SKIN_MAP_LOCATION_CODE, 0);
        Place(first, MAP_BUTTON_ADD_CAMERA, SKIN_MAP_CAMERA_BUTTON, 4);
        Enable(first, MAP_BUTTON_SCALE, true);
        Enable(first, MAP_BUTTON_ADD_CAMERA, true);
    }
    Enable(first, MAP_BUTTON_LOCATION_CODE, true);
}

// Takes an index into g_ControlArray, not the first index and a button number as the other
// operations do.
void SetGpsButtonPictures(int16_t control) {
    if (control < 0 || control >= CONTROL_ARRAY_SIZE) return;
    ControlRecord* c = &g_ControlArray[control];
    if (GetCurrentScreen() == 570) {
        SkinPicture sim;
        GetSkinPicture(SKIN_MAP_GPS_BUTTON, 8, &sim);
        // Screen 570 shows one picture whatever the button's state, so it looks the same pressed
        // or focused.
        for (uint32_t& b : c->bitmap)
            b = sim.picture;
        return;
    }
    // GpsFixState 0 is the state that counts as a fix. A position carried on by the outage drive
    // does not, and neither do missing settings.
    bool fix = g_MainSettings != nullptr && g_MainSettings->GpsFixState == 0 &&
               g_GpsOutageDriveActive == 0;
    SetPictures(c, SKIN_MAP_GPS_BUTTON, fix ? 0 : 4);
}

int32_t TrafficCycleStep() {
    return s_TrafficStep;
}

void SetTrafficButtonPictures(int16_t first) {
    ControlRecord* c = Control(first, MAP_BUTTON_TRAFFIC);
    if (c == nullptr) return;
    int32_t state = g_MapButtonLinks.GetTrafficState();
    int32_t index = 0; // idle
    if (state == 2 || state == 7) {
        // Three sets in turn, one step per draw.
        s_TrafficStep = (s_TrafficStep + 1) % 3;
        // The step moves on before it is used, so the first cycling draw after start shows set 1.
        // State 2 runs through pictures 4 to 15 and state 7 through 16 to 27; state 7 at step 2
        // gives 16 + 8 = 24. The step is kept when the state changes.
        index = (state == 2 ? 4 : 16) + s_TrafficStep * 4;
    } else if (state == 4 || state == 6) {
        index = 28;
    } else if (state == 8) {
        index = 32;
    } else if (state == 13) {
        index = 36;
    }
    SetPictures(c, SKIN_MAP_TRAFFIC, index);
    if (GetCurrentScreen() == 570) c->enabled = 0;
}

// Starts from LayoutMapButtonBar, which enables nearly everything, and then switches off what the
// screen, the panels and the services rule out. That call has to stay first, or it would undo the
// later decisions.
void MapScreenDraw(int16_t first, int32_t quiet) {
    const int32_t screen = GetCurrentScreen();
    // Only the low 16 bits count, so 0x10000 is treated as not quiet.
    quiet &= 0xFFFF;
    LayoutMapButtonBar(first, 1);
    // The station chosen on entering a city is served once, by the first full draw after it.
    if (quiet == 0 && g_DistrictFmStation != nullptr && g_MainSettings != nullptr) {
        if (g_MainSettings->FmAutoTune != 0)
            FmApplyFrequency(g_DistrictFmStation);
        else if (g_MainSettings->FmPanelOff == 0)
            ShowFmPanel();
        // Cleared whether or not the settings led to tuning or to the panel. A quiet draw does not
        // get here, so the station waits for the next full one.
        g_DistrictFmStation = nullptr;
    }
    RefreshFmPanelShown(quiet);
    const bool muted = IsVoiceMuted();
    if (ControlRecord* knob = Control(first, MAP_BUTTON_VOLUME_KNOB)) {
        SkinPicture p;
        GetSkinPicture(SKIN_VOLUME_KNOB, muted ? 1 : 0, &p);
        knob->bitmap[0] = p.picture;
        knob->state = muted ? 3 : 0;
    }
    if (ControlRecord* mute = Control(first, MAP_BUTTON_MUTE))
        SetPictures(mute, SKIN_MAP_MUTE_BUTTON, muted ? 4 : 0);
    if (ControlRecord* volume = Control(first, MAP_BUTTON_VOLUME))
        SetPictures(volume, SKIN_MAP_VOLUME_SETS, VolumeSetIndex(muted));
    const bool barShown = IsVolumeBarShown() != 0;
    if (barShown) {
        // Moves the knob before the controls are painted. The main map reads the knob's top after
        // this function returns to see whether it has to redraw the bar.
        PlaceVolumeKnob(first);
        // Each profile has eight pictures, four plain and four selected. With profile 2 active, n
        // = 1 starts at 8 + 4 = 12 while the others start at 0 and 16.
        for (int32_t n = 0; n < 3; ++n)
            if (ControlRecord* c = Control(first, MAP_BUTTON_PROFILE_1 + n))
                SetPictures(c, SKIN_MAP_PROFILE_BUTTONS, n * 8 + (ProfileIndex() == n ? 4 : 0));
    }
    // Buttons 1 to 6 make up the bar and come and go together. The volume button itself stays
    // enabled, since it opens the bar.
    for (int32_t k = MAP_BUTTON_VOLUME_TRACK; k <= MAP_BUTTON_PROFILE_1 + 2; ++k)
        Enable(first, k, barShown);
    if (ControlRecord* view = Control(first, MAP_BUTTON_VIEW_MODE)) SetViewModePictures(view);
    SetGpsButtonPictures(int16_t(first + MAP_BUTTON_GPS));
    if (ControlRecord* scale = Control(first, MAP_BUTTON_SCALE)) SetScalePictures(scale);
    const bool panel = IsZoomPanelShown() != 0;
    for (int32_t k : {int32_t(MAP_BUTTON_ZOOM_PANEL), int32_t(MAP_BUTTON_ZOOM_7),
                      MAP_BUTTON_ZOOM_7 + 1, MAP_BUTTON_ZOOM_7 + 2})
        Enable(first, k, panel);
    const bool cameras = !CameraButtonsHidden(screen);
    // IsOnMapArea reads this flag, so the place of a hidden camera button counts as map. It must
    // follow the same decision as the two enabled flags below.
    g_CameraButtonShown = cameras ? 1 : 0;
    Enable(first, MAP_BUTTON_CAMERA_PART, cameras);
    Enable(first, MAP_BUTTON_ADD_CAMERA, cameras);
    // The scale indicator stays pressable: a tap on it opens and closes the quick-zoom panel.
    if ((screen == 577 && GetPointMap577Origin() == 637) ||
        (screen == 571 && (GetPointMap571Origin() == 596 || GetPointMap571Origin() == 633)) ||
        screen == 570 ||
        (screen == 577 && (GetNameSearchCaller() == 634 || GetNameSearchCaller() == 594)))
        SetState(first, MAP_BUTTON_ADD_CAMERA, 3);
    // Narrows what LayoutMapButtonBar enabled: the button also goes away beside a full-width side
    // panel and on screens that are not map views.
    Enable(first, MAP_BUTTON_LOCATION_CODE,
           g_SidePanelWidth != g_ScreenWidth && IsMapViewScreen(screen) != 0);
    if (screen == 570) SetState(first, MAP_BUTTON_LOCATION_CODE, 3);
    // An unconfigured service needs nothing here, as LayoutMapButtonBar has already disabled its
    // button. On 570 the call disables the button after choosing its pictures.
    if (TrafficConfigured()) SetTrafficButtonPictures(first);
    Enable(first, MAP_BUTTON_ONE_KEY,
           OneKeyConfigured() && screen != 578 && screen != 579 && screen != 570 && quiet == 0);
}

// The subtraction gives a number outside the enum for a screen's own controls: index 3 with first
// 16 is -13, which ends in the default case. The volume track and knob, the zoom panel and the
// camera part have no case either. Callers must turn NOT_A_MAP_COMMAND into a real screen id, as
// the main map does by staying where it is.
int32_t MapScreenCommand(int16_t index, int16_t first, int32_t screen) {
    const int32_t k = index - first;
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return NOT_A_MAP_COMMAND;
    switch (k) {
    case MAP_BUTTON_VOLUME:
        // In volume mode 0 the settings take over the current volume before the bar opens or
        // closes.
        if (g_NaviConfig.VolumeMode == 0) s->Volume = GetVolume();
        if (IsVolumeBarShown() != 0) {
            HideVolumeBar();
            // The map under the closed bar has to be drawn again.
            SetRedrawMode(1);
        } else {
            ShowVolumeBar();
        }
        return screen;
    case MAP_BUTTON_MUTE:
        ToggleVoiceMuted();
        g_MapControlLinks.SaveParams(SAVE_MASK_SETTINGS);
        ShowVolumeBar();
        return screen;
    case MAP_BUTTON_PROFILE_1:
    case MAP_BUTTON_PROFILE_1 + 1:
    case MAP_BUTTON_PROFILE_1 + 2: {
        uint32_t n = uint32_t(k - MAP_BUTTON_PROFILE_1 + 1);
        // Compared before the new mode is stored, since afterwards the two would always be equal.
        // Tapping the active profile applies it again without forcing a redraw.
        if (s->LayerProfileMode != n) SetRedrawMode(1);
        s->LayerProfileMode = n;
        ApplyMapLayerProfile(int(n));
        ShowVolumeBar();
        g_MapControlLinks.SaveParams(SAVE_MASK_SETTINGS);
        return screen;
    }
    case MAP_BUTTON_VIEW_MODE:
        // Steps 0, 1, 2 and back to 0; a stored value above 2 also returns to 0.
        s->MapViewMode = uint16_t(s->MapViewMode >= 2 ? 0 : s->MapViewMode + 1);
        g_MapControlLinks.SaveParams(SAVE_MASK_SETTINGS);
        return screen;
    case MAP_BUTTON_GPS:
        if (screen == 570) return screen;
        OpenGpsStatusScreen(screen, 0);
        return 589;
    case MAP_BUTTON_SCALE:
        if (IsZoomPanelShown() != 0)
            HideZoomPanel();
        else
            ShowZoomPanel();
        return screen;
    case MAP_BUTTON_ZOOM_7:
    case MAP_BUTTON_ZOOM_7 + 1:
    case MAP_BUTTON_ZOOM_7 + 2: {
        // In button order: 11 sets level 7, 12 sets level 5 and 13 sets level 2.
        static const uint32_t kLevels[3] = {7, 5, 2};
        ShowZoomPanel();
        SetScaleLevel(kLevels[k - MAP_BUTTON_ZOOM_7]);
        g_MapControlLinks.SaveParams(SAVE_MASK_SETTINGS);
        return screen;
    }
    case MAP_BUTTON_ADD_CAMERA:
        g_TrackBrowseActive = 0;
        AddUserCamera();
        return screen;
    case MAP_BUTTON_MINIMISE:
        // The window is hidden here only when the library has no minimise function or that
        // function returns 0. The null test must come first, as it guards the call.
        if (g_CusDll.CusDLL_SetMinimize == nullptr || g_CusDll.CusDLL_SetMinimize(0) == 0)
            win::ShowWindow(g_MainWindow, win::SW_HIDE);
        return screen;
    case MAP_BUTTON_SHAPED:
        // Only zones 1 and 2 lead to the rotating map, and zone 2 passes 1 as its second argument.
        // With any other code the tap leaves the screen as it is.
        if (g_HitZoneCode != 1 && g_HitZoneCode != 2) return screen;
        OpenRotatingMapScreen(screen, g_HitZoneCode == 2 ? 1 : 0);
        return 580;
    case MAP_BUTTON_LOCATION_CODE:
        OpenLocationCodeChoiceScreen(screen, 1);
        return 648;
    case MAP_BUTTON_TRAFFIC:
        OpenTrafficScreen(screen, 0);
        return 660;
    case MAP_BUTTON_ONE_KEY:
        if (!OneKeyConfigured()) return NOT_A_MAP_COMMAND;
        // Without a registration no call is made. The question box supplies the next screen id and
        // receives VksPostRegister as its handler.
        if (VksIsRegistered() == 0)
            return ShowYesNoBox(2, u"使用一键呼叫需要注册手机号码,现在开始注册?", VksPostRegister,
                                1);
        VksCallService();
        return screen;
    default:
        return NOT_A_MAP_COMMAND;
    }
}
