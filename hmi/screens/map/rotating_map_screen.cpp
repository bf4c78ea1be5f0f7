/*
 * Spins the map by moving the vehicle heading one step for each drawn frame. A draw refreshes the
 * map, stores the heading for the next frame and arms a timer whose callback asks for another
 * redraw, so the turning keeps itself going. Input stops the timer, puts back the saved view and
 * scale if a demonstration screen was the opener, and returns the opener's id as the next screen.
 */
#include "hmi/screens/map/rotating_map_screen.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/controls.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "port/win_window.h"
#include "render3d/render3d_setup.h"

RotatingMapState g_RotatingMapState;

namespace {

void OnFrame(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    // A tick that arrives after another screen took over stops the timer and must not redraw that
    // screen.
    if (GetCurrentScreen() != ROTATING_MAP_SCREEN_ID) {
        StopScreenTimer(ROTATING_MAP_SCREEN_ID);
        return;
    }
    RedrawScreen();
}

bool RotatingMapFromDemonstration(uint32_t opener) {
    return opener == 652 || opener == 653 || opener == 654 || opener == 655 || opener == 609;
}

// Pen messages queued while the map turned would land on the screen it returns to.
void FlushPenMessages() {
    win::MSG msg;
    while (win::PeekMessageW(&msg, nullptr, 512, 522, win::PM_REMOVE) != 0) {}
}

} // namespace

void OpenRotatingMapScreen(int32_t from, int32_t direction) {
    RotatingMapState& st = g_RotatingMapState;
    st.opener = uint32_t(from);
    st.direction = uint32_t(direction);
    st.step = direction == 1 ? -int32_t(g_3DCfgValue2) : int32_t(g_3DCfgValue2);
}

void DrawRotatingMapScreen() {
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    SetRedrawMode(1);
    if (g_MainSettings != nullptr)
        MapScreenRefresh(g_MainSettings->MapCentreX, g_MainSettings->MapCentreY, 0, 0);
    const int32_t heading = g_VehicleState.heading;
    // Adding 360 keeps the heading in 0..359 when the step goes below zero: heading 10 with step
    // 15 gives -5, then 355.
    g_VehicleState.heading = int16_t(((heading - g_RotatingMapState.step) % 360 + 360) % 360);
    // One frame each pan period: a 0 ms timer would turn as fast as the machine draws.
    StartScreenTimer(ROTATING_MAP_SCREEN_ID, PAN_FRAME_MS, OnFrame);
}

void PaintRotatingMapScreen() {
    DrawRotatingMapScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t OnRotatingMapInput(InputEvent* e, const ScreenRecord*) {
    RotatingMapState& st = g_RotatingMapState;
    StopScreenTimer(ROTATING_MAP_SCREEN_ID);
    MainSettings* s = g_MainSettings;
    if (RotatingMapFromDemonstration(st.opener) && s != nullptr) {
        // A saved view mode of 2 is not written back; the current mode stays.
        if (g_DemoSavedViewMode != DEMO_NOTHING_KEPT && g_DemoSavedViewMode != 2)
            s->MapViewMode = g_DemoSavedViewMode;
        if (g_DemoSavedScaleLevel != DEMO_NOTHING_KEPT)
            s->ScaleLevel = int16_t(g_DemoSavedScaleLevel);
        // Cleared after use, so that a later return does not apply the same values again.
        g_DemoSavedViewMode = DEMO_NOTHING_KEPT;
        g_DemoSavedScaleLevel = DEMO_NOTHING_KEPT;
    }
    if (e != nullptr && e->type == 1) FlushPenMessages();
    return int32_t(st.opener);
}
