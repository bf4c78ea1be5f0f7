// The junction-picture request: which pictures reach the decoder and how wide the side panel
// becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/engine_memory.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/junction_pictures.h"
#include "hmi/map_geometry.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"

namespace test_junction_pictures {

JunctionPicture g_Picture;
bool g_Jpeg;
int32_t g_Mode;
int g_Requests;
int32_t g_Decoded;

int32_t Mode(NavContext*) {
    return g_Mode;
}
// Delivers g_Picture with its data filled with 0x11. A picture larger than the buffer gives the
// non-zero code 208 and leaves both outputs untouched, which is how a test makes a read fail.
int32_t Read(uint8_t* buffer, uint32_t capacity, int32_t, JunctionPicture* out) {
    if (g_Picture.size > capacity) return 208;
    std::memset(buffer, 0x11, g_Picture.size);
    // FF D8 is the marker that opens a JPEG stream; without it the same bytes are taken as raw
    // pixels.
    if (g_Jpeg) {
        buffer[0] = 0xFF;
        buffer[1] = 0xD8;
    }
    *out = g_Picture;
    return 0;
}
void Request() {
    ++g_Requests;
}
int32_t Decoded() {
    return g_Decoded;
}
void ResetDone() {}
int32_t Snapshot(int32_t) {
    return 0;
}
// Guidance's upcoming manoeuvres as the tests set them.
std::vector<ManeuverInfo> g_Upcoming;
int g_StepQueries;
int32_t Count(NavContext*) {
    return int32_t(g_Upcoming.size());
}
int32_t Get(NavContext*, int16_t slot, ManeuverInfo* out) {
    if (slot < 0 || size_t(slot) >= g_Upcoming.size()) return -1;
    *out = g_Upcoming[size_t(slot)];
    return 0;
}
// Fails with no steps, but counts the call, so a test can see which manoeuvres make the collector
// ask for step data.
int32_t Steps(NavContext*, int16_t, int16_t* count, ManeuverInfo*) {
    ++g_StepQueries;
    *count = 0;
    return -1;
}
ManeuverInfo Maneuver(uint32_t type, uint32_t subtype, int32_t distance) {
    ManeuverInfo m{};
    m.type = type;
    m.subtypeWord = subtype;
    m.distance = distance;
    return m;
}

class JunctionPictures : public ::testing::Test {
protected:
    void SetUp() override {
        present = 1;
        nav = NavContext{};
        // Only a 16-bit value stands behind the route pointer, so the code under these tests may
        // read no more than the route's first two bytes. A value of 0 there means that there is no
        // route.
        nav.route = reinterpret_cast<PlannedRoute*>(&present);
        g_NavContext = &nav;
        settings = MainSettings{};
        g_MainSettings = &settings;
        // The scratch and JPEG pointers are global and may already be in use, so they are kept
        // here and put back in TearDown(), before the fixture's own vectors go away.
        savedScratch = g_ScratchBuffer;
        savedHalfB = g_ScratchHalfB;
        savedHalfSize = g_ScratchHalfSize;
        savedJpeg = g_PictureJpegData;
        scratch.assign(SCRATCH_BYTES, 0);
        g_ScratchBuffer = scratch.data();
        g_ScratchHalfB = scratch.data() + SCRATCH_HALF_BYTES;
        g_ScratchHalfSize = SCRATCH_HALF_BYTES;
        jpeg.assign(PICTURE_JPEG_DATA_SIZE, 0);
        g_PictureJpegData = jpeg.data();
        g_ScreenWidth = 800;
        g_ScreenHeight = 480;
        // The links are filled by position, so their order here must follow the order of the
        // structure's fields.
        g_JunctionPictureLinks = {Mode,     Read,  Request, Decoded, ResetDone,
                                  Snapshot, Count, Get,     Steps};
        g_Upcoming.clear();
        g_StepQueries = 0;
        g_Mode = JUNCTION_PICTURE;
        g_Requests = 0;
        g_Decoded = 0;
        // No test picture has the id -1, so the first one offered counts as new.
        g_LastPictureId = -1;
        SetJunctionPictureState(PICTURE_NONE);
    }
    void TearDown() override {
        g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;
        g_NavContext = nullptr;
        g_MainSettings = nullptr;
        // The scratch area belongs to whoever made it before this test.
        g_ScratchBuffer = savedScratch;
        g_ScratchHalfB = savedHalfB;
        g_ScratchHalfSize = savedHalfSize;
        g_PictureJpegData = savedJpeg;
        g_SidePanelWidth = 0;
        g_VehicleState = VehicleState{};
    }
    uint16_t present;
    NavContext nav;
    MainSettings settings;
    std::vector<uint8_t> scratch, jpeg;
    uint8_t* savedScratch = nullptr;
    uint8_t* savedHalfB = nullptr;
    uint32_t savedHalfSize = 0;
    void* savedJpeg = nullptr;
};

// The width must equal the screen's 800 exactly, and the size must lie below the limit: 511999
// bytes are handed over, 512000 are not.
TEST_F(JunctionPictures, OnlyAScreenWideJpegBelow512000BytesIsHandedOver) {
    struct Case {
        int16_t width;
        uint32_t size;
        bool handed;
    } cases[] = {
        {800, 511999, true},  {799, 1000, false},   {801, 1000, false},
        {800, 512000, false}, {800, 700000, false},
    };
    for (const Case& c : cases) {
        g_Requests = 0;
        // Each case forgets the previous picture. They share the id 7, so without this a later
        // case would look like a picture already asked for.
        g_LastPictureId = -1;
        SetJunctionPictureState(PICTURE_NONE);
        std::fill(jpeg.begin(), jpeg.end(), 0);
        g_Jpeg = true;
        g_Picture = {7, c.width, 480, c.size};
        // 9 is neither of the flag's values, so the 0 expected below shows that the call wrote it.
        uint8_t flag = 9;
        EXPECT_EQ(DrawGuidancePictures(&flag), 0) << "not decoded yet";
        EXPECT_EQ(g_Requests, c.handed ? 1 : 0) << c.width << " " << c.size;
        EXPECT_EQ(GetJunctionPictureState(), c.handed ? PICTURE_REQUESTED : PICTURE_NONE);
        // The id is recorded only when the picture goes to the decoder; a refused picture leaves
        // -1 behind.
        EXPECT_EQ(g_LastPictureId, c.handed ? 7 : -1);
        if (c.handed) {
            // The last byte is the one to look at: it is 0x11 only if the copy covered the full
            // size.
            EXPECT_EQ(jpeg[c.size - 1], 0x11) << "the data went along";
        }
        EXPECT_EQ(flag, 0);
    }
}

TEST_F(JunctionPictures, APendingOrSamePictureIsNotAskedForAgainAndADecodedOneFillsTheScreen) {
    g_Jpeg = true;
    g_Picture = {7, 800, 480, 4000};
    uint8_t flag = 0;
    DrawGuidancePictures(&flag);
    DrawGuidancePictures(&flag);
    EXPECT_EQ(g_Requests, 1) << "pending";
    // With the decoder finished, the next call moves the state from requested to decoded, returns
    // 1 and gives the panel the picture's width.
    g_Decoded = 1;
    EXPECT_EQ(DrawGuidancePictures(&flag), 1);
    EXPECT_EQ(g_SidePanelWidth, 800);
    EXPECT_EQ(GetJunctionPictureState(), PICTURE_DECODED);
    EXPECT_EQ(g_Requests, 1) << "the same picture is not decoded twice";
}

// Raw pixels take two bytes each, so 300 by 480 needs 288000 bytes and one byte fewer is refused.
// The refused cases still return 1, with a panel of 800 / 2 = 400.
TEST_F(JunctionPictures, RawPicturesMustFitTheScreenAndHoldTheirPixels) {
    struct Case {
        int16_t width, height;
        uint32_t size;
        int32_t result;
        int16_t panel;
    } cases[] = {
        {300, 480, 300 * 480 * 2, 1, 300},
        {800, 480, 800 * 480 * 2, 1, 800},
        // No picture: the panel keeps the map view's half for the junction's sketch.
        {801, 480, 801 * 480 * 2, 1, 400},     // wider than the screen
        {300, 480, 300 * 480 * 2 - 1, 1, 400}, // data cut short
        {0, 480, 1000, 1, 400},
    };
    g_Jpeg = false;
    for (const Case& c : cases) {
        g_Picture = {3, c.width, c.height, c.size};
        uint8_t flag = 0;
        EXPECT_EQ(DrawGuidancePictures(&flag), c.result) << c.width << " " << c.size;
        EXPECT_EQ(g_SidePanelWidth, c.panel);
    }
}

// A pictured junction whose picture cannot be read keeps a half-screen panel, where the junction
// panel draws the sketch; a picture still being decoded leaves the map as it is, and the other
// views keep their own panels.
TEST_F(JunctionPictures, AnUnreadablePictureLeavesHalfTheScreenForTheSketch) {
    struct Case {
        int32_t mode;
        uint32_t size; // past the read buffer: the read fails
        bool jpeg;
        int32_t result;
        int16_t panel;
    };
    SkinPicture sign;
    // The guidance panel's width belongs to the skin, so the expected value is read from there
    // instead of being written as a number.
    GetSkinPicture(SKIN_PANEL_WIDTHS, 1, &sign);
    // Larger than the read limit and half the scratch area together, so Read() returns 208 for a
    // buffer of either size.
    const uint32_t unreadable = JUNCTION_READ_LIMIT + SCRATCH_HALF_BYTES;
    const Case cases[] = {
        {JUNCTION_PICTURE, unreadable, false, 1, 400},
        {JUNCTION_PICTURE, 4000, true, 0, 0}, // decoding: the map until it is done
        {JUNCTION_PICTURE | JUNCTION_DIAGRAM, unreadable, false, 1, 400},
        {JUNCTION_PICTURE | JUNCTION_GUIDANCE_PANEL, unreadable, false, 1, sign.w},
    };
    for (const Case& c : cases) {
        g_Mode = c.mode;
        g_Jpeg = c.jpeg;
        g_Picture = {9, 800, 480, c.size};
        uint8_t flag = 0;
        EXPECT_EQ(DrawGuidancePictures(&flag), c.result) << c.mode << " " << c.size;
        EXPECT_EQ(g_SidePanelWidth, c.panel) << c.mode << " " << c.size;
    }
}

TEST_F(JunctionPictures, NoRouteNoPanel) {
    // Without a route the mode and the waiting picture count for nothing: no request is made and
    // the map keeps the screen.
    present = 0;
    g_Jpeg = true;
    g_Picture = {7, 800, 480, 4000};
    uint8_t flag = 0;
    EXPECT_EQ(DrawGuidancePictures(&flag), 0);
    EXPECT_EQ(g_Requests, 0);
    g_Mode = JUNCTION_DIAGRAM;
    // The same call with a route present and the diagram mode opens the panel, although no
    // manoeuvre is waiting.
    present = 1;
    EXPECT_EQ(DrawGuidancePictures(&flag), 1);
    EXPECT_EQ(g_SidePanelWidth, 400) << "no manoeuvre in the snapshot: half the screen";
}

TEST_F(JunctionPictures, ThePanelKeepsJunctionsSignsAndPlainRoundaboutsOfTheFirstThree) {
    struct Case {
        std::vector<ManeuverInfo> upcoming;
        uint8_t picturesOn;
        std::vector<uint32_t> kept; // the types kept, in order
        int stepQueries;
    };
    // Types 10 and 6 are kept in these cases. Type 5 is kept with subtype 0 and dropped with 1.
    // Type 8 with subtype 1 costs one step query, whose failure drops it; with subtype 2 it is
    // dropped without a query.
    const Case cases[] = {
        {{Maneuver(10, 0, 100), Maneuver(6, 3, 200), Maneuver(5, 0, 300)}, 1, {10, 6, 5}, 0},
        {{Maneuver(5, 1, 100), Maneuver(3, 0, 200), Maneuver(6, 0, 300)}, 1, {6}, 0},
        {{Maneuver(8, 1, 100), Maneuver(10, 0, 200)}, 1, {10}, 1},
        {{Maneuver(8, 2, 100), Maneuver(10, 0x80000000u, 200)}, 1, {10}, 0},
        // Only the first three upcoming manoeuvres are looked at.
        {{Maneuver(1, 0, 100), Maneuver(2, 0, 200), Maneuver(3, 0, 300), Maneuver(10, 0, 400)},
         1,
         {},
         0},
        {{Maneuver(10, 0, 100), Maneuver(6, 0, 200)}, 0, {}, 0},
        {{}, 1, {}, 0},
    };
    for (const Case& c : cases) {
        g_Upcoming = c.upcoming;
        g_StepQueries = 0;
        settings.GuidancePicturesOn = c.picturesOn;
        // A count left over from earlier must not survive, even when pictures are switched off or
        // nothing lies ahead.
        g_GuidancePictureCount = 7;
        CollectGuidancePictures();
        ASSERT_EQ(g_GuidancePictureCount, int32_t(c.kept.size())) << c.upcoming.size();
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(g_GuidancePictures[i].type, c.kept[i]) << i;
        EXPECT_EQ(g_StepQueries, c.stepQueries);
    }
}

// The highway layout (the flag) and its facilities only for a car following the route on an
// expressway-class road: on any other road the panel keeps its place and the next-manoeuvre box
// shows.
TEST_F(JunctionPictures, WithoutAPanelModeTheCarOnAnExpresswayOfTheRouteCollectsThePictures) {
    // Mode 0 asks for no panel, so the result and the panel width stay 0 in each case, and the
    // flag and the collected count carry the outcome.
    g_Mode = 0;
    settings.GuidancePicturesOn = 1;
    g_Upcoming = {Maneuver(10, 0, 100), Maneuver(6, 0, 250)};
    struct Case {
        uint32_t routeState; // VehicleState flag bits 25-26
        int16_t roadClass;   // the class nibble of the road the car is on, -1 none
        uint8_t flag;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {1, 7, 0}, {1, 3, 0}, {1, -1, 0},
    };
    for (const Case& c : cases) {
        // The two-bit state is moved to bits 25 and 26. States 1 and 2 on class 0 set the flag;
        // state 3, with both bits on, does not, nor do classes 3, 7 and -1 under state 1.
        g_VehicleState.flags = c.routeState << 25;
        g_VehicleState.linkClass = c.roadClass;
        uint8_t flag = 9;
        EXPECT_EQ(DrawGuidancePictures(&flag), 0);
        EXPECT_EQ(flag, c.flag) << c.routeState << " " << c.roadClass;
        EXPECT_EQ(g_GuidancePictureCount, c.flag != 0 ? 2 : 0);
        EXPECT_EQ(g_SidePanelWidth, 0);
    }
    g_Upcoming.clear();
    uint8_t flag = 9;
    EXPECT_EQ(DrawGuidancePictures(&flag), 0);
    EXPECT_EQ(flag, 0) << "nothing ahead";
}

} // namespace test_junction_pictures
