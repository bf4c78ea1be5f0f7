// The overlays of the map refresh on the sample skin: the next-turn arrow around the car, the
// selected point's label, the address-book entry under the pen and its label, and the flagged
// manoeuvre of the snapshot.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "search/selected_point.h"
#include "core/navcontext.h"
#include "params/addrparams.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "guidance/maneuver_info.h"
#include "hmi/address_points.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "gfx/gfx_color.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_map_overlays {

// Runs the overlay drawing functions on an 800 by 480 surface with the sample skin and judges them
// by the pixels they leave. The fixture replaces the manoeuvre lookup and the map drawing through
// g_MapRefreshLinks and fills the surface with 0, so a non-zero pixel comes from an overlay. Tests
// choose a screen pixel and ask At() for the map point beneath it, so the view frame must be
// recomputed after a change of scale level and before At() is used. The snapshot test at the end
// needs no surface and works on g_ManeuverSnapshot alone.
constexpr int32_t CX = 400000000, CY = 100000000;

ManeuverRoadInfo g_Next;
int32_t g_HasNext;
// With g_HasNext at 0 this returns -1 and leaves *out untouched; otherwise it copies g_Next and
// returns 0. Both globals must be set before the overlay is drawn.
int32_t NextManeuver(NavContext*, ManeuverRoadInfo* out) {
    if (g_HasNext == 0) return -1;
    *out = g_Next;
    return 0;
}
// Leaves the surface alone, so after MapScreenRefresh the bubble's colour can be counted without
// map pixels mixed in.
int32_t NoDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
               int32_t, int32_t) {
    return 0;
}

class OverlayDrawing : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        UseSampleFonts();
        settings = MainSettings{};
        settings.MapCentreX = CX;
        settings.MapCentreY = CY;
        settings.ScaleLevel = 2;
        g_MainSettings = &settings;
        g_ScaleLevelCount = 15;
        // Level i gets 5000 << i, so level 2 is 20,000. The shift stops at 16 because 5000 << 20
        // would no longer fit in 32 bits; higher levels repeat 327,680,000.
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        g_MapRefreshLinks.GetNextManeuverRoadInfo = NextManeuver;
        g_MapRefreshLinks.MapViewDraw = NoDraw;
        g_HasNext = 0;
        g_SelectedPoint = SelectedPoint{};
        g_VehicleState = VehicleState{};
        g_VehicleState.linkClass = -1; // on no road: the main map holds no level
        ComputeMapViewFrame(&g_MapViewport, 0, 0);
        SetHitAddressEntry(-1);
        // UseEntries overwrites this global capacity, so the value found here is kept for
        // TearDown.
        savedCapacity = g_AddrEntryCapacity;
        Fill(0);
    }
    void TearDown() override {
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        // The pointer leads to a member of this fixture and must not outlive it.
        g_MainSettings = nullptr;
        g_AddrEntryCapacity = savedCapacity;
        g_SelectedPoint = SelectedPoint{};
        g_ManeuverSnapshotCount = 0;
        SetCurrentScreen(0);
        SampleSkinFixture::TearDown();
    }
    // Pixels of one colour in a rectangle of the display surface.
    int Count(uint32_t colour, int x0, int y0, int x1, int y1) const {
        // The surface holds RGB565 pixels, so the colour is converted once before comparing. Both
        // corners of the rectangle are included.
        const uint16_t want = ColorToRgb565(colour);
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += Px(x, y) == want ? 1 : 0;
        return n;
    }
    // Relies on an earlier Fill(0): a pixel drawn in pure black is not counted.
    int NonBlank(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += Px(x, y) != 0 ? 1 : 0;
        return n;
    }
    // The map point drawn at screen pixel (sx, sy) in the current view.
    MapPoint At(int32_t sx, int32_t sy) const {
        MapPoint p{};
        ScreenPointToMapAt(CX, CY, sx, sy, &p.x, &p.y);
        return p;
    }
    // Makes a fresh address book whose entries all lie out of reach; a test then moves the ones it
    // needs. The count is stored in 16 bits, so it must not exceed 32,767.
    void UseEntries(int32_t count) {
        entries.assign(size_t(count), AddressBookEntry{});
        for (auto& e : entries) {
            e.x = CX + 50000000; // far off the screen
            e.y = CY;
        }
        // The assign above may have moved the vector's buffer, so the pointer is set again after
        // it.
        settings.AddrEntries = entries.data();
        settings.AddrEntryCount = int16_t(count);
        g_AddrEntryCapacity = count;
    }
    MainSettings settings;
    std::vector<AddressBookEntry> entries;
    int32_t savedCapacity = 0;
};

TEST_F(OverlayDrawing, TheNextTurnArrowStandsOnTheManoeuvreInsideItsRectangle) {
    const int32_t rect[4] = {100, 100, 299, 299}; // its middle is (199, 199)
    SkinPicture arrow;
    struct Case {
        int32_t has, dx, opposite, heading;
        int32_t arrowIndex; // -1: nothing drawn
    } cases[] = {
        {0, 0, 90, 0, -1},        {1, 0, 90, 0, 54}, // (90 - 0 + 540) mod 360 = 270, / 5
        {1, 0, 0, 90, 18},                           // (0 - 90 + 540) mod 360 = 90
        {1, 0, 90, 450, 36},      // 450 is heading 90: (90 - 90 + 540) mod 360 = 180
        {1, 90000000, 90, 0, -1}, // far outside the rectangle
    };
    for (const Case& c : cases) {
        Fill(0);
        g_HasNext = c.has;
        g_Next = ManeuverRoadInfo{};
        g_VehicleState.x = CX;
        g_VehicleState.y = CY;
        g_VehicleState.heading = int16_t(c.heading);
        // An offset of 0 puts the manoeuvre on the car itself, which belongs in the middle of the
        // rectangle.
        g_Next.x = CX + c.dx;
        g_Next.y = CY;
        g_Next.reverseHeading = c.opposite;
        // Set before each call, so that the 0 expected afterwards shows the call cleared it, even
        // when no arrow is drawn.
        settings.MapRedrawRequest = 1;
        DrawNextTurnMarker(rect);
        EXPECT_EQ(settings.MapRedrawRequest, 0) << "cleared in every case";
        if (c.arrowIndex < 0) {
            EXPECT_EQ(NonBlank(0, 0, 799, 479), 0) << c.dx;
            continue;
        }
        ASSERT_TRUE(GetSkinPicture(SKIN_TURN_ARROWS, c.arrowIndex, &arrow));
        // The same picture drawn by hand centred on the car, who stands on the manoeuvre.
        std::vector<uint16_t> drawn;
        const int32_t left = 199 - arrow.w / 2, top = 199 - arrow.h / 2;
        // The pixels are copied out before the surface is filled again, because the reference
        // picture goes to the same place.
        for (int y = 0; y < arrow.h; ++y)
            for (int x = 0; x < arrow.w; ++x)
                drawn.push_back(Px(left + x, top + y));
        // Both drawings start from a surface of 0, so pixels the picture leaves alone compare
        // equal too.
        Fill(0);
        DrawBitmap(left, top, arrow.w, arrow.h, arrow.picture, 0xFF00FF, 2, 1);
        std::vector<uint16_t> expected;
        for (int y = 0; y < arrow.h; ++y)
            for (int x = 0; x < arrow.w; ++x)
                expected.push_back(Px(left + x, top + y));
        int diff = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            diff += drawn[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(diff, 0) << "arrow " << c.arrowIndex << " heading " << c.heading;
        // Two blank drawings would also show no difference, so at least one pixel must be set.
        EXPECT_GT(NonBlank(left, top, left + arrow.w - 1, top + arrow.h - 1), 0);
    }
}

TEST_F(OverlayDrawing, TheSelectedPointsNameShowsInABubbleOnThePointScreensThatLabelIt) {
    const MapPoint p = At(300, 200);
    g_SelectedPoint.x = p.x;
    g_SelectedPoint.y = p.y;
    const char16_t name[] = u"三江镇";
    for (int i = 0; name[i] != 0; ++i)
        g_SelectedPoint.name[i] = name[i];
    struct Case {
        int32_t screen;
        bool labelled;
    } cases[] = {{575, true}, {572, true}, {568, false}, {569, false}};
    for (const Case& c : cases) {
        Fill(0);
        SetCurrentScreen(c.screen);
        // The centre and level are the same in every case; forgetting the last refresh makes each
        // one count as a first refresh and not as a repeat of an unchanged view.
        ForgetLastMapRefresh();
        MapScreenRefresh(CX, CY, 0, 0);
        SetRedrawMode(0);
        // The bubble's tail points at the point; the bubble stands above it.
        const int bubble = Count(LABEL_BUBBLE_COLOUR, 200, 100, 400, 200);
        // The bubble must fill more than 200 pixels, so a few stray ones cannot pass for it, while
        // an unlabelled screen may show none.
        if (c.labelled)
            EXPECT_GT(bubble, 200) << c.screen;
        else
            EXPECT_EQ(bubble, 0) << c.screen;
    }
    Fill(0);
    g_SelectedPoint.name[0] = 0;
    DrawSelectedPointLabel();
    EXPECT_EQ(NonBlank(0, 0, 799, 479), 0) << "a point without a name gets no bubble";
}

TEST_F(OverlayDrawing, TheEntryUnderThePenIsTheFirstWhoseMarkerOfItsNumberCoversIt) {
    // Markers of the sample skin: 24, 32 and 40 pixels wide, 28 high, their tip on the point;
    // the pen's rectangle runs down from the pen by the marker's height.
    struct Case {
        int32_t index;  // of the one entry near the pen
        // A hit needs dx within half the marker's width and dy within its height below the pen.
        // Index 0 is 24 wide, so 11 hits and 14 misses; index 99 is 32 wide, so 14 hits and 18
        // misses; index 999 is 40 wide, so 19 hits and 22 misses.
        int32_t dx, dy; // the entry's screen place from the pen
        bool hit;
    } cases[] = {
        {0, 0, 10, true},   {0, 11, 10, true},  {0, 14, 10, false},  {0, 0, -3, false},
        {0, 0, 27, true},   {0, 0, 31, false},  {99, 14, 10, true},  {99, 18, 10, false},
        {998, 15, 5, true}, {999, 19, 5, true}, {999, 22, 5, false},
    };
    const int32_t penX = 400, penY = 240;
    for (const Case& c : cases) {
        // The wanted entry is the last one, so the search has to pass all the distant entries
        // before it.
        UseEntries(c.index + 1);
        const MapPoint p = At(penX + c.dx, penY + c.dy);
        entries[size_t(c.index)].x = p.x;
        entries[size_t(c.index)].y = p.y;
        EXPECT_EQ(FindAddressEntryAtPen(penX, penY), c.hit ? c.index : -1)
            << c.index << " at " << c.dx << "," << c.dy;
        // The search also stores its result, and a miss must replace the hit left by an earlier
        // case with -1.
        EXPECT_EQ(GetHitAddressEntry(), c.hit ? c.index : -1);
    }
    // Two entries under the pen: the first wins; entries past the buffer are not read.
    UseEntries(3);
    const MapPoint p = At(penX, penY + 5);
    // Entry 0 stays far away, so the answer 1 comes from the position and not from simply taking
    // the first entry.
    for (int i : {1, 2}) {
        entries[size_t(i)].x = p.x;
        entries[size_t(i)].y = p.y;
    }
    EXPECT_EQ(FindAddressEntryAtPen(penX, penY), 1);
    // The count still says 3, but only entry 0 lies within the capacity, so the two entries under
    // the pen must be ignored.
    g_AddrEntryCapacity = 1;
    EXPECT_EQ(FindAddressEntryAtPen(penX, penY), -1);
    settings.AddrEntryCount = 0;
    // With the capacity back at 3, only the count of 0 can stop the search.
    g_AddrEntryCapacity = 3;
    EXPECT_EQ(FindAddressEntryAtPen(penX, penY), -1) << "an empty address book";
}

TEST_F(OverlayDrawing, TheHitEntrysLabelShowsAboveItsMarkerAtDetailedLevelsOnly) {
    UseEntries(2);
    const MapPoint p = At(400, 300);
    entries[1].x = p.x;
    entries[1].y = p.y;
    const char16_t name[] = u"家附近的停车场"; // the entry's name fills no terminator slot
    for (int i = 0; name[i] != 0; ++i)
        entries[1].name[i] = name[i];
    struct Case {
        // Level 4 still shows the label and level 5 does not. A hit of -1 means no entry, and 7
        // lies past the two entries in the book; neither draws.
        int32_t hit, level, screen;
        // On screen 575 an entry named like the selected point gets no label, while a different
        // name does. On 569 the equal name does not suppress it.
        const char16_t* selectedName;
        bool labelled;
    } cases[] = {
        {1, 4, 568, u"", true},  {1, 5, 568, u"", false},  {-1, 2, 568, u"", false},
        {7, 2, 568, u"", false}, {1, 2, 575, name, false}, {1, 2, 575, u"别处", true},
        {1, 2, 569, name, true},
    };
    for (const Case& c : cases) {
        Fill(0);
        settings.ScaleLevel = int16_t(c.level);
        // The level changes which map point lies under pixel (400, 300), so the view is recomputed
        // and the entry moved to keep its marker at the same place.
        ComputeMapViewFrame(&g_MapViewport, 0, 0);
        const MapPoint q = At(400, 300);
        entries[1].x = q.x;
        entries[1].y = q.y;
        SetCurrentScreen(c.screen);
        // The loop below copies no terminator, so the old name must be wiped first or its tail
        // would remain.
        g_SelectedPoint = SelectedPoint{};
        for (int i = 0; c.selectedName[i] != 0; ++i)
            g_SelectedPoint.name[i] = c.selectedName[i];
        SetHitAddressEntry(c.hit);
        DrawAddressEntryLabel();
        // The bubble points at the marker's top, 28 pixels above the entry.
        const int above = Count(LABEL_BUBBLE_COLOUR, 300, 200, 500, 272);
        // The marker's top is at row 300 - 28 = 272, so bubble pixels from row 273 down would
        // cover the marker or what lies below it.
        const int below = Count(LABEL_BUBBLE_COLOUR, 0, 273, 799, 479);
        if (c.labelled)
            EXPECT_GT(above, 200) << c.hit << " level " << c.level << " screen " << c.screen;
        else
            EXPECT_EQ(above, 0) << c.hit << " level " << c.level << " screen " << c.screen;
        EXPECT_EQ(below, 0);
    }
}

TEST(MapSnapshot, FirstFlaggedManeuverReadsOnlyTheSnapshotsFilledSlots) {
    struct Case {
        // Flags at or beyond the count are ignored: with 3 filled slots a flag in slot 4 gives -1.
        // With slots 4 and 1 flagged among 5, the lower index wins.
        int32_t count;
        std::vector<int> flagged;
        int32_t first;
    } cases[] = {
        {0, {1}, -1}, {3, {}, -1}, {3, {2}, 2}, {5, {4, 1}, 1}, {3, {4}, -1}, {9, {}, -1},
    };
    for (const Case& c : cases) {
        // The array is global, so flags from the previous case are cleared first.
        for (auto& m : g_ManeuverSnapshot)
            m = ManeuverInfo{};
        for (int i : c.flagged)
            g_ManeuverSnapshot[i].shown = 1;
        g_ManeuverSnapshotCount = c.count;
        EXPECT_EQ(FirstFlaggedManeuver(), c.first) << c.count;
    }
    g_ManeuverSnapshotCount = 0;
}

} // namespace test_map_overlays
