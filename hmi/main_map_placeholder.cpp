#include "hmi/main_map_placeholder.h"

#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/volume_bar.h"
#include "hmi/zoom_panel.h"

namespace {

ControlList s_List = {int16_t(MAIN_MAP_FIRST_SHARED + MAP_BUTTON_COUNT), g_ControlArray};
uint16_t s_Focus = NO_FOCUS;
// What the last paint showed of the panels that float over the map: when one goes away the
// map under it must be drawn again.
int16_t s_BarShown, s_ZoomPanelShown;
// Where the last paint put the volume knob: the track is see-through, so a knob that moved is
// erased by painting the bar's panel again under all its buttons.
int16_t s_KnobTop = -1;

// The map centre; a card without one starts at the car (or its last known position).
void MapCentre(int32_t* x, int32_t* y) {
    MainSettings* s = g_MainSettings;
    if (s->MapCentreX == 0 && s->MapCentreY == 0) {
        s->MapCentreX = g_VehicleState.x;
        s->MapCentreY = g_VehicleState.y;
        if ((s->MapCentreX == 0 || s->MapCentreY == 0) && g_EngineParams != nullptr) {
            s->MapCentreX = g_EngineParams->start.x;
            s->MapCentreY = g_EngineParams->start.y;
        }
    }
    *x = s->MapCentreX;
    *y = s->MapCentreY;
}

void Layout() {
    ClearControlArray();
    s_List.count = int16_t(MapScreenLayout(MAIN_MAP_SCREEN, MAIN_MAP_FIRST_SHARED));
    s_Focus = NO_FOCUS;
}

} // namespace

void DrawMainMapPlaceholder() {
    if (g_MainSettings == nullptr) return;
    const int16_t bar = IsVolumeBarShown(), panel = int16_t(IsZoomPanelShown());
    if ((s_BarShown != 0 && bar == 0) || (s_ZoomPanelShown != 0 && panel == 0)) SetRedrawMode(1);
    const bool barAppeared = bar != 0 && s_BarShown == 0;
    s_BarShown = bar;
    s_ZoomPanelShown = panel;
    int32_t x = 0, y = 0;
    MapCentre(&x, &y);
    MapScreenRefresh(x, y, 0, 0);
    MapScreenDraw(MAIN_MAP_FIRST_SHARED, 0);
    const int16_t knobTop = g_ControlArray[MAIN_MAP_FIRST_SHARED + MAP_BUTTON_VOLUME_KNOB].top;
    if (bar != 0 && !barAppeared && knobTop != s_KnobTop) SetRedrawMode(1);
    s_KnobTop = bar != 0 ? knobTop : -1;
    int16_t surface = GetDisplaySurface();
    // The bar's panel goes under its buttons only when they are all painted again: drawn on
    // every paint it would hide the mute and profile buttons, which repaint only on a change.
    if (bar != 0 && (barAppeared || GetRedrawMode() == 1))
        DrawSkinPicture(SKIN_VOLUME_PANEL, 0, surface);
    if (panel != 0) SetRedrawMode(1); // the panel part lies under its three buttons
    PaintControls(&s_List);
}

void PaintMainMapPlaceholder() {
    if (g_MapDragging == 1) return;
    DrawMainMapPlaceholder();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t MainMapPlaceholderInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr || g_MainSettings == nullptr) return MAIN_MAP_SCREEN;
    if (e->type == 0) {
        if (e->key <= 1) return MAIN_MAP_SCREEN;
        return RunKeyBinding(MAIN_MAP_SCREEN, 0, e->key, PaintMainMapPlaceholder);
    }
    if (e->type == 1) {
        int32_t hit = ControlHitTest(&s_List, e);
        if (hit >= 0) {
            s_Focus = uint16_t(hit);
            PressControl(int16_t(hit), &s_List);
            return MAIN_MAP_SCREEN;
        }
        if (hit == -1 && IsOnMapArea(int16_t(e->x), int16_t(e->y)) != 0) {
            int32_t x = 0, y = 0;
            MapCentre(&x, &y);
            MapPanInput(e, &g_MainSettings->MapCentreX, &g_MainSettings->MapCentreY,
                        PaintMainMapPlaceholder);
            // The pan took the pen-up from the queue.
            g_PenIsDown = 0;
            g_MapDragging = 0;
        }
        return MAIN_MAP_SCREEN;
    }
    if (e->type == 2) {
        int32_t hit = ControlHitTest(&s_List, e);
        int32_t focus = s_Focus == NO_FOCUS ? -1 : int32_t(s_Focus);
        s_Focus = NO_FOCUS;
        if (focus < 0) return MAIN_MAP_SCREEN;
        ReleaseControl(focus, &s_List);
        if (hit != focus) return MAIN_MAP_SCREEN;
        int32_t next = MapScreenCommand(int16_t(hit), MAIN_MAP_FIRST_SHARED, MAIN_MAP_SCREEN);
        return next == NOT_A_MAP_COMMAND ? MAIN_MAP_SCREEN : next;
    }
    return MAIN_MAP_SCREEN;
}

void CreateMainMapPlaceholder() {
    Layout();
    ResetPopupLayers(MAIN_MAP_SCREEN);
    RegisterControlGroup(&s_Focus, FOCUS_SCREEN, &s_List);
    ForgetLastMapRefresh();
}

void OpenMainMapPlaceholder(int32_t, int32_t) {
    CreateMainMapPlaceholder();
}

void EnterMainMapPlaceholder(int32_t) {
    CreateMainMapPlaceholder();
}
