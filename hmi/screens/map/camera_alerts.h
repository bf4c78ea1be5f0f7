// Speed cameras on the map screens: which cameras are announced at all, how a camera becomes
// prompt items, its icon, the warning panel while the car nears the route's camera and the
// marks at camera points of the map. Cameras the user stored (user_cameras.h) use the same
// decisions and panel. A camera record starts with the camera head: u32 type 1..13, i32 x,
// i32 y, two words, i32 speed limit in km/h. Main thread.
#pragma once

#include <cstdint>

#include "guidance/guidance_context.h"

struct NavContext;
struct PromptItem;
struct ViewTransform;

// Guidance's camera ahead on the route (0 when one lies within its range); tests script it.
struct CameraAlertLinks {
    int32_t (*GetRouteCameraAhead)(NavContext* nav, uint8_t out[OBJECT_RECORD_BYTES]);
};
extern CameraAlertLinks g_CameraAlertLinks;
extern const CameraAlertLinks g_DefaultCameraAlertLinks;

constexpr uint32_t CAMERA_HEAD_BYTES = 24;
constexpr int32_t CAMERA_TYPES = 13;
constexpr int32_t CAMERA_PROGRESS_WORD = 24; // of the route camera: d low, range start high

// The route camera guidance keeps, as the last refresh fetched it.
extern uint8_t g_RouteCamera[OBJECT_RECORD_BYTES];
extern int32_t g_LastCameraType;     // -1 none
extern int32_t g_LastCameraPoint[2]; // 0, 0 none
extern char g_CameraWavePath[512];
extern double g_RouteCameraStartDistance; // -1.0 none
extern int32_t g_RouteCameraMinDistance;  // 0 none

// -1 switched off (never announced or drawn), 0 not now, 1 announce it.
int32_t IsCameraAlertApplicable(const uint8_t* camera);
// The speed-limit prompt of a limit, -1 none.
int32_t CameraSpeedPromptId(int32_t limit);
// Items written (0..2): the type's prompt, then the limit's.
int32_t BuildCameraPrompt(const uint8_t* camera, PromptItem* out, int16_t max);
// class(a) - class(b); 0 when either lies outside 1..13.
int32_t CompareCameraClass(int32_t a, int32_t b);
// Guidance's camera prompt (setting 301): mode 0 first announcement, 1 forget the last camera,
// 2 repeated announcement; the number of items (0 says nothing).
int32_t CameraAlert(const uint8_t* camera, int32_t mode, PromptItem* out, int32_t max);
// The skin's icon of a camera: its index in SKIN_CAMERA_ICONS (-1 none) and its picture (0).
int32_t CameraIconIndex(int32_t type, int32_t limit);
uint32_t CameraIconForSpeed(int32_t type, int32_t limit);
// Every refresh of screens 568 and 570: 1 when the route's camera owns the warning area.
int16_t DrawRouteCameraWarning(int32_t ignored);
void ClearRouteCameraState();
// The warning panel with the icon and the bar of the way run from S to m metres; the user
// cameras' bar stands 4 pixels higher.
void DrawCameraWarningPanel(int32_t iconIndex, double start, double current, bool userCamera);
// The cell bar: cells filled out of n, and the piece of cell i (CameraBarPiece).
enum CameraBarPiece : int32_t { BAR_NONE, BAR_START, BAR_MIDDLE, BAR_END, BAR_TIP };
int32_t CameraBarFilled(double start, double current, int32_t n);
int32_t CameraBarCellPiece(int32_t i, int32_t filled, int32_t n);
// The camera-point pass's hook and what the renderer calls without one.
void DrawCameraPointHook(const ViewTransform* view, int32_t x, int32_t y, int32_t value,
                         int32_t ignored, int16_t surface);
void SkipRoadPointHook(const ViewTransform* view, int32_t x, int32_t y, int32_t value);
