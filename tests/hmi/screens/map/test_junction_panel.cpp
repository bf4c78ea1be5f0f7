// The junction panel on the sample skin through the main map's paint, guidance and the picture
// store being a scripted feed: the modes by the junction-view bits and the diagram kinds, the
// close-up's inset, a raw picture beside the map with its arrow layer, a JPEG picture before and
// after its decoding, pictures that do not fit or whose size lies, the paused simulation, the
// name line's rules and the panel button's places. Reference frames in both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/junction_pictures.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/picture_thread.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/auto_zoom.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/gps/demo_drive.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "mapdb/picture_store.h"
#include "platform/scratch.h"
#include "tests/build_paths.h"
#include "tests/gfx/jpeg_reference.h"
#include "tests/harness/file_bytes.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_junction_panel {

struct Picture {
    int16_t w = 0, h = 0;
    uint16_t method = PICTURE_METHOD_ZLIB;
    uint32_t unpacked = 0; // 0: w x h x 2
    std::vector<uint16_t> pixels;
};

struct Script {
    std::vector<ManeuverInfo> maneuvers;
    int32_t viewMode = 0;
    bool hasPicture = true;
    Picture base, arrows;
    bool arrowsExist = true;
    int32_t baseError = 0; // the store's code for the base picture, 0: read
    int32_t decoded = 0;   // the done event
    int32_t requests = 0;
    std::u16string signName; // the next manoeuvre's facility name of its exit side
    ManeuverInfo step{};     // the first guidance step of a junction picture
    int32_t insetCalls = 0;
    int32_t insetRect[4] = {};
    int32_t insetRedraw = -1;
    int32_t markerAsks = 0; // the car arrow over the inset asks for the next manoeuvre
};
Script g_S;

ManeuverInfo Maneuver(uint32_t type, uint32_t subtype, int32_t distance, const char16_t* road = u"",
                      const char16_t* sign = u"") {
    ManeuverInfo m{};
    m.type = type;
    m.subtypeWord = subtype;
    m.shown = 1;
    m.valid = 1;
    m.distance = distance;
    for (int i = 0; road[i] != 0 && i < MANEUVER_ROAD_NAME_CHARS - 1; ++i)
        m.roadName[i] = road[i];
    for (int i = 0; sign[i] != 0 && i < MANEUVER_SIGN_TEXT_CHARS - 1; ++i)
        m.signText[i] = sign[i];
    return m;
}

int32_t Count(NavContext*) {
    return int32_t(g_S.maneuvers.size());
}
int32_t Get(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i < 0 || size_t(i) >= g_S.maneuvers.size()) return -1;
    *out = g_S.maneuvers[size_t(i)];
    return 0;
}
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = 5000;
    *seconds = 600;
    return 0;
}
int32_t RouteRemaining(int32_t* metres, int32_t* seconds) {
    return Remaining(-1, metres, seconds);
}
int32_t ExitLink(NavContext*, int32_t, uint32_t* cell, uint32_t* link) {
    *cell = 1;
    *link = 2;
    return 0;
}
int32_t ViewMode(NavContext*) {
    return g_S.viewMode;
}
int32_t PictureIds(NavContext*, uint32_t* a, uint32_t* b, uint32_t* c) {
    if (!g_S.hasPicture) return -1;
    *a = 11;
    *b = 22;
    *c = 33;
    return 0;
}
int32_t ExitSide(NavContext*, uint16_t* exit, uint16_t* side) {
    *exit = 1;
    *side = 1;
    return g_S.signName.empty() ? -1 : 0;
}
int32_t Facility(NavContext*, int16_t side, int16_t size, char16_t* out) {
    if (side != 1 || g_S.signName.empty()) return -1;
    size_t i = 0;
    for (; i < g_S.signName.size() && int(i) < size / 2 - 1; ++i)
        out[i] = g_S.signName[i];
    out[i] = 0;
    return 0;
}
int32_t Steps(NavContext*, int16_t, int16_t* count, ManeuverInfo* out) {
    *out = g_S.step;
    *count = 1;
    return 0;
}
int32_t ItemPicture(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle) {
    *handle = PictureHandle{};
    handle->recordNumber = 5;
    // The store's item is the junction's key (22), its key the picture's id (33).
    return cell == 11 && item == 22 && key == 33 ? 0 : 205;
}
int32_t Image(const PictureHandle*, uint32_t, int32_t mode, PictureImage* image) {
    const Picture& p = mode == PICTURE_MODE_BASE ? g_S.base : g_S.arrows;
    if (mode != PICTURE_MODE_BASE && !g_S.arrowsExist) return 205;
    if (mode == PICTURE_MODE_BASE && g_S.baseError != 0) return g_S.baseError;
    image->width = p.w;
    image->height = p.h;
    image->method = p.method;
    image->colourWord = 0xFF00FF;
    const uint32_t bytes = uint32_t(p.pixels.size() * 2);
    image->unpackedSize = p.unpacked != 0 ? p.unpacked : bytes;
    if (image->buffer == nullptr || uint32_t(image->capacity) < bytes) return 207;
    std::memcpy(image->buffer, p.pixels.data(), bytes);
    return 0;
}
int32_t RoadNumber(int32_t, int32_t, char* dest, int32_t* size) {
    const char16_t number[] = u"G4";
    std::memcpy(dest, number, sizeof number);
    *size = 4;
    return 0;
}
int32_t Inset(int32_t, int32_t, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, int32_t,
              int32_t, int32_t, int32_t redraw) {
    ++g_S.insetCalls;
    g_S.insetRect[0] = l;
    g_S.insetRect[1] = t;
    g_S.insetRect[2] = r;
    g_S.insetRect[3] = b;
    g_S.insetRedraw = redraw;
    GfxFillRect(l, t, r, b, 0, 0xFFFFFFFFu, 0x00FFFF, GetDisplaySurface());
    return 0;
}
void Request() {
    ++g_S.requests;
}
int32_t Decoded() {
    return g_S.decoded;
}
void ResetDone() {
    g_S.decoded = 0;
}
int32_t PlainMap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t) {
    GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
    return 0;
}

int32_t NextRoad(NavContext*, ManeuverRoadInfo*) {
    ++g_S.markerAsks;
    return -1;
}

Picture Solid(int16_t w, int16_t h, uint16_t colour) {
    Picture p;
    p.w = w;
    p.h = h;
    p.pixels.assign(size_t(w) * size_t(h), colour);
    return p;
}

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kKey = 0xF81F;

class JunctionPanelTest : public SampleSkinFixture, public ::testing::WithParamInterface<bool> {
protected:
    MainSettings settings_{};
    NavContext nav_{};
    PlannedRoute route_{};
    std::vector<uint8_t> decoded_, jpeg_;
    uint8_t* savedPixels_ = nullptr;
    void* savedJpeg_ = nullptr;
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(GetParam() ? 800 : 480, GetParam() ? 480 : 800);
        UseSampleFonts();
        settings_.ScaleLevel = 5;
        settings_.GpsFixState = 1;
        settings_.GuidancePicturesOn = 1;
        g_MainSettings = &settings_;
        g_ScaleLevelCount = 15;
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        route_.present = 1;
        nav_.route = &route_;
        g_NavContext = &nav_;
        g_VehicleState = VehicleState{};
        g_VehicleState.x = 419477346;
        g_VehicleState.y = 169703081;
        g_S = Script{};
        g_GuidanceFeed = {Count, Get, Remaining, RouteRemaining, ExitLink};
        g_JunctionPictureLinks.GetJunctionViewMode = ViewMode;
        g_JunctionPictureLinks.GetUpcomingManeuverCount = Count;
        g_JunctionPictureLinks.GetUpcomingManeuver = Get;
        g_JunctionPictureLinks.GetGuidancePointSteps = Steps;
        g_JunctionPictureLinks.RequestPictureDecode = Request;
        g_JunctionPictureLinks.IsPictureDecoded = Decoded;
        g_JunctionPictureLinks.ResetPictureDone = ResetDone;
        g_JunctionPanelLinks = {ViewMode,    PictureIds, ExitSide,   Facility, Steps,
                                ItemPicture, Image,      RoadNumber, Inset};
        g_MapRefreshLinks.MapViewDraw = PlainMap;
        g_SidePanelWidth = 0;
        g_LastPictureId = -1;
        SetJunctionPictureState(PICTURE_NONE);
        g_OverlayDistanceState = OverlayDistanceState{};
        g_InsetRefreshCount = 0;
        g_InsetNeedsFullDraw = 1;
        g_StartupPromptStage = 3;
        // What earlier tests of the program may have left: no satellites, no zoom held, the
        // clock from a fixed fix.
        g_GpsSatellites = SatelliteTable{};
        g_CurrentGpsFix = GpsFix{};
        g_CurrentGpsFix.utcTime = 173000;
        ResetAutoZoom();
        decoded_.assign(JUNCTION_READ_LIMIT, 0);
        savedPixels_ = g_PicturePixels;
        g_PicturePixels = decoded_.data();
        jpeg_.assign(JUNCTION_JPEG_LIMIT, 0);
        savedJpeg_ = g_PictureJpegData;
        g_PictureJpegData = jpeg_.data();
        SetCurrentScreen(MAIN_MAP_SCREEN);
    }
    void TearDown() override {
        g_PicturePixels = savedPixels_;
        g_PictureJpegData = savedJpeg_;
        g_GuidanceFeed = g_DefaultGuidanceFeed;
        g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;
        g_JunctionPanelLinks = g_DefaultJunctionPanelLinks;
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        g_DemoDrivePaused = 0;
        g_VehicleState = VehicleState{};
        g_NavContext = nullptr;
        g_MainSettings = nullptr;
        g_SidePanelWidth = 0;
        SampleSkinFixture::TearDown();
    }
    void Paint() {
        InitMainMapScreen();
        ForgetLastMapRefresh();
        SetRedrawMode(1);
        DrawMainMapScreen();
        PresentFrame(GetDisplaySurface(), 0);
    }
    uint16_t Pixel(int x, int y) { return FrameRegion(x, y, 1, 1)[0]; }
    std::string Name(const char* what) const {
        return std::string("junction_") + what + (GetParam() ? "_landscape" : "_portrait");
    }
    void Expect(const char* what) {
        ExpectFrameMatches(Name(what).c_str(), 0, 0, g_ScreenWidth, g_ScreenHeight);
    }
    int16_t W() const { return g_ScreenWidth; }
};

// Bit 1 with no diagram kind: the close-up map beside the map, drawn by the inset renderer into
// the area left of the map, in full the first time and not the next.
TEST_P(JunctionPanelTest, CloseUpMapBesideTheMap) {
    g_S.viewMode = 1;
    g_S.maneuvers = {Maneuver(2, 0, 240, u"班霍夫大街")};
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_MAP_VIEW);
    EXPECT_EQ(g_JunctionPanelDrawn, 1);
    EXPECT_EQ(g_SidePanelWidth, W() / 2);
    ASSERT_EQ(g_S.insetCalls, 1);
    EXPECT_EQ(g_S.insetRedraw, 1);
    EXPECT_EQ(g_S.insetRect[0], 0)
        << g_S.insetRect[1] << " " << g_S.insetRect[2] << " " << g_S.insetRect[3];
    EXPECT_GT(g_S.insetRect[2], 0);
    EXPECT_EQ(g_InsetNeedsFullDraw, 0);
    Expect("map_view");
    Paint();
    EXPECT_EQ(g_S.insetRedraw, 0);
    EXPECT_EQ(g_InsetRefreshCount, 2u);
}

// Bit 1 with a diagram kind and bit 2 with a sign: their pictures at the top-left corner.
TEST_P(JunctionPanelTest, DiagramAndSign) {
    g_S.viewMode = 1;
    g_S.maneuvers = {Maneuver(10, 4, 800, u"", u"苏黎世北收费站")};
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_DIAGRAM);
    EXPECT_EQ(g_JunctionPanelDrawn, 1);
    EXPECT_EQ(g_S.insetCalls, 0);
    Expect("diagram_toll");
    g_S.viewMode = 2;
    g_S.maneuvers = {Maneuver(2, 0x80000000u | (2u << 23), 1600, u"")};
    g_S.signName = u"苏黎世,巴塞尔";
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_SIGN);
    EXPECT_EQ(g_JunctionPanelDrawn, 1);
    Expect("sign");
    // A sign id beyond the six pictures draws nothing.
    g_S.maneuvers = {Maneuver(2, 0x80000000u | (9u << 23), 1600, u"")};
    Paint();
    EXPECT_EQ(g_JunctionPanelDrawn, 0);
}

// Bit 4 with a raw picture narrower than the screen: drawn beside the map with its arrow layer
// over it through the key colour; one narrower than a quarter of the screen leaves no panel
// width behind; with bits 1 and 4 both modes draw and the picture's is recorded last.
TEST_P(JunctionPanelTest, RawPictureBesideTheMap) {
    g_S.viewMode = 4;
    g_S.maneuvers = {Maneuver(8, 1, 300, u"A3")};
    const int16_t w = int16_t(W() * 3 / 8), h = 200;
    g_S.base = Solid(w, h, kRed);
    g_S.arrows = Solid(w, h, kKey);
    for (int x = 0; x < w; ++x)
        g_S.arrows.pixels[size_t(100) * size_t(w) + size_t(x)] = kGreen;
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_PICTURE);
    EXPECT_EQ(g_SidePanelWidth, w);
    EXPECT_EQ(Pixel(5, 50), kRed);
    EXPECT_EQ(Pixel(5, 100), kGreen);
    EXPECT_EQ(Pixel(w + 5, 50) == kRed, false);
    Expect("raw_picture");

    g_S.base = Solid(int16_t(W() / 5), h, kBlue);
    g_S.arrows = g_S.base;
    Paint();
    EXPECT_EQ(g_JunctionPanelDrawn, 1);
    EXPECT_EQ(Pixel(5, 50), kBlue);
    EXPECT_EQ(g_SidePanelWidth, 0);

    g_S.viewMode = 5;
    g_S.base = Solid(w, h, kRed);
    g_S.arrows = Solid(w, h, kKey);
    g_S.maneuvers = {Maneuver(2, 0, 120, u"A3"), Maneuver(8, 1, 180, u"A3")};
    g_S.maneuvers[1].shown = 0;
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_PICTURE);
    EXPECT_EQ(g_S.insetCalls, 1);
    EXPECT_EQ(Pixel(5, 50), kRed);
}

// A pictured junction whose picture cannot be had (no ids, or a base picture the store cannot
// read) shows the inset in the close-up's place, the same panel the turn view shows, where
// the inset renderer draws the junction's sketch, without the turn view's car arrow (placed
// around the manoeuvre, not on the sketch); with its picture the panel stays the picture, and
// a sign panel already drawn is kept.
TEST_P(JunctionPanelTest, APicturedJunctionWithoutItsPictureShowsTheInset) {
    g_S.maneuvers = {Maneuver(8, 1, 300, u"A3")};
    g_S.viewMode = 1;
    g_MapRefreshLinks.GetNextManeuverRoadInfo = NextRoad;
    Paint();
    ASSERT_EQ(g_S.insetCalls, 1);
    ASSERT_GT(g_S.markerAsks, 0) << "the turn view's car arrow";
    const std::vector<uint16_t> turnView = FrameRegion(0, 0, W(), g_ScreenHeight);
    const int32_t rect[4] = {g_S.insetRect[0], g_S.insetRect[1], g_S.insetRect[2],
                             g_S.insetRect[3]};
    struct Case {
        const char* what;
        int32_t viewMode;
        bool hasPicture;
        int32_t baseError;
        int32_t mode;
        int32_t insetCalls;
    } cases[] = {
        {"no picture ids", 4, false, 0, PANEL_MAP_VIEW, 1},
        {"base unreadable", 4, true, 207, PANEL_MAP_VIEW, 1},
        {"picture read", 4, true, 0, PANEL_PICTURE, 0},
        {"a sign drawn", 6, false, 0, PANEL_PICTURE, 0},
    };
    const int16_t w = int16_t(W() * 3 / 8), h = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_S.insetCalls = 0;
        g_S.markerAsks = 0;
        g_S.viewMode = c.viewMode;
        g_S.hasPicture = c.hasPicture;
        g_S.baseError = c.baseError;
        g_S.base = Solid(w, h, kRed);
        g_S.arrows = Solid(w, h, kKey);
        g_S.maneuvers = {
            Maneuver(8, 1 | (c.viewMode == 6 ? 0x80000000u | (2u << 23) : 0), 300, u"A3")};
        Paint();
        EXPECT_EQ(g_JunctionPanelMode, c.mode);
        EXPECT_EQ(g_JunctionPanelDrawn, 1);
        ASSERT_EQ(g_S.insetCalls, c.insetCalls);
        if (c.insetCalls == 0) {
            EXPECT_EQ(Pixel(5, 50) == kRed, c.viewMode == 4) << "the picture, or the sign";
            continue;
        }
        EXPECT_EQ(g_S.insetRedraw, 1) << "the picture's paint asks for the whole inset";
        EXPECT_EQ(g_S.markerAsks, 0) << "no car arrow over the sketch";
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_S.insetRect[i], rect[i]);
        EXPECT_TRUE(FrameRegion(0, 0, W(), g_ScreenHeight) == turnView);
    }
}

// Pictures the panel must not draw: larger than the screen, or whose stored size says more
// pixels than its data holds; an arrow layer larger than the panel is left out as well.
TEST_P(JunctionPanelTest, PicturesThatDoNotFitAreNotDrawn) {
    g_S.viewMode = 4;
    g_S.maneuvers = {Maneuver(8, 1, 300, u"A3")};
    SetRedrawMode(1);
    struct Case {
        int16_t w, h;
        uint32_t unpacked; // 0: what the pixels hold
        bool drawn;
    };
    const Case cases[] = {
        {120, 100, 0, true},
        {120, 100, 120 * 100 * 2 - 2, false}, // the size lies
        {int16_t(W() + 8), 60, 0, false},
        {120, int16_t(g_ScreenHeight + 4), 0, false},
    };
    for (const Case& c : cases) {
        GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
        g_S.base = Solid(c.w, c.h, kRed);
        g_S.base.unpacked = c.unpacked;
        g_S.arrows = Solid(int16_t(W() + 8), 40, kGreen);
        g_SidePanelWidth = int16_t(W() / 2);
        EXPECT_EQ(DrawJunctionPanel(0, 0, 1, 0), 1) << c.w << "x" << c.h;
        PresentFrame(GetDisplaySurface(), 0);
        EXPECT_EQ(Pixel(2, 2) == kRed, c.drawn) << c.w << "x" << c.h << " " << c.unpacked;
        EXPECT_NE(Pixel(2, 20), kGreen);
    }
}

// A JPEG picture whose record is as wide as the screen is handed to the decoding thread once;
// until it is decoded no picture is drawn, then it covers the screen from the decoded pixels.
// In portrait the record says 480 but the picture is 800 wide: decoded, it is not drawn.
TEST_P(JunctionPanelTest, JpegPictureBeforeAndAfterDecoding) {
    const std::vector<uint8_t> bytes =
        ReadFileBytes(NaviBinaryDir() + "/test-jpegs/decode/junction_day_2x2_q75.jpg");
    ASSERT_FALSE(bytes.empty()) << "no kit files: build the make_test_jpegs target";
    g_JunctionPictureLinks.RequestPictureDecode =
        g_DefaultJunctionPictureLinks.RequestPictureDecode;
    g_JunctionPictureLinks.IsPictureDecoded = g_DefaultJunctionPictureLinks.IsPictureDecoded;
    g_JunctionPictureLinks.ResetPictureDone = g_DefaultJunctionPictureLinks.ResetPictureDone;
    // The thread starts after the first paint: its request waits in the event, and the first
    // paint cannot find the picture decoded however the two threads are scheduled.
    ASSERT_EQ(CreatePictureEvents(), 1);
    g_S.viewMode = 4;
    g_S.maneuvers = {Maneuver(8, 1, 300, u"A3")};
    g_S.base.w = W();
    g_S.base.h = g_ScreenHeight;
    g_S.base.method = PICTURE_METHOD_JPEG;
    g_S.base.pixels.assign((bytes.size() + 1) / 2, 0);
    std::memcpy(g_S.base.pixels.data(), bytes.data(), bytes.size());
    g_S.base.unpacked = uint32_t(bytes.size());
    g_S.arrows = Solid(W(), 60, kKey);
    Paint();
    EXPECT_EQ(g_JunctionPanelDrawn, 0);
    EXPECT_NE(g_SidePanelWidth, W());
    StartPictureThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetJunctionPictureState() == PICTURE_REQUESTED && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(GetJunctionPictureState(), PICTURE_DECODED);
    Paint();
    EXPECT_EQ(g_JunctionPanelMode, PANEL_FULL_PICTURE);
    EXPECT_EQ(g_SidePanelWidth, W());
    const uint16_t* decoded = reinterpret_cast<const uint16_t*>(decoded_.data());
    if (GetParam()) {
        EXPECT_EQ(g_JunctionPanelDrawn, 1);
        for (int y : {10, 150, 300})
            for (int x : {10, 400, 790})
                EXPECT_EQ(Pixel(x, y), decoded[y * 800 + x]) << x << "," << y;
        Expect("full_picture");
    } else {
        // Nothing of the picture: the screen keeps what was there.
        int same = 0;
        for (int x = 100; x < 400; x += 10)
            same += Pixel(x, 100) == decoded[100 * 800 + x] ? 1 : 0;
        EXPECT_LT(same, 5);
    }
    // The same picture is not asked for again, and the thread is idle.
    Paint();
    EXPECT_EQ(GetJunctionPictureState(), PICTURE_DECODED);
    StopPictureThread();
    ClosePictureEvents();
}

// On the route simulation while it is paused no panel is drawn and it takes no width.
TEST_P(JunctionPanelTest, PausedSimulationDrawsNoPanel) {
    g_S.viewMode = 1;
    g_S.maneuvers = {Maneuver(2, 0, 240, u"")};
    SetCurrentScreen(570);
    g_DemoDrivePaused = 1;
    g_SidePanelWidth = 300;
    EXPECT_EQ(DrawJunctionPanel(0, 0, 1, 0), 0);
    EXPECT_EQ(g_SidePanelWidth, 0);
    EXPECT_EQ(g_JunctionPanelDrawn, 0);
    EXPECT_EQ(g_S.insetCalls, 0);
    g_DemoDrivePaused = 0;
    EXPECT_EQ(DrawJunctionPanel(0, 0, 1, 0), 1);
    EXPECT_EQ(g_JunctionPanelMode, PANEL_MAP_VIEW);
}

// The name line: a tunnel, a bridge, service areas and toll stations by the diagram kind and
// the mode; a sign's facility name with commas and brackets; a sign without a facility name
// falls back on the road name with the number of the road after it.
TEST_P(JunctionPanelTest, NameLineRules) {
    ManeuverInfo bridgeStep = Maneuver(8, 5, 0);
    struct Case {
        uint32_t bits;
        ManeuverInfo m;
        ManeuverInfo step;
        std::u16string sign;
        std::u16string name, number;
    };
    const Case cases[] = {
        {1, Maneuver(3, 0, 500), {}, u"", u"隧道", u""},
        {1, Maneuver(3, 0, 500, u"圣哥达隧道"), {}, u"", u"圣哥达隧道", u""},
        {2, Maneuver(3, 0, 500), {}, u"北口,南口", u"北口;南口", u""},
        {4, Maneuver(8, 1, 500), bridgeStep, u"", u"大桥", u""},
        {4, Maneuver(8, 1, 500, u"莱茵桥"), bridgeStep, u"", u"莱茵桥", u""},
        {1, Maneuver(6, 1, 500, u"", u"海蒂服务区"), {}, u"", u"海蒂服务区", u""},
        {2, Maneuver(6, 1, 500), {}, u"", u"", u"G4"},
        {2, Maneuver(6, 0, 500), {}, u"", u"服务区", u""},
        {1, Maneuver(10, 4, 500), {}, u"", u"收费站", u""},
        {2, Maneuver(2, 0, 500, u"A1"), {}, u"苏黎世,温特图尔(机场)", u"机场", u""},
        {4, Maneuver(2, 0, 500, u"A1"), {}, u"", u"A1", u"G4"},
        {1, Maneuver(2, 0, 500, u"A1"), {}, u"", u"", u""},
    };
    for (const Case& c : cases) {
        g_S.step = c.step;
        g_S.signName = c.sign;
        char16_t name[256] = {}, number[64] = {};
        const int32_t kind = ManeuverDiagramKind(c.m.type, c.m.subtypeWord);
        JunctionPanelNameLine(c.bits, kind, c.m, 0, name, 256, number, 64);
        EXPECT_EQ(std::u16string(name), c.name) << c.bits << " type " << c.m.type;
        EXPECT_EQ(std::u16string(number), c.number) << c.bits << " type " << c.m.type;
    }
    struct Text {
        std::u16string in, extracted, stripped;
    };
    const Text texts[] = {
        {u"苏黎世,巴塞尔", u"苏黎世;巴塞尔", u"苏黎世,巴塞尔"},
        {u"A(机场)B", u"机场", u"A机场B"},
        {u"北;南(东)", u"东", u"北"},
        {u"只有(左", u"只有(左", u"只有左"},
        {u"只有)右", u"只有)右", u"只有右"},
        {u"", u"", u""},
    };
    for (const Text& t : texts) {
        char16_t a[64] = {}, b[64] = {};
        std::copy(t.in.begin(), t.in.end(), a);
        std::copy(t.in.begin(), t.in.end(), b);
        ExtractSignFacilityName(a);
        StripSignSeparators(b);
        EXPECT_EQ(std::u16string(a), t.extracted);
        EXPECT_EQ(std::u16string(b), t.stripped);
    }
}

// The panel button stands by the mode: right of the close-up, at the skin's place beside a
// diagram, sign or picture, at the right edge over a full-width picture; unchanged without a
// panel.
TEST_P(JunctionPanelTest, ButtonPlacesByMode) {
    SkinPicture b;
    GetSkinPicture(SKIN_JUNCTION_PLACES, JP_BUTTON, &b);
    struct Case {
        int32_t mode, variant, left;
    };
    const Case cases[] = {
        {PANEL_MAP_VIEW, 0, 361}, {PANEL_MAP_VIEW, 1, 359}, {PANEL_DIAGRAM, 0, b.x},
        {PANEL_SIGN, 0, b.x},     {PANEL_PICTURE, 0, b.x},  {PANEL_FULL_PICTURE, 0, 0},
        {PANEL_NONE, 0, -7},
    };
    g_NaviConfig.ScreenWidth = W();
    for (const Case& c : cases) {
        g_JunctionPanelMode = c.mode;
        g_NaviConfig.LayoutVariant = c.variant;
        ControlRecord control{};
        control.left = -7;
        control.right = -7;
        PlaceJunctionPanelButton(&control);
        const int32_t left = c.mode == PANEL_FULL_PICTURE ? W() - b.w : c.left;
        EXPECT_EQ(control.left, left) << c.mode;
        if (c.mode != PANEL_NONE) {
            EXPECT_EQ(control.right, left + b.w - 1);
            EXPECT_EQ(control.top, b.y);
            EXPECT_EQ(control.bottom, b.y + b.h - 1);
        }
    }
    g_NaviConfig.LayoutVariant = 0;
}

INSTANTIATE_TEST_SUITE_P(Orientations, JunctionPanelTest, ::testing::Bool());

} // namespace test_junction_panel
