/*
 * Carries out service messages by code, each handler changing the guidance, settings or screens it
 * concerns. For the demo codes lParam is the address of the sender's record, and the start, step,
 * fix and reset handlers answer through its last word; for the other codes that use it, lParam is
 * a plain value. The demo handlers share the saved simulation start, the main settings and the
 * engine parameters, and test the last two for null before writing to them. Several handlers end
 * with a redraw, after their state is complete.
 */
#include "app/service_message.h"
#include "hmi/screens/map/user_cameras.h"

#include "app/cuslib.h"
#include "app/frame_links.h"
#include <atomic>
#include <cstdint>

#include "guidance/guidance_updates.h"
#include "guidance/route_simulation.h"
#include "routeplan/route_store.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "locate/gps/demo_drive.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "hmi/controls.h"
#include "hmi/map_view_control.h"
#include "locate/engine/positioning.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_snapshot.h"

namespace {

// The demo-drive thread's exchange record {x, y, course, end}: end is the result word.
void SetResultWord(win::LPARAM lParam, int32_t value) {
    reinterpret_cast<int32_t*>(lParam)[3] = value;
}

// Positioning is initialised before it is given the start position, and guidance restarts after
// both, so the simulation begins with all three set up.
void DemoDriveStart(win::LPARAM lParam) {
    SetResultWord(lParam, 0);
    ResetCameraAlerts();
    StartPosition start{};
    start.x = g_SimulationSavedX;
    start.y = g_SimulationSavedY;
    // Only x and y of the stored start are replaced. Copying the whole record back then brings its
    // other fields along for SetStartPosition; without engine parameters they keep their initial
    // values.
    if (g_EngineParams != nullptr) {
        g_EngineParams->start.x = start.x;
        g_EngineParams->start.y = start.y;
        start = g_EngineParams->start;
    }
    ClearRouteMarks();
    InitPositioning(g_NavContext);
    SetStartPosition(g_NavContext, &start);
    RestartGuidance(g_NavContext);
    StartRouteSimulation();
    SetResultWord(lParam, 0);
    if (g_MainSettings != nullptr) {
        g_VehicleState.x = g_MainSettings->StartPoint.x;
        g_VehicleState.y = g_MainSettings->StartPoint.y;
    }
    RedrawScreen();
}

// The fix is the thread's point (x and y lead its record): the simulated car while it drives,
// the saved vehicle position when the thread gives up.
void DemoGpsFix(win::LPARAM lParam) {
    SetResultWord(lParam, 0);
    if (g_MainSettings != nullptr) g_MainSettings->GpsFixState = 2;
    if (g_EngineParams == nullptr) return;
    const int32_t* point = reinterpret_cast<const int32_t*>(lParam);
    GpsFix& fix = g_EngineParams->gpsFix;
    fix.lon = point[0];
    fix.lat = point[1];
    // Speed, satellite count and flags are constants; only the position comes from the thread's
    // record.
    fix.speed = 10000;
    fix.satellites = 6;
    fix.flags = GPS_FLAG_PORT_ATTACHED;
}

// Takes back what DemoGpsFix set: the fix state goes from 2 to 1 and the satellites from 6 to 0.
// It leaves the sender's record untouched, unlike the other demo handlers.
void DemoDriveEnd() {
    StopRouteSimulation();
    StopScreenTimer(570);
    g_DemoDrivePaused = 0;
    if (g_NavContext != nullptr && g_NavContext->route != nullptr)
        *reinterpret_cast<uint16_t*>(g_NavContext->route) = 1; // the route-present halfword
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    SetCurrentScreen(MAIN_MAP_SCREEN);
    StopSimulationView();
    RestartGuidance(g_NavContext);
    if (g_MainSettings != nullptr) g_MainSettings->GpsFixState = 1;
    if (g_EngineParams != nullptr) g_EngineParams->gpsFix.satellites = 0;
    std::atomic_ref<int8_t>(g_VehicleState.stateByte).store(0); // the demo thread reads it
    ReturnToMap();
    RedrawScreen();
}

// Puts the engine's start and the vehicle back to the saved simulation position. The thread
// receives StopRouteSimulation's result, where DemoDriveStart gives it 0.
void DemoDriveReset(win::LPARAM lParam) {
    SetResultWord(lParam, StopRouteSimulation());
    if (g_EngineParams != nullptr) {
        g_EngineParams->start.x = g_SimulationSavedX;
        g_EngineParams->start.y = g_SimulationSavedY;
    }
    g_VehicleState.x = g_SimulationSavedX;
    g_VehicleState.y = g_SimulationSavedY;
    g_VehicleState.heading = g_SimulationSavedHeading;
}

// Codes 12 to 14 matter only on these four screens and are dropped on others. The screen gets an
// event of type 7 whose second field is 1 for code 14 and 0 for 12 and 13, with lParam passed
// through.
void SearchNotification(uint32_t code, win::LPARAM lParam) {
    int32_t id = GetCurrentScreen();
    if (id != 615 && id != 664 && id != 629 && id != 630) return;
    InputEvent e{7, uint16_t(code == 14 ? 1 : 0), 0, 0, int32_t(lParam)};
    g_FrameLinks.DispatchInputEvent(&e);
}

void VksRegistrationReply(win::LPARAM lParam) {
    int32_t id = GetCurrentScreen();
    // With a message box or screen 582 up, the registration isn't handled now: its low 16 bits go
    // back through VksPostRegister, so 0x12345 is posted as 0x2345.
    if (id == MESSAGE_BOX_SCREEN || id == 582) {
        VksPostRegister(uint16_t(lParam & 0xFFFF));
        return;
    }
    VksShowProgress();
    VksRegister(uint32_t(lParam), nullptr);
    RedrawScreen();
    if (VksIsRegistered() == 0) {
        SetCurrentScreen(
            ShowYesNoBox(2, u"注册失败,重新注册?", VksPostRegister, int16_t(lParam & 0xFFFF)));
    } else {
        // Screen 666 is made current before the OK box is created, so the box opens over it and
        // not over 657.
        if (GetCurrentScreen() == 657) {
            OpenVksMainScreen(657, 0);
            SetCurrentScreen(666);
        }
        SaveParams(16);
        SetCurrentScreen(ShowOkBox(u"注册成功."));
    }
    SetRedrawMode(1);
    RedrawScreen();
}

void PhoneState(uint32_t code) {
    VksOnPhoneState(int32_t(code));
    if (GetCurrentScreen() != 670) return;
    InputEvent e{8, 0, 0, 0, 0};
    g_FrameLinks.DispatchInputEvent(&e);
}

// The call screen is opened with the screen current at that moment, so this must come before 670
// takes its place.
void CallPlaced() {
    if (VksIsCallPlaced() == 0) return;
    VksOnPhoneState(19);
    OpenVksCallScreen(GetCurrentScreen(), 0);
    SetCurrentScreen(670);
    RedrawScreen();
}

} // namespace

// Only the low 16 bits of the code count: 0x10005 is handled as 5. A demo code without a record is
// dropped, since its handler would write through lParam; for the other codes zero is an ordinary
// value.
void OnServiceMessage(uint32_t code, win::LPARAM lParam) {
    code &= 0xFFFF;
    bool demo = code == 0 || code == 1 || code == 2 || code == 4 || code == 5;
    if (demo && lParam == 0) return;
    switch (code) {
    case 0:
        DemoDriveStart(lParam);
        break;
    case 1: {
        // The step's output values are not used here; the thread learns only the return value,
        // through its record.
        int32_t out[4] = {};
        SetResultWord(lParam,
                      StepRouteSimulation(GetDemoSpeedSetting(), GetDemoStepSetting(), out));
        RedrawScreen();
        break;
    }
    case 2:
        DemoGpsFix(lParam);
        break;
    case 3:
        RedrawScreen();
        break;
    case 4:
        DemoDriveEnd();
        break;
    case 5:
        DemoDriveReset(lParam);
        break;
    case 12:
    case 13:
    case 14:
        SearchNotification(code, lParam);
        break;
    case 15:
        VksRegistrationReply(lParam);
        break;
    case 16:
        VksRetryGuide(uint32_t(lParam));
        break;
    case 17:
        VksOnDownloadDone();
        break;
    case 18:
    case 20:
        PhoneState(code);
        break;
    case 19:
        CallPlaced();
        break;
    case 22:
    case 23:
    case 24:
        TrafficOnServiceMessage(int32_t(code));
        break;
    case APP_CODE_CUSTOMER_EVENT:
        // The customer library's events arrive on its own thread; screens run here.
        RunCustomerLibraryEvent(int32_t(lParam));
        break;
    default:
        break; // 6..11, 21 (the SMS text is kept by its callback), 26 and above
    }
}
