/*
 * Runs the screens 571 to 577 from one table, kSpecs, whose rows give the controls their roles and
 * switch the rules that differ. OpenScreen stores the opener, then CreateScreen fills the global
 * control array; EnterScreen rebuilds it on return. OnInput turns a hit or key into a control
 * index, and PointMapCommand turns that into a role and returns the next screen's id. PointMapDraw
 * reapplies the status rules before it paints. The map centre in g_MainSettings is the shown
 * point. The control array is shared between screens, so a screen's layout must run before its
 * controls are touched.
 */
#include "hmi/screens/map/point_map_screens.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/itinerary.h"
#include "hmi/address_points.h"
#include "hmi/auto_return.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/place_descriptions.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/point_map_items.h"
#include "hmi/screens/map/point_route_state.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/source_list.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "params/addrparams.h"
#include "params/routetemp.h"
#include "render3d/scene/composite.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/around_search.h"
#include "search/result_selection.h"
#include "search/selected_point.h"

namespace {

constexpr int32_t kSearchMenu = 614;
// Together with opener 614 this parameter marks map selection, where 572, 573 and 577 start with
// the point already counted as moved.
constexpr int32_t kMapSelectionParam = 3;
constexpr int32_t kPointOptions = 637;
constexpr int32_t kUserCamera = 639;
constexpr int32_t kEditedCameraParam = 15;
// With opener 637 it makes 577's confirm change the position of the edited address book entry and
// nothing else in it.
constexpr int32_t kMoveEntryParam = 6;
// These ids arrive in PointMapCommand as an index past the own controls and pan the map instead of
// pressing one.
constexpr int32_t kFirstDirection = 241, kLastDirection = 248;

// One screen of the pattern.
struct PointScreenSpec {
    int32_t id;
    // Own controls take places 0 to ownCount - 1 of the control array. The shared map controls are
    // laid out from ownCount on, and the extra picture sets also start after the own ones.
    int32_t ownCount;
    // The position in this array is the control's index, so reordering roles means changing folds,
    // defaultFocus and the skin's picture slots as well.
    PointMapRole roles[POINT_MAP_MAX_OWN];
    int8_t folds[6]; // controls that fold away with the panel, -1 ends
    // Gets the focus when key 0 comes in with nothing focused: main map (12) on 571, back on the
    // others.
    int8_t defaultFocus;
    bool pressSetsMoved; // a press on the map moves the point away from its item
    bool addressLookup;  // a press on the map looks for the address entry under the pen
    bool panningFlag;    // the panning flag is kept (the information panel waits for it)
    bool keysSetMoved;   // direction keys without focus move the point away from its item
    bool routeRelation;  // via, avoid and options follow the point's road and the route
    bool listStepping;   // previous and next follow the opener's list
    bool addressLabel;   // the paint draws the address entry's label
    bool infoPanelIn3D;  // the information panel stays in the bird's-eye view
    int32_t skin;
};

// clang-format off
const PointScreenSpec kSpecs[POINT_MAP_SCREEN_COUNT] = {
    {571, 15,
     {PM_NONE, PM_NONE, PM_TOOLS, PM_NAME_SEARCH, PM_ROUTE_MENU, PM_AROUND, PM_TOGGLE, PM_ZOOM_OUT,
      PM_ZOOM_IN, PM_NAVIGATE, PM_START, PM_OPTIONS, PM_MAIN_MAP, PM_VIA, PM_AVOID},
     {2, 3, 4, 5, -1, -1}, 12, false, true, false, false, true, false, true, true,
     SKIN_POINT_MAP_571},
    {572, 9,
     {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_CONFIRM, PM_AROUND, PM_PREVIOUS,
      PM_NEXT},
     {1, 2, 6, 7, 8, -1}, 2, true, false, false, true, false, true, false, true,
     SKIN_POINT_MAP_572},
    {573, 13,
     {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START, PM_OPTIONS,
      PM_AROUND, PM_PREVIOUS, PM_NEXT, PM_VIA, PM_AVOID},
     {1, 2, 8, 9, 10, -1}, 2, true, true, false, true, true, true, true, true,
     SKIN_POINT_MAP_573},
    {574, 13,
     {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START, PM_OPTIONS,
      PM_PREVIOUS, PM_NEXT, PM_AROUND, PM_VIA, PM_AVOID},
     {1, 2, 8, 9, 10, -1}, 2, true, true, false, true, true, true, true, false,
     SKIN_POINT_MAP_574},
    {575, 13,
     {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START, PM_OPTIONS,
      PM_AROUND, PM_PREVIOUS, PM_NEXT, PM_VIA, PM_AVOID},
     {1, 2, 8, 9, 10, -1}, 2, true, true, true, true, true, true, true, false,
     SKIN_POINT_MAP_575},
    {576, 13,
     {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START, PM_OPTIONS,
      PM_AROUND, PM_PREVIOUS_ROW, PM_NEXT_ROW, PM_VIA, PM_AVOID},
     {1, 2, 8, 9, 10, -1}, 2, false, false, true, false, true, false, false, false,
     SKIN_POINT_MAP_576},
    {577, 9,
     {PM_BACK, PM_CONFIRM, PM_MAIN_MAP, PM_TOGGLE, PM_ZOOM_OUT, PM_ZOOM_IN, PM_PREVIOUS, PM_NEXT,
      PM_AROUND},
     {0, 2, 6, 7, 8, -1}, 0, true, true, false, false, false, true, true, true,
     SKIN_POINT_MAP_577},
};
// clang-format on

// Per screen: its control list (the shared state record holds the rest).
ControlList s_Lists[POINT_MAP_SCREEN_COUNT];
// The around search's origin when 574 opened.
int32_t s_AroundOriginX, s_AroundOriginY;

// Rows are found by subtraction, so kSpecs must stay in id order: 574 - 571 gives row 3. An id
// outside the run gives nullptr.
const PointScreenSpec* Spec(int32_t screen) {
    const int32_t i = screen - FIRST_POINT_MAP_SCREEN;
    return i >= 0 && i < POINT_MAP_SCREEN_COUNT ? &kSpecs[i] : nullptr;
}

// The id must lie in 571 to 577, because the nullptr PointMapScreen gives for other ids would be
// dereferenced here.
PointMapScreenState& State(int32_t screen) {
    return *PointMapScreen(screen);
}

int32_t Slot(int32_t screen) {
    return screen - FIRST_POINT_MAP_SCREEN;
}

// Gives the index of the first control with the role, or -1 where the screen has none.
// PointMapUsePictures and the grey helpers accept -1, but PointMapControl indexes the array with
// it unchecked.
int32_t Role(const PointScreenSpec& s, PointMapRole role) {
    for (int32_t i = 0; i < s.ownCount; ++i)
        if (s.roles[i] == role) return i;
    return -1;
}

ControlRecord& PointMapControl(int32_t i) {
    return g_ControlArray[i];
}

// Needs the settings to exist: OpenScreen, EnterScreen, CreatePointMapScreen and OnInput test the
// pointer before they reach code that calls this.
MainSettings& PointMapSettings() {
    return *g_MainSettings;
}

bool FromMapSelection(const PointMapScreenState& st) {
    return st.opener == uint32_t(kSearchMenu) && st.openerParam == uint32_t(kMapSelectionParam);
}

// The four pictures of set `first` (a slot of the screen's run) with their place when asked.
void PointMapUsePictures(const PointScreenSpec& s, int32_t control, int32_t first, bool place) {
    // Lets callers pass Role's result straight in, even for a role the screen lacks.
    if (control < 0) return;
    ControlRecord& c = PointMapControl(control);
    SkinPicture p[4] = {};
    for (int32_t k = 0; k < 4; ++k)
        GetSkinPicture(s.skin, first + k, &p[k]);
    if (place) {
        // The first picture alone sets the place. Edges are inclusive, hence the - 1: x 100 and
        // width 40 give 100 to 139, which is what PointMapInside tests against.
        c.left = p[0].x;
        c.top = p[0].y;
        c.right = int16_t(p[0].x + p[0].w - 1);
        c.bottom = int16_t(p[0].y + p[0].h - 1);
    }
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = p[k].picture;
}

int32_t ExtraSlot(const PointScreenSpec& s, PointMapExtraSet set) {
    // Extra sets follow the own pictures, four slots to a set: on 572, with 9 controls, set 0
    // starts at slot 36 and set 1 at 40.
    return s.ownCount * 4 + int32_t(set) * 4;
}

void PointMapUseOwnPictures(const PointScreenSpec& s, int32_t control) {
    // Control 5, for instance, has its pictures in slots 20 to 23.
    PointMapUsePictures(s, control, control * 4, true);
}

void PointMapGrey(int32_t control) {
    // State 3 is the greyed one. Greying starts from state 0 alone, so a control in another state
    // is left as it is.
    if (control >= 0 && PointMapControl(control).state == 0) PointMapControl(control).state = 3;
}

void PointMapUngrey(int32_t control) {
    // Undoes a grey without touching a control in another state, so it can run on each paint.
    if (control >= 0 && PointMapControl(control).state == 3) PointMapControl(control).state = 0;
}

// The toggle's normal place: 572 and 577 use their second one when opened from the camera or
// the entry being edited, or in map selection.
bool UsesSecondTogglePlace(const PointScreenSpec& s, const PointMapScreenState& st) {
    if (s.id == 572) return st.opener == uint32_t(kUserCamera) || FromMapSelection(st);
    if (s.id == 577) return st.opener == uint32_t(kPointOptions) || FromMapSelection(st);
    return false;
}

// Enables everything that folds, which can include controls the screen has to hide in its present
// use. ApplyStatusRules turns those off again at the next paint, as on 572 opened from the camera.
void ShowPanel(int32_t screen) {
    const PointScreenSpec* s = Spec(screen);
    if (s == nullptr) return;
    PointMapScreenState& st = State(screen);
    st.panelHidden = 0;
    for (int8_t c : s->folds)
        if (c >= 0) PointMapControl(c).enabled = 1;
    // The chooser opened by the entry editor never offers previous and next.
    if (screen == 577 && st.opener == uint32_t(kPointOptions)) {
        PointMapControl(Role(*s, PM_PREVIOUS)).enabled = 0;
        PointMapControl(Role(*s, PM_NEXT)).enabled = 0;
    }
    const int32_t toggle = Role(*s, PM_TOGGLE);
    // The rectangle moves together with the pictures, so hit tests follow the toggle to its
    // present place.
    if (UsesSecondTogglePlace(*s, st))
        PointMapUsePictures(*s, toggle, ExtraSlot(*s, PM_EXTRA_SECOND_TOGGLE), true);
    else
        PointMapUseOwnPictures(*s, toggle);
    SetRedrawMode(1);
}

// The toggle is in no folds list, so it stays enabled and can bring the panel back. The folded
// controls keep their places and pictures for ShowPanel.
void FoldPanel(int32_t screen) {
    const PointScreenSpec* s = Spec(screen);
    if (s == nullptr) return;
    State(screen).panelHidden = 1;
    for (int8_t c : s->folds)
        if (c >= 0) PointMapControl(c).enabled = 0;
    // The second layout folds in place.
    PointMapUsePictures(*s, Role(*s, PM_TOGGLE), ExtraSlot(*s, PM_EXTRA_FOLDED_TOGGLE),
                        g_NaviConfig.LayoutVariant != 1);
    SetRedrawMode(1);
}

// The screen's id doubles as its timer id, and the template gives each screen its own callback.
template <int Id>
void OnIdleTimer(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    if (id != win::UINT_PTR(Id)) return;
    // Stopping it here makes the timer fire once; the next input starts it again through
    // PointMapLeave.
    StopScreenTimer(Id);
    // The control array is shared, so folding after another screen has come up would disable that
    // screen's controls.
    if (GetCurrentScreen() != Id) return;
    FoldPanel(Id);
    PaintPointMapScreen<Id>();
}

void RestartIdleTimer(int32_t screen);

template <int Id>
void StartIdle() {
    // The old timer is stopped first, so the full fold time counts from the latest start.
    StopScreenTimer(Id);
    StartScreenTimer(Id, POINT_MAP_FOLD_MS, OnIdleTimer<Id>);
}

// Turns a run-time id into the matching template instance; other ids start nothing.
void RestartIdleTimer(int32_t screen) {
    switch (screen) {
    case 571:
        StartIdle<571>();
        break;
    case 572:
        StartIdle<572>();
        break;
    case 573:
        StartIdle<573>();
        break;
    case 574:
        StartIdle<574>();
        break;
    case 575:
        StartIdle<575>();
        break;
    case 576:
        StartIdle<576>();
        break;
    case 577:
        StartIdle<577>();
        break;
    default:
        break;
    }
}

// Supplies the painter that panning and key bindings are given as a callback. Ids without a case
// of their own get 577's.
void (*PaintOf(int32_t screen))() {
    switch (screen) {
    case 571:
        return PaintPointMapScreen<571>;
    case 572:
        return PaintPointMapScreen<572>;
    case 573:
        return PaintPointMapScreen<573>;
    case 574:
        return PaintPointMapScreen<574>;
    case 575:
        return PaintPointMapScreen<575>;
    case 576:
        return PaintPointMapScreen<576>;
    default:
        return PaintPointMapScreen<577>;
    }
}

// Lays out the own controls and the shared ones, registers the focus group.
void PointMapLayout(int32_t screen) {
    const PointScreenSpec& s = *Spec(screen);
    // Own controls go in from index 0, because the same index is looked up directly in roles and
    // folds.
    ClearControlArray();
    for (int32_t i = 0; i < s.ownCount; ++i) {
        PointMapUseOwnPictures(s, i);
        // A slot without a role, such as 0 and 1 on 571, keeps its place so that later indices do
        // not shift, but it stays disabled.
        PointMapControl(i).enabled = s.roles[i] == PM_NONE ? 0 : 1;
    }
    ControlList& list = s_Lists[Slot(screen)];
    list.first = g_ControlArray;
    // The count takes in the shared controls as well as the own ones, so hit tests and focus cover
    // both.
    list.count = int16_t(MapScreenLayout(screen, int16_t(s.ownCount)));
    RegisterControlGroup(&State(screen).focus, FOCUS_SCREEN, &list);
}

// The itinerary row's point and name; false when the row is missing.
bool RowPoint(int32_t row, int32_t* x, int32_t* y, char16_t* name20) {
    char16_t name[ROUTE_ITEM_NAME_UNITS] = {};
    ItineraryRow item{};
    // A negative row, a failed lookup or an entry without a kind leaves x, y and name20 untouched,
    // so callers keep the values they passed in.
    if (row < 0 || GetRouteItemName(row, name, &item) != 0 || item.type == ROUTE_ITEM_NO_KIND)
        return false;
    *x = item.x;
    *y = item.y;
    if (name20 != nullptr) {
        std::memset(name20, 0, 20 * sizeof(char16_t));
        // Stops at 19 characters; the last unit, cleared above, ends the name.
        for (int32_t i = 0; i < POINT_ITEM_CHARS && name[i] != 0; ++i)
            name20[i] = name[i];
    }
    return true;
}

// 576's row buttons from the row: the first greys previous, any row but a plain one greys next.
void GreyRowButtons(const PointScreenSpec& s) {
    const int32_t previous = Role(s, PM_PREVIOUS_ROW), next = Role(s, PM_NEXT_ROW);
    const int32_t x = 0;
    int32_t px = x, py = x;
    // With no valid row there is nothing to step from, so both buttons go grey.
    if (!RowPoint(g_RouteDetailRow, &px, &py, nullptr)) {
        PointMapGrey(previous);
        PointMapGrey(next);
        return;
    }
    if (g_RouteDetailRow <= 0) PointMapGrey(previous);
    // Kind 0 is the plain row, and StepRow goes forward from that kind alone.
    if (GetSelectedRouteItemKind() != 0) PointMapGrey(next);
}

// Clearing the pointer turns a repeated call into a no-op.
void ResetItinerary() {
    if (g_RouteItinerary != nullptr) ItineraryReset(g_RouteItinerary);
    g_RouteItinerary = nullptr;
}

void RestoreKeptScale(int32_t screen) {
    PointMapScreenState& st = State(screen);
    // The level is -1 when nothing was kept, which reads as 65535 once cast to uint16_t.
    if (uint16_t(st.savedScaleLevel) != 65535) PointMapSettings().ScaleLevel = st.savedScaleLevel;
}

// Order matters: the layout clears the control array, so zoom limits, folding and greying have to
// come after it.
void CreateScreen(int32_t screen) {
    const PointScreenSpec& s = *Spec(screen);
    PointMapScreenState& st = State(screen);
    MainSettings& m = PointMapSettings();
    if (screen == 576) {
        State(screen).focus = NO_FOCUS;
        int32_t x = 0, y = 0;
        // A missing row leaves the map centre as it was.
        if (RowPoint(g_RouteDetailRow, &x, &y, nullptr)) {
            m.MapCentreX = x;
            m.MapCentreY = y;
        }
    }
    PointMapLayout(screen);
    DisableZoomButtonsAtLimits(int16_t(Role(s, PM_ZOOM_OUT)), int16_t(Role(s, PM_ZOOM_IN)));
    ShowPanel(screen);
    RestartIdleTimer(screen);
    // 576 leaves the hit address entry alone; the others start without one.
    if (screen != 576) SetHitAddressEntry(-1);
    if (screen == 571 || screen == 572 || screen == 573 || screen == 577) g_MapFollowsVehicle = 0;
    if (screen == 571) SetAutoReturnScreen(571);
    if (s.panningFlag) st.panning = 1;
    if (screen == 572 && (GetNameSearchCaller() == 595 || st.opener == uint32_t(kUserCamera)))
        PointMapControl(Role(s, PM_AROUND)).state = 3;
    if (screen == 576) {
        GreyRowButtons(s);
        st.savedScaleLevel = int16_t(-1);
        // 576 has a scale of its own, remembered by PointMapDraw. With the map at level 5 and 3
        // remembered, savedScaleLevel becomes 5 and the map goes to 3; RestoreKeptScale puts 5
        // back when the user goes back or to the main map.
        if (uint16_t(g_SavedScaleLevel) != 65535) {
            SaveMapCenter();
            st.savedScaleLevel = m.ScaleLevel;
            m.ScaleLevel = g_SavedScaleLevel;
        }
    }
}

void OpenScreen(int32_t screen, int32_t from, int32_t param) {
    PointMapScreenState& st = State(screen);
    if (screen == 577) {
        // Copied before opener is overwritten below, since the back command needs the former pair
        // again.
        st.keptOpener = st.opener;
        st.keptOpenerParam = st.openerParam;
    }
    st.opener = uint32_t(from);
    st.openerParam = uint32_t(param);
    // The parameter serves as the position in the opener's list, which previous and next then
    // move.
    st.listPos = param;
    // A point picked from the map has no item to take a name from, so it counts as moved at once.
    st.moved = (screen == 572 || screen == 573 || screen == 577) && from == kSearchMenu &&
                       param == kMapSelectionParam
                   ? 1
                   : 0;
    MainSettings* m = g_MainSettings;
    // From the main map the point starts at the vehicle; with other openers the centre stays where
    // it is.
    if (m != nullptr && screen == 571 && from == MAIN_MAP_SCREEN) {
        m->MapCentreX = g_VehicleState.x;
        m->MapCentreY = g_VehicleState.y;
    }
    if (m != nullptr && screen == 574) {
        // A row outside the results leaves the point where it is.
        if (param >= 0 && param < g_SearchResultCount && param < AROUND_RESULT_ROWS) {
            // Coordinates are stored as little-endian bytes, x at 4 and y at 8: 10 27 00 00 reads
            // as 0x2710, or 10000. Widening to uint32_t first keeps a top byte of 0x80 or more
            // from overflowing a signed shift.
            const uint8_t* head = g_SearchResults[param].head;
            m->MapCentreX = int32_t(uint32_t(head[4]) | uint32_t(head[5]) << 8 |
                                    uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24);
            m->MapCentreY = int32_t(uint32_t(head[8]) | uint32_t(head[9]) << 8 |
                                    uint32_t(head[10]) << 16 | uint32_t(head[11]) << 24);
        }
        // Cleared first and read once on opening, so GetPointMap574AroundOrigin reports the origin
        // as it was then.
        s_AroundOriginX = s_AroundOriginY = 0;
        GetSearchOrigin(&s_AroundOriginX, &s_AroundOriginY);
    }
    // Without settings the opener and its parameter are still stored, but the screen is not built.
    if (m == nullptr) return;
    // 576 resets its focus inside CreateScreen; the others do it after the call.
    if (screen == 576) {
        CreateScreen(screen);
        return;
    }
    CreateScreen(screen);
    State(screen).focus = NO_FOCUS;
}

void EnterScreen(int32_t screen) {
    if (g_MainSettings == nullptr) return;
    const PointScreenSpec& s = *Spec(screen);
    PointMapScreenState& st = State(screen);
    uint16_t& focus = State(screen).focus;
    // 575 keeps its fold state across a visit to another screen. The layout enables every control
    // that has a role, so the folding ones must be disabled again.
    if (screen == 575) {
        PointMapLayout(screen);
        if (st.panelHidden != 0) FoldPanel(screen);
        focus = NO_FOCUS;
        st.panning = 1;
        return;
    }
    // Coming back does not go through CreateScreen, so the scale kept on opening is not
    // overwritten by 576's own level.
    if (screen == 576) {
        focus = NO_FOCUS;
        // A failed open must leave nullptr, which ResetItinerary takes as nothing to reset.
        if (ItineraryOpen(g_NavContext, 1, &g_RouteItinerary) != 0) g_RouteItinerary = nullptr;
        // When the selected row gives kind -1, the first row is taken instead.
        if (GetSelectedRouteItemKind() == -1) g_RouteDetailRow = 0;
        PointMapLayout(screen);
        ShowPanel(screen);
        DisableZoomButtonsAtLimits(int16_t(Role(s, PM_ZOOM_OUT)), int16_t(Role(s, PM_ZOOM_IN)));
        RestartIdleTimer(screen);
        st.panning = 1;
        // Greying comes last, since the layout above rebuilds the controls.
        GreyRowButtons(s);
        return;
    }
    const uint16_t kept = focus;
    CreateScreen(screen);
    // CreateScreen hands the focus's address to the control group, so the old value is saved
    // before the call and written back after it. 572 and 577 start without a focus instead.
    focus = screen == 572 || screen == 577 ? NO_FOCUS : kept;
}

// ---- Status rules ----

void Apply3DZoomPlaces(const PointScreenSpec& s) {
    // Runs on each paint, because switching the view moves the zoom buttons: pictures and hit
    // rectangles change together.
    const int32_t out = Role(s, PM_ZOOM_OUT), in = Role(s, PM_ZOOM_IN);
    if (Is3DPointViewOn() != 0) {
        PointMapUsePictures(s, out, ExtraSlot(s, PM_EXTRA_ZOOM_OUT_3D), true);
        PointMapUsePictures(s, in, ExtraSlot(s, PM_EXTRA_ZOOM_IN_3D), true);
    } else {
        PointMapUseOwnPictures(s, out);
        PointMapUseOwnPictures(s, in);
    }
}

void ApplyRouteRelation(const PointScreenSpec& s) {
    const int32_t via = Role(s, PM_VIA), avoid = Role(s, PM_AVOID), options = Role(s, PM_OPTIONS);
    // The state steers several controls. 2, no route, removes via and avoid; 3 keeps via but
    // removes avoid; 0 shows avoid greyed and 1 shows it usable.
    const int32_t r = g_PointRouteState;
    PointMapControl(via).enabled = r != 2 ? 1 : 0;
    PointMapControl(avoid).enabled = r == 0 || r == 1 ? 1 : 0;
    if (r == 0) PointMapGrey(avoid);
    if (r == 1) PointMapUngrey(avoid);
    // The picture swaps below belong to layout 0; in other layouts what is set above is all that
    // changes.
    if (g_NaviConfig.LayoutVariant != 0) return;
    // Place is false in these calls: the look changes and the rectangle stays.
    if (r == 2)
        PointMapUsePictures(s, options, ExtraSlot(s, PM_EXTRA_OPTIONS_NO_ROUTE), false);
    else
        PointMapUsePictures(s, options, options * 4, false);
    if (r == 3) PointMapUsePictures(s, via, ExtraSlot(s, PM_EXTRA_VIA_ZOOMED_OUT), false);
    if (r == 0 || r == 1) PointMapUsePictures(s, via, via * 4, false);
}

void ApplyListStepping(const PointScreenSpec& s, const PointMapScreenState& st) {
    const int32_t previous = Role(s, PM_PREVIOUS), next = Role(s, PM_NEXT);
    int32_t first = 0, count = 0;
    // Both values start at 0, so an opener for which nothing is filled in falls under the count
    // test and greys both buttons.
    GetSourceListIndex(int32_t(st.opener), &first, &count);
    if (count < 2 || (s.id == 573 && FromMapSelection(st))) {
        PointMapGrey(previous);
        PointMapGrey(next);
        return;
    }
    // With first 0 and count 3, position 0 greys previous, 1 leaves both usable and 2 greys next.
    if (st.listPos <= first)
        PointMapGrey(previous);
    else
        PointMapUngrey(previous);
    if (st.listPos >= count - 1)
        PointMapGrey(next);
    else
        PointMapUngrey(next);
}

// PointMapDraw calls this before it paints the controls. It has to run there because ShowPanel
// enables the folding controls without looking at most of these rules.
void ApplyStatusRules(int32_t screen) {
    const PointScreenSpec& s = *Spec(screen);
    const PointMapScreenState& st = State(screen);
    Apply3DZoomPlaces(s);
    if (s.routeRelation) ApplyRouteRelation(s);
    if (s.listStepping) ApplyListStepping(s, st);
    // 574 already shows a result of the around search, and PointMapCommand ignores the button as
    // well.
    if (screen == 574) PointMapControl(Role(s, PM_AROUND)).state = 3;
    // When the point is being picked for the camera, an address entry or map selection, around,
    // previous and next are disabled altogether rather than greyed.
    if ((screen == 572 && (st.opener == uint32_t(kUserCamera) || FromMapSelection(st))) ||
        (screen == 577 && (st.opener == uint32_t(kPointOptions) || FromMapSelection(st)))) {
        for (PointMapRole r : {PM_AROUND, PM_PREVIOUS, PM_NEXT})
            PointMapControl(Role(s, r)).enabled = 0;
    }
    if (screen == 577 && GetNameSearchCaller() == 594) PointMapGrey(Role(s, PM_AROUND));
    // Without a route there are no rows to step through, whatever GreyRowButtons decided earlier.
    if (screen == 576 && !RoutePresent()) {
        PointMapGrey(Role(s, PM_PREVIOUS_ROW));
        PointMapGrey(Role(s, PM_NEXT_ROW));
    }
}

// ---- Commands ----

int32_t OpenById(int32_t id, int32_t from, int32_t param) {
    // The id is returned whether or not a record was found, so a command can pass this result on
    // as its next screen.
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

int32_t AroundSearch(int32_t screen) {
    // DisplayOption chooses between two screens, and the id returned has to match the one opened.
    if (PointMapSettings().DisplayOption == 0) {
        OpenAroundSearchScreen(screen, 0);
        return 624;
    }
    OpenNearbyMenuScreen(screen, 0);
    return 585;
}

// 571's via and avoid: the shown point stands in for the first one while the distances are
// checked; too close stays with the message, else the usual question.
int32_t BrowseRoutePoint(bool via) {
    MainSettings& m = PointMapSettings();
    RoutePoint& slot = via ? m.ViaPoints[0] : m.AvoidPoints[0];
    // The whole slot is copied and put back before either outcome, so the trial position does not
    // outlive the check.
    const RoutePoint kept = slot;
    slot.x = m.MapCentreX;
    slot.y = m.MapCentreY;
    slot.valid = 1;
    const int32_t r = CheckRoutePointDistances(571, 0);
    slot = kept;
    if (r > 0) return GetCurrentScreen();
    return via ? SetViaPointWithConfirm(571, 0) : SetAvoidPointWithConfirm(571, 0);
}

// The name the chooser and the camera give the shown point: its place when moved, else the
// selected point's name; at most `chars` characters, terminated within `capacity`.
void ShownPointName(const PointMapScreenState& st, char16_t* out, int32_t capacity, int32_t chars) {
    // Clearing the whole buffer supplies the terminator, and the capacity - 1 bound in both loops
    // preserves it.
    std::memset(out, 0, size_t(capacity) * sizeof(char16_t));
    if (st.moved != 0) {
        // The description goes into a buffer of 32 units first and is then cut to what the target
        // takes.
        char16_t place[32] = {};
        DescribePosition(PointMapSettings().MapCentreX, PointMapSettings().MapCentreY, place);
        for (int32_t i = 0; i < chars && i < capacity - 1 && place[i] != 0; ++i)
            out[i] = place[i];
        return;
    }
    for (int32_t i = 0; i < chars && i < capacity - 1 && g_SelectedPoint.name[i] != 0; ++i)
        out[i] = g_SelectedPoint.name[i];
}

// Delivers the chosen point to whoever asked for it: an address entry being moved, or else the
// caller of the name search. The case for that caller fills its edit data, and the return value
// names the screen that goes on with it.
int32_t ConfirmChooser(PointMapScreenState& st) {
    MainSettings& m = PointMapSettings();
    if (st.opener == uint32_t(kPointOptions) && st.openerParam == uint32_t(kMoveEntryParam)) {
        g_EditedAddressBookEntry.x = m.MapCentreX;
        g_EditedAddressBookEntry.y = m.MapCentreY;
        return SwitchScreen(577, kPointOptions);
    }
    NameSearchReturn back{};
    GetNameSearchReturn(&back);
    char16_t name[20] = {};
    ShownPointName(st, name, 20, POINT_ITEM_CHARS);
    switch (back.caller) {
    case 594:
        PreparePointEntryAtMapCentre();
        return OpenById(kPointOptions, 577, 0);
    case 605:
        // The parameter is an index into the edit table, so it is checked first; a bad one stores
        // nothing but still returns to 605.
        if (back.parameter >= 0 && back.parameter < FREQUENT_PLACE_COUNT) {
            FrequentPlace& place = g_CommonPlacesEdit[back.parameter];
            place.x = m.MapCentreX;
            place.y = m.MapCentreY;
            // Copies as many bytes as the target has, so place.name must not be larger than the 20
            // units of name.
            std::memcpy(place.name, name, sizeof place.name);
        }
        return SwitchScreen(577, 605);
    case ROUTE_POINTS_SCREEN: {
        // Stays nullptr for an unknown field; the edit is then untouched and the route points
        // screen still comes back.
        RoutePoint* point = nullptr;
        switch (back.parameter) {
        case RP_FIELD_START:
            point = &g_RoutePointEdit.start;
            break;
        case RP_FIELD_VIA:
            point = &g_RoutePointEdit.via1;
            break;
        case RP_FIELD_AVOID:
            point = &g_RoutePointEdit.avoid;
            break;
        case RP_FIELD_DESTINATION:
            point = &g_RoutePointEdit.destination;
            break;
        default:
            break;
        }
        if (point != nullptr) {
            point->x = m.MapCentreX;
            point->y = m.MapCentreY;
            std::memcpy(point->name, name, sizeof point->name);
            point->valid = 1;
            // The chooser fills one via or avoid point, so the matching count becomes 1.
            if (back.parameter == RP_FIELD_VIA) g_EditViaPointCount = 1;
            if (back.parameter == RP_FIELD_AVOID) g_EditAvoidPointCount = 1;
        }
        return SwitchScreen(577, ROUTE_POINTS_SCREEN);
    }
    default:
        // Other callers get their screen back with nothing stored here.
        return SwitchScreen(577, back.caller);
    }
}

// 572's confirm: the edited camera at the shown point (an existing one opened unmoved stays as
// it is), then the camera screen.
int32_t ConfirmCamera(const PointMapScreenState& st) {
    MainSettings& m = PointMapSettings();
    UserCamera& c = g_EditedUserCamera;
    // There are three outcomes. Unmoved from the camera screen writes nothing, moved with
    // parameter 15 changes the position alone, and the remaining cases start a new record.
    const bool fromCamera = st.opener == uint32_t(kUserCamera);
    if (fromCamera && st.moved == 0) {
        // Unmoved, the camera being edited stays as it is.
    } else if (fromCamera && st.openerParam == uint32_t(kEditedCameraParam)) {
        c.x = m.MapCentreX;
        c.y = m.MapCentreY;
    } else {
        // Zeroing first drops what an earlier edit left in fields that the lines below do not set.
        std::memset(&c, 0, sizeof c);
        c.x = m.MapCentreX;
        c.y = m.MapCentreY;
        c.alertDistance = 500;
        c.kind = 1;
        // Length in units rather than bytes; the call below keeps one unit back for the
        // terminator.
        constexpr int32_t units = int32_t(sizeof c.place / sizeof c.place[0]);
        ShownPointName(st, c.place, units, units - 1);
        // A moved point whose place has no description would leave the camera nameless, so it gets
        // a text that means roughly "nearby".
        if (st.moved != 0 && c.place[0] == 0) {
            static constexpr char16_t kNearby[] = u"...附近";
            // sizeof takes the terminator along, so c.place needs at least 6 units.
            std::memcpy(c.place, kNearby, sizeof kNearby);
        }
    }
    return OpenById(kUserCamera, 572, 0);
}

void SetRowDestination(int32_t screen) {
    MainSettings& m = PointMapSettings();
    // Called before the destination is written, so the values set below are the ones that stay.
    SetRouteToMapCentre();
    int32_t x = 0, y = 0;
    char16_t name[20] = {};
    // The row's own point is preferred while the map centre still lies near it. Otherwise, or when
    // the row is missing, the centre itself is stored and named by its place.
    if (RowPoint(g_RouteDetailRow, &x, &y, name) &&
        IsNearPoint(m.MapCentreX, m.MapCentreY, x, y) == 1) {
        m.Destination.x = x;
        m.Destination.y = y;
        SetRoutePointName(&m.Destination, name);
    } else {
        m.Destination.x = m.MapCentreX;
        m.Destination.y = m.MapCentreY;
        char16_t place[20] = {};
        DescribePosition(m.MapCentreX, m.MapCentreY, place);
        place[POINT_ITEM_CHARS] = 0;
        SetRoutePointName(&m.Destination, place);
    }
    m.Destination.valid = 1;
    (void)screen;
}

int32_t NavigateFromRow() {
    MainSettings& m = PointMapSettings();
    // The destination has to be in place before the planner runs.
    SetRowDestination(576);
    const int32_t r = PlanRouteAlternatives(576, 0, 0);
    // A non-zero result ends here: the itinerary is dropped and FinishRoutePlanning supplies the
    // next screen.
    if (r != 0) {
        ResetItinerary();
        return FinishRoutePlanning(r);
    }
    // A planner result of 0 without a route keeps the user on 576 with the itinerary still open.
    if (!RoutePresent()) return 576;
    FitRouteIntoView();
    m.MapRedrawRequest = 1;
    ResetItinerary();
    return OpenRouteAlternativesScreen(576, 0);
}

int32_t RowOptions() {
    MainSettings& m = PointMapSettings();
    AddressBookEntry& e = g_EditedAddressBookEntry;
    // The zeroed name is what ends the copies below, which write at most 19 characters.
    std::memset(&e, 0, sizeof e);
    int32_t x = 0, y = 0;
    char16_t name[20] = {};
    if (RowPoint(g_RouteDetailRow, &x, &y, name) &&
        IsNearPoint(m.MapCentreX, m.MapCentreY, x, y) == 1) {
        e.x = x;
        e.y = y;
        for (int32_t i = 0; i < POINT_ITEM_CHARS && name[i] != 0; ++i)
            e.name[i] = name[i];
    } else {
        e.x = m.MapCentreX;
        e.y = m.MapCentreY;
        char16_t place[32] = {};
        DescribePosition(e.x, e.y, place);
        for (int32_t i = 0; i < POINT_ITEM_CHARS && place[i] != 0; ++i)
            e.name[i] = place[i];
    }
    e.kind = 0xFFFFFFFFu;
    e.alertChoice = 0;
    m.MapRedrawRequest = 1;
    ResetItinerary();
    return OpenById(kPointOptions, 576, 0);
}

int32_t StepRow(const PointScreenSpec& s, bool forward) {
    MainSettings& m = PointMapSettings();
    const int32_t previous = Role(s, PM_PREVIOUS_ROW), next = Role(s, PM_NEXT_ROW);
    int32_t x = 0, y = 0;
    if (!forward) {
        // The target row is read before the index changes, so a row that cannot be read leaves
        // index and centre as they were.
        if (g_RouteDetailRow > 0 && RowPoint(g_RouteDetailRow - 1, &x, &y, nullptr)) {
            --g_RouteDetailRow;
            m.MapCentreX = x;
            m.MapCentreY = y;
        }
        // Stepping back from row 1 lands on row 0 and greys the button at once.
        if (g_RouteDetailRow <= 0) PointMapGrey(previous);
        // Set to 0 directly, which clears whatever state the button had, not just the grey one
        // that PointMapUngrey handles.
        PointMapControl(next).state = 0;
        return 576;
    }
    if (GetSelectedRouteItemKind() == 0 && RowPoint(g_RouteDetailRow + 1, &x, &y, nullptr)) {
        ++g_RouteDetailRow;
        m.MapCentreX = x;
        m.MapCentreY = y;
    }
    // Asked again because the index may have moved: this is the kind of the row now shown.
    if (GetSelectedRouteItemKind() != 0) PointMapGrey(next);
    PointMapControl(previous).state = 0;
    return 576;
}

int32_t PointMapCommand(int32_t screen, int32_t index) {
    const PointScreenSpec& s = *Spec(screen);
    // Shared map controls come first; NOT_A_MAP_COMMAND passes the index on to this screen's own
    // roles.
    const int32_t shared = MapScreenCommand(int16_t(index), int16_t(s.ownCount), screen);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    PointMapScreenState& st = State(screen);
    MainSettings& m = PointMapSettings();
    // The range test keeps roles from being read past its end. Direction ids 241 to 248 become
    // PM_NONE this way and reach the panning test after the switch.
    const PointMapRole role = index >= 0 && index < s.ownCount ? s.roles[index] : PM_NONE;
    switch (role) {
    case PM_TOGGLE:
        if (st.panelHidden != 0)
            ShowPanel(screen);
        else
            FoldPanel(screen);
        return screen;
    case PM_MAIN_MAP:
        // The scale and the itinerary belong to 576, so both are given up before the main map
        // opens.
        if (screen == 576) {
            RestoreKeptScale(screen);
            ResetItinerary();
        }
        OpenMainMapScreen(screen, 0);
        return MAIN_MAP_SCREEN;
    case PM_BACK: {
        if (screen == 576) RestoreKeptScale(screen);
        // The switch has to use the present opener before 577 swaps its kept pair back in.
        const int32_t r = SwitchScreen(screen, int32_t(st.opener));
        if (screen == 577) {
            st.opener = st.keptOpener;
            st.openerParam = st.keptOpenerParam;
        }
        return r;
    }
    case PM_ZOOM_OUT:
    case PM_ZOOM_IN: {
        const bool in = role == PM_ZOOM_IN;
        const int32_t self = index, other = Role(s, in ? PM_ZOOM_OUT : PM_ZOOM_IN);
        // A zero result greys the pressed button, as there is no further step that way. Any other
        // result frees the opposite button, since a step back is now possible.
        if (ZoomStep(in ? ZOOM_IN : 0) == 0)
            PointMapControl(self).state = 3;
        else
            PointMapControl(other).state = 0;
        return screen;
    }
    case PM_NAVIGATE:
        if (screen == 576) return NavigateFromRow();
        return PlanRouteFromScreen(screen, 0);
    case PM_START:
        if (screen == 576) ResetItinerary();
        return SetStartWithConfirm(screen, 0);
    case PM_OPTIONS:
        if (screen == 576) return RowOptions();
        PreparePointEntryAtMapCentre();
        return OpenById(kPointOptions, screen, 0);
    case PM_AROUND:
        if (screen == 574) return screen;
        if (screen == 571) RequestScreenTransition(TRANSITION_SLIDE_IN_LEFT);
        if (screen == 576) ResetItinerary();
        return AroundSearch(screen);
    case PM_PREVIOUS:
    case PM_NEXT:
        // listPos is passed by address so that stepping can move it; ApplyListStepping then greys
        // the ends at the next paint.
        StepSourceListItem(role == PM_NEXT ? 1 : 0, int32_t(st.opener), &st.listPos);
        return screen;
    case PM_VIA:
        // 571 checks the distances with a trial point first; the other screens go straight to the
        // call below.
        if (screen == 571) return BrowseRoutePoint(true);
        return SetViaPointWithConfirm(screen, 0);
    case PM_AVOID:
        if (screen == 571) return BrowseRoutePoint(false);
        return SetAvoidPointWithConfirm(screen, 0);
    case PM_TOOLS:
        RequestScreenTransition(TRANSITION_SLIDE_IN_LEFT);
        OpenToolsMenuScreen(screen, 0);
        return 584;
    case PM_NAME_SEARCH:
        RequestScreenTransition(TRANSITION_SLIDE_IN_LEFT);
        return GoToNameSearch(screen, 0);
    case PM_ROUTE_MENU:
        RequestScreenTransition(TRANSITION_SLIDE_IN_LEFT);
        OpenRouteMenuScreen(screen, 0);
        return 633;
    case PM_CONFIRM:
        if (screen == 577) return ConfirmChooser(st);
        return ConfirmCamera(st);
    case PM_PREVIOUS_ROW:
        return StepRow(s, false);
    case PM_NEXT_ROW:
        return StepRow(s, true);
    case PM_NONE:
        break;
    }
    // Panning by direction id is offered on 571 and 577; on the other screens the id has no effect
    // here.
    if ((screen == 571 || screen == 577) && index >= kFirstDirection && index <= kLastDirection)
        PanMapByDirection(&m.MapCentreX, &m.MapCentreY, index, PaintOf(screen));
    return screen;
}

// ---- Input ----

bool PointMapInside(const ControlRecord& c, int32_t x, int32_t y) {
    // Inclusive on all four sides, matching the right and bottom edges PointMapUsePictures stores.
    return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}

// Handled input leaves through here. Staying restarts the fold countdown; going elsewhere stops
// the timer, so it does not run on for a screen that has been left.
int32_t PointMapLeave(int32_t screen, int32_t next) {
    if (next == screen)
        RestartIdleTimer(screen);
    else
        StopScreenTimer(uint32_t(screen));
    return next;
}

int32_t OnKey(int32_t screen, const InputEvent& e) {
    const PointScreenSpec& s = *Spec(screen);
    PointMapScreenState& st = State(screen);
    uint16_t& focus = State(screen).focus;
    const int32_t key = e.key;
    // The first press puts the focus on the default control; the next one runs the focused
    // control's command.
    if (key == 0) {
        if (focus == NO_FOCUS) {
            focus = uint16_t(s.defaultFocus);
            return screen;
        }
        return PointMapCommand(screen, focus);
    }
    if (key == 1) {
        focus = NO_FOCUS;
        return screen;
    }
    // With a focus these keys walk between controls; without one they go to the key binding.
    if (key >= 2 && key <= 9) {
        if (focus != NO_FOCUS) {
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            // -1 means there is nowhere to go in that direction, and the focus stays put.
            if (next != -1) focus = uint16_t(next);
            return screen;
        }
        // Set before the binding runs, because the binding gets the painter as a callback and may
        // paint on the way.
        if (s.keysSetMoved) st.moved = 1;
        // While this is 0, PointMapDraw leaves out the information panel; it is set to 1 again
        // once the binding returns.
        if (s.panningFlag) st.panning = 0;
        const int32_t r = RunKeyBinding(screen, 0, key, PaintOf(screen));
        if (s.panningFlag) st.panning = 1;
        return r;
    }
    // The keys listed here go to the binding with or without a focus; unlisted ones do nothing.
    if (key == 10 || key == 11 || key == 12 || key == 14 || key == 16 || key == 17 ||
        (key >= 54 && key <= 60))
        return RunKeyBinding(screen, 0, key, PaintOf(screen));
    return screen;
}

int32_t OnInput(int32_t screen, InputEvent* e) {
    if (e == nullptr || g_MainSettings == nullptr) return screen;
    const PointScreenSpec& s = *Spec(screen);
    PointMapScreenState& st = State(screen);
    ControlList& list = s_Lists[Slot(screen)];
    uint16_t& focus = State(screen).focus;
    MainSettings& m = PointMapSettings();
    const ControlRecord& toggle = PointMapControl(Role(s, PM_TOGGLE));
    // Worked out before anything changes. If a press on the toggle itself opened a folded panel,
    // the toggle's own command on release would find it open and fold it again.
    const bool outsideToggle = !PointMapInside(toggle, e->x, e->y) || toggle.enabled == 0;
    if (e->type == 0) return PointMapLeave(screen, OnKey(screen, *e));
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&list, e);
        if (hit >= 0) {
            // The focus remembers which control is pressed; its command waits for the release.
            focus = uint16_t(hit);
            PressControl(int16_t(hit), &list);
            return PointMapLeave(screen, screen);
        }
        if (hit == -1 && IsOnMapArea(int16_t(e->x), int16_t(e->y)) == 1) {
            focus = NO_FOCUS;
            // With the panel folded, the first touch of the map just brings it back: the point
            // does not move and no panning starts.
            if (st.panelHidden != 0) {
                if (outsideToggle) ShowPanel(screen);
                return PointMapLeave(screen, screen);
            }
            // The moved and panning flags are set before MapPanInput, which is given the painter
            // and may draw frames while the map is dragged.
            if (s.pressSetsMoved) st.moved = 1;
            if (s.panningFlag) st.panning = 0;
            if (s.addressLookup) FindAddressEntryAtPen(e->x, e->y);
            MapPanInput(e, &m.MapCentreX, &m.MapCentreY, PaintOf(screen));
            if (s.panningFlag) st.panning = 1;
            ShowPanel(screen);
        }
        return PointMapLeave(screen, screen);
    }
    if (e->type == 2) {
        const int32_t hit = ControlHitTest(&list, e);
        if (outsideToggle && st.panelHidden != 0) ShowPanel(screen);
        int32_t next = screen;
        if (focus != NO_FOCUS) {
            // Copied, as the command may change the focus.
            const int32_t pressed = focus;
            // Releasing anywhere else cancels the press: the control is released and its command
            // does not run.
            if (hit == pressed) {
                next = PointMapCommand(screen, pressed);
                // After a change of screen the control array may already hold the next screen's
                // controls, so the release is left out.
                if (next == screen) ReleaseControl(pressed, &list);
            } else {
                ReleaseControl(pressed, &list);
            }
        }
        return PointMapLeave(screen, next);
    }
    return PointMapLeave(screen, screen);
}

// ---- Paint ----

void PointMapDraw(int32_t screen) {
    MainSettings* m = g_MainSettings;
    if (m == nullptr) return;
    // With painting suspended the voice step still runs, but nothing is drawn.
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    const PointScreenSpec& s = *Spec(screen);
    const PointMapScreenState& st = State(screen);
    ControlList& list = s_Lists[Slot(screen)];
    // Remembers 576's current level on each paint, so the next opening starts from it.
    if (screen == 576) g_SavedScaleLevel = m->ScaleLevel;
    UpdateZoomButtons(int16_t(Role(s, PM_ZOOM_OUT)), int16_t(Role(s, PM_ZOOM_IN)));
    MapScreenRefresh(m->MapCentreX, m->MapCentreY, 0, 0);
    // Has to come before PaintControls, so that enabled and grey states hold for this very frame.
    ApplyStatusRules(screen);
    MapScreenDraw(int16_t(s.ownCount), 0);
    if (s.addressLabel) DrawAddressEntryLabel();
    const uint16_t focus = State(screen).focus;
    const int16_t surface = GetDisplaySurface();
    // SetFocusControl is given -1 for no focus, not NO_FOCUS.
    SetFocusControl(&list, focus == NO_FOCUS ? -1 : focus, surface);
    PaintControls(&list);
    DrawGuidancePanel(0, 0, 0);
    bool info = true;
    if (!s.infoPanelIn3D && m->MapViewMode == 2) info = false;
    // On screens that keep the flag, the panel is hidden while a drag or key move is under way.
    if (s.panningFlag && st.panning == 0) info = false;
    if (info) DrawMapInfoPanel(m->MapCentreX, m->MapCentreY, int16_t(st.panelHidden), 0, surface);
}

} // namespace

// ---- Interfaces ----

int32_t PointMapControlOf(int32_t screen, PointMapRole role) {
    // -1 covers both an id outside the run and a role the screen lacks.
    const PointScreenSpec* s = Spec(screen);
    return s != nullptr ? Role(*s, role) : -1;
}

int32_t PointMapOwnCount(int32_t screen) {
    const PointScreenSpec* s = Spec(screen);
    return s != nullptr ? s->ownCount : 0;
}

void OpenPointMapScreen571(int32_t from, int32_t param) {
    OpenScreen(571, from, param);
}
void OpenPointMapScreen572(int32_t from, int32_t param) {
    OpenScreen(572, from, param);
}
void OpenPointMapScreen573(int32_t from, int32_t param) {
    OpenScreen(573, from, param);
}
void OpenPointMapScreen574(int32_t from, int32_t index) {
    // For 574 the parameter is a row of the around-search results, which OpenScreen checks before
    // it centres the map on it.
    OpenScreen(574, from, index);
}
void OpenPointMapScreen575(int32_t from, int32_t param) {
    OpenScreen(575, from, param);
}
void OpenPointMapScreen576(int32_t from, int32_t param) {
    OpenScreen(576, from, param);
}
void OpenPointMapScreen577(int32_t from, int32_t param) {
    OpenScreen(577, from, param);
}

template <int Id>
void CreatePointMapScreen() {
    if (g_MainSettings != nullptr) CreateScreen(Id);
}
template <int Id>
void EnterPointMapScreen(int32_t) {
    EnterScreen(Id);
}
template <int Id>
void DrawPointMapScreen() {
    // Draws without presenting, so the caller decides what happens to the frame;
    // PaintPointMapScreen presents it as well.
    PointMapDraw(Id);
}
template <int Id>
void PaintPointMapScreen() {
    PointMapDraw(Id);
    PresentFrame(GetDisplaySurface(), 0);
}
template <int Id>
int32_t OnPointMapInput(InputEvent* event, const ScreenRecord*) {
    return OnInput(Id, event);
}
template <int Id>
void ResetPointMapView() {
    ShowPanel(Id);
}
template <int Id>
void CollapsePointMapView() {
    FoldPanel(Id);
}

// The templates are defined in this source file, so other files link to these explicit instances.
// The ## names add plain functions that fold and unfold one fixed screen.
#define POINT_MAP_INSTANCES(id)                                                                    \
    template void CreatePointMapScreen<id>();                                                      \
    template void EnterPointMapScreen<id>(int32_t);                                                \
    template void DrawPointMapScreen<id>();                                                        \
    template void PaintPointMapScreen<id>();                                                       \
    template int32_t OnPointMapInput<id>(InputEvent*, const ScreenRecord*);                        \
    template void ResetPointMapView<id>();                                                         \
    template void CollapsePointMapView<id>();                                                      \
    void ResetPointMapView##id() {                                                                 \
        ShowPanel(id);                                                                             \
    }                                                                                              \
    void CollapsePointMapView##id() {                                                              \
        FoldPanel(id);                                                                             \
    }
POINT_MAP_INSTANCES(571)
POINT_MAP_INSTANCES(572)
POINT_MAP_INSTANCES(573)
POINT_MAP_INSTANCES(574)
POINT_MAP_INSTANCES(575)
POINT_MAP_INSTANCES(576)
POINT_MAP_INSTANCES(577)

void ResetCurrentPointMapView() {
    // The current screen may lie outside the run, where State would have no record to return; then
    // nothing happens.
    const int32_t screen = GetCurrentScreen();
    if (Spec(screen) != nullptr) ShowPanel(screen);
}

int32_t GetPointMap571Origin() {
    return int32_t(State(571).opener);
}
int32_t GetPointMap572Origin() {
    return int32_t(State(572).opener);
}
int32_t GetPointMap573Origin() {
    return int32_t(State(573).opener);
}
int32_t GetPointMap575Origin() {
    return int32_t(State(575).opener);
}
int32_t GetPointMap577Origin() {
    return int32_t(State(577).opener);
}
int32_t IsPointMap573FromSearchMode3() {
    return FromMapSelection(State(573)) ? 1 : 0;
}
int32_t IsPointMap577NotFromSearchMode3() {
    // The sense is reversed: 1 unless 577 was opened for map selection.
    return FromMapSelection(State(577)) ? 0 : 1;
}

void GetPointMap574AroundOrigin(int32_t* x, int32_t* y) {
    // Either pointer may be null when a caller wants one coordinate.
    if (x != nullptr) *x = s_AroundOriginX;
    if (y != nullptr) *y = s_AroundOriginY;
}

void FormatPointMap574Label(char16_t* out, int32_t capacity, const char16_t* name, int32_t row,
                            int32_t count, int32_t metres) {
    if (out == nullptr || capacity < 1) return;
    char narrow[64];
    // Rows count from 0 but are shown from 1: name A, row 2, count 10 and 1530 metres give "A 3/10
    // 约1.5km".
    std::snprintf(narrow, sizeof narrow, " %d/%d ", int(row + 1), int(count));
    char tail[32];
    // Below 1000 the metres are shown as they are. From 1000 on the tenth is cut, not rounded:
    // 1990 gives 1.9km.
    if (metres < 1000)
        std::snprintf(tail, sizeof tail, "%dm", int(metres));
    else
        std::snprintf(tail, sizeof tail, "%d.%dkm", int(metres * 0.001),
                      int(metres * 0.001 * 10) % 10);
    int32_t n = 0;
    auto put = [&](char16_t c) {
        // Text that does not fit is dropped, leaving the last unit for the terminator.
        if (n < capacity - 1) out[n++] = c;
    };
    // A null name is accepted, and the label then starts with the row number.
    for (int32_t i = 0; name != nullptr && name[i] != 0; ++i)
        put(name[i]);
    for (const char* p = narrow; *p != 0; ++p)
        put(char16_t(*p));
    put(u'约');
    for (const char* p = tail; *p != 0; ++p)
        put(char16_t(*p));
    out[n] = 0;
}

void DrawPointMap574Info() {
    const MainSettings* m = g_MainSettings;
    const PointMapScreenState& st = State(574);
    // The row must lie within both the result count and the size of the table.
    if (m == nullptr || st.listPos < 0 || st.listPos >= g_SearchResultCount ||
        st.listPos >= AROUND_RESULT_ROWS)
        return;
    const SearchResultRecord& r = g_SearchResults[st.listPos];
    auto i32 = [](const uint8_t* b) {
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                       uint32_t(b[3]) << 24);
    };
    // The position comes from bytes 4 and 8 of the head, the distance from the first four bytes of
    // the tail.
    const int32_t x = i32(r.head + 4), y = i32(r.head + 8), d = i32(r.tail);
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    int16_t sx = 0, sy = 0;
    // A non-zero result gives no screen position to use, so no label is drawn.
    if (MapPointToScreenAt(m->MapCentreX, m->MapCentreY, x, y, &sx, &sy) != 0) return;
    char16_t name[32] = {};
    for (int32_t i = 0; i < 31 && r.name[i] != 0; ++i)
        name[i] = r.name[i];
    char16_t text[96] = {};
    // A negative distance is shown as 0m.
    FormatPointMap574Label(text, 96, name, st.listPos, g_SearchResultCount, d < 0 ? 0 : d);
    DrawLabelBubble(0, sx, sy, text, g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu, LABEL_SIZE_CODE,
                    LABEL_BUBBLE_COLOUR, LABEL_BUBBLE_COLOUR, 1, GetDisplaySurface());
}

// Walks the sections of the planned route and adds up the links each one refers to through
// firstLink and its link count.
int32_t SumRouteLengthAndTime(uint32_t* length, uint32_t* time) {
    uint32_t l = 0, t = 0;
    const PlannedRoute* route = g_NavContext != nullptr ? g_NavContext->route : nullptr;
    const bool present = route != nullptr && route->present != 0 && route->list != nullptr;
    if (present) {
        const RouteSectionList& list = *route->list;
        for (uint32_t i = 0; list.sections != nullptr && i < list.count; ++i) {
            const RouteSection& sec = list.sections[i];
            // The link count sits from bit 18 up: marks of 786432, which is 3 << 18, means 3
            // links.
            const uint32_t links = sec.marks >> 18;
            for (uint32_t k = 0; list.links != nullptr && k < links; ++k) {
                const RouteLinkRecord& r = list.links[sec.firstLink + k];
                // The length starts at bit 5, so a word of 3200 adds 100; the time is the low 16
                // bits of flags.
                l += r.lengthWord >> 5;
                t += r.flags & 0xFFFFu;
            }
        }
    }
    // Totals are written even without a route, as zeros, and either pointer may be null. The
    // return value is 0 for a route and 1 for none.
    if (length != nullptr) *length = l;
    if (time != nullptr) *time = t;
    return present ? 0 : 1;
}
