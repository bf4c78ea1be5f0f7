// The map screens' refresh on the sample skin, headless at 800 x 480 (and the user cameras'
// scan of one refresh): a refresh in which
// nothing changed (it draws no map), the main map's whole frame without a change (the refresh,
// the shared buttons' update and their paint pass, presented), and the main map's full paint
// along a route (guidance scripted): the car one fix further each frame, so the frame, car mark,
// target line, guidance panel, next-manoeuvre box, clock and every button are drawn again and
// presented. The map drawing itself is a plain fill here (its cost is bench_map_frame's). No
// peer does this work; the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/messages.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_surface.h"
#include "guidance/layer_profile.h"
#include "hmi/screens/map/guidance_feed.h"
#include "app/system_init.h"
#include "hmi/controls.h"
#include "gfx/gfx_context.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/map/user_cameras.h"
#include "params/addrparams.h"
#include "platform/le_bytes.h"
#include "render/view/view_transform.h"
#include "hmi/junction_pictures.h"
#include "mapdb/picture_store.h"
#include "hmi/map_refresh.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/build_paths.h"
#include "tools/skinkit/skinkit.h"

namespace {

MainSettings g_Settings;
int g_MapDraws;

int32_t CountDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t) {
    ++g_MapDraws;
    return -1;
}

// The full paint's map: a plain fill of the frame, as the map view clears it before drawing.
int32_t FillDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t) {
    ++g_MapDraws;
    GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
    return 0;
}

// Guidance along a drive: a turn 1.2 km ahead and the destination 23 km away, both coming
// closer by the car's step each frame.
int32_t g_Driven;
ManeuverInfo Turn() {
    ManeuverInfo m{};
    m.type = 2;
    m.shown = 1;
    m.distance = 1200 - g_Driven % 1200;
    m.turnClass = 3;
    const char16_t road[] = u"班霍夫大街";
    for (int i = 0; road[i] != 0; ++i)
        m.roadName[i] = road[i];
    return m;
}
int32_t OneManeuver(NavContext*) {
    return 1;
}
int32_t GetTurn(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i != 0) return -1;
    *out = Turn();
    return 0;
}
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = 23000 - g_Driven % 20000;
    *seconds = *metres * 3600 / 60000;
    return 0;
}
int32_t RouteRemaining(int32_t* metres, int32_t* seconds) {
    *metres = 31000;
    *seconds = 1860;
    return 0;
}
int32_t NoExit(NavContext*, int32_t, uint32_t*, uint32_t*) {
    return -1;
}

const ScreenRecord kRows[] = {
    {MAIN_MAP_SCREEN, PaintMainMapScreen, DrawMainMapScreen, OnMainMapInput, InitMainMapScreen,
     OpenMainMapScreen, EnterMainMapScreen, nullptr, nullptr, nullptr},
};

struct Setup {
    std::string card;
    bool ok = false;
    Setup() {
        char pattern[] = "/tmp/navi_bench_mapXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        card = pattern;
        std::filesystem::create_directories(card + "/NaviResFile");
        std::ifstream in(NaviSourceDir() + "/tools/skinkit/sample_skin.txt");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (BuildSkinFromDescription(text, card, 1) != SKINKIT_OK) return;
        port::MountCard(card);
        port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
        InitInstallPaths();
        g_NaviConfig.MemoryMode = 2;
        g_NaviConfig.ScreenWidth = 800;
        g_NaviConfig.ScreenHeight = 480;
        g_NaviConfig.ColourDepth = 16;
        g_NaviConfig.RedrawModeEnabled = 1;
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        g_ScaleLevelCount = 15;
        AllocBitmapBuffers();
        if (port::DisplayInit("headless", 800, 480, nullptr) != port::kDisplayOk) return;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(800, 480, nullptr);
        if (GfxCreateContext() != 0) return;
        LoadResourceFiles();
        g_Settings.MapCentreX = 400000000;
        g_Settings.MapCentreY = 100000000;
        g_Settings.ScaleLevel = 5;
        g_MainSettings = &g_Settings;
        g_VehicleState.x = g_Settings.MapCentreX; // the main map follows the car
        g_VehicleState.y = g_Settings.MapCentreY;
        g_MapRefreshLinks.MapViewDraw = CountDraw;
        UseScreenTable(kRows, 1);
        SetCurrentScreen(MAIN_MAP_SCREEN);
        InitMainMapScreen();
        RedrawScreen();
        ok = g_MainResourceFile != nullptr && g_MapDraws == 1;
    }
    ~Setup() {
        CloseResourceFiles();
        GfxDestroyContext();
        port::DisplayShutdown();
        port::UnmountAll();
        std::error_code ec;
        std::filesystem::remove_all(card, ec);
    }
};

Setup& World() {
    static Setup s;
    return s;
}

void BM_NoChangeMapRefresh(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    const int draws = g_MapDraws;
    for (auto _ : state) {
        MapScreenRefresh(g_Settings.MapCentreX, g_Settings.MapCentreY, 0, 0);
        SetRedrawMode(0);
    }
    if (g_MapDraws != draws) state.SkipWithError("the map was drawn again");
}
BENCHMARK(BM_NoChangeMapRefresh)->Unit(benchmark::kMicrosecond);

void BM_NoChangeMainMapFrame(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    const int draws = g_MapDraws;
    for (auto _ : state)
        RedrawScreen(); // refresh, buttons, paint pass and the presented frame
    if (g_MapDraws != draws) state.SkipWithError("the map was drawn again");
}
BENCHMARK(BM_NoChangeMainMapFrame)->Unit(benchmark::kMicrosecond);

// The car moves 15 m (a fix at 54 km/h) east each frame: every frame is a full paint.
void BM_FullMainMapPaintAlongARoute(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    NavContext nav{};
    PlannedRoute route{};
    route.present = 1;
    NavContext* savedNav = g_NavContext;
    nav.route = &route;
    g_NavContext = &nav;
    g_GuidanceFeed = {OneManeuver, GetTurn, Remaining, RouteRemaining, NoExit};
    g_MapRefreshLinks.MapViewDraw = FillDraw;
    g_Settings.Destination = {400300000, 100200000, {u'湖'}, 1};
    g_VehicleState.x = g_Settings.MapCentreX;
    g_VehicleState.y = g_Settings.MapCentreY;
    g_VehicleState.heading = 0;
    const int draws = g_MapDraws;
    for (auto _ : state) {
        g_VehicleState.x += 540; // 15 m in map units (1/3,600,000 degree) at this latitude
        g_Driven += 15;
        PaintMainMapScreen();
    }
    if (g_MapDraws - draws != int(state.iterations())) state.SkipWithError("not a full paint");
    g_VehicleState.x = g_Settings.MapCentreX;
    g_MapRefreshLinks.MapViewDraw = CountDraw;
    g_GuidanceFeed = g_DefaultGuidanceFeed;
    g_NavContext = savedNav;
    g_Settings.Destination = {};
    RedrawScreen();
}
BENCHMARK(BM_FullMainMapPaintAlongARoute)->Unit(benchmark::kMicrosecond);

// Beside a junction: a raw junction picture as wide as the screen (the store's read scripted) and
// the road-name bar naming the road under the car, each frame a full paint.
int32_t PictureView(NavContext*) {
    return 4;
}
int32_t PictureIds(NavContext*, uint32_t* a, uint32_t* b, uint32_t* c) {
    *a = *b = *c = 1;
    return 0;
}
int32_t ItemPicture(int32_t, int32_t, uint32_t, PictureHandle* handle) {
    *handle = PictureHandle{};
    return 0;
}
int32_t Image(const PictureHandle*, uint32_t, int32_t mode, PictureImage* image) {
    if (mode != PICTURE_MODE_BASE) return 205;
    image->width = 800;
    image->height = 480;
    image->method = PICTURE_METHOD_ZLIB;
    image->unpackedSize = 800 * 480 * 2;
    if (image->buffer == nullptr || image->capacity < 800 * 480 * 2) return 207;
    auto* px = reinterpret_cast<uint16_t*>(image->buffer);
    for (int i = 0; i < 800 * 480; ++i)
        px[i] = uint16_t(i * 7);
    return 0;
}
int32_t RoadNear(int32_t, int32_t, int32_t, int32_t* cell, int32_t* link, char16_t* name) {
    *cell = *link = 0;
    const char16_t road[] = u"京港澳高速";
    for (int i = 0; i < 6; ++i)
        name[i] = road[i];
    return 0;
}

void BM_FullMainMapPaintWithJunctionPictureAndBar(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    NavContext nav{};
    PlannedRoute route{};
    route.present = 1;
    NavContext* savedNav = g_NavContext;
    nav.route = &route;
    g_NavContext = &nav;
    g_GuidanceFeed = {OneManeuver, GetTurn, Remaining, RouteRemaining, NoExit};
    g_JunctionPictureLinks.GetJunctionViewMode = PictureView;
    g_JunctionPanelLinks.GetJunctionViewMode = PictureView;
    g_JunctionPanelLinks.GetNextPictureIds = PictureIds;
    g_JunctionPanelLinks.GetItemPicture = ItemPicture;
    g_JunctionPanelLinks.GetPictureImage = Image;
    g_RoadNameBarLinks.FindRoadNear = RoadNear;
    g_MapRefreshLinks.MapViewDraw = FillDraw;
    int drawn = 0;
    for (auto _ : state) {
        g_VehicleState.x += 540;
        g_Driven += 15;
        PaintMainMapScreen();
        drawn += g_JunctionPanelDrawn != 0 && g_RoadNameBarRect.w > 0 ? 1 : 0;
    }
    if (drawn != int(state.iterations())) state.SkipWithError("no picture or no bar");
    g_VehicleState.x = g_Settings.MapCentreX;
    g_MapRefreshLinks.MapViewDraw = CountDraw;
    g_GuidanceFeed = g_DefaultGuidanceFeed;
    g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;
    g_JunctionPanelLinks = g_DefaultJunctionPanelLinks;
    g_RoadNameBarLinks = g_DefaultRoadNameBarLinks;
    g_NavContext = savedNav;
    RedrawScreen();
}
BENCHMARK(BM_FullMainMapPaintWithJunctionPictureAndBar)->Unit(benchmark::kMicrosecond);

// The full paint along the route with every overlay of the drive: the route-point markers, the
// address-book points and the manoeuvre markers the renderer's stages ask for (called here on
// the frame's view, as the map view would), and the route camera's warning panel counting down.
std::vector<AddressBookEntry> g_Book;
ManeuverInfo g_Turns[3];
uint8_t g_Camera[OBJECT_RECORD_BYTES];
int32_t CameraAhead(NavContext*, uint8_t out[OBJECT_RECORD_BYTES]) {
    std::memcpy(out, g_Camera, OBJECT_RECORD_BYTES);
    PutLe32(out + CAMERA_PROGRESS_WORD,
            uint32_t(uint16_t(400 - g_Driven % 300)) | uint32_t(uint16_t(500)) << 16);
    return 0;
}
int32_t OverlayDraw(int32_t cx, int32_t cy, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale, int32_t,
                    int32_t) {
    FillDraw(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The markers follow the car, as the map does.
    for (int i = 0; i < 3; ++i)
        g_Turns[i].x = cx + 3000 * (i + 1);
    ViewRequestRect rect{left, top, right, bottom, int16_t(anchorX), int16_t(anchorY)};
    ViewTransform view{};
    uint16_t mode = 0;
    BuildViewTransform(cx, cy, &rect, scale, 0, 0, 0, &view, &mode);
    DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 0, 0, GetDisplaySurface());
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1,
                            GetDisplaySurface());
    return 0;
}
int32_t ThreeManeuvers(NavContext*) {
    return 3;
}
int32_t GetTurns(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i < 0 || i > 2) return -1;
    *out = g_Turns[i];
    out->distance = 300 * (i + 1);
    return 0;
}

void BM_FullMainMapPaintWithOverlays(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    NavContext nav{};
    PlannedRoute route{};
    route.present = 1;
    NavContext* savedNav = g_NavContext;
    nav.route = &route;
    g_NavContext = &nav;
    g_GuidanceFeed = {ThreeManeuvers, GetTurns, Remaining, RouteRemaining, NoExit};
    for (int i = 0; i < 3; ++i) {
        g_Turns[i] = Turn();
        g_Turns[i].type = uint32_t(3 + i);
        g_Turns[i].x = g_Settings.MapCentreX + 3000 * (i + 1);
        g_Turns[i].y = g_Settings.MapCentreY + 2000 * i;
    }
    g_Book.assign(200, AddressBookEntry{});
    for (size_t i = 0; i < g_Book.size(); ++i) {
        g_Book[i].x = g_Settings.MapCentreX + int32_t(i % 20) * 900 - 9000;
        g_Book[i].y = g_Settings.MapCentreY + int32_t(i / 20) * 900 - 4500;
    }
    g_Settings.AddrEntries = g_Book.data();
    g_Settings.AddrEntryCount = int16_t(g_Book.size());
    const int32_t savedCapacity = g_AddrEntryCapacity;
    g_AddrEntryCapacity = int32_t(g_Book.size());
    g_CameraAlertsEnabled = 1;
    g_AllCameraTypesEnabled = 1;
    PutLe32(g_Camera, 2);
    PutLe32(g_Camera + 20, 60);
    g_CameraAlertLinks.GetRouteCameraAhead = CameraAhead;
    g_MapRefreshLinks.MapViewDraw = OverlayDraw;
    g_Settings.Destination = {g_Settings.MapCentreX + 6000, g_Settings.MapCentreY, {u'湖'}, 1};
    g_Settings.StartPoint = {g_Settings.MapCentreX - 6000, g_Settings.MapCentreY, {u'起'}, 1};
    g_VehicleState.x = g_Settings.MapCentreX;
    g_VehicleState.y = g_Settings.MapCentreY;
    // A street scale: the address-book points and the manoeuvre markers show.
    const int16_t savedLevel = g_Settings.ScaleLevel;
    g_Settings.ScaleLevel = 2;
    const int draws = g_MapDraws;
    for (auto _ : state) {
        g_VehicleState.x += 540; // 15 m
        g_Driven += 15;
        PaintMainMapScreen();
    }
    if (g_MapDraws - draws != int(state.iterations())) state.SkipWithError("not a full paint");
    if (g_RouteCameraStartDistance != 500.0) state.SkipWithError("no camera panel");
    g_VehicleState.x = g_Settings.MapCentreX;
    g_Settings.ScaleLevel = savedLevel;
    g_CameraAlertLinks = g_DefaultCameraAlertLinks;
    g_MapRefreshLinks.MapViewDraw = CountDraw;
    g_GuidanceFeed = g_DefaultGuidanceFeed;
    g_NavContext = savedNav;
    g_Settings.Destination = {};
    g_Settings.StartPoint = {};
    g_Settings.AddrEntries = nullptr;
    g_Settings.AddrEntryCount = 0;
    g_AddrEntryCapacity = savedCapacity;
    RedrawScreen();
}
BENCHMARK(BM_FullMainMapPaintWithOverlays)->Unit(benchmark::kMicrosecond);

// The user-camera scan of one refresh over 1,000 stored cameras spread around the car, one of
// them ahead within its alert distance.
void BM_UserCameraScan(benchmark::State& state) {
    g_UserCameraCount = USER_CAMERA_CAPACITY;
    for (int32_t i = 0; i < USER_CAMERA_CAPACITY; ++i) {
        UserCamera& c = g_UserCameras[i];
        c = UserCamera{};
        c.kind = 2;
        c.speedLimit = 60;
        c.alertDistance = 500;
        c.x = 400000000 + (i % 40 - 20) * 20000;
        c.y = 100000000 + (i / 40 - 12) * 20000;
    }
    g_UserCameras[0].x = 400000000;
    g_UserCameras[0].y = 100000000 + 9000; // about 280 m ahead
    g_VehicleState.x = 400000000;
    g_VehicleState.y = 100000000;
    ResetCameraAlerts();
    int32_t index = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindUserCameraAhead(&index));
    if (index != 0) state.SkipWithError("the camera ahead was not found");
    g_UserCameraCount = 0;
}
BENCHMARK(BM_UserCameraScan)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
