/*
 * Runs nine menu screens with one set of templates, each instantiated by screen id. Opening a
 * screen stores its opener and lays out its controls; input then moves the stored focus or becomes
 * a control index, and DemoScreenCommand answers with the id of the next screen. The screens share
 * g_ControlArray, so a screen has to be laid out again, through its Create or Open, before it can
 * be used after another one. Opener, focus and pen parity live per screen and survive that.
 */
#include "hmi/screens/menus/demo/demo_screens.h"

#include "core/frame_state.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "render3d/render3d_setup.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

constexpr int32_t kToolsMenuScreen = 584;
constexpr int32_t kSlots = 9;

// Static storage matters here: DemoLayOut registers the addresses of focus and list with the focus
// group, and they must outlive the call. Leaving a screen does not reset its slot, so going back
// finds the old opener and focus.
struct DemoScreenState {
    int32_t from = kToolsMenuScreen;
    int32_t param = 0;
    uint16_t focus = 0;
    uint8_t penParity = 0;
    ControlList list{0, g_ControlArray};
};
DemoScreenState s_DemoState[kSlots];

struct DemoLook {
    int32_t id;
    int32_t element;
    int32_t controls;
    int32_t titlePicture; // -1: none
};
// A row's position is also its slot in s_DemoState. The control count is three fixed controls plus
// the entries: 3+5 routes on 610, 3+4 on 650, and 3+3 places on 654, so it has to follow the route
// and place tables.
const DemoLook kLooks[kSlots] = {
    {DEMO_ENTRY_SCREEN, SKIN_DEMO_ENTRY, 8, 32},
    {DEMO_ROUTE_SCREEN, SKIN_DEMO_ROUTES, 8, -1},
    {DEMO_MENU_SCREEN, SKIN_DEMO_MENU, 6, 24},
    {DEMO_3D_ROUTE_SCREEN, SKIN_DEMO_3D_ROUTES, 7, 28},
    {ROTATION_CITY_SCREEN, SKIN_ROTATION_CITIES, 7, 28},
    {652, SKIN_ROTATION_PLACES_652, 7, 28},
    {653, SKIN_ROTATION_PLACES_653, 7, 28},
    {654, SKIN_ROTATION_PLACES_654, 6, 28},
    {655, SKIN_ROTATION_PLACES_655, 7, 28},
};

// The public functions test for -1. The templates and DemoLayOut use the slot unchecked, which
// holds because each instantiated id has a row in kLooks.
int32_t DemoSlotOf(int32_t id) {
    for (int32_t i = 0; i < kSlots; ++i)
        if (kLooks[i].id == id) return i;
    return -1;
}

bool IsPlaceScreen(int32_t id) {
    return id >= ROTATION_PLACE_SCREEN_FIRST && id < ROTATION_PLACE_SCREEN_FIRST + 4;
}

// Controls are laid first, then adjusted one by one, and only then is the list built and
// registered for focus. An adjustment placed before LayMenuControls would act on the controls of
// the screen shown before.
void DemoLayOut(int32_t id) {
    const int32_t slot = DemoSlotOf(id);
    const DemoLook& look = kLooks[slot];
    DemoScreenState& st = s_DemoState[slot];
    LayMenuControls(look.element, look.controls);
    if (id == DEMO_ROUTE_SCREEN) MakeMenuPicture(DR_PICTURE);
    if (id == DEMO_MENU_SCREEN) {
        const bool with3D = g_Render3DAvailable == 1;
        SetMenuControlEnabled(DM_3D_ROUTES, with3D);
        SetMenuControlEnabled(DM_ROTATION, with3D);
    }
    // The entry page's route buttons carry no commands: they only show.
    if (id == DEMO_ENTRY_SCREEN)
        for (int32_t i = 3; i < look.controls; ++i)
            MakeMenuPicture(i);
    st.list = {int16_t(look.controls), g_ControlArray};
    ResetPopupLayers(id);
    RegisterControlGroup(&st.focus, FOCUS_SCREEN, &st.list);
}

// Another screen laid out again (its Create, not its Open: it keeps its opener).
int32_t LayOutScreen(int32_t id) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Create != nullptr) r->Create();
    return id;
}

int32_t ToMapScreen() {
    RequestScreenTransition(TRANSITION_CROSS_FADE);
    InitMainMapScreen();
    return MAIN_MAP_SCREEN;
}

// Goes through Open, so the target learns its opener and starts with its opening focus. DemoBack
// uses Create instead, which keeps both.
int32_t DemoForward(int32_t id, int32_t from) {
    RequestScreenTransition(TRANSITION_CUBE);
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, 0);
    return id;
}

int32_t DemoBack(int32_t id) {
    RequestScreenTransition(TRANSITION_CUBE);
    return LayOutScreen(id);
}

int32_t DemoRoute(int32_t index) {
    const int32_t result = PlanDemoRoute(DEMO_ROUTE_SCREEN, index);
    // A non-zero result has already put up the planner's message box, so the current screen id is
    // returned to keep it. A zero result without a route stays on the menu.
    if (result != 0) return GetCurrentScreen();
    if (DemoRoutePlanned() == 0) return DEMO_ROUTE_SCREEN;
    OpenRouteSimulationScreen(DEMO_ROUTE_SCREEN, index);
    return 570;
}

int32_t Demo3DRoute(int32_t index) {
    // Mode and scale are set before planning, whereas the layer profile changes only once a route
    // exists and the simulation has been opened.
    ForceDemoViewMode(2);
    ForceDemoScaleLevel(3);
    const int32_t result = PlanDemoRoute(DEMO_3D_ROUTE_SCREEN, index);
    if (result != 0) return GetCurrentScreen();
    if (DemoRoutePlanned() == 0) return DEMO_3D_ROUTE_SCREEN;
    OpenRouteSimulationScreen(DEMO_3D_ROUTE_SCREEN, index);
    SwitchDemoLayerProfile();
    return 570;
}

bool DemoDisabled(int32_t index) {
    // The range test comes first because the index is used to look up a control.
    return index < 0 || index >= CONTROL_ARRAY_SIZE || IsMenuControlDisabled(index);
}

} // namespace

int32_t DemoScreenCommand(int32_t id, int32_t index) {
    const int32_t slot = DemoSlotOf(id);
    if (slot < 0) return id;
    DemoScreenState& st = s_DemoState[slot];
    // Handled apart because 610 numbers its controls differently: 0 is the picture, 1 goes back
    // and 2 goes to the map, while on the other screens 0 goes back and 1 goes to the map.
    if (id == DEMO_ROUTE_SCREEN) {
        if (index == DR_BACK) {
            RequestScreenTransition(TRANSITION_CUBE);
            // Returns to the opener stored by Open, where the other screens go back to a fixed
            // parent.
            return SwitchScreen(DEMO_ROUTE_SCREEN, st.from);
        }
        if (index == DR_MAP) {
            RequestScreenTransition(TRANSITION_CROSS_FADE);
            return ReturnToMap();
        }
        if (index >= DR_FIRST_ROUTE && index < DR_FIRST_ROUTE + DEMO_ROUTES)
            return DemoRoute(index);
        return id;
    }
    // Shared by the eight remaining screens. The entry page reaches the map without requesting a
    // transition.
    if (index == 1)
        return id == DEMO_ENTRY_SCREEN ? (InitMainMapScreen(), MAIN_MAP_SCREEN) : ToMapScreen();
    switch (id) {
    case DEMO_MENU_SCREEN:
        if (index == DM_BACK) return DemoBack(kToolsMenuScreen);
        if (index == DM_ROUTES) return DemoForward(DEMO_ROUTE_SCREEN, DEMO_MENU_SCREEN);
        // The disabled state is tested again here, so a command that arrives for a greyed 3D item
        // does nothing.
        if ((index == DM_3D_ROUTES || index == DM_ROTATION) && !DemoDisabled(index))
            return DemoForward(index == DM_3D_ROUTES ? DEMO_3D_ROUTE_SCREEN : ROTATION_CITY_SCREEN,
                               DEMO_MENU_SCREEN);
        return id;
    case DEMO_3D_ROUTE_SCREEN:
        if (index == 0) return DemoBack(DEMO_MENU_SCREEN);
        if (index >= 3 && index < 3 + DEMO_3D_ROUTES) return Demo3DRoute(index);
        return id;
    case ROTATION_CITY_SCREEN:
        if (index == 0) return DemoBack(DEMO_MENU_SCREEN);
        // Controls 3..6 map onto screens 652..655; control 5 opens 654.
        if (index >= 3 && index <= 6)
            return DemoForward(ROTATION_PLACE_SCREEN_FIRST + index - 3, ROTATION_CITY_SCREEN);
        return id;
    case DEMO_ENTRY_SCREEN:
        if (index == 0) return LayOutScreen(DEMO_MENU_SCREEN);
        return id;
    default: // 652..655
        if (index == 0) return DemoBack(ROTATION_CITY_SCREEN);
        // On screen 654 the count is 3, so controls 3..5 are accepted, and control 4 starts place
        // 8+4-3=9. A result of 0 means the show did not start and the page stays.
        if (index >= 3 && index < 3 + RotationCityPlaces(id)) {
            const int32_t r = StartRotationShow(id, RotationCityFirstPlace(id) + index - 3);
            return r != 0 ? r : id;
        }
        return id;
    }
}

int32_t DemoScreenFrom(int32_t id) {
    const int32_t slot = DemoSlotOf(id);
    return slot < 0 ? -1 : s_DemoState[slot].from;
}

uint16_t DemoScreenFocus(int32_t id) {
    const int32_t slot = DemoSlotOf(id);
    return slot < 0 ? NO_FOCUS : s_DemoState[slot].focus;
}

uint8_t DemoScreenPenParity(int32_t id) {
    const int32_t slot = DemoSlotOf(id);
    return slot < 0 ? 0 : s_DemoState[slot].penParity;
}

template <int Id>
void CreateDemoScreen() {
    DemoLayOut(Id);
}

// Lays out just as Create does and ignores its argument, so the stored opener is not changed.
template <int Id>
void EnterDemoScreen(int32_t) {
    DemoLayOut(Id);
}

template <int Id>
void OpenDemoScreen(int32_t from, int32_t param) {
    DemoScreenState& st = s_DemoState[DemoSlotOf(Id)];
    st.from = from;
    st.param = param;
    DemoLayOut(Id);
    // On 610 control 0 is only a picture, so focus starts on the back button. The entry page keeps
    // whatever focus value it had, since it never draws one.
    if (Id == DEMO_ROUTE_SCREEN)
        st.focus = DR_BACK;
    else if (Id != DEMO_ENTRY_SCREEN)
        st.focus = 0;
}

// For 610 the picture number comes out as 4*8=32. The 3D items are set again on each draw, so a
// change in availability since the layout shows up without a new layout.
template <int Id>
void DrawDemoScreen() {
    const int32_t slot = DemoSlotOf(Id);
    const DemoLook& look = kLooks[slot];
    DemoScreenState& st = s_DemoState[slot];
    const int16_t surface = GetDisplaySurface();
    // 610 has no title bar of its own: its picture (control 0) takes the row.
    DrawMenuBackground(look.element, look.titlePicture < 0 ? 4 * look.controls : look.titlePicture);
    if (Id == DEMO_MENU_SCREEN) {
        const bool with3D = g_Render3DAvailable == 1;
        SetMenuControlEnabled(DM_3D_ROUTES, with3D);
        SetMenuControlEnabled(DM_ROTATION, with3D);
    }
    if (Id != DEMO_ENTRY_SCREEN)
        SetFocusControl(&st.list, st.focus == NO_FOCUS ? -1 : st.focus, surface);
    PaintControls(&st.list);
}

// Drawing alone leaves the result on the display surface; this adds the presenting step and is the
// repaint function handed to the key and button handlers.
template <int Id>
void PaintDemoScreen() {
    DrawDemoScreen<Id>();
    PresentFrame(GetDisplaySurface(), 0);
}

template <int Id>
int32_t OnDemoScreenInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return Id;
    DemoScreenState& st = s_DemoState[DemoSlotOf(Id)];
    uint16_t& focus = st.focus;
    if (e->type == 0) {
        const int32_t key = e->key;
        if (key >= 2 && key <= 9) {
            // MoveFocus answers -1 when there is nowhere to go, and the focus then stays put.
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            if (next != -1) focus = uint16_t(next);
            return Id;
        }
        // On 610 key 1 clears the focus instead of going to the map, and the next key 0 only
        // brings the focus back to control 0 without running a command.
        if (Id == DEMO_ROUTE_SCREEN) {
            if (key == 0) {
                if (focus == NO_FOCUS) {
                    focus = DR_PICTURE;
                    return Id;
                }
                return DemoScreenCommand(Id, focus);
            }
            if (key == 1) {
                focus = NO_FOCUS;
                return Id;
            }
            if (key == 10 || key == 14 || (key >= 54 && key <= 60))
                return RunKeyBinding(Id, 0, key, PaintDemoScreen<Id>);
            return Id;
        }
        if (key == 0) return focus == NO_FOCUS ? Id : DemoScreenCommand(Id, focus);
        if (key == 1) return DemoScreenCommand(Id, 1);
        return Id;
    }
    if (e->type != 1 && e->type != 2) return Id;
    if (IsPlaceScreen(Id)) {
        // A pen-up whose pen-down went to another screen (the show it ended) runs nothing.
        if (e->type == 2 && st.penParity == 0) return Id;
        // Down turns the parity from 0 to 1 and the matching up turns it back to 0, so an up that
        // finds 0 had no down on this screen.
        st.penParity ^= 1;
    }
    // Built anew for each event from pointers into the screen's state, so focus changes made by
    // the button handler persist. The lambda needs no capture because Id is a template constant.
    const ButtonScreen model{Id,
                             &st.focus,
                             &st.list,
                             [](int32_t index) { return DemoScreenCommand(Id, index); },
                             PaintDemoScreen<Id>,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}

// The header only declares these templates, so other files can link to them only through these
// explicit instantiations. A new id also needs a kLooks row and a larger kSlots, or its slot would
// be -1.
#define DEMO_SCREEN_INSTANCES(id)                                                                  \
    template void PaintDemoScreen<id>();                                                           \
    template void DrawDemoScreen<id>();                                                            \
    template int32_t OnDemoScreenInput<id>(InputEvent*, const ScreenRecord*);                      \
    template void CreateDemoScreen<id>();                                                          \
    template void OpenDemoScreen<id>(int32_t, int32_t);                                            \
    template void EnterDemoScreen<id>(int32_t);

DEMO_SCREEN_INSTANCES(607)
DEMO_SCREEN_INSTANCES(610)
DEMO_SCREEN_INSTANCES(649)
DEMO_SCREEN_INSTANCES(650)
DEMO_SCREEN_INSTANCES(651)
DEMO_SCREEN_INSTANCES(652)
DEMO_SCREEN_INSTANCES(653)
DEMO_SCREEN_INSTANCES(654)
DEMO_SCREEN_INSTANCES(655)
