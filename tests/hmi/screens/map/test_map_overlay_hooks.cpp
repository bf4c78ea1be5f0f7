// The map screens' overlays and renderer hooks on the sample skin: address-book points near the
// view, tracks with their gaps, route-point and manoeuvre markers, direction arrows, area
// patterns, the inset background, the band icons and the view that shows the whole route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "gfx/gfx_color.h"
#include "hmi/bitmap_draw.h"
#include "hmi/picture_symbols.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/maneuver_markers.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/skin_map.h"
#include "mapdb/geom_int.h"
#include "params/addrparams.h"
#include "platform/osadapt.h"
#include "render/view/map_view.h"
#include "render/view/view_transform.h"
#include "tests/hmi/sample_skin_fixture.h"
#include "tools/skinkit/skin_paint.h"
#include "tools/symkit/symkit.h"

namespace test_map_overlay_hooks {

constexpr uint16_t kBlank = 0x0001;
constexpr int32_t CX = 34200000, CY = 169400000; // near Vaduz
constexpr int32_t SCALE_LEVEL = 2;

class OverlayHooks : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        UseSampleFonts();
        savedConfig = g_NaviConfig;
        settings = MainSettings{};
        settings.ScaleLevel = SCALE_LEVEL;
        g_MainSettings = &settings;
        g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = 20000;
        savedCapacity = g_AddrEntryCapacity;
        ViewRequestRect rect{0, 0, 799, 479, 400, 240};
        uint16_t mode = 0;
        BuildViewTransform(CX, CY, &rect, 20000, 0, 0, 0, &view, &mode);
        Fill(kBlank);
    }
    void TearDown() override {
        g_NaviConfig = savedConfig;
        g_AddrEntryCapacity = savedCapacity;
        g_MainSettings = nullptr;
        g_ShownTrack.pointCount = 0;
        g_ShownTrack.recording = 0;
        g_GuidanceFeed = g_DefaultGuidanceFeed;
        g_ManeuverMarkerLinks = g_DefaultManeuverMarkerLinks;
        ClosePictureSymbolFile();
        SampleSkinFixture::TearDown();
    }
    void WorldAt(int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
        ASSERT_EQ(MapScreenToWorld(&view, int16_t(sx), int16_t(sy), x, y), 0);
    }
    int32_t Painted(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = std::max(y0, 0); y <= y1 && y < 480; ++y)
            for (int32_t x = std::max(x0, 0); x <= x1 && x < 800; ++x)
                n += Px(x, y) != kBlank ? 1 : 0;
        return n;
    }
    std::vector<uint16_t> FrameRegionOf(int32_t x, int32_t y, int32_t w, int32_t h) {
        std::vector<uint16_t> out;
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                out.push_back(Px(col, row));
        return out;
    }
    void UseSymbols(const std::vector<KitSymbol>& symbols) {
        ASSERT_EQ(WriteFileBytes(card + "/peltrinopicsymbol.dll", BuildPictureSymbolFile(symbols)),
                  SKINKIT_OK);
        ASSERT_EQ(OpenPictureSymbolFile(GetProgramDir()), 0);
    }
    MainSettings settings;
    NaviConfig savedConfig;
    int32_t savedCapacity = 0;
    ViewTransform view{};
};

// Address-book points: only those near the view are transformed, a marker is drawn when its
// point lies within 12 pixels of the screen, the marker's width follows the number's digits.
TEST_F(OverlayHooks, AddressBookPointsNearTheView) {
    std::vector<AddressBookEntry> book(100);
    for (AddressBookEntry& e : book) {
        e.x = CX + 90000000; // far beyond the widened view
        e.y = CY;
    }
    WorldAt(300, 200, &book[0].x, &book[0].y);
    WorldAt(600, 490, &book[1].x, &book[1].y); // below the screen, within 12 pixels
    WorldAt(200, 495, &book[2].x, &book[2].y); // 16 pixels below: not drawn
    WorldAt(500, 300, &book[99].x, &book[99].y);
    settings.AddrEntries = book.data();
    settings.AddrEntryCount = 100;
    g_AddrEntryCapacity = 100;
    SkinPicture narrow, middle;
    ASSERT_TRUE(GetSkinPicture(SKIN_USER_POINT_MARKERS, 0, &narrow));
    ASSERT_TRUE(GetSkinPicture(SKIN_USER_POINT_MARKERS, 1, &middle));
    ASSERT_GT(middle.w, narrow.w + 4);

    DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 0, 0, 2);
    EXPECT_GT(Painted(300 - narrow.w / 2, 200 - narrow.h, 300 + narrow.w / 2 - 1, 199), 200);
    EXPECT_EQ(Painted(300 - narrow.w / 2, 200, 300 + narrow.w / 2, 205), 0) << "bottom on y";
    EXPECT_GT(Painted(580, 462, 620, 479), 100) << "within 12 pixels below the screen";
    EXPECT_EQ(Painted(180, 460, 220, 479), 0) << "16 pixels below the screen";
    // Entry 99 reads "100" on the middle marker, wider than the narrow one on both sides.
    EXPECT_NE(Px(500 - middle.w / 2 + 1, 290), kBlank);
    EXPECT_NE(Px(500 + middle.w / 2 - 2, 290), kBlank);
    EXPECT_EQ(Painted(500 - middle.w / 2 - 3, 280, 500 - middle.w / 2 - 1, 299), 0);

    // Beyond scale value 50,000 the book is not looked at.
    Fill(kBlank);
    g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = 50001;
    DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 0, 0, 2);
    EXPECT_EQ(Painted(0, 0, 799, 479), 0);
    g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = 50000;
    DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 0, 0, 2);
    EXPECT_GT(Painted(0, 0, 799, 479), 0);
}

// The configured place's label: below scale value 10,001 with the filter switch on, black by
// day and white by night, in a box above the point.
TEST_F(OverlayHooks, ConfiguredPlaceLabel) {
    WorldAt(400, 300, &g_NaviConfig.StartX, &g_NaviConfig.StartY);
    std::memset(g_NaviConfig.StartName, 0, sizeof g_NaviConfig.StartName);
    std::memcpy(g_NaviConfig.StartName, u"Vaduz", 10);
    struct Case {
        int32_t scale, filter, night;
        uint16_t ink; // kBlank: no label
    } cases[] = {
        {10000, 1, 0, 0x0000}, {10000, 1, 1, 0xFFFF}, {10001, 1, 0, kBlank}, {5000, 0, 0, kBlank}};
    for (const Case& c : cases) {
        Fill(kBlank);
        g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = uint32_t(c.scale);
        g_NaviConfig.SymbolScaleFilter = c.filter;
        settings.NightBySchedule = uint8_t(c.night);
        DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 0, 0, 2);
        int32_t inked = 0;
        for (int32_t y = 250; y < 300; ++y)
            for (int32_t x = 340; x < 470; ++x)
                inked += Px(x, y) == c.ink ? 1 : 0;
        if (c.ink == kBlank)
            EXPECT_EQ(Painted(0, 0, 799, 479), 0) << c.scale;
        else
            EXPECT_GT(inked, 20) << c.scale << " night " << c.night;
        EXPECT_EQ(Painted(0, 300, 799, 479), 0) << "nothing below the point";
    }
}

// The offset the renderer hands over moves every marker.
TEST_F(OverlayHooks, OffsetsMoveTheMarkers) {
    AddressBookEntry e{};
    WorldAt(300, 200, &e.x, &e.y);
    settings.AddrEntries = &e;
    settings.AddrEntryCount = 1;
    g_AddrEntryCapacity = 1;
    DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, 100, -50, 2);
    EXPECT_EQ(Painted(280, 170, 320, 199), 0);
    EXPECT_GT(Painted(380, 120, 420, 149), 100);
}

// Track points farther apart than 220 m are gaps; a pair with both ends outside the view is
// left out; both the shown track and the recording one are drawn in the track colour.
TEST_F(OverlayHooks, TracksKeepTheirGaps) {
    int32_t x0 = 0, y0 = 0;
    WorldAt(100, 240, &x0, &y0);
    // The x offsets that make 219 and 221 m along the row.
    auto along = [&](double metres) {
        int32_t dx = 0;
        while (DistanceMetres(x0, y0, x0 + dx, y0) < metres)
            dx += 10;
        return dx;
    };
    const int32_t near = along(219) - 10, far = along(221);
    ASSERT_LE(DistanceMetres(x0, y0, x0 + near, y0), 220.0);
    ASSERT_GT(DistanceMetres(x0, y0, x0 + near + far, y0) - DistanceMetres(x0, y0, x0 + near, y0),
              220.0);
    g_ShownTrack.recording = 1;
    g_ShownTrack.pointCount = 3;
    g_ShownTrack.points[0] = {x0, y0};
    g_ShownTrack.points[1] = {x0 + near, y0};
    g_ShownTrack.points[2] = {x0 + near + far, y0};
    DrawOverlayLayers(&view, view.visibleRect, view.screenRect, 0, 0, 2);
    int32_t sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    ASSERT_EQ(MapWorldToScreen(&view, x0 + near, y0, &sx1, &sy1), 0);
    ASSERT_EQ(MapWorldToScreen(&view, x0 + near + far, y0, &sx2, &sy2), 0);
    ASSERT_LT(sx2, 790);
    const uint16_t track = ColorToRgb565(TRACK_LINE_COLOUR);
    EXPECT_EQ(Px((100 + sx1) / 2, 240), track) << "219 m apart: joined";
    EXPECT_EQ(Px((sx1 + sx2) / 2, 240), kBlank) << "221 m apart: a gap";

    // The recording track lies in the settings; its switch draws it.
    Fill(kBlank);
    g_ShownTrack.recording = 0;
    settings.TrackRecording = 1;
    settings.TrackPointCount = 2;
    uint8_t* points = reinterpret_cast<uint8_t*>(&settings) +
                      offsetof(MainSettings, TrackPointCount) + offsetof(HistoryTrack, points);
    const TrackPoint two[2] = {{x0, y0 + 1000}, {x0 + near, y0 + 1000}};
    std::memcpy(points, two, sizeof two);
    DrawOverlayLayers(&view, view.visibleRect, view.screenRect, 0, 0, 2);
    int32_t rx = 0, ry = 0;
    ASSERT_EQ(MapWorldToScreen(&view, x0, y0 + 1000, &rx, &ry), 0);
    EXPECT_EQ(Px((100 + sx1) / 2, ry), track);
    EXPECT_EQ(Painted(0, 240, 799, 240), 0) << "the shown track is off";
}

TEST_F(OverlayHooks, RoutePointMarkersByType) {
    struct Case {
        int32_t type;
        int32_t picture; // -1: nothing drawn
    } cases[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, -1}, {-1, -1}};
    for (const Case& c : cases) {
        Fill(kBlank);
        DrawMarkerByType(300, 200, c.type, 2);
        if (c.picture < 0) {
            EXPECT_EQ(Painted(0, 0, 799, 479), 0) << c.type;
            continue;
        }
        SkinPicture p;
        ASSERT_TRUE(GetSkinPicture(SKIN_ROUTE_POINT_MARKERS, c.picture, &p));
        // The same picture drawn by hand at the marker's place covers the same pixels.
        const std::vector<uint16_t> got = FrameRegionOf(296, 200 - p.h, p.w, p.h);
        Fill(kBlank);
        DrawBitmap(296, 200 - p.h, p.w, p.h, p.picture, 0xFF00FF, 2, 1);
        EXPECT_EQ(got, FrameRegionOf(296, 200 - p.h, p.w, p.h)) << c.type;
        EXPECT_GT(Painted(296, 200 - p.h, 296 + p.w - 1, 199), 50) << c.type;
    }
}

// Arrow k points 2k degrees clockwise from east on the screen (y grows downwards).
TEST_F(OverlayHooks, DirectionArrowsByAngle) {
    struct Case {
        int32_t dirX, dirY, index;
    } cases[] = {
        {1024, 0, 0},
        {724, 724, 22},
        {0, 1024, 45},
        {-724, 724, 67},
        {-1024, 0, 90},
        {-724, -724, 113},
        {0, -1024, 135},
        {724, -724, 157},
        // The angle is truncated (134.99 degrees above); rounding beyond 1024 is clamped.
        {1030, 0, 0},
        {-1030, 3, 90},
        {1024, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectionArrowIndex(c.dirX, c.dirY), c.index) << c.dirX << ", " << c.dirY;

    // The drawn arrow's tip lies in its direction.
    EXPECT_EQ(DrawDirectionArrow(100, 100, 9, 18, 1024, 0, 2), 0);
    EXPECT_NE(Px(109, 100), kBlank);
    EXPECT_EQ(Px(100, 89), kBlank);
    Fill(kBlank);
    EXPECT_EQ(DrawDirectionArrow(100, 100, 9, 18, 0, -1024, 2), 0);
    EXPECT_NE(Px(100, 91), kBlank);
    EXPECT_EQ(Px(109, 100), kBlank);

    // Without the arrow's bitmap nothing is drawn and the renderer is told so.
    Fill(kBlank);
    const uint32_t saved = g_DirectionArrowBitmaps[45];
    g_DirectionArrowBitmaps[45] = 0;
    EXPECT_NE(DrawDirectionArrow(100, 100, 9, 18, 0, 1024, 2), 0);
    g_DirectionArrowBitmaps[45] = saved;
    EXPECT_EQ(Painted(0, 0, 799, 479), 0);
}

KitSymbol Pattern565(uint32_t id, uint16_t colour) {
    KitSymbol s;
    s.kind = 5;
    s.id = id;
    s.width = 4;
    s.height = 4;
    for (int i = 0; i < 16; ++i) {
        s.pixels.push_back(uint8_t(colour));
        s.pixels.push_back(uint8_t(colour >> 8));
    }
    return s;
}

TEST_F(OverlayHooks, AreaPatternsAndInsetBackground) {
    UseSymbols({Pattern565(301, 0x1234)});
    const int32_t square[10] = {100, 100, 140, 100, 140, 140, 100, 140, 100, 100};
    struct Case {
        uint32_t kind, id;
        int32_t result;
    } cases[] = {{10, 301, 1}, {11, 301, 1}, {12, 301, 1}, {9, 301, 0}, {13, 301, 0}, {10, 302, 0}};
    for (const Case& c : cases) {
        Fill(kBlank);
        EXPECT_EQ(DrawResourceSymbol(square, 5, 0, 0, 1, c.kind, c.id, 2), c.result) << c.kind;
        EXPECT_EQ(Px(120, 120), c.result == 1 ? 0x1234 : kBlank) << c.kind;
    }
    Fill(kBlank);
    EXPECT_EQ(DrawInsetSymbol(10, 20, 99, 99, 301, 2), 1);
    EXPECT_EQ(Px(10, 20), 0x1234);
    EXPECT_EQ(Px(13, 23), 0x1234);
    EXPECT_EQ(Px(14, 24), kBlank) << "its own size, not the arguments'";
    EXPECT_EQ(DrawInsetSymbol(10, 20, 99, 99, 302, 2), -1);
}

TEST_F(OverlayHooks, SymbolFilterAndLabelMode) {
    g_NaviConfig.SpecialSymbolKind = 2407;
    EXPECT_EQ(IsPluginSymbolKind(u"x", 2407, 0, 0, 0), 1);
    EXPECT_EQ(IsPluginSymbolKind(u"x", 2408, 0, 0, 0), 0);
    EXPECT_EQ(DeclineSymbolDraw(1, 2, 3, 4), -1);
    MapRenderOptions options{};
    options.displayFlags = 0xFFFFFFFFu;
    EngineParams params{};
    params.renderOptions = &options;
    g_EngineParams = &params;
    SetLabelLayerMode();
    g_EngineParams = nullptr;
    EXPECT_EQ(options.displayFlags, 0xFFFFFF1Fu);
}

// One manoeuvre for each rule; the marker's face colour tells its kind.
ManeuverInfo g_Maneuvers[16];
int32_t g_ManeuverCount;
int32_t g_StepType;
int32_t Count(NavContext*) {
    return g_ManeuverCount;
}
int32_t Maneuver(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i < 0 || i >= g_ManeuverCount) return -1;
    *out = g_Maneuvers[i];
    return 0;
}
int32_t Steps(NavContext*, int16_t, int16_t* count, ManeuverInfo* out) {
    if (g_StepType < 0) return -1;
    *count = 1;
    out->type = uint32_t(g_StepType);
    return 0;
}

TEST_F(OverlayHooks, ManeuverMarkersOnTheMap) {
    g_GuidanceFeed.GetUpcomingManeuverCount = Count;
    g_GuidanceFeed.GetUpcomingManeuver = Maneuver;
    g_ManeuverMarkerLinks.GetGuidancePointSteps = Steps;
    const uint16_t kind4 = Rgb565(0xF2994A), kind5 = Rgb565(0x9B51E0), other = Rgb565(0x2F80ED);
    struct Case {
        uint32_t type, subtypeWord;
        int32_t distance;
        uint16_t face; // kBlank: no marker
    } cases[] = {
        {3, 0, 100, other},   {4, 0, 0, kind4},
        {5, 0, 100, kind5},   {4, 0, -1, kBlank}, // behind the car
        {7, 0, 100, kBlank},                      // arrival
        {10, 0, 100, kBlank}, {10, 1u << 31, 100, other},
        {8, 2, 100, kBlank},  {8, 3, 100, kBlank},
        {8, 4, 100, kBlank},  {8, 1, 100, kind4}, // its first step is of type 4
        {8, 5, 100, other},
    };
    g_StepType = 4;
    g_ManeuverCount = 0;
    for (const Case& c : cases) {
        ManeuverInfo& m = g_Maneuvers[g_ManeuverCount];
        m = ManeuverInfo{};
        m.type = c.type;
        m.subtypeWord = c.subtypeWord;
        m.distance = c.distance;
        WorldAt(40 + 60 * g_ManeuverCount, 300, &m.x, &m.y);
        ++g_ManeuverCount;
    }
    auto faceAt = [&](int32_t i) { return Px(40 + 60 * i + 6, 300 - 20); };
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1, 2);
    for (int32_t i = 0; i < g_ManeuverCount; ++i)
        EXPECT_EQ(faceAt(i), cases[i].face) << "case " << i;

    // A junction picture whose steps cannot be read gets the default marker.
    Fill(kBlank);
    g_StepType = -1;
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1, 2);
    EXPECT_EQ(faceAt(10), other);

    // Exactly 50,000 is drawn, 50,001 is not.
    g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = 50001;
    Fill(kBlank);
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1, 2);
    EXPECT_EQ(Painted(0, 0, 799, 479), 0);
    g_NaviConfig.ScaleLevelTable[SCALE_LEVEL] = 50000;
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1, 2);
    EXPECT_EQ(faceAt(0), other);
}

TEST_F(OverlayHooks, ManeuverMarkersOnTheEdgesAndWithoutBitmaps) {
    g_GuidanceFeed.GetUpcomingManeuverCount = Count;
    g_GuidanceFeed.GetUpcomingManeuver = Maneuver;
    g_ManeuverCount = 2;
    g_Maneuvers[0] = ManeuverInfo{};
    g_Maneuvers[0].type = 4;
    g_Maneuvers[0].x = view.visibleRect[0]; // on the world rectangle's left edge
    g_Maneuvers[0].y = CY;
    g_Maneuvers[1] = g_Maneuvers[0];
    g_Maneuvers[1].x = view.visibleRect[0] - 1;
    g_Maneuvers[1].y = CY + 20000;
    DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, 0, 0, -1, 2);
    int32_t sx = 0, sy = 0;
    ASSERT_EQ(MapWorldToScreen(&view, view.visibleRect[0], CY, &sx, &sy), 0);
    EXPECT_EQ(sx, 0);
    EXPECT_GT(Painted(0, sy - 30, 12, sy - 1), 50) << "the edge counts as inside";
    int32_t sy1 = 0;
    ASSERT_EQ(MapWorldToScreen(&view, view.visibleRect[0], CY + 20000, &sx, &sy1), 0);
    ASSERT_LT(sy1, sy - 40);
    EXPECT_EQ(Painted(0, sy1 - 30, 12, sy1 - 1), 0);

    // Without the default marker's bitmap only the others are drawn.
    Fill(kBlank);
    PutSkinPicture(g_SkinLayout, SKIN_MANEUVER_MARKERS, 2, SkinPicture{});
    DrawManeuverMarker(2, 100, 100, 0);
    EXPECT_EQ(Painted(0, 0, 799, 479), 0);
    EXPECT_EQ(DrawRouteArrowHook(2, 200, 100, 5, -1), 0);
    EXPECT_GT(Painted(180, 60, 220, 99), 50);
}

TEST_F(OverlayHooks, BandIconsByValue) {
    struct Case {
        uint16_t variant;
        int16_t value;
        int32_t icon;
    } cases[] = {{0, 4, 0},  {0, 5, 1},  {1, 8, 1}, {0, 9, 2},  {0, 12, 2}, {0, 13, 3},
                 {0, 16, 3}, {0, 17, 4}, {2, 4, 5}, {7, 17, 9}, {2, -3, 5}};
    for (const Case& c : cases) {
        Fill(kBlank);
        SkinPicture p;
        ASSERT_TRUE(GetSkinPicture(SKIN_BAND_ICONS, c.icon, &p));
        EXPECT_EQ(DrawBandIcon(10, 10, c.variant, c.value, 2), 1);
        DrawBitmap(100, 10, p.w, p.h, p.picture, 0xFF00FF, 2, 1);
        EXPECT_EQ(FrameRegionOf(10, 10, p.w, p.h), FrameRegionOf(100, 10, p.w, p.h))
            << c.variant << " " << c.value;
    }
}

// The route's box, seen through an independent model of the map's scale (a sphere's metres at
// the screen's resolution), fits the map area and fills one axis to the margins.
TEST_F(OverlayHooks, RouteFitShowsTheWholeRoute) {
    static NavContext nav{};
    static PlannedRoute route{};
    RouteSection section{};
    RouteLinkRecord links[3]{};
    route.present = 1;
    route.sectionList.count = 1;
    route.sectionList.sections = &section;
    route.sectionList.links = links;
    nav.route = &route;
    MapDrawParams draw{};
    draw.screenWidth = 800;
    draw.screenHeight = 480;
    draw.dpiX = draw.dpiY = 180;
    EngineParams params{};
    params.drawParams = &draw;
    g_EngineParams = &params;
    NavContext* savedNav = g_NavContext;
    g_NavContext = &nav;
    auto model = [](int64_t units, double latUnits, bool alongX) {
        const double rad = 3.14159265358979323846 / 180 / 3600000.0;
        const double r = 6371008.8;
        return alongX ? r * std::cos(latUnits * rad) * double(units) * rad
                      : r * double(units) * rad;
    };
    struct Case {
        int32_t w, h; // the route's box in map units
        int32_t screen;
        double fill; // the share of the binding axis the box takes
    } cases[] = {
        {180000, 36000, 568, 0.8},   // wide: the width binds
        {36000, 180000, 568, 0.8},   // tall
        {180000, 36000, 578, 0.8},   // beside the alternatives' panel
        {40000000, 36000, 568, 1.0}, // wider than ten degrees: no margin on x
    };
    for (const Case& c : cases) {
        SetCurrentScreen(c.screen);
        const int32_t x0 = CX - c.w / 2, y0 = CY - c.h / 2;
        section.startX = x0;
        section.startY = y0 + c.h / 3;
        section.endX = x0 + c.w / 2;
        section.endY = y0 + c.h / 2;
        links[0].x = x0 + c.w;
        links[0].y = y0;
        links[1].x = x0 + c.w / 3;
        links[1].y = y0 + c.h;
        links[2].x = x0 + c.w * 2; // the last record's point is not the route's
        links[2].y = y0 - c.h;
        section.marks = 3u << 18;
        int32_t x = 0, y = 0, scale = 0;
        ASSERT_EQ(FitRouteInView(&x, &y, &scale, 0), 1);
        EXPECT_EQ(x, x0 + c.w / 2);
        EXPECT_EQ(y, y0 + c.h / 2);
        SkinPicture panel;
        GetSkinPicture(SKIN_MAP_FIXED_AREAS, 3, &panel);
        const double areaW = 800 - (c.screen == 578 ? panel.w : 0), areaH = 480;
        const double pxPerMetre = 180 / 0.0254 / double(scale);
        const double boxW = model(c.w, y, true) * pxPerMetre,
                     boxH = model(c.h, y, false) * pxPerMetre;
        EXPECT_LE(boxW, areaW * 1.001) << c.w;
        EXPECT_LE(boxH, areaH * 1.001) << c.w;
        const double share = std::max(boxW / areaW, boxH / areaH);
        EXPECT_NEAR(share, c.fill, 0.02 * c.fill) << c.w << " x " << c.h;
    }
    route.present = 0;
    int32_t x = 0, y = 0, scale = 0;
    EXPECT_EQ(FitRouteInView(&x, &y, &scale, 0), 0);
    g_NavContext = savedNav;
    g_EngineParams = nullptr;
    SetCurrentScreen(0);
}

} // namespace test_map_overlay_hooks
