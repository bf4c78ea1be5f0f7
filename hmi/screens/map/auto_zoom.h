// Automatic zoom: the map comes closer while the car approaches a manoeuvre (levels 3, 2, 1
// with a scale offset between them) and lets go again over the next 500 m; the level-3 hold
// while the car runs on a road of class 0. Runs once per map refresh. Main thread.
#pragma once

#include <cstdint>

constexpr uint32_t AUTO_ZOOM_APPROACH = 1, AUTO_ZOOM_LEAVING = 2;

struct AutoZoomState {
    uint32_t flags;         // AUTO_ZOOM_ bits
    int32_t savedLevel;     // the level when the approach began, -1 none
    int32_t seenLevel;      // the level seen while suspended, -1 none
    int32_t keptOffset;     // the offset kept while suspended, -1 none
    int32_t firstUse;       // -1 until the steps are computed
    int32_t step21, step32; // scale differences of levels 2 - 1 and 3 - 2 (2D table)
    int32_t leaveStep21, leaveStep32;
    int32_t heldLevel; // the level-3 hold, -1 none
};
extern AutoZoomState g_AutoZoom;
extern int32_t g_AutoZoomLeaveStart;

void RunAutoZoom();
// Non-zero while auto zoom holds the scale (user zoom steps are refused then).
int32_t IsAutoZoomActive();
void InitAutoZoomSteps();
// Metres to the nearest upcoming manoeuvre that is not an arrival; the distance to the
// destination without manoeuvres.
int32_t NearestManeuverDistance();
uint32_t IsAutoZoomAllowed();
uint32_t UpdateLevelThreeHold();
// Forgets everything (tests, a new start).
void ResetAutoZoom();
