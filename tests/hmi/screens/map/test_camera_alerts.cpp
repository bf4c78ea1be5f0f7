// Speed cameras on the map screens: which cameras are announced, their prompts and icons, the
// route camera's warning panel with its bar, the camera-point marks, and the user's own
// cameras: the scan for the nearest one ahead, its panel and single prompt, adding one at the
// car and removing near-duplicates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_color.h"
#include "guidance/layer_profile.h"
#include "guidance/voice/prompt_table.h"
#include "hmi/controls.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/screens/map/user_cameras.h"
#include "hmi/skin_map.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/outage_drive.h"
#include "mapdb/geom_int.h"
#include "platform/le_bytes.h"
#include "render/view/view_transform.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_camera_alerts {

constexpr uint16_t kBlank = 0x0001;
constexpr int32_t CX = 34200000, CY = 169400000;

std::vector<uint8_t> Camera(uint32_t type, int32_t limit, int32_t x = CX, int32_t y = CY) {
    std::vector<uint8_t> c(OBJECT_RECORD_BYTES, 0);
    PutLe32(c.data(), type);
    PutLe32(c.data() + 4, uint32_t(x));
    PutLe32(c.data() + 8, uint32_t(y));
    PutLe32(c.data() + 20, uint32_t(limit));
    return c;
}

class CameraAlerts : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        UseSampleFonts();
        savedConfig = g_NaviConfig;
        settings = MainSettings{};
        g_MainSettings = &settings;
        g_CameraAlertsEnabled = 1;
        g_AllCameraTypesEnabled = 1;
        g_GpsOutageDriveActive = 0;
        g_TrackBrowseActive = 0;
        g_VehicleState = VehicleState{};
        g_VehicleState.x = CX;
        g_VehicleState.y = CY;
        g_LastCameraType = -1;
        g_LastCameraPoint[0] = g_LastCameraPoint[1] = 0;
        ClearRouteCameraState();
        g_RouteCameraMinDistance = 0;
        ResetCameraAlerts();
        g_UserCameraCount = 0;
        SetCurrentScreen(568);
        Fill(kBlank);
    }
    void TearDown() override {
        g_NaviConfig = savedConfig;
        g_MainSettings = nullptr;
        g_UserCameraCount = 0;
        g_VehicleState = VehicleState{};
        g_CameraAlertLinks = g_DefaultCameraAlertLinks;
        g_UserCameraLinks = g_DefaultUserCameraLinks;
        SetCurrentScreen(0);
        SampleSkinFixture::TearDown();
    }
    int32_t Painted(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = std::max(y0, 0); y <= y1 && y < 480; ++y)
            for (int32_t x = std::max(x0, 0); x <= x1 && x < 800; ++x)
                n += Px(x, y) != kBlank ? 1 : 0;
        return n;
    }
    int32_t PanelPixels() {
        SkinPicture panel;
        GetSkinPicture(SKIN_CAMERA_PANEL, 0, &panel);
        return Painted(panel.x, panel.y, panel.x + panel.w - 1, panel.y + panel.h - 1);
    }
    MainSettings settings;
    NaviConfig savedConfig;
};

TEST_F(CameraAlerts, WhichCamerasAreAnnounced) {
    struct Case {
        const char* what;
        uint16_t alerts, allTypes;
        int32_t outage, browse;
        uint32_t flags; // of the vehicle state
        uint32_t type;
        int32_t limit, result;
    } cases[] = {
        {"alerts off", 0, 1, 0, 0, 0, 2, 60, -1},
        {"red light with every type off", 1, 0, 0, 0, 0, 1, 0, -1},
        {"type 13 with every type off", 1, 0, 0, 0, 0, 13, 0, -1},
        {"speed camera with every type off", 1, 0, 0, 0, 0, 2, 60, 1},
        {"type 0", 1, 1, 0, 0, 0, 0, 60, 0},
        {"type 14", 1, 1, 0, 0, 0, 14, 60, 0},
        {"outage drive", 1, 1, 1, 0, 0, 2, 60, 0},
        {"track browsing", 1, 1, 0, 1, 0, 2, 60, 0},
        {"type 3 limit 0", 1, 1, 0, 0, 0, 3, 0, 0},
        {"type 3 limit 5", 1, 1, 0, 0, 0, 3, 5, 0},
        {"type 3 limit 9", 1, 1, 0, 0, 0, 3, 9, 0},
        {"type 3 limit 175", 1, 1, 0, 0, 0, 3, 175, 1},
        {"type 5 without a limit", 1, 1, 0, 0, 0, 5, 0, 1},
        // With the re-plan guard bits the road tests apply; a link that cannot be read leaves
        // only the low-limit test.
        {"guard, limit 30", 1, 1, 0, 0, 1u << 25, 2, 30, 0},
        {"guard, limit 31", 1, 1, 0, 0, 1u << 26, 2, 31, 1},
        {"no guard, limit 30", 1, 1, 0, 0, 1u << 24, 2, 30, 1},
    };
    for (const Case& c : cases) {
        g_CameraAlertsEnabled = c.alerts;
        g_AllCameraTypesEnabled = c.allTypes;
        g_GpsOutageDriveActive = c.outage;
        g_TrackBrowseActive = c.browse;
        g_VehicleState.flags = c.flags;
        g_VehicleState.cell = 0xFFFFFFF0u;
        EXPECT_EQ(IsCameraAlertApplicable(Camera(c.type, c.limit).data()), c.result) << c.what;
    }
    g_GpsOutageDriveActive = 0;
    g_TrackBrowseActive = 0;
}

TEST_F(CameraAlerts, PromptsByTypeAndLimit) {
    struct Case {
        int32_t limit, prompt; // -1: the type's prompt only
    } cases[] = {{9, -1},    {10, 247},  {30, 249},  {39, 249},  {40, 208},  {60, 210},
                 {89, 212},  {90, 263},  {99, 263},  {100, 213}, {129, 215}, {130, 264},
                 {139, 264}, {140, 216}, {169, 218}, {170, -1},  {250, -1}};
    for (const Case& c : cases) {
        PromptItem items[2] = {};
        const std::vector<uint8_t> cam = Camera(2, c.limit);
        const int32_t n = BuildCameraPrompt(cam.data(), items, 2);
        ASSERT_EQ(n, c.prompt < 0 ? 1 : 2) << c.limit;
        EXPECT_EQ(items[0].value, GetPromptItem(251)) << c.limit;
        EXPECT_EQ(items[0].kind, IsTtsVoiceActive() != 0 ? 1u : 0u);
        if (c.prompt >= 0) {
            EXPECT_EQ(items[1].value, GetPromptItem(c.prompt)) << c.limit;
        }
        EXPECT_EQ(CameraSpeedPromptId(c.limit), c.prompt) << c.limit;
    }
    PromptItem one[1];
    EXPECT_EQ(BuildCameraPrompt(Camera(2, 60).data(), one, 1), 1);
    EXPECT_EQ(BuildCameraPrompt(Camera(2, 60).data(), one, 0), 0);
}

TEST_F(CameraAlerts, RepeatedAnnouncementsByClass) {
    EXPECT_EQ(CompareCameraClass(5, 7), 2 - 7);
    EXPECT_EQ(CompareCameraClass(7, 9), 0);
    EXPECT_EQ(CompareCameraClass(0, 3), 0);
    EXPECT_EQ(CompareCameraClass(3, 14), 0);
    auto tone = [](const PromptItem& item) {
        return item.kind == 2 &&
               std::string(reinterpret_cast<const char*>(item.value)).find("FEDOG.wav") !=
                   std::string::npos;
    };
    PromptItem items[2] = {};
    // A type-5 camera (class 2) announced in full, then repeats.
    ASSERT_EQ(CameraAlert(Camera(5, 0, 100, 200).data(), 0, items, 2), 1);
    EXPECT_EQ(g_LastCameraType, 5);
    EXPECT_EQ(g_LastCameraPoint[0], 100);
    EXPECT_EQ(CameraAlert(Camera(1, 0).data(), 2, items, 2), 0) << "type 1 without a limit";
    ASSERT_EQ(CameraAlert(Camera(1, 60, 300, 400).data(), 2, items, 2), 1);
    EXPECT_TRUE(tone(items[0])) << "class 1 after class 2: the tone";
    EXPECT_EQ(g_LastCameraType, 5);
    EXPECT_EQ(g_LastCameraPoint[0], 300);
    ASSERT_EQ(CameraAlert(Camera(7, 0).data(), 2, items, 2), 1);
    EXPECT_FALSE(tone(items[0])) << "class 7 after class 2: the full prompt";
    EXPECT_EQ(items[0].value, GetPromptItem(256));
    EXPECT_EQ(g_LastCameraType, 7);
    // Mode 1 forgets the last camera; a repeat then is always the tone.
    EXPECT_EQ(CameraAlert(Camera(7, 0).data(), 1, items, 2), 0);
    EXPECT_EQ(g_LastCameraType, -1);
    ASSERT_EQ(CameraAlert(Camera(12, 0).data(), 2, items, 2), 1);
    EXPECT_TRUE(tone(items[0]));
    EXPECT_EQ(CameraAlert(Camera(12, 0).data(), 3, items, 2), 0);
    EXPECT_EQ(CameraAlert(nullptr, 0, items, 2), 0);
    g_AllCameraTypesEnabled = 0;
    EXPECT_EQ(CameraAlert(Camera(1, 60).data(), 0, items, 2), 0) << "switched off";
}

TEST_F(CameraAlerts, IconsByTypeAndLimit) {
    struct Case {
        int32_t type, limit, icon;
    } cases[] = {{1, 0, 0},  {3, 5, 1},    {4, 9, 2},   {2, 0, 67},   {5, 80, 67},  {1, 10, 3},
                 {1, 19, 3}, {1, 169, 18}, {2, 60, 24}, {4, 160, 66}, {1, 170, -1}, {4, 200, -1},
                 {6, 0, 68}, {13, 60, 75}, {14, 0, -1}, {0, 60, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CameraIconIndex(c.type, c.limit), c.icon) << c.type << " " << c.limit;
        SkinPicture p{};
        if (c.icon >= 0) GetSkinPicture(SKIN_CAMERA_ICONS, c.icon, &p);
        EXPECT_EQ(CameraIconForSpeed(c.type, c.limit), p.picture) << c.type << " " << c.limit;
        if (c.icon >= 0) {
            EXPECT_NE(p.picture, 0u);
        }
    }
}

// S = 800, m = 200 in a bar 100 pixels wide: 46 cells, 34 filled, the last of them the tip;
// with m = 20, 44 filled and the 44th cell left empty.
TEST_F(CameraAlerts, CellBar) {
    EXPECT_EQ(CameraBarFilled(800, 200, 46), 34);
    EXPECT_EQ(CameraBarFilled(800, 20, 46), 44);
    EXPECT_EQ(CameraBarFilled(0, 20, 46), 46);
    EXPECT_EQ(CameraBarFilled(800, 0, 46), 46);
    EXPECT_EQ(CameraBarCellPiece(0, 34, 46), BAR_START);
    for (int32_t i = 1; i <= 32; ++i)
        EXPECT_EQ(CameraBarCellPiece(i, 34, 46), BAR_MIDDLE) << i;
    EXPECT_EQ(CameraBarCellPiece(33, 34, 46), BAR_TIP);
    EXPECT_EQ(CameraBarCellPiece(34, 34, 46), BAR_NONE);
    EXPECT_EQ(CameraBarCellPiece(42, 44, 46), BAR_MIDDLE);
    EXPECT_EQ(CameraBarCellPiece(43, 44, 46), BAR_NONE);
    EXPECT_EQ(CameraBarCellPiece(44, 45, 46), BAR_NONE);
    EXPECT_EQ(CameraBarCellPiece(45, 46, 46), BAR_END);
    EXPECT_EQ(CameraBarCellPiece(5, -3, 46), BAR_NONE);
    SkinPicture bar;
    ASSERT_TRUE(GetSkinPicture(SKIN_CAMERA_PANEL, 1, &bar));
    EXPECT_EQ(bar.w, 100) << "the sample skin's bar is the example's";
}

// The percent bar of the second layout: a start at or below 0 shows it full, as the cell bar.
TEST_F(CameraAlerts, PercentBarOfTheSecondLayout) {
    g_NaviConfig.LayoutVariant = 1;
    SkinPicture fill;
    ASSERT_TRUE(GetSkinPicture(SKIN_CAMERA_PANEL, 8, &fill));
    auto rightEnd = [&](double start, double current) {
        Fill(kBlank);
        DrawCameraWarningPanel(24, start, current, false);
        return Px(fill.x + fill.w - 2, fill.y + fill.h / 2);
    };
    const uint16_t empty = rightEnd(800, 800), full = rightEnd(800, 0);
    EXPECT_NE(empty, full);
    EXPECT_EQ(rightEnd(800, 400), empty) << "half way";
    EXPECT_EQ(rightEnd(0, 20), full) << "no start: full, not a division by zero";
    EXPECT_EQ(rightEnd(-5, 20), full);
}

uint8_t g_Ahead[OBJECT_RECORD_BYTES];
int32_t g_HasAhead;
int32_t Ahead(NavContext*, uint8_t out[OBJECT_RECORD_BYTES]) {
    if (g_HasAhead == 0) return -1;
    std::memcpy(out, g_Ahead, OBJECT_RECORD_BYTES);
    return 0;
}
void SetAhead(uint32_t type, int32_t limit, int16_t d, int16_t r) {
    const std::vector<uint8_t> c = Camera(type, limit);
    std::memcpy(g_Ahead, c.data(), OBJECT_RECORD_BYTES);
    PutLe32(g_Ahead + CAMERA_PROGRESS_WORD, uint32_t(uint16_t(d)) | uint32_t(uint16_t(r)) << 16);
    g_HasAhead = 1;
}

TEST_F(CameraAlerts, RouteCameraPanel) {
    g_CameraAlertLinks.GetRouteCameraAhead = Ahead;
    g_HasAhead = 0;
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
    EXPECT_EQ(g_RouteCameraStartDistance, -1.0);
    SetAhead(2, 60, 400, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 1);
    EXPECT_EQ(g_RouteCameraStartDistance, 500.0);
    EXPECT_EQ(g_RouteCameraMinDistance, 400);
    EXPECT_GT(PanelPixels(), 1000);
    // A larger distance from a jittery fix does not move the bar back.
    SetAhead(2, 60, 450, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 1);
    EXPECT_EQ(g_RouteCameraMinDistance, 400);
    SetAhead(2, 60, 100, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 1);
    EXPECT_EQ(g_RouteCameraMinDistance, 100);
    // Gone: the progress starts afresh with the next camera.
    g_HasAhead = 0;
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
    EXPECT_EQ(g_RouteCameraStartDistance, -1.0);
    EXPECT_EQ(g_RouteCameraMinDistance, 0);
    // Farther than the range's start: not yet.
    SetAhead(2, 60, 600, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
    g_RouteCameraMinDistance = 0;
    g_RouteCameraStartDistance = -1.0;
    // Announced without an icon: the area is the camera's, nothing is drawn.
    Fill(kBlank);
    SetAhead(3, 175, 300, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 1);
    EXPECT_EQ(PanelPixels(), 0);
    // Not now: the record is cleared.
    SetAhead(3, 5, 300, 500);
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
    EXPECT_EQ(GetLe32(g_RouteCamera), 0u);
    EXPECT_EQ(g_RouteCameraStartDistance, -1.0);
    // Switched off, and off the car screens.
    SetAhead(1, 60, 300, 500);
    g_AllCameraTypesEnabled = 0;
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
    g_AllCameraTypesEnabled = 1;
    SetCurrentScreen(573);
    EXPECT_EQ(DrawRouteCameraWarning(0), 0);
}

TEST_F(CameraAlerts, CameraPointMarks) {
    ViewRequestRect rect{0, 0, 799, 479, 400, 240};
    ViewTransform view{};
    uint16_t mode = 0;
    BuildViewTransform(CX, CY, &rect, 20000, 0, 0, 0, &view, &mode);
    g_NaviConfig.CameraAlertMode = 0;
    DrawCameraPointHook(&view, 200, 200, 2, -1, 2);
    EXPECT_EQ(Painted(0, 0, 799, 479), 0);
    g_NaviConfig.CameraAlertMode = 1;
    g_LastCameraPoint[0] = CX;
    g_LastCameraPoint[1] = CY;
    int16_t lx = 0, ly = 0;
    ASSERT_EQ(TransformWorldToScreen16(&view, CX, CY, &lx, &ly), 0);
    auto inked = [&](int32_t x, int32_t y, uint32_t colour) {
        int32_t n = 0;
        for (int32_t yy = y - 8; yy < y + 12; ++yy)
            for (int32_t xx = x - 8; xx < x + 12; ++xx)
                n += Px(xx, yy) == ColorToRgb565(colour) ? 1 : 0;
        return n;
    };
    DrawCameraPointHook(&view, lx, ly, 2, -1, 2);
    DrawCameraPointHook(&view, 100, 100, 7, -1, 2);
    EXPECT_GT(inked(lx, ly, 0x00FF00), 5) << "the alerted camera's number in green";
    EXPECT_EQ(inked(lx, ly, 0x0000FF), 0);
    EXPECT_GT(inked(100, 100, 0x0000FF), 5) << "another camera's in red";
    EXPECT_GT(Painted(92, 92, 107, 107), 100) << "the 16 x 16 mark";
}

// The user cameras.
std::vector<std::vector<PromptItem>> g_Played;
std::vector<std::u16string> g_Texts;
int32_t g_Saves;
int32_t Played(int32_t count, const PromptItem* items) {
    g_Played.emplace_back(items, items + count);
    return 1;
}
int32_t Texts(int32_t count, const char16_t* const* texts) {
    for (int32_t i = 0; i < count; ++i)
        g_Texts.emplace_back(texts[i]);
    return 1;
}
int32_t Saved(uint32_t mask) {
    g_Saves += mask == 256 ? 1 : 100;
    return 0;
}

class UserCameras : public CameraAlerts {
protected:
    void SetUp() override {
        CameraAlerts::SetUp();
        g_Played.clear();
        g_Texts.clear();
        g_Saves = 0;
        g_UserCameraLinks = {Played, Texts, Saved};
        g_UserCameraAlertsOn = 1;
        SetRedrawMode(1);
    }
    // A camera `metres` north of the car (positive) or south (negative).
    void Put(int32_t i, int32_t metres, uint32_t alert = 500, uint32_t type = 2,
             uint32_t limit = 60) {
        UserCamera& c = g_UserCameras[i];
        c = UserCamera{};
        c.kind = type;
        c.x = CX;
        c.y = CY + UnitsNorth(metres);
        c.speedLimit = limit;
        c.alertDistance = alert;
        if (g_UserCameraCount < i + 1) g_UserCameraCount = i + 1;
    }
    // Map units north of the car that make the metres (whole metres, as the scan counts).
    static int32_t UnitsNorth(int32_t metres) {
        const int32_t sign = metres < 0 ? -1 : 1;
        int32_t u = 0;
        while (int32_t(DistanceMetres(CX, CY, CX, CY + sign * u)) < std::abs(metres))
            ++u;
        return sign * u;
    }
    void Heading(int16_t degrees) { g_VehicleState.heading = degrees; }
};

TEST_F(UserCameras, ACameraWithin25MetresIsPassed) {
    Put(0, 25);
    int32_t index = -9;
    EXPECT_EQ(FindUserCameraAhead(&index), -1);
    EXPECT_EQ(GetCameraAlertFlag(0), 1);
    EXPECT_EQ(g_UserCameraDistance, -1.0);
    Heading(90);
    EXPECT_EQ(DrawUserCameraWarning(0), 0);
    EXPECT_EQ(PanelPixels(), 0);
    AnnounceUserCamera();
    EXPECT_TRUE(g_Played.empty());
}

// A camera exactly at its alert distance is a candidate; one metre beyond it is not.
TEST_F(UserCameras, TheAlertDistanceItself) {
    Heading(90); // north: the camera lies ahead
    Put(0, 200, 200);
    int32_t index = -1;
    EXPECT_EQ(FindUserCameraAhead(&index), 0);
    EXPECT_EQ(index, 0);
    ResetCameraAlerts();
    Put(0, 201, 200);
    EXPECT_EQ(FindUserCameraAhead(&index), -1);
}

// The panel and the prompt: once for a camera ahead, never for one behind.
TEST_F(UserCameras, PanelAndPromptOnce) {
    Heading(90);
    Put(0, 300);
    EXPECT_EQ(DrawUserCameraWarning(0), 1);
    EXPECT_EQ(g_UserCameraState, 0);
    EXPECT_GT(PanelPixels(), 1000);
    AnnounceUserCamera();
    ASSERT_EQ(g_Played.size(), 1u);
    ASSERT_EQ(g_Played[0].size(), 2u);
    EXPECT_EQ(g_Played[0][0].value, GetPromptItem(251));
    EXPECT_EQ(g_Played[0][1].value, GetPromptItem(210));
    // The next refreshes keep the panel and stay silent.
    EXPECT_EQ(DrawUserCameraWarning(0), 1);
    EXPECT_EQ(g_UserCameraState, 1);
    AnnounceUserCamera();
    EXPECT_EQ(g_Played.size(), 1u);

    // The same camera seen with the car heading south: behind it, in sector 6 (a point due
    // north would be placed without the heading).
    ResetCameraAlerts();
    Fill(kBlank);
    g_UserCameras[0].x += 100;
    Heading(270);
    EXPECT_EQ(DrawUserCameraWarning(0), 0);
    EXPECT_EQ(g_UserCameraState, 1);
    EXPECT_EQ(PanelPixels(), 0);
    AnnounceUserCamera();
    EXPECT_EQ(g_Played.size(), 1u);

    // The switch of the camera list silences the prompt but not the panel.
    ResetCameraAlerts();
    Heading(90);
    g_UserCameraAlertsOn = 0;
    EXPECT_EQ(DrawUserCameraWarning(0), 1);
    AnnounceUserCamera();
    EXPECT_EQ(g_Played.size(), 1u);
}

TEST_F(UserCameras, DirectionSectorsFiveToSevenStaySilent) {
    // Cameras around the car heading east (0): sectors by where they lie.
    struct Case {
        int32_t dx, dy; // metres east and north
        int16_t drawn;
    } cases[] = {{300, 0, 1},   {200, 200, 1},   {0, 300, 1},  {-200, 200, 0},
                 {-300, 10, 0}, {-200, -200, 0}, {0, -300, 1}, {200, -200, 1}};
    for (const Case& c : cases) {
        ResetCameraAlerts();
        g_UserCameraCount = 0;
        Put(0, 0);
        g_UserCameras[0].x = CX + c.dx * 47; // about 47 units a metre east at this latitude
        g_UserCameras[0].y = CY + UnitsNorth(c.dy);
        Heading(0);
        EXPECT_EQ(DrawUserCameraWarning(0), c.drawn) << c.dx << ", " << c.dy;
    }
}

TEST_F(UserCameras, TheNearerOfTwoBecomesCurrentAndTheOtherIsFlaggedAt40Metres) {
    Heading(90);
    Put(0, 300);
    Put(1, 400);
    int32_t index = -1;
    EXPECT_EQ(FindUserCameraAhead(&index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_UserCameraCurrent, 0);
    EXPECT_EQ(FindUserCameraAhead(&index), 1);
    // Later camera 1 (35 m) is nearer than camera 0, which is 40 m from the car: 0 is dealt
    // with although the car has not come within 30 m of it.
    Put(0, 40);
    Put(1, 35);
    EXPECT_EQ(FindUserCameraAhead(&index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(GetCameraAlertFlag(0), 1);
    EXPECT_EQ(g_UserCameraCurrent, 1);
}

TEST_F(UserCameras, LeavingTheOuterSquareDropsTheCurrentCamera) {
    Heading(90);
    Put(0, 300, 100); // beyond its alert distance: no candidate, but current once set
    g_UserCameraCurrent = 0;
    int32_t index = -1;
    // Inside the outer square (66 x A units) and outside the inner one: kept.
    g_VehicleState.y = g_UserCameras[0].y - 40 * 100;
    EXPECT_EQ(FindUserCameraAhead(&index), -1);
    EXPECT_EQ(g_UserCameraCurrent, 0);
    ResetCameraAlerts();
    g_UserCameraCurrent = 0;
    g_VehicleState.y = g_UserCameras[0].y - 66 * 100;
    EXPECT_EQ(FindUserCameraAhead(&index), -1);
    EXPECT_EQ(g_UserCameraCurrent, -1);
    EXPECT_EQ(GetCameraAlertFlag(0), 0) << "dropped without a flag";
}

// A large alert distance from the file does not overflow the squares.
TEST_F(UserCameras, HugeAlertDistances) {
    Heading(90);
    Put(0, 300, 0xFFFFFFFFu);
    int32_t index = -1;
    EXPECT_EQ(FindUserCameraAhead(&index), 0);
    EXPECT_EQ(index, 0);
    Put(0, 300, 70000000u); // 33 x A beyond 32 bits
    ResetCameraAlerts();
    EXPECT_EQ(FindUserCameraAhead(&index), 0);
}

TEST_F(UserCameras, AddingACameraAtTheCar) {
    Put(0, 40);
    EXPECT_EQ(IsFarFromUserCameras(CX, CY), 0);
    EXPECT_EQ(AddUserCamera(), 0) << "a camera 40 m away";
    EXPECT_EQ(g_UserCameraCount, 1);
    EXPECT_TRUE(g_Texts.empty());
    EXPECT_EQ(g_Saves, 0);
    Put(0, 60);
    EXPECT_EQ(IsFarFromUserCameras(CX, CY), 1);
    EXPECT_EQ(AddUserCamera(), 1);
    ASSERT_EQ(g_UserCameraCount, 2);
    const UserCamera& c = g_UserCameras[1];
    EXPECT_EQ(c.x, CX);
    EXPECT_EQ(c.y, CY);
    EXPECT_EQ(c.kind, 1u);
    EXPECT_EQ(c.alertDistance, 500u);
    EXPECT_EQ(std::u16string(c.place), u"...附近");
    EXPECT_EQ(GetCameraAlertFlag(1), 1) << "no warning for a camera just stored";
    EXPECT_EQ(g_Saves, 1);
    ASSERT_EQ(g_Texts.size(), 1u);
    EXPECT_EQ(g_Texts[0], u"电子眼已添加");
    // Off the car screens the camera goes to the map centre.
    SetCurrentScreen(573);
    settings.MapCentreX = CX + 100000;
    settings.MapCentreY = CY;
    EXPECT_EQ(AddUserCamera(), 1);
    EXPECT_EQ(g_UserCameras[2].x, CX + 100000);
}

TEST_F(UserCameras, TheThousandAndFirstDropsTheOldest) {
    for (int32_t i = 0; i < USER_CAMERA_CAPACITY; ++i) {
        Put(i, 0);
        g_UserCameras[i].x = CX + 10000 * (i + 1);
        g_UserCameras[i].place[0] = char16_t(i);
    }
    SetCameraAlertFlag(1, 1);
    ASSERT_EQ(g_UserCameraCount, 1000);
    EXPECT_EQ(AddUserCamera(), 1);
    EXPECT_EQ(g_UserCameraCount, 1000);
    EXPECT_EQ(g_UserCameras[0].place[0], char16_t(1)) << "the oldest is gone";
    EXPECT_EQ(GetCameraAlertFlag(0), 1) << "its flag moved with it";
    EXPECT_EQ(g_UserCameras[999].x, CX);
    EXPECT_EQ(GetCameraAlertFlag(999), 1);
}

TEST_F(UserCameras, NearDuplicatesOfTheLastAreRemoved) {
    auto put = [&](int32_t i, int32_t metresNorth, const char16_t* place) {
        Put(i, metresNorth);
        std::memset(g_UserCameras[i].place, 0, sizeof g_UserCameras[i].place);
        std::memcpy(g_UserCameras[i].place, place, std::char_traits<char16_t>::length(place) * 2);
    };
    put(0, 5, u"甲路");  // same place, 5 m: removed
    put(1, 20, u"甲路"); // 20 m: kept
    put(2, 3, u"乙路");  // another place: kept
    put(3, 9, u"甲路");  // 9 m: removed
    put(4, 0, u"甲路");  // the one just stored
    SetCameraAlertFlag(2, 1);
    DedupUserCameras();
    ASSERT_EQ(g_UserCameraCount, 3);
    EXPECT_EQ(std::u16string(g_UserCameras[0].place), u"甲路");
    EXPECT_EQ(std::u16string(g_UserCameras[1].place), u"乙路");
    EXPECT_EQ(GetCameraAlertFlag(1), 1);
    EXPECT_EQ(g_UserCameras[2].y, CY);
    g_UserCameraCount = 1;
    DedupUserCameras();
    EXPECT_EQ(g_UserCameraCount, 1);
}

TEST_F(UserCameras, ResetClearsEveryFlag) {
    SetCameraAlertFlag(0, 1);
    SetCameraAlertFlag(999, 1);
    g_UserCameraCurrent = 5;
    g_UserCameraDistance = 100;
    ResetCameraAlerts();
    EXPECT_EQ(GetCameraAlertFlag(0), 0);
    EXPECT_EQ(GetCameraAlertFlag(999), 0);
    EXPECT_EQ(g_UserCameraCurrent, -1);
    EXPECT_EQ(g_UserCameraFound, -1);
    EXPECT_EQ(g_UserCameraNearest, -1);
    EXPECT_EQ(g_UserCameraState, -1);
    EXPECT_EQ(g_UserCameraDistance, -1.0);
}

} // namespace test_camera_alerts
