/*
 * Warns about the user's stored cameras and maintains their list. On each refresh
 * DrawUserCameraWarning asks FindUserCameraAhead for the nearest camera not yet dealt with, draws
 * the panel and leaves the outcome in g_UserCameraState; AnnounceUserCamera then uses up a state
 * of 0 to speak once. The alerted flags run parallel to g_UserCameras by index, so removing a
 * record must shift both arrays. Adding a camera refuses close neighbours, drops the first record
 * when the list is full and saves the list.
 */
#include "hmi/screens/map/user_cameras.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_table.h"
#include "hmi/controls.h"
#include "hmi/place_descriptions.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/skin_map.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/outage_drive.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "params/saveparams.h"
#include "search/direction_sector.h"

const UserCameraLinks g_DefaultUserCameraLinks = {PlayCameraPrompt, PlayCameraTexts, SaveParams};
UserCameraLinks g_UserCameraLinks = g_DefaultUserCameraLinks;

int16_t g_CameraAlertedFlags[USER_CAMERA_CAPACITY];
double g_UserCameraDistance = -1.0;
int32_t g_UserCameraMinDistance;
int32_t g_UserCameraFound = -1;
int32_t g_UserCameraState = -1;
int32_t g_UserCameraCurrent = -1;
int32_t g_UserCameraNearest = -1;

namespace {

constexpr int64_t UNITS_PER_METRE = 33; // the square test's map units per metre

// Clamps the stored count to the array, so loops and index checks built on it stay inside whatever
// the count says.
int32_t CameraCount() {
    return g_UserCameraCount < 0                      ? 0
           : g_UserCameraCount > USER_CAMERA_CAPACITY ? USER_CAMERA_CAPACITY
                                                      : g_UserCameraCount;
}

const uint8_t* Head(const UserCamera& c) {
    return reinterpret_cast<const uint8_t*>(&c);
}

// Drops the fraction, so 29.9 m counts as 29 and 30.9 m as 30 in the comparisons with the passed
// limit.
int32_t MetresFromCar(const UserCamera& c) {
    return int32_t(DistanceMetres(g_VehicleState.x, g_VehicleState.y, c.x, c.y));
}

// Removes record i; the alerted flags move with their cameras.
void RemoveCamera(int32_t i) {
    const int32_t n = CameraCount();
    if (i < 0 || i >= n) return;
    // With 5 records and i = 1, three records move down one place and slot 4 is cleared.
    std::memmove(&g_UserCameras[i], &g_UserCameras[i + 1], size_t(n - i - 1) * sizeof(UserCamera));
    std::memmove(&g_CameraAlertedFlags[i], &g_CameraAlertedFlags[i + 1],
                 size_t(n - i - 1) * sizeof(int16_t));
    std::memset(&g_UserCameras[n - 1], 0, sizeof(UserCamera));
    g_CameraAlertedFlags[n - 1] = 0;
    g_UserCameraCount = n - 1;
}

// Compares at most n characters and stops at a shared terminator, so a text that fills its field
// without one is still compared within bounds.
bool UserCamerasSamePlace(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

} // namespace

void ResetCameraAlerts() {
    g_UserCameraDistance = -1.0;
    g_UserCameraNearest = -1;
    g_UserCameraState = -1;
    g_UserCameraFound = -1;
    g_UserCameraCurrent = -1;
    std::memset(g_CameraAlertedFlags, 0, sizeof g_CameraAlertedFlags);
}

void SetCameraAlertFlag(int32_t index, int16_t value) {
    if (index >= 0 && index < USER_CAMERA_CAPACITY) g_CameraAlertedFlags[index] = value;
}

int16_t GetCameraAlertFlag(int32_t index) {
    return index >= 0 && index < USER_CAMERA_CAPACITY ? g_CameraAlertedFlags[index] : 0;
}

// Picks the nearest unflagged camera within its own alert distance and compares it with the
// current one. Flagging as it goes is what keeps a passed or abandoned camera from being chosen
// again before a reset.
int32_t FindUserCameraAhead(int32_t* index) {
    const int64_t X = g_VehicleState.x, Y = g_VehicleState.y;
    g_UserCameraNearest = -1;
    double best = -1.0;
    const int32_t n = CameraCount();
    for (int32_t i = 0; i < n; ++i) {
        const UserCamera& c = g_UserCameras[i];
        // 64-bit: a large alert distance from the file would overflow the squares.
        const int64_t a = c.alertDistance;
        const int64_t inner = UNITS_PER_METRE * a, outer = 2 * UNITS_PER_METRE * a;
        // A cheap square test before the real distance. An alert distance of 500 m gives 16500
        // units to each side; the current camera is forgotten only at twice that, 33000.
        if (std::llabs(X - c.x) >= inner || std::llabs(Y - c.y) >= inner) {
            if (i == g_UserCameraCurrent &&
                (X <= c.x - outer || X >= c.x + outer || Y <= c.y - outer || Y >= c.y + outer))
                g_UserCameraCurrent = -1;
            continue;
        }
        if (g_CameraAlertedFlags[i] != 0) continue;
        const int32_t d = MetresFromCar(c);
        // Under 30 m the camera is flagged as passed. At exactly 30 it is neither flagged nor
        // chosen, since a candidate must be more than 30 m away.
        if (d < CAMERA_PASSED_METRES) {
            g_UserCameraDistance = -1.0;
            g_CameraAlertedFlags[i] = 1;
        }
        // best holds a real distance only once a nearest camera exists, so the index is tested
        // first.
        if (d > a || (g_UserCameraNearest != -1 && d >= best)) continue;
        if (d > CAMERA_PASSED_METRES) {
            g_UserCameraNearest = i;
            best = d;
        }
    }
    // No candidate is left, so the current camera counts as left behind and will not warn again
    // until the flags are reset.
    if (g_UserCameraNearest == -1) {
        if (g_UserCameraCurrent >= 0 && g_UserCameraCurrent < USER_CAMERA_CAPACITY)
            g_CameraAlertedFlags[g_UserCameraCurrent] = 1;
        return -1;
    }
    if (index != nullptr) *index = g_UserCameraNearest;
    if (g_UserCameraNearest == g_UserCameraCurrent) return 1;
    // Another camera has become the nearest. The former one, if still more than 30 m away, is
    // flagged so that the warning cannot swing back and forth between the two.
    if (g_UserCameraCurrent >= 0 && g_UserCameraCurrent < USER_CAMERA_CAPACITY &&
        MetresFromCar(g_UserCameras[g_UserCameraCurrent]) > CAMERA_PASSED_METRES)
        g_CameraAlertedFlags[g_UserCameraCurrent] = 1;
    g_UserCameraCurrent = g_UserCameraNearest;
    return 0;
}

// Returns 1 when the warning takes the area, which includes a camera without a usable icon, where
// nothing is drawn.
int16_t DrawUserCameraWarning(int32_t argument) {
    if (argument == -1) {
        g_UserCameraMinDistance = 0;
        return 0;
    }
    g_UserCameraFound = -1;
    // Runs before the screen checks, so passed cameras are tracked even while no panel may be
    // shown.
    g_UserCameraState = FindUserCameraAhead(&g_UserCameraFound);
    if (IsCarMapScreen() == 0 || g_GpsOutageDriveActive != 0 || g_TrackBrowseActive != 0) return 0;
    if (g_UserCameraState == -1) {
        g_UserCameraDistance = -1.0;
        return 0;
    }
    const int32_t i = g_UserCameraFound;
    if (i < 0 || i >= CameraCount()) return 0;
    const UserCamera& c = g_UserCameras[i];
    if (IsCameraAlertApplicable(Head(c)) < 1) return 0;
    if (g_CameraAlertedFlags[i] != 0) {
        g_UserCameraDistance = -1.0;
        return 0;
    }
    int32_t d = MetresFromCar(c);
    // For the same camera the shown distance never grows: readings of 480, 470 and 475 m show 480,
    // 470 and 470. A new camera, or a warning distance of -1.0, starts both values afresh; a
    // minimum of 0 means none is held yet.
    if (g_UserCameraState == 1 && g_UserCameraDistance != -1.0) {
        if (g_UserCameraMinDistance != 0 && g_UserCameraMinDistance < d)
            d = g_UserCameraMinDistance;
        else
            g_UserCameraMinDistance = d;
    } else {
        g_UserCameraDistance = d;
        g_UserCameraMinDistance = d;
    }
    // Farther away than where the warning began, so the car is not approaching and no panel is
    // drawn.
    if (d > g_UserCameraDistance) return 0;
    const int32_t sector =
        DirectionSector(c.x, c.y, g_VehicleState.x, g_VehicleState.y, g_VehicleState.heading);
    if (sector >= SECTOR_NORTH_WEST && sector <= SECTOR_SOUTH_WEST) {
        // Behind the car: no panel, and the prompt stays silent.
        g_UserCameraState = 1;
        return 0;
    }
    const int32_t icon = CameraIconIndex(int32_t(c.kind), int32_t(c.speedLimit));
    if (icon < 0 || CameraIconForSpeed(int32_t(c.kind), int32_t(c.speedLimit)) == 0) return 1;
    DrawCameraWarningPanel(icon, g_UserCameraDistance, d, true);
    return 1;
}

void AnnounceUserCamera() {
    if (g_MainSettings == nullptr || g_MainSettings->VoiceMuted == 1 || g_UserCameraAlertsOn == 0 ||
        IsCarMapScreen() == 0 || (GetRedrawMode() & 0xFF) == 0 || g_UserCameraState != 0)
        return;
    // Uses up the new-camera state before the remaining checks, so later voice steps stay silent.
    // The next search reports the same camera as 1, not 0.
    g_UserCameraState = -1;
    const int32_t i = g_UserCameraFound;
    if (i < 0 || i >= CameraCount() || g_CameraAlertedFlags[i] != 0) return;
    if (IsCameraAlertApplicable(Head(g_UserCameras[i])) < 1) return;
    PromptItem items[2];
    const int32_t n = BuildCameraPrompt(Head(g_UserCameras[i]), items, 2);
    if (n > 0) g_UserCameraLinks.PlayCameraPrompt(n, items);
}

// The limit is inclusive: a camera exactly 50 m away already counts as near. An empty list gives
// 1.
int32_t IsFarFromUserCameras(int32_t x, int32_t y) {
    const int32_t n = CameraCount();
    for (int32_t i = 0; i < n; ++i)
        if (PlaneDistanceMetres(x, y, g_UserCameras[i].x, g_UserCameras[i].y) <=
            CAMERA_NEIGHBOUR_METRES)
            return 0;
    return 1;
}

int32_t AddUserCamera() {
    if (g_MainSettings == nullptr) return 0;
    const bool car = IsCarMapScreen() != 0;
    const int32_t x = car ? g_VehicleState.x : g_MainSettings->MapCentreX;
    const int32_t y = car ? g_VehicleState.y : g_MainSettings->MapCentreY;
    if (IsFarFromUserCameras(x, y) == 0) return 0;
    // Makes room before the index is taken; the removal shifts the other records down, so the new
    // camera still goes at the end.
    if (CameraCount() >= USER_CAMERA_CAPACITY) RemoveCamera(0); // the oldest goes
    const int32_t i = CameraCount();
    UserCamera& c = g_UserCameras[i];
    std::memset(&c, 0, sizeof c);
    c.x = x;
    c.y = y;
    char16_t place[64] = {};
    DescribePosition(x, y, place);
    // Falls back to a fixed text when the position has no description, so the stored name is not
    // empty.
    if (place[0] == 0) std::memcpy(place, u"...附近", sizeof u"...附近");
    constexpr size_t PLACE_CHARS = sizeof c.place / sizeof c.place[0];
    // Stops one character short of the field; the record was zeroed above, so the name stays
    // terminated even when it is cut.
    for (size_t k = 0; k + 1 < PLACE_CHARS && place[k] != 0; ++k)
        c.place[k] = place[k];
    c.alertDistance = ADDED_CAMERA_ALERT_METRES;
    c.kind = 1;
    g_UserCameraCount = i + 1;
    // No warning for a camera just stored at the car.
    g_CameraAlertedFlags[i] = 1;
    g_UserCameraLinks.SaveParams(SAVE_CAMERAS);
    const char16_t* text = u"电子眼已添加";
    return g_UserCameraLinks.PlayCameraTexts(1, &text);
}

// Compares the older records with the last one only, and the last one survives. A match needs the
// same place text and less than 10 m between the two, so equal names farther apart are kept.
void DedupUserCameras() {
    if (CameraCount() < 2) return;
    constexpr size_t PLACE_CHARS = sizeof(UserCamera::place) / sizeof(char16_t);
    // Going downwards, a removal shifts only records already checked. The last record moves too,
    // which is why its reference is taken anew on each pass.
    for (int32_t i = CameraCount() - 2; i >= 0; --i) {
        const UserCamera& last = g_UserCameras[CameraCount() - 1];
        const UserCamera& c = g_UserCameras[i];
        if (UserCamerasSamePlace(c.place, last.place, PLACE_CHARS) &&
            int32_t(DistanceMetres(c.x, c.y, last.x, last.y)) < 10)
            RemoveCamera(i);
    }
}
